/*
 * Lets the user pick a grade and a subject, type three cut-off scores and save them, or delete a
 * row from the grid of stored ones. The grade comes first: picking it runs Adoinit and reopens the
 * FSX dataset that feeds the grid, and a subject is refused until a grade is set. Saving writes to
 * the grade database with saveCutoffLines, past the dataset, so the dataset has to be reopened for
 * the grid to show the change. Deleting goes through the dataset itself.
 */
#include "stats/cutoff_lines_window.h"

#include "data/data_ui.h"
#include "data/dataset.h"
#include "data/tdm.h"
#include "platform/app_error.h"
#include "platform/prompt.h"
#include "platform/ui/input_rules.h"
#include "platform/ui/widgets.h"
#include "platform/ui/window_parts.h"
#include "stats/cutoff_lines.h"

#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

namespace {
// The box starts at 0 and takes three characters at most, so "100" fits but "85.5" does not.
QLineEdit *scoreEdit(QFormLayout *form, QAnyStringView name, const QString &caption) {
    QLineEdit *edit = widgets::labelledEdit(form, name, caption, QStringLiteral("0"));
    edit->setMaxLength(CutoffScoreMaxLength);
    edit->setValidator(input::score(edit));
    return edit;
}
} // namespace

TFormFSX::TFormFSX(QWidget *parent) : QDialog(parent) {
    setObjectName(QStringLiteral("FormFSX"));
    setWindowTitle(QStringLiteral("设置分数线"));
    auto *layout = new QVBoxLayout(this);
    auto *top = new QHBoxLayout;

    auto *choice = new QGroupBox(QStringLiteral(" 选项设置 "), this);
    auto *choiceForm = new QFormLayout(choice);
    ComboBoxNJ = widgets::labelledCombo(choiceForm, "ComboBoxNJ", QStringLiteral("选择年级："));
    ComboBoxKM = widgets::labelledCombo(choiceForm, "ComboBoxKM", QStringLiteral("选择科目："));
    top->addWidget(choice);

    auto *scores = new QGroupBox(QStringLiteral(" 分数设定 "), this);
    auto *scoreForm = new QFormLayout(scores);
    Edit1 = scoreEdit(scoreForm, "Edit1", QStringLiteral("优秀分数："));
    Edit2 = scoreEdit(scoreForm, "Edit2", QStringLiteral("良好分数："));
    Edit3 = scoreEdit(scoreForm, "Edit3", QStringLiteral("及格分数："));
    top->addWidget(scores);
    layout->addLayout(top);

    Tdm &dm = Tdm::instance();
    // The model reads the shared FSX dataset, so the handlers change what the grid shows by
    // reopening that dataset and never fill the grid themselves.
    m_model = new DatasetModel(dm.FSX, this);
    m_model->setColumns({{QStringLiteral("KMMC"), QStringLiteral("科目名称")},
                         {QStringLiteral("YUXU"), QStringLiteral("优秀分数")},
                         {QStringLiteral("LIHA"), QStringLiteral("良好分数")},
                         {QStringLiteral("JIGE"), QStringLiteral("及格分数")}});
    DBGridEhFSX = windowparts::readOnlyGrid("DBGridEhFSX", this);
    DBGridEhFSX->setModel(m_model);
    DBGridEhFSX->setSelectionBehavior(QAbstractItemView::SelectRows);
    DBGridEhFSX->setSelectionMode(QAbstractItemView::SingleSelection);
    DBGridEhFSX->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    DBGridEhFSX->horizontalHeader()->setStyleSheet(QStringLiteral("QHeaderView::section { color: blue; }"));
    layout->addWidget(DBGridEhFSX, 1);

    auto *buttons = new QHBoxLayout;
    auto *BitBtn4 = widgets::button("BitBtn4", QStringLiteral("计算器(&C).."), this);
    BitBtn1 = widgets::button("BitBtn1", QStringLiteral("保存(&S)"), this);
    auto *BitBtn2 = widgets::button("BitBtn2", QStringLiteral("删除(&D)"), this);
    auto *BitBtn3 = widgets::button("BitBtn3", QStringLiteral("关闭(&X)"), this);
    buttons->addWidget(BitBtn4);
    buttons->addStretch();
    buttons->addWidget(BitBtn1);
    buttons->addWidget(BitBtn2);
    buttons->addWidget(BitBtn3);
    layout->addLayout(buttons);
    resize(560, 420);

    // Esc does not close the window from a score box.
    windowparts::enterMovesFocus(this, {{Edit1, Edit2}, {Edit2, Edit3}, {Edit3, BitBtn1}});

    // activated is emitted for the user's own picks, so setting the index to -1 in
    // ComboBoxKMChange does not call the handler again.
    connect(ComboBoxNJ, &QComboBox::activated, this, guarded([this] { ComboBoxNJChange(); }));
    connect(ComboBoxKM, &QComboBox::activated, this, guarded([this] { ComboBoxKMChange(); }));
    connect(BitBtn1, &QPushButton::clicked, this, guarded([this] { BitBtn1Click(); }));
    connect(BitBtn2, &QPushButton::clicked, this, guarded([this] { BitBtn2Click(); }));
    connect(BitBtn3, &QPushButton::clicked, this, &QDialog::reject);
    connect(BitBtn4, &QPushButton::clicked, this, guarded([this] { BitBtn4Click(); }));

    runGuarded([this] { FormShow(); });
}

void TFormFSX::FormShow() {
    fillGradeNames(ComboBoxNJ);
    fillSubjectNames(ComboBoxKM);
}

void TFormFSX::ComboBoxNJChange() {
    if (ComboBoxNJ->currentText().isEmpty())
        return;
    if (!Adoinit(ComboBoxNJ))
        return;
    reopenFSX();
}

// Closing first makes the open read the table afresh, which brings in scores just saved or the
// rows of a newly picked grade.
void TFormFSX::reopenFSX() {
    Dataset &fsx = *Tdm::instance().FSX;
    fsx.close();
    try {
        fsx.open();
    } catch (const AppError &) {
        // A grade database without the table shows an empty grid.
    }
}

void TFormFSX::ComboBoxKMChange() {
    // A subject is kept only under a chosen grade; otherwise it goes back to none, a state that
    // saving and deleting both refuse.
    if (ComboBoxNJ->currentText().isEmpty()) {
        Prompt::instance().information(QStringLiteral("请选择要设置分数线的年级！"));
        ComboBoxKM->setCurrentIndex(-1);
        return;
    }
    Edit1->setFocus();
}

void TFormFSX::BitBtn1Click() {
    const CutoffInput input{ComboBoxNJ->currentText(), ComboBoxKM->currentText(), Edit1->text(),
                            Edit2->text(), Edit3->text()};
    // The check runs here to show a plain notice, as saveCutoffLines repeats it but throws. A
    // malformed number gets past this check and raises AppError there, before the grid is
    // reloaded.
    if (const auto refusal = cutoffInputRefusal(input)) {
        Prompt::instance().information(*refusal);
        return;
    }
    saveCutoffLines(Tdm::instance().gradedb(), input);
    reopenFSX();
}

void TFormFSX::BitBtn2Click() {
    if (ComboBoxNJ->currentText().isEmpty() || ComboBoxKM->currentText().isEmpty()) {
        Prompt::instance().information(cutoffChoiceMessage());
        return;
    }
    Dataset &fsx = *Tdm::instance().FSX;
    if (!fsx.isOpen() || fsx.rowCount() == 0)
        return;
    // The current index is invalid while no cell is current, and the first row stands in then; the
    // row count was checked above, so row 0 exists.
    const int row = DBGridEhFSX->currentIndex().isValid() ? DBGridEhFSX->currentIndex().row() : 0;
    if (!Prompt::instance().confirmDestructive(QStringLiteral("删除当前记录？"), Prompt::Ok | Prompt::Cancel,
                                               QStringLiteral("提示")))
        return;
    // remove takes no row, so the dataset has to be moved to the grid's row first.
    fsx.setCurrentRow(row);
    fsx.remove();
}

void TFormFSX::BitBtn4Click() {
    Prompt::instance().startCalculator();
}

// reject ends up here, so the close button releases the shared dataset too; when Tdm is already
// gone there is nothing to close.
void TFormFSX::done(int result) {
    if (Tdm::exists() && Tdm::instance().FSX->isOpen())
        Tdm::instance().FSX->close();
    QDialog::done(result);
}
