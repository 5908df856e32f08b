/*
 * Lets the user choose grade, subject and class on one page and shows the absentees on a second.
 * The grade comes first: choosing it resets the other two lists and stores the grade number, and
 * choosing a subject then loads its class codes. Switching to the result page turns the three
 * choices into a request, rebuilds QKWJ in the grade database and points the grid at it. Export
 * and print work on that grid and take their titles from the current choices.
 */
#include "stats/summaries/absentees_window.h"

#include "data/data_ui.h"
#include "data/dataset.h"
#include "data/sql.h"
#include "data/tables.h"
#include "data/tdm.h"
#include "platform/app_error.h"
#include "platform/files/grid_export.h"
#include "platform/paths.h"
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
using widgets::combo;

// The pages are built before the signals are connected because building them creates the combo
// boxes. The dialog deletes itself on closing, so it has to live on the heap and must not be used
// after that.
TFormQKWJ::TFormQKWJ(QWidget *parent) : QDialog(parent) {
    setObjectName(QStringLiteral("FormQKWJ"));
    setWindowTitle(QStringLiteral("缺考考生统计"));
    setAttribute(Qt::WA_DeleteOnClose);
    auto *layout = new QVBoxLayout(this);
    PageControl1 = new QTabWidget(this);
    PageControl1->setObjectName(QStringLiteral("PageControl1"));
    PageControl1->addTab(buildChoicePage(), QStringLiteral("  单位设置  "));
    PageControl1->addTab(buildResultPage(), QStringLiteral("  统计结果  "));
    layout->addWidget(PageControl1, 1);
    auto *bottom = new QHBoxLayout;
    auto *BitBtn1 = button(QStringLiteral("BitBtn1"), QStringLiteral("关闭(&X)"), this);
    bottom->addStretch();
    bottom->addWidget(BitBtn1);
    layout->addLayout(bottom);
    resizeToFit(this, QSize(640, 480));

    // The activated signal comes from user choices only. The handlers can therefore set indexes
    // and refill lists in code without calling each other.
    connect(ComboBoxnj, &QComboBox::activated, this, guarded([this] { ComboBoxnjChange(); }));
    connect(ComboBoxkm, &QComboBox::activated, this, guarded([this] { ComboBoxkmChange(); }));
    windowparts::guardPages(
        PageControl1, [this] { return PageControl1Changing(); },
        [this](int page) { PageControl1Change(page); });
    connect(BitBtn1, &QPushButton::clicked, this, &QDialog::reject);
    // Filling the lists reads the database, so it runs guarded like the slots and comes last, when
    // every widget exists.
    runGuarded([this] { FormShow(); });
}

QWidget *TFormQKWJ::buildChoicePage() {
    auto *page = new QWidget(this);
    auto *layout = new QVBoxLayout(page);
    layout->addWidget(new QLabel(QStringLiteral("在此选择您要统计的年级、科目及班级！"), page));
    // Each list in a frame of its own, its label beside it.
    auto framed = [page, layout](const QString &title, const QString &label, const QString &name) {
        auto *group = new QGroupBox(title, page);
        auto *form = new QFormLayout(group);
        QComboBox *box = combo(name, group);
        form->addRow(label, box);
        layout->addWidget(group);
        return box;
    };
    ComboBoxnj = framed(QStringLiteral(" 年级选择 "), QStringLiteral("选择您要统计的年级："),
                        QStringLiteral("ComboBoxnj"));
    ComboBoxkm = framed(QStringLiteral(" 科目选择 "), QStringLiteral("选择您要统计的科目："),
                        QStringLiteral("ComboBoxkm"));
    ComboBoxbj = framed(QStringLiteral(" 班级选择 "), QStringLiteral("选择您要统计的班级："),
                        QStringLiteral("ComboBoxbj"));
    layout->addStretch();
    return page;
}

QWidget *TFormQKWJ::buildResultPage() {
    auto *page = new QWidget(this);
    auto *layout = new QVBoxLayout(page);
    // The model belongs to the dialog and starts without a query; the page change sets one on each
    // visit.
    m_model = new SqlGridModel(this);
    DBGridEh1 = windowparts::readOnlyGrid("DBGridEh1", page);
    DBGridEh1->setModel(m_model);
    DBGridEh1->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    layout->addWidget(DBGridEh1, 1);
    auto *buttons = new QHBoxLayout;
    auto *BitBtn2 = button(QStringLiteral("BitBtn2"), QStringLiteral("导出(&O)"), page);
    auto *BitBtn3 = button(QStringLiteral("BitBtn3"), QStringLiteral("打印(P)"), page);
    buttons->addWidget(BitBtn2);
    buttons->addWidget(BitBtn3);
    buttons->addStretch();
    layout->addLayout(buttons);
    connect(BitBtn2, &QPushButton::clicked, this, guarded([this] { BitBtn2Click(); }));
    connect(BitBtn3, &QPushButton::clicked, this, guarded([this] { BitBtn3Click(); }));
    return page;
}

// Fills the grade and subject lists once. The entry for all subjects exists only in the combo box,
// not in m_subjects, so code that looks up a subject must deal with that text first.
void TFormQKWJ::FormShow() {
    Tdm &dm = Tdm::instance();
    fillGradeNames(ComboBoxnj);
    m_subjects = subjectList(dm.sysdb());
    for (const SubjectRef &s : std::as_const(m_subjects))
        ComboBoxkm->addItem(s.name);
    ComboBoxkm->addItem(AllSubjects);
    // A combo box selects its first item by itself when it is filled. Index -1 undoes this, so the
    // page check refuses the result page until a subject is chosen.
    ComboBoxkm->setCurrentIndex(-1);
}

void TFormQKWJ::ComboBoxnjChange() {
    if (ComboBoxnj->currentText().isEmpty() || !Adoinit(ComboBoxnj))
        return;
    // Class codes come from the score tables of one grade, so the codes of the former grade are
    // dropped and both lists return to their entries for all.
    ComboBoxkm->setCurrentIndex(ComboBoxkm->findText(AllSubjects));
    ComboBoxbj->clear();
    ComboBoxbj->addItem(AllClasses);
    ComboBoxbj->setCurrentIndex(0);
    m_gradeNumber = GetComboNJID(ComboBoxnj);
}

// Needs a grade, since the score table is looked up in that grade's data. Without one the subject
// choice is taken back and the focus moves to the grade list.
void TFormQKWJ::ComboBoxkmChange() {
    if (ComboBoxnj->currentText().isEmpty()) {
        ComboBoxkm->setCurrentIndex(-1);
        Prompt::instance().information(QStringLiteral("请选择要统计的年级！"));
        ComboBoxnj->setFocus();
        return;
    }
    const QString name = ComboBoxkm->currentText();
    // Choosing all subjects leaves the class list alone. A class loaded through a single subject
    // can thus be kept and used to filter every subject.
    if (name == AllSubjects)
        return;
    // A name that is not in the list yields a default SubjectRef, whose code goes through the same
    // test. The code is checked before the table name is built from it, because tables::score can
    // raise on a code it does not accept.
    const QString code = findSubject(m_subjects, name).value_or(SubjectRef{}).code;
    if (!sql::isCode(code) || !TableExists(tables::score(code))) {
        Prompt::instance().information(QStringLiteral("无该科目成绩数据！"));
        // Clearing the index also blocks the result page, which needs a choice in all three lists.
        ComboBoxkm->setCurrentIndex(-1);
        return;
    }
    ComboBoxbj->clear();
    ComboBoxbj->addItem(AllClasses);
    ComboBoxbj->addItems(absenteeClasses(Tdm::instance().gradedb(), code));
    ComboBoxbj->setCurrentIndex(0);
}

// Returning false vetoes the page switch. An index below 0 means no choice, whereas the entries
// for all are ordinary items and pass.
bool TFormQKWJ::PageControl1Changing() {
    if (ComboBoxnj->currentIndex() < 0 || ComboBoxkm->currentIndex() < 0 || ComboBoxbj->currentIndex() < 0) {
        Prompt::instance().information(QStringLiteral("请选择完整要统计的单位！"));
        return false;
    }
    return true;
}

// Page 1 is the result page, added second. Every visit builds the list again, so changed choices
// take effect without a separate start button.
void TFormQKWJ::PageControl1Change(int index) {
    if (index != 1)
        return;
    AbsenteeRequest request;
    request.allSubjects = ComboBoxkm->currentText() == AllSubjects;
    for (const SubjectRef &s : std::as_const(m_subjects)) {
        if (request.allSubjects || s.name == ComboBoxkm->currentText())
            request.subjects.append(s);
    }
    // Subjects are matched by name, and two may share one. A single choice then keeps the first in
    // list order, because the build expects one subject here.
    if (!request.allSubjects && request.subjects.size() > 1)
        request.subjects.resize(1);
    // The label for all classes must become an empty string; otherwise the build would look for a
    // class with that text as its code.
    request.classCode = ComboBoxbj->currentText() == AllClasses ? QString() : ComboBoxbj->currentText();
    request.gradeNumber = m_gradeNumber;
    request.systemDatabase = Tdm::instance().sysdb().databaseName();
    const QSqlDatabase grade = Tdm::instance().gradedb();
    BusyCursor busy;
    // Starts as Listed because the query below runs even when the build raises and assigns
    // nothing.
    AbsenteeResult result = AbsenteeResult::Listed;
    const bool ok = runGuarded([&] { result = buildAbsentees(grade, request); });
    // The busy cursor ends before the message box opens, so the user does not answer it under a
    // waiting cursor.
    busy.release();
    if (ok && result == AbsenteeResult::NoAbsenceColumn)
        Prompt::instance().information(NoAbsenceColumnMessage);
    m_model->setQuery(absenteeSelect(result), grade);
    // QSqlQueryModel loads SQLite results in blocks. Fetching the rest now gives export and print
    // the complete list.
    gridexport::fetchAll(*m_model);
}

// The labels for all can be passed unchanged, since the name builder treats them like empty
// choices.
void TFormQKWJ::BitBtn2Click() {
    outfile(*DBGridEh1, absenteeFileName(GetActiveKSName(), ComboBoxnj->currentText(),
                                         ComboBoxkm->currentText(), ComboBoxbj->currentText()));
}

void TFormQKWJ::BitBtn3Click() {
    report::GridPrintOptions options;
    options.pageTitle = absenteePrintTitle(GetActiveKSName(), ComboBoxnj->currentText(),
                                           ComboBoxkm->currentText(), ComboBoxbj->currentText());
    // The page title carries exam and choices, so the grid's own title is free for the day of
    // printing.
    options.title = report::dateText(QDate::currentDate());
    options.pageTitleStyle = {QStringLiteral("华文中宋"), 14, true};
    windowparts::previewGrid(*DBGridEh1, options, this);
}
