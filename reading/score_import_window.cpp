/*
 * Sets up the import wizard for a subject's scores or subjective scores, and runs the dialog that
 * starts a score import or counts ranks again. In the dialog the grade is picked first, then the
 * subject. Picking a subject looks up its code, which names the score table that both actions work
 * on. The wizard hands its source rows and column mapping to a callback, which stores them in the
 * grade database in one transaction. Clearing old rows and ranking belong to that same
 * transaction, so the dialog only passes the choices along.
 */
#include "reading/score_import_window.h"

#include "data/data_ui.h"
#include "data/dataset.h"
#include "data/sql.h"
#include "data/tables.h"
#include "data/tdm.h"
#include "platform/app_error.h"
#include "platform/prompt.h"
#include "platform/ui/busy_cursor.h"
#include "platform/ui/widgets.h"
#include "reading/ranks.h"
#include "reading/score_import.h"
#include "reading/score_tables.h"
#include "transfer/import_wizard_dialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

const QString ChooseBoth = u"请选择您要导入的年级及科目！"_s;

} // namespace

// The flag behind imported is written while the wizard runs, so it must outlive the wizard; a null
// pointer means the caller does not need the outcome.
TFormdatainput *scoreImportWizard(const QString &kmid, bool clear, bool rank, bool *imported,
                                  QWidget *parent) {
    ImportWizardSetup setup;
    setup.targets = scoreImportTargets();
    // The score is the fourth target, so a count of leading boxes cannot require it without also
    // requiring name and class; it is named separately. importScores checks the same two boxes
    // again.
    setup.required = 1;
    setup.alsoRequired = {u"Editcj"_s};
    setup.requiredMessage = u"请选择导入成绩库必须的考号与成绩字段！"_s;
    setup.failureMessage = u"成绩不能正确导入！"_s;
    setup.typedBoxes = {u"Editbj"_s};
    // kmid is captured by value because the reference parameter is gone by the time the wizard
    // calls this.
    setup.import = [kmid, clear, rank, imported](const SourceTable &source, const QStringList &mapped) {
        const ImportCounts counts =
            importScores(Tdm::instance().gradedb(), kmid, source, mapped, {clear, rank});
        // Reached only after importScores has committed; a refused import throws before this line
        // and leaves the flag as it was.
        if (imported)
            *imported = true;
        return counts;
    };
    auto *wizard = new TFormdatainput(std::move(setup), parent);
    wizard->setObjectName(u"FormdataCJinput"_s);
    if (auto *web = wizard->findChild<QRadioButton *>(u"RadioButton6"_s))
        web->setText(u"Web页格式"_s);
    return wizard;
}

TFormdatainput *subjectiveImportWizard(const QString &kmid, QWidget *parent) {
    ImportWizardSetup setup;
    setup.targets = subjectiveImportTargets();
    setup.required = 2;
    setup.requiredMessage = u"请选择导入必须的考号与主观分！"_s;
    setup.failureMessage = u"不能正确导入！"_s;
    setup.title = u"欢迎使用 Tessarine 数据导入向导"_s;
    setup.hints = {u"双击列表框中的字段名称"_s, u"该字段名称会依次添加到"_s, u"对应的文本框内。"_s,
                   u"双击文本框，文本框的内"_s, u"容即会清除！"_s};
    setup.import = [kmid](const SourceTable &source, const QStringList &mapped) {
        // The subjective-score window shows the rows again when the wizard closes.
        return importSubjectiveScores(Tdm::instance().gradedb(), kmid, source, mapped);
    };
    auto *wizard = new TFormdatainput(std::move(setup), parent);
    wizard->setObjectName(u"FormZGFinput"_s);
    return wizard;
}

TFormDR::TFormDR(QWidget *parent) : QDialog(parent) {
    setObjectName(u"FormDR"_s);
    setWindowTitle(u"导入成绩"_s);
    auto *layout = new QVBoxLayout(this);
    auto *pages = widgets::named<QTabWidget>("PageControl1", this);
    auto *page = new QWidget(pages);
    auto *pageLayout = new QVBoxLayout(page);
    pageLayout->addWidget(new QLabel(u"本模块的功能实现将现有成绩进入导入，可使用本系统进行"_s, page));
    pageLayout->addWidget(new QLabel(u"数据统计！"_s, page));
    auto *options = widgets::named<QGroupBox>("GroupBox1", page, u" 导入选项 "_s);
    auto *form = new QFormLayout(options);
    ComboBoxNJ = widgets::labelledCombo(form, "ComboBoxNJ", u"年级选择："_s);
    ComboBoxKM = widgets::labelledCombo(form, "ComboBoxKM", u"科目选择："_s);
    pageLayout->addWidget(options);
    CheckAT = widgets::checkBox("CheckAT", u"自动进行排名处理(&A)"_s, page);
    CheckAT->setChecked(true);
    pageLayout->addWidget(CheckAT);
    pageLayout->addStretch();
    pages->addTab(page, u"  导入现有成绩   "_s);
    layout->addWidget(pages, 1);

    auto *buttons = new QHBoxLayout;
    BitBtn2 = widgets::button("BitBtn2", u"导入向导(&D)"_s, this);
    BitBtn3 = widgets::button("BitBtn3", u"重新排名(&P)"_s, this);
    // Matches the box checked above. setChecked emits no clicked signal, so CheckATClick does not
    // run for the initial state.
    BitBtn3->setEnabled(false);
    auto *BitBtn1 = widgets::button("BitBtn1", u"关闭(&X)"_s, this);
    buttons->addStretch();
    for (QPushButton *b : {BitBtn2, BitBtn3, BitBtn1})
        buttons->addWidget(b);
    layout->addLayout(buttons);

    // activated comes only from the user's choice, so the setCurrentIndex calls in the handlers do
    // not start them again.
    connect(ComboBoxNJ, &QComboBox::activated, this, guarded([this] { ComboBoxNJChange(); }));
    connect(ComboBoxKM, &QComboBox::activated, this, guarded([this] { ComboBoxKMChange(); }));
    connect(CheckAT, &QCheckBox::clicked, this, [this] { CheckATClick(); });
    connect(BitBtn2, &QPushButton::clicked, this, guarded([this] { BitBtn2Click(); }));
    connect(BitBtn3, &QPushButton::clicked, this, guarded([this] { BitBtn3Click(); }));
    connect(BitBtn1, &QPushButton::clicked, this, &QWidget::close);

    runGuarded([this] { FormShow(); });
}

void TFormDR::FormShow() {
    fillGradeNames(ComboBoxNJ);
    fillSubjectNames(ComboBoxKM);
}

// Selection and code are reset together, so the box never shows a subject while m_kmid is empty.
void TFormDR::clearSubject() {
    ComboBoxKM->setCurrentIndex(-1);
    m_kmid.clear();
}

void TFormDR::ComboBoxNJChange() {
    if (ComboBoxNJ->currentText().isEmpty())
        return;
    // Done before Adoinit, so no subject chosen under the previous grade remains, however the
    // switch ends.
    clearSubject();
    Adoinit(ComboBoxNJ);
}

void TFormDR::ComboBoxKMChange() {
    // Read first, because clearSubject deselects the entry and its text would be lost.
    const QString name = ComboBoxKM->currentText();
    clearSubject();
    if (ComboBoxNJ->currentText().isEmpty()) {
        Prompt::instance().information(u"请选择您要导入的年级！"_s);
        return;
    }
    const std::optional<SubjectRef> subject = findSubject(Tdm::instance().sysdb(), name);
    if (!subject)
        return;
    const QString kmid = subject->code;
    // The code becomes part of a table name. On this return, as on the earlier ones, the subject
    // stays unselected and requireChoice refuses to go on.
    if (!sql::isCode(kmid))
        return;
    m_kmid = kmid;
    ComboBoxKM->setCurrentIndex(ComboBoxKM->findText(name));
}

bool TFormDR::requireChoice() {
    if (ComboBoxNJ->currentText().isEmpty() || m_kmid.isEmpty() || !Tdm::instance().gradeConnected()) {
        Prompt::instance().information(ChooseBoth);
        return false;
    }
    return true;
}

void TFormDR::BitBtn2Click() {
    if (!requireChoice())
        return;
    const QSqlDatabase db = Tdm::instance().gradedb();
    QString error;
    // The table must exist before the wizard opens, since the row count below and importScores
    // both use it.
    if (!CreatCjkTablb(db, m_kmid, &error)) {
        Prompt::instance().error(CreateScoreTableFailed + u'\n' + error);
        return;
    }
    // The rows are cleared by the import itself, so that a cancelled wizard or a refused import
    // leaves them as they were.
    bool clear = false;
    if (scoreRowCount(db, m_kmid) > 0) {
        // With 100 and 101 stored and 101 and 102 in the source, Yes leaves 101 and 102, while No
        // keeps 100, updates the mapped columns of 101 and adds 102.
        const Prompt::Button answer = Prompt::instance().message(
            Prompt::defaultTitle(),
            u"成绩库中已有数据，请确定是否清除？\n点击[是]，系统将做无还原性删除！\n"
            "点击[否]，重考号的考生成绩将更新并加入成绩。"_s,
            Prompt::Icon::Question, Prompt::Yes | Prompt::No | Prompt::Cancel, Prompt::Cancel);
        if (answer == Prompt::Cancel)
            return;
        clear = answer == Prompt::Yes;
    }
    const bool rank = CheckAT->isChecked();
    bool imported = false;
    TFormdatainput *wizard = scoreImportWizard(m_kmid, clear, rank, &imported, this);
    // The wizard deletes itself on closing, so the outcome is read from the local flag and not
    // from the wizard.
    wizard->setAttribute(Qt::WA_DeleteOnClose);
    wizard->exec();
    if (imported && rank)
        Prompt::instance().information(u"排名处理完成！"_s);
}

void TFormDR::BitBtn3Click() {
    if (!requireChoice())
        return;
    const QSqlDatabase db = Tdm::instance().gradedb();
    if (!hasTable(db, tables::score(m_kmid))) {
        Prompt::instance().information(u"请先进行录入或导入此科目的成绩！"_s);
        return;
    }
    {
        // The inner block ends the busy cursor before the message opens.
        const BusyCursor busy;
        rankScoreTable(db, m_kmid);
    }
    Prompt::instance().information(u"排名处理完成！"_s);
}

void TFormDR::CheckATClick() {
    BitBtn3->setEnabled(!CheckAT->isChecked());
}

// The close button also arrives here, through QDialog's reject, so the shared grade and subject
// datasets are closed however the dialog ends.
void TFormDR::done(int result) {
    if (Tdm::exists()) {
        Tdm &dm = Tdm::instance();
        for (Dataset *d : {dm.NJZD, dm.KMZD})
            d->close();
    }
    QDialog::done(result);
}
