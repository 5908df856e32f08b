#include "stats/summaries/class_summary_window.h"

#include "data/data_ui.h"
#include "data/dataset.h"
#include "data/tables.h"
#include "data/tdm.h"
#include "platform/app_error.h"
#include "platform/files/grid_export.h"
#include "platform/prompt.h"
#include "platform/report/grid_print.h"
#include "platform/report/report_layout.h"
#include "platform/sql_grid_model.h"
#include "platform/ui/busy_cursor.h"
#include "platform/ui/outfile.h"
#include "platform/ui/widgets.h"
#include "platform/ui/window_fit.h"
#include "platform/ui/window_parts.h"

#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QSqlQueryModel>
#include <QTabWidget>
#include <QTableView>
#include <QVBoxLayout>

using widgets::button;

TFormBJZH::TFormBJZH(QWidget *parent) : QDialog(parent) {
    setObjectName(QStringLiteral("FormBJZH"));
    setWindowTitle(QStringLiteral("班级综合报表"));
    setAttribute(Qt::WA_DeleteOnClose);
    auto *layout = new QVBoxLayout(this);
    PageControl1 = new QTabWidget(this);
    PageControl1->setObjectName(QStringLiteral("PageControl1"));
    PageControl1->addTab(buildChoicePage(), QStringLiteral("  选择年级  "));
    PageControl1->addTab(buildDataPage(), QStringLiteral(" 数据显示 "));
    layout->addWidget(PageControl1, 1);
    auto *buttons = new QHBoxLayout;
    auto *BitBtn7 = button(QStringLiteral("BitBtn7"), QStringLiteral("导出(&O)"), this);
    auto *BitBtn2 = button(QStringLiteral("BitBtn2"), QStringLiteral("综合报表打印(&P)"), this);
    auto *BitBtn1 = button(QStringLiteral("BitBtn1"), QStringLiteral("关闭(&X)"), this);
    buttons->addWidget(BitBtn7);
    buttons->addWidget(BitBtn2);
    buttons->addStretch();
    buttons->addWidget(BitBtn1);
    layout->addLayout(buttons);
    resizeToFit(this, QSize(760, 520));

    connect(ComboBoxNJ, &QComboBox::activated, this, guarded([this] { ComboBoxNJChange(); }));
    windowparts::guardPages(
        PageControl1, [this] { return PageControl1Changing(); },
        [this](int page) { PageControl1Change(page); });
    connect(BitBtn7, &QPushButton::clicked, this, guarded([this] { BitBtn7Click(); }));
    connect(BitBtn2, &QPushButton::clicked, this, guarded([this] { BitBtn2Click(); }));
    connect(BitBtn1, &QPushButton::clicked, this, &QDialog::reject);
    runGuarded([this] { FormShow(); });
}

QWidget *TFormBJZH::buildChoicePage() {
    auto *page = new QWidget(this);
    auto *layout = new QVBoxLayout(page);
    layout->addWidget(new QLabel(
        QStringLiteral("本模块完成整个年级各班各科目的综合对比情况，让您对本年级\n的考试结果更加明了。"),
        page));
    auto *group = new QGroupBox(QStringLiteral(" 年级选择 "), page);
    auto *form = new QFormLayout(group);
    ComboBoxNJ = new QComboBox(group);
    ComboBoxNJ->setObjectName(QStringLiteral("ComboBoxNJ"));
    form->addRow(QStringLiteral("请选择您要操作的年级："), ComboBoxNJ);
    layout->addWidget(group);
    layout->addStretch();
    return page;
}

QWidget *TFormBJZH::buildDataPage() {
    auto *page = new QWidget(this);
    auto *layout = new QVBoxLayout(page);
    m_model = new SqlGridModel(this);
    DBGridEh1 = windowparts::readOnlyGrid("DBGridEh1", page);
    DBGridEh1->setToolTip(QStringLiteral("您可以随意调整列宽，得到您所需的报表样式！"));
    DBGridEh1->setModel(m_model);
    DBGridEh1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    DBGridEh1->horizontalHeader()->setStyleSheet(QStringLiteral("QHeaderView::section { color: blue; }"));
    layout->addWidget(DBGridEh1);
    return page;
}

void TFormBJZH::FormShow() {
    Tdm &dm = Tdm::instance();
    fillGradeNames(ComboBoxNJ);
    m_subjects = subjectList(dm.sysdb());
}

void TFormBJZH::ComboBoxNJChange() {
    if (ComboBoxNJ->currentText().isEmpty())
        return;
    m_hasTotal = false;
    m_model->clear();
    if (!Adoinit(ComboBoxNJ))
        return;
    const QSqlDatabase grade = Tdm::instance().gradedb();
    if (!hasTable(grade, tables::Total)) {
        PageControl1->setCurrentIndex(0);
        Prompt::instance().information(NoTotalTableMessage);
        return;
    }
    m_hasTotal = true;
    m_merged = mergedSubjects(grade, m_subjects);
    try {
        rebuildBjzh(grade, m_merged);
    } catch (const AppError &e) {
        Prompt::instance().information(e.message());
        return;
    }
    m_model->setQuery(QStringLiteral("select * from bjzh"), grade);
}

bool TFormBJZH::PageControl1Changing() {
    if (ComboBoxNJ->currentText().isEmpty()) {
        Prompt::instance().information(NoGradeChosenMessage);
        return false;
    }
    if (!m_hasTotal) {
        Prompt::instance().information(NoTotalTableMessage);
        return false;
    }
    return true;
}

void TFormBJZH::PageControl1Change(int index) {
    if (index != 1)
        return;
    const QSqlDatabase grade = Tdm::instance().gradedb();
    BusyCursor busy;
    const bool ok = runGuarded([&] { fillBjzh(grade, m_merged); });
    busy.release();
    m_model->setQuery(QStringLiteral("select * from bjzh"), grade);
    if (ok)
        gridexport::fetchAll(*m_model);
}

void TFormBJZH::BitBtn2Click() {
    report::GridPrintOptions options;
    options.pageTitle = GetActiveKSName() + ComboBoxNJ->currentText() + QStringLiteral("班级综合成绩数据");
    options.title = report::dateText(QDate::currentDate());
    options.landscape = true;
    options.pageTitleStyle = {QStringLiteral("华文中宋"), report::pixelsToPoints(24), true};
    windowparts::previewGrid(*DBGridEh1, options, this);
}

void TFormBJZH::BitBtn7Click() {
    outfile(*DBGridEh1, GetActiveKSName() + ComboBoxNJ->currentText() + QStringLiteral("班级综合数据"));
}
