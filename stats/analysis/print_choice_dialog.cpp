/*
 * Lets the user tick which answer-count columns of the analysis window's rate grid stay visible,
 * set up the page and print the grid. The ticks live in the checkboxes alone until applyChoice
 * carries them to the grid as hidden columns; printing then reads its columns back from the grid,
 * so applyChoice has to run first. The page layout is kept in the analysis window and not here, so
 * a page setup does not go away with this dialog.
 */
#include "stats/analysis/print_choice_dialog.h"

#include "data/data_functions.h"
#include "platform/app_error.h"
#include "platform/report/grid_print.h"
#include "platform/report/report_preview.h"
#include "platform/ui/widgets.h"
#include "stats/analysis/analysis_documents.h"
#include "stats/analysis/result_analysis.h"
#include "stats/analysis/result_analysis_window.h"

#include <QCheckBox>
#include <QDate>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPageSetupDialog>
#include <QPrinter>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

TFormPrint::TFormPrint(TFormKSJGFX *analysis) : QDialog(analysis), m_analysis(analysis) {
    setObjectName(u"FormPrint"_s);
    setWindowTitle(u"打印属性设置"_s);
    auto *layout = new QVBoxLayout(this);

    auto *setup = new QGroupBox(u" 打印设置 "_s, this);
    auto *setupLayout = new QHBoxLayout(setup);
    setupLayout->addWidget(new QLabel(u"选择打印机并设置属性。"_s, setup));
    auto *BitBtn3 = widgets::button("BitBtn3", u"设置打印属性(&S)"_s, setup);
    setupLayout->addWidget(BitBtn3);
    layout->addWidget(setup);

    auto *items = new QGroupBox(u"选择打印项目"_s, this);
    auto *itemsLayout = new QGridLayout(items);
    const auto &columns = choiceColumns();
    // Four boxes to a row: the fifteen columns fill rows 0 to 3, the last one (index 14) at row 3,
    // column 2, which leaves row 4 free for CheckBox1. The box text is the field name itself,
    // because applyChoice finds the grid column by it.
    for (std::size_t i = 0; i < columns.size(); ++i) {
        auto *box = new QCheckBox(columns[i].field, items);
        box->setObjectName(columns[i].letters);
        box->setChecked(i < 4); // the single answers A to D
        itemsLayout->addWidget(box, int(i / 4), int(i % 4));
        m_boxes[i] = box;
    }
    CheckBox1 = new QCheckBox(u"全选(&A)"_s, items);
    CheckBox1->setObjectName(u"CheckBox1"_s);
    itemsLayout->addWidget(CheckBox1, 4, 0);
    layout->addWidget(items);

    auto *buttons = new QHBoxLayout;
    auto *BitBtn1 = widgets::button("BitBtn1", u"打印(&P).."_s, this);
    auto *BitBtn2 = widgets::button("BitBtn2", u"取消(&C)"_s, this);
    buttons->addStretch();
    buttons->addWidget(BitBtn1);
    buttons->addWidget(BitBtn2);
    layout->addLayout(buttons);

    connect(CheckBox1, &QCheckBox::clicked, this, guarded([this] { CheckBox1Click(); }));
    connect(BitBtn1, &QPushButton::clicked, this, guarded([this] { BitBtn1Click(); }));
    connect(BitBtn2, &QPushButton::clicked, this, &QDialog::reject);
    connect(BitBtn3, &QPushButton::clicked, this, guarded([this] { BitBtn3Click(); }));
}

void TFormPrint::applyChoice() {
    QTableView *grid = m_analysis->rateGrid();
    const QAbstractItemModel *model = grid->model();
    for (QCheckBox *box : m_boxes) {
        for (int c = 0; c < model->columnCount(); ++c) {
            // Matched by header text and not by position, so a column whose header equals no box
            // text keeps the visibility it has.
            if (model->headerData(c, Qt::Horizontal).toString() == box->text())
                grid->setColumnHidden(c, !box->isChecked());
        }
    }
}

// Without a class code the separator is dropped too, leaving grade, subject and date one space
// apart.
QString TFormPrint::title(const QString &classSeparator) const {
    const AnalysisNames names = m_analysis->names();
    return names.grade + u' ' + names.subject +
           (names.classCode.isEmpty() ? QString() : classSeparator + names.classCode) + u' ' +
           report::dateText(QDate::currentDate());
}

void TFormPrint::BitBtn1Click() {
    applyChoice();
    report::GridPrintOptions options;
    options.pageTitle = GetActiveKSName() + u"正答率统计数据"_s;
    options.title = title(u" 班级:"_s);
    // Laid out for the paper, orientation and margins of the page setup (portrait unless the user
    // chose otherwise there): too many columns shrink the font, wrap the titles and then print in
    // parts on that page, never turning it.
    const QPageLayout &page = m_analysis->rateLayout;
    options.pageSize = page.pageSize();
    options.landscape = page.orientation() == QPageLayout::Landscape;
    options.fixedOrientation = true;
    options.margins = page.margins(QPageLayout::Millimeter);
    QTableView *grid = m_analysis->rateGrid();
    // visibleColumns depends on the hidden flags that applyChoice has just set on this grid.
    const report::Document doc = report::gridPrint(*grid->model(), report::visibleColumns(*grid), options);
    // The document is complete by now, so the dialog can close before the report is shown.
    accept();
    m_analysis->showReport(doc);
}

void TFormPrint::BitBtn3Click() {
    // Done before the page setup opens, so the ticks reach the grid even when that setup is
    // cancelled.
    applyChoice();
    // The page setup opens in portrait, the grid's orientation; what is chosen there is printed on.
    QPageLayout layout = m_analysis->rateLayout;
    layout.setOrientation(QPageLayout::Portrait);
    QPrinter printer;
    printer.setPageLayout(layout);
    QPageSetupDialog dialog(&printer, this);
    // The printer object just carries the layout into the setup and back. On cancel rateLayout
    // keeps its old orientation, since portrait was set on a copy.
    if (dialog.exec() == QDialog::Accepted)
        m_analysis->rateLayout = printer.pageLayout();
}

// Works one way: unticking a single box later leaves CheckBox1 as it is.
void TFormPrint::CheckBox1Click() {
    for (QCheckBox *box : m_boxes)
        box->setChecked(CheckBox1->isChecked());
}
