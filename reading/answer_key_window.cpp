/*
 * Runs the dialog that takes a user from choosing grade, subject and card type, through the
 * question split and the score ranges, to reading a key card and viewing the key. Each choice
 * fills members that later steps rely on: the subject code selects the key tables, the card flags
 * tell where a record's answers begin, and a running total decides when the ranges are complete.
 * The handlers check the input, call the database functions of the same purpose and show their
 * messages. During a card run the reader passes the record to a small handler, which gives it back
 * to the window for storing.
 */
#include "reading/answer_key_window.h"

#include "data/data_functions.h"
#include "data/sql.h"
#include "data/tables.h"
#include "data/tdm.h"
#include "platform/app_error.h"
#include "platform/prompt.h"
#include "platform/ui/busy_cursor.h"
#include "platform/ui/input_rules.h"
#include "platform/ui/widgets.h"
#include "platform/ui/window_fit.h"
#include "reader/card_fields.h"
#include "reader/reader_dispatch.h"
#include "reader/reader_session.h"
#include "reading/marking_intake.h"

#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QFocusEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSqlError>
#include <QSqlField>
#include <QSqlRecord>
#include <QSqlTableModel>
#include <QTabWidget>
#include <QTableView>
#include <QVBoxLayout>

namespace {

// Hands the one record of a key-card run to the window's handler.
class KeyCardHandler final : public RecordHandler {
public:
    explicit KeyCardHandler(Tbzda &window) : m_window(window) {}
    bool takeRecord(const QString &record) override {
        // The result is not needed here, since the window's method shows the messages itself.
        m_window.insertdaandbff(record);
        return false; // a key-card run ends after its one card anyway
    }

private:
    Tbzda &m_window;
};

// The key-card variant of the reading loop over the reader the setting names; it uploads the card
// type's format, requests one card without pausing and shows the reader's status messages.
void readOneKeyCard(Tbzda &window, const Tbzda::KeyCardRead &read) {
    KeyCardHandler handler(window);
    PromptReaderEvents events;
    readCards({CardWindow::AnswerKey, read.omrDllName, 1, read.formatName}, handler, events);
}

// The function object is created at first use and shared by all windows. It is returned by
// reference so that setKeyCardReader can replace it in place.
Tbzda::KeyCardReader &keyCardReader() {
    static Tbzda::KeyCardReader reader = readOneKeyCard;
    return reader;
}

void info(const QString &text) {
    Prompt::instance().information(text);
}

QLineEdit *numberBox(const char *name, bool point) {
    auto *edit = widgets::named<QLineEdit>(name, nullptr);
    edit->setValidator(point ? input::score(edit) : input::digits(edit));
    return edit;
}

// Moves the focus along a chain of boxes on Enter.
void enterMovesTo(QLineEdit *from, QWidget *to) {
    // The target is the context object, so the connection ends with it. A line edit holds back
    // returnPressed while its validator does not accept the text, so Enter does not move on from
    // an incomplete number.
    QObject::connect(from, &QLineEdit::returnPressed, to, [to] { to->setFocus(); });
}

} // namespace

void Tbzda::setKeyCardReader(KeyCardReader reader) {
    // An empty function restores the built-in reader, so the stored one stays callable.
    keyCardReader() = reader ? std::move(reader) : KeyCardReader(readOneKeyCard);
}

Tbzda::Tbzda(QWidget *parent) : QDialog(parent) {
    setObjectName(QStringLiteral("bzda"));
    setWindowTitle(QStringLiteral("标准答案录入"));
    PageControl1 = widgets::named<QTabWidget>("PageControl1", nullptr);
    auto *page1 = widgets::named<QWidget>("TabSheet1", nullptr);
    auto *page2 = widgets::named<QWidget>("TabSheet2", nullptr);
    auto *page3 = widgets::named<QWidget>("TabSheet3", nullptr);
    // The pages are built before fillLists runs, because it fills combo boxes created here.
    buildPage1(page1);
    buildPage2(page2);
    buildPage3(page3);
    // The pages scroll where the screen is too small for them; the close button stays in view.
    PageControl1->addTab(scrollable(page1), QStringLiteral(" 常规设置 "));
    PageControl1->addTab(scrollable(page2), QStringLiteral(" 分数设置 "));
    PageControl1->addTab(scrollable(page3), QStringLiteral(" 录入答案 "));
    BitBtn1 = widgets::named<QPushButton>("BitBtn1", nullptr, QStringLiteral("关闭(&X)"));
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(BitBtn1);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(PageControl1);
    layout->addLayout(buttons);
    resizeToFit(this, QSize(760, 520));

    connect(BitBtn1, &QPushButton::clicked, this, &QDialog::close);
    // Connected after the tabs are added: adding the first tab changes the current index, and that
    // signal must not reach pageChanged during construction.
    connect(PageControl1, &QTabWidget::currentChanged, this,
            guarded([this](int index) { pageChanged(index); }));
    // Without the data module the window cannot open: the error reaches the opener.
    fillLists();
}

Tbzda::~Tbzda() {
    // The data sets belong to the data module, so they are closed only while it still exists.
    if (Tdm::exists()) {
        Tdm::instance().fssz->close();
        Tdm::instance().HelpHC->close();
    }
}

void Tbzda::buildPage1(QWidget *page) {
    ComboBox1 = widgets::named<QComboBox>("ComboBox1", nullptr);
    ComboBoxkm = widgets::named<QComboBox>("ComboBoxkm", nullptr);
    ComboBoxkp = widgets::named<QComboBox>("ComboBoxkp", nullptr);
    auto *layout = new QVBoxLayout(page);
    layout->addWidget(new QLabel(QStringLiteral("在此选择您要录入的年级、科目及录入答题卡的类型！")));
    const std::pair<const char *, QComboBox *> groups[] = {
        {" 选择年级 ", ComboBox1}, {" 选择科目 ", ComboBoxkm}, {" 选择卡片 ", ComboBoxkp}};
    for (const auto &[title, combo] : groups) {
        auto *group = new QGroupBox(QString::fromUtf8(title));
        (new QVBoxLayout(group))->addWidget(combo);
        layout->addWidget(group);
    }
    layout->addStretch();
    // These signals also fire when code changes the index. Handlers that reset a box therefore
    // block its signals, or they would run again or show a second message.
    connect(ComboBox1, &QComboBox::currentIndexChanged, this, guarded([this] { gradeChanged(); }));
    connect(ComboBoxkm, &QComboBox::currentIndexChanged, this, guarded([this] { subjectChanged(); }));
    connect(ComboBoxkp, &QComboBox::currentIndexChanged, this, guarded([this] { cardTypeChanged(); }));
}

void Tbzda::buildPage2(QWidget *page) {
    Editdx = numberBox("Editdx", false);
    Editkgzf = numberBox("Editkgzf", true);
    Editzgzf = numberBox("Editzgzf", true);
    BitBtn3 = widgets::named<QPushButton>("BitBtn3", nullptr, QStringLiteral("保存分题(&I)"));
    auto *split = new QGroupBox(QStringLiteral(" 分题设置 "));
    auto *splitLayout = new QGridLayout(split);
    splitLayout->addWidget(new QLabel(QStringLiteral("试题总数")), 0, 0);
    splitLayout->addWidget(Editdx, 0, 1);
    splitLayout->addWidget(new QLabel(QStringLiteral("客观总分")), 1, 0);
    splitLayout->addWidget(Editkgzf, 1, 1);
    splitLayout->addWidget(new QLabel(QStringLiteral("主观总分")), 2, 0);
    splitLayout->addWidget(Editzgzf, 2, 1);
    splitLayout->addWidget(BitBtn3, 3, 1);

    duokelable = widgets::named<QLabel>("duokelable", nullptr, QStringLiteral("科目选择"));
    ComboBoxduoke = widgets::named<QComboBox>("ComboBoxduoke", nullptr);
    CheckBox2 = widgets::named<QCheckBox>("CheckBox2", nullptr, QStringLiteral("部份"));
    ComboBox2 = widgets::named<QComboBox>("ComboBox2", nullptr);
    // The item text is what saveRange stores as bf, so the items are the part numbers themselves.
    for (int i = 1; i <= 9; ++i)
        ComboBox2->addItem(QString::number(i));
    // The enabled state carries meaning: saveRange writes a part number only while this box is
    // enabled.
    ComboBox2->setEnabled(false);
    Edit5 = numberBox("Edit5", false);
    Edit6 = numberBox("Edit6", false);
    Edit7 = numberBox("Edit7", true);
    Edit8 = numberBox("Edit8", true);
    Labelzgf = widgets::named<QLabel>("Labelzgf", nullptr, QStringLiteral("主观总分"));
    Editzgf = numberBox("Editzgf", true);
    BitBtn4 = widgets::named<QPushButton>("BitBtn4", nullptr, QStringLiteral("保存分数(&S)"));
    auto *range = new QGroupBox(QStringLiteral(" 分数设置 "));
    auto *rangeLayout = new QGridLayout(range);
    rangeLayout->addWidget(duokelable, 0, 0);
    rangeLayout->addWidget(ComboBoxduoke, 0, 1);
    rangeLayout->addWidget(CheckBox2, 0, 2);
    rangeLayout->addWidget(ComboBox2, 0, 3);
    rangeLayout->addWidget(new QLabel(QStringLiteral("起始题号")), 1, 0);
    rangeLayout->addWidget(Edit5, 1, 1);
    rangeLayout->addWidget(new QLabel(QStringLiteral("终止题号")), 1, 2);
    rangeLayout->addWidget(Edit6, 1, 3);
    rangeLayout->addWidget(new QLabel(QStringLiteral("每题得分")), 2, 0);
    rangeLayout->addWidget(Edit7, 2, 1);
    rangeLayout->addWidget(new QLabel(QStringLiteral("部分得分")), 2, 2);
    rangeLayout->addWidget(Edit8, 2, 3);
    rangeLayout->addWidget(Labelzgf, 3, 0);
    rangeLayout->addWidget(Editzgf, 3, 1);
    rangeLayout->addWidget(BitBtn4, 3, 3);
    duokelable->setEnabled(false);
    // multiSubject reads this enabled state, so a window without a chosen subject counts as
    // single-subject.
    ComboBoxduoke->setEnabled(false);
    Labelzgf->hide();
    // saveRange stores the sub-subject's maximum unless this box is hidden, so it starts hidden
    // until cardTypeChanged shows it.
    Editzgf->hide();

    BitBtn2 = widgets::named<QPushButton>("BitBtn2", nullptr, QStringLiteral("计算器(&C).."));
    auto *calculator = new QGroupBox(QStringLiteral(" 计算器 "));
    (new QVBoxLayout(calculator))->addWidget(BitBtn2);

    auto *layout = new QVBoxLayout(page);
    layout->addWidget(split);
    layout->addWidget(range);
    layout->addWidget(calculator);
    layout->addStretch();

    // Enter leads through each group in typing order and ends on its save button, which still has
    // to be pressed.
    enterMovesTo(Editdx, Editkgzf);
    enterMovesTo(Editkgzf, Editzgzf);
    enterMovesTo(Editzgzf, BitBtn3);
    enterMovesTo(Edit5, Edit6);
    enterMovesTo(Edit6, Edit7);
    enterMovesTo(Edit7, Edit8);
    enterMovesTo(Edit8, BitBtn4);
    // Only these boxes are checked on leaving. Editzgf is checked by rangeRefusal when the range
    // is saved.
    for (QLineEdit *box : {Editdx, Editkgzf, Editzgzf, Edit5, Edit6, Edit7, Edit8})
        box->installEventFilter(this);

    connect(ComboBoxduoke, &QComboBox::currentIndexChanged, this, guarded([this] { subSubjectChanged(); }));
    // Ticking the box starts again at part 1; unticking only disables the list, which is enough to
    // keep bf out of the next range.
    connect(CheckBox2, &QCheckBox::clicked, this, [this](bool on) {
        ComboBox2->setEnabled(on);
        if (on)
            ComboBox2->setCurrentIndex(0);
    });
    connect(BitBtn3, &QPushButton::clicked, this, guarded([this] { saveSplit(); }));
    connect(BitBtn4, &QPushButton::clicked, this, guarded([this] { saveRange(); }));
    connect(BitBtn2, &QPushButton::clicked, this, guarded([this] { startCalculator(); }));
}

void Tbzda::buildPage3(QWidget *page) {
    DBGridEh1 = widgets::named<QTableView>("DBGridEh1", nullptr);
    CheckBox1 = widgets::named<QCheckBox>("CheckBox1", nullptr, QStringLiteral("详细分数设置"));
    CBdaxt = widgets::named<QCheckBox>("CBdaxt", nullptr, QStringLiteral("A、B卷答案相同"));
    CBdaxt->setChecked(true);
    A = widgets::named<QRadioButton>("A", nullptr, QStringLiteral("A卷"));
    B = widgets::named<QRadioButton>("B", nullptr, QStringLiteral("B卷"));
    C = widgets::named<QRadioButton>("C", nullptr, QStringLiteral("C卷"));
    D = widgets::named<QRadioButton>("D", nullptr, QStringLiteral("D卷"));
    // Paper A starts selected and B disabled, to match the ticked box that says both papers share
    // a key.
    A->setChecked(true);
    B->setEnabled(false);
    C->setEnabled(false);
    D->setEnabled(false);
    BitBtn5 = widgets::named<QPushButton>("BitBtn5", nullptr, QStringLiteral("读卡(R).."));
    auto *detail = new QGroupBox(QStringLiteral("详细分数设置"));
    auto *detailLayout = new QHBoxLayout(detail);
    // Radio buttons with the same parent exclude each other, so placing them in this one group box
    // makes them a single choice.
    for (QWidget *w : std::initializer_list<QWidget *>{CheckBox1, CBdaxt, A, B, C, D})
        detailLayout->addWidget(w);
    detailLayout->addStretch();
    detailLayout->addWidget(BitBtn5);
    auto *layout = new QVBoxLayout(page);
    layout->addWidget(DBGridEh1);
    layout->addWidget(detail);

    // clicked fires for the user's action and not for setChecked. Code that changes these buttons
    // itself must call showKey afterwards if the grid is to follow.
    connect(CheckBox1, &QCheckBox::clicked, this, guarded([this] { showKey(); }));
    connect(A, &QRadioButton::clicked, this, guarded([this] { showKey(); }));
    connect(B, &QRadioButton::clicked, this, guarded([this] { showKey(); }));
    connect(CBdaxt, &QCheckBox::clicked, this, guarded([this] { papersEqualClicked(); }));
    connect(BitBtn5, &QPushButton::clicked, this, guarded([this] { readKeyCard(); }));
}

void Tbzda::fillLists() {
    Tdm &dm = Tdm::instance();
    // Adding the first item to an empty combo box selects it and emits a signal. The blockers hold
    // until the function ends, so no handler runs while the lists are filled and reset.
    const QSignalBlocker b1(ComboBox1), b2(ComboBoxkm), b3(ComboBoxkp), b4(ComboBoxduoke);
    dm.NJZD->open();
    for (int r = 0; r < dm.NJZD->rowCount(); ++r) {
        dm.NJZD->setCurrentRow(r);
        ComboBox1->addItem(dm.NJZD->text(QStringLiteral("NJName")).trimmed());
    }
    for (const SubjectRef &s : subjectList(dm.sysdb())) {
        ComboBoxkm->addItem(s.name);
        // Combined subjects are left out, since this list offers the parts of a combined one.
        if (!s.combined)
            ComboBoxduoke->addItem(s.name);
    }
    dm.GSWJ->open();
    for (int r = 0; r < dm.GSWJ->rowCount(); ++r) {
        dm.GSWJ->setCurrentRow(r);
        ComboBoxkp->addItem(dm.GSWJ->text(QStringLiteral("WJName")));
    }
    // Index -1 means nothing chosen, which the handlers and pageChanged test for; without this the
    // first items would look like the user's choice.
    for (QComboBox *combo : {ComboBox1, ComboBoxkm, ComboBoxkp, ComboBoxduoke})
        combo->setCurrentIndex(-1);
    dm.Omrlx->open();
    // The reader name comes from the first row. With no row it stays empty, and readKeyCard then
    // starts no reader.
    if (dm.Omrlx->rowCount() > 0) {
        dm.Omrlx->first();
        m_omrDllName = dm.Omrlx->text(QStringLiteral("omrlx")).trimmed();
    }
}

QSqlDatabase Tbzda::gradedb() const {
    return Tdm::instance().gradedb();
}

QString Tbzda::subjectName() const {
    return ComboBoxkm->currentIndex() < 0 ? QString() : ComboBoxkm->currentText();
}

// The state is kept in the box itself and set by subjectChanged. isEnabled is also false when a
// parent widget is disabled, so disabling the group or page would change what gets saved.
bool Tbzda::multiSubject() const {
    return ComboBoxduoke->isEnabled();
}

void Tbzda::gradeChanged() {
    if (ComboBox1->currentIndex() < 0)
        return;
    {
        // A subject chosen under the previous grade is dropped, because its settings and key are
        // read from the grade database. The block keeps subjectChanged from running on the empty
        // choice.
        const QSignalBlocker block(ComboBoxkm);
        ComboBoxkm->setCurrentIndex(-1);
    }
    m_curKmid.clear();
    if (Adoinit(ComboBox1->currentText()) == AdoinitResult::NoActiveExam) {
        info(noActiveExamMessage());
        // The grade is taken back as well, so that the user cannot go on to the other pages with a
        // grade that has no active exam.
        const QSignalBlocker block(ComboBox1);
        ComboBox1->setCurrentIndex(-1);
    }
}

void Tbzda::subjectChanged() {
    // Settings and key tables live in the grade database, so a subject is accepted only once a
    // grade is chosen and connected.
    if (ComboBox1->currentIndex() < 0 || !Tdm::instance().gradeConnected()) {
        {
            const QSignalBlocker block(ComboBoxkm);
            ComboBoxkm->setCurrentIndex(-1);
        }
        info(QStringLiteral("请选择要录入的年级!"));
        ComboBox1->setFocus();
        return;
    }
    const QString name = subjectName();
    if (name.isEmpty())
        return;
    const std::optional<SubjectRef> subject = findSubject(Tdm::instance().sysdb(), name);
    if (!subject)
        return;
    // This must come before cardTypeChanged, which asks multiSubject whether the three-part field
    // applies.
    duokelable->setEnabled(subject->combined);
    ComboBoxduoke->setEnabled(subject->combined);
    m_curKmid = subject->code;

    if (const std::optional<SubjectSettings> s = findSubjectSettings(gradedb(), name)) {
        {
            // The signal is blocked and cardTypeChanged is called directly below. Two subjects may
            // use the same card type; the index would then not change and no signal would come,
            // although the flags depend on the new subject as well.
            const QSignalBlocker block(ComboBoxkp);
            ComboBoxkp->setCurrentIndex(ComboBoxkp->findText(s->gswjname.trimmed()));
        }
        cardTypeChanged();
        Editdx->setText(s->dxts);
        Editzgzf->setText(s->zgfs);
        Editkgzf->setText(s->kgfs);
        // setChecked does not emit clicked, so loading the flag does not write it back.
        CBdaxt->setChecked(s->TFdaxt);
        B->setEnabled(!s->TFdaxt);
    } else {
        // A subject without a settings row starts without a card type, and pageChanged holds the
        // user on the first page until one is chosen.
        const QSignalBlocker block(ComboBoxkp);
        ComboBoxkp->setCurrentIndex(-1);
    }
    try {
        // Runs for known subjects too: it creates key tables that are missing and leaves existing
        // ones alone. For a new subject it makes the row that saveCardType and saveTFdaxt need.
        chooseSubject(gradedb(), name, m_curKmid);
    } catch (const AppError &e) {
        info(e.message());
    }
}

void Tbzda::cardTypeChanged() {
    if (subjectName().isEmpty()) {
        {
            const QSignalBlocker block(ComboBoxkp);
            ComboBoxkp->setCurrentIndex(-1);
        }
        info(QStringLiteral("请选择要录入的科目!"));
        ComboBoxkm->setFocus();
        return;
    }
    if (ComboBoxkp->currentIndex() < 0)
        return;
    const QString card = ComboBoxkp->currentText();
    // Stored at once on choosing. When the call comes from subjectChanged, it writes back the
    // value just loaded.
    saveCardType(gradedb(), subjectName(), card);
    Dataset *gswj = Tdm::instance().GSWJ;
    if (gswj->locate(QStringLiteral("WJName"), card)) {
        m_cardFormatName = gswj->text(QStringLiteral("WJPath")).trimmed();
        m_cardSixDigit = gswj->value(QStringLiteral("TF6")).toInt() != 0;
        m_cardHasQk = gswj->value(QStringLiteral("qk")).toInt() != 0;
    }
    // The three-part score needs both a card with the six-digit field and a combined subject; a
    // six-digit card used for a single subject gives false.
    m_cardHasTF6 = m_cardSixDigit && multiSubject();
    Labelzgf->setVisible(m_cardHasTF6);
    Editzgf->setVisible(m_cardHasTF6);
}

void Tbzda::subSubjectChanged() {
    if (ComboBoxduoke->currentIndex() < 0)
        return;
    if (const std::optional<SubjectRef> s =
            findSubject(Tdm::instance().sysdb(), ComboBoxduoke->currentText()))
        m_curDxKmid = s->code;
}

// The split is checked before the busy cursor appears. The database function checks it again, so
// no other caller can skip the rules.
void Tbzda::saveSplit() {
    const SplitSetting split{Editdx->text(), Editkgzf->text(), Editzgzf->text(), multiSubject(),
                             m_cardHasTF6};
    const QString refusal = splitRefusal(split);
    if (!refusal.isEmpty()) {
        info(refusal);
        return;
    }
    // Saving a split empties both key tables, so points counted for earlier ranges no longer
    // apply.
    m_total.reset();
    BusyCursor busy;
    try {
        ::saveSplit(gradedb(), subjectName(), m_curKmid, split);
    } catch (const AppError &e) {
        // The normal cursor is restored before the message waits for the user.
        busy.release();
        info(e.message());
        return;
    }
    busy.release();
    Edit5->setFocus();
}

void Tbzda::saveRange() {
    const QString keyA = sql::quoteIdent(tables::key(m_curKmid, QLatin1Char('A')));
    // Without question rows the update in the database function would match nothing and still
    // succeed, so an unsaved split is reported here. Key A stands for both, as the split fills the
    // two together.
    if (sql::scalar(gradedb(), QStringLiteral("select count(*) from ") + keyA).toInt() == 0) {
        info(QStringLiteral("请先保存分题设置"));
        return;
    }
    // The values are matched by position, so their order must follow the fields of RangeInput.
    RangeInput input{Editdx->text(),         Editkgzf->text(), Editzgzf->text(), Edit5->text(),
                     Edit6->text(),          Edit7->text(),    Editzgf->text(),  multiSubject(),
                     !m_curDxKmid.isEmpty(), m_cardHasTF6};
    const RangeRefusal refusal = rangeRefusal(input);
    if (!refusal.message.isEmpty()) {
        if (refusal.errorIcon)
            Prompt::instance().error(refusal.message);
        else
            info(refusal.message);
        return;
    }
    const int first = Edit5->text().toInt(), last = Edit6->text().toInt();
    const double df = Edit7->text().toDouble();
    // The total is raised before the range is written, and only after rangeRefusal has accepted
    // the input, so a refused range adds nothing.
    const double total = m_total.add(first, last, df);
    const std::optional<SubjectSettings> settings = findSubjectSettings(gradedb(), subjectName());
    // The limit is the saved objective maximum, not the text now in the box; a changed maximum
    // counts once the split is saved.
    const double maximum = settings ? settings->kgfs.trimmed().toDouble() : 0;
    // With a maximum of 60, ranges worth 40 and then 30 give 70 and are refused. The sum keeps the
    // 70, so the start is set back to 1: saving a range from question 1 clears it.
    if (total > maximum) {
        info(QStringLiteral("分数设置超界,请重新设置!"));
        Edit5->setText(QStringLiteral("1"));
        Edit6->setFocus();
        return;
    }
    RangeSetting range{first, last, df, Edit8->text().toDouble(), std::nullopt, std::nullopt, std::nullopt};
    if (multiSubject())
        range.dxkmid = m_curDxKmid;
    if (ComboBox2->isEnabled())
        range.bf = ComboBox2->currentText();
    // isHidden tells whether the box itself was hidden by cardTypeChanged, regardless of which
    // page is showing.
    if (!Editzgf->isHidden())
        range.zgf6 = Editzgf->text().toDouble();
    BusyCursor busy;
    try {
        ::saveRange(gradedb(), m_curKmid, range);
    } catch (const AppError &e) {
        busy.release();
        info(e.message());
        return;
    }
    busy.release();
    // Points are left, so the next range is prepared: after questions 1 to 20 the start becomes
    // 21. With parts in use, the part number moves up by one and stops at the last entry.
    if (total < maximum) {
        if (CheckBox2->isChecked() && ComboBox2->currentIndex() < ComboBox2->count() - 1)
            ComboBox2->setCurrentIndex(ComboBox2->currentIndex() + 1);
        Edit5->setText(QString::number(last + 1));
        Edit6->setFocus();
    } else {
        // The total equals the maximum, so the scores are complete. Changing the page runs
        // pageChanged, which loads the key grid.
        PageControl1->setCurrentIndex(2);
        BitBtn5->setFocus();
    }
}

void Tbzda::pageChanged(int index) {
    if (index != m_page &&
        (ComboBox1->currentIndex() < 0 || subjectName().isEmpty() || ComboBoxkp->currentIndex() < 0)) {
        // The tab has already changed when this signal arrives, so a refusal means switching back.
        // The block prevents that switch from calling this function again.
        const QSignalBlocker block(PageControl1);
        PageControl1->setCurrentIndex(m_page);
        info(QStringLiteral("请选择完整要录入的年级、科目及答题卡类型！"));
        return;
    }
    if (m_page == 2 && index != 2)
        CheckBox1->setChecked(false);
    m_page = index;
    // The last page opens with the short view of key A. setChecked does not trigger the click
    // handlers, so the grid is loaded explicitly.
    if (index == 2) {
        CheckBox1->setChecked(false);
        A->setChecked(true);
        showKey();
    }
}

namespace {

// The key table as the grid shows it: its number columns (question number, scores) right-aligned,
// as numbers are; answers and settings stay left-aligned.
class KeyGridModel final : public QSqlTableModel {
public:
    using QSqlTableModel::QSqlTableModel;

    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override {
        if (role == Qt::TextAlignmentRole) {
            // The type is taken from the column, not the cell, so empty cells are aligned like the
            // rest of their column.
            switch (record().field(index.column()).metaType().id()) {
            case QMetaType::Int:
            case QMetaType::LongLong:
            case QMetaType::Double:
                return QVariant(Qt::AlignRight | Qt::AlignVCenter);
            default:
                break;
            }
        }
        return QSqlTableModel::data(index, role);
    }
};

} // namespace

// Loads the key table of the selected paper and arranges its columns for the short or detailed
// view. The subject code must be set, since it forms the table name.
void Tbzda::showKey() {
    const bool detailed = CheckBox1->isChecked();
    const QChar paper = B->isChecked() ? QLatin1Char('B') : QLatin1Char('A');
    if (!m_grid) {
        m_grid = new KeyGridModel(this, gradedb());
        // Each changed cell is written to the database at once, so there is no separate save step.
        m_grid->setEditStrategy(QSqlTableModel::OnFieldChange);
        DBGridEh1->setModel(m_grid);
    }
    m_grid->setTable(tables::key(m_curKmid, paper));
    // setTable fetches the field names without loading rows, so the column can be looked up here,
    // but only after the table is set.
    m_grid->setSort(m_grid->fieldIndex(QStringLiteral("th")), Qt::AscendingOrder);
    if (!m_grid->select())
        throw DbError(m_grid->lastError().text());

    QList<std::pair<QString, QString>> columns = {{QStringLiteral("th"), QStringLiteral("题号")},
                                                  {QStringLiteral("da"), QStringLiteral("答案")},
                                                  {QStringLiteral("df"), QStringLiteral("分数")}};
    if (detailed) {
        for (const QString &name : AnswerComboNames())
            columns.append({name, name});
        columns.append({{QStringLiteral("bff"), QStringLiteral("部分分数")},
                        {QStringLiteral("DXDX"), QStringLiteral("单选多选")},
                        {QStringLiteral("bf"), QStringLiteral("部分设置")}});
    } else {
        columns.append({{QStringLiteral("DXDX"), QStringLiteral("单选多选")},
                        {QStringLiteral("bff"), QStringLiteral("部分分数")},
                        {QStringLiteral("bf"), QStringLiteral("部分设置")}});
    }
    QHeaderView *header = DBGridEh1->horizontalHeader();
    // All columns are hidden first and the listed ones shown again. This clears the previous view,
    // and fields such as dxkmid and zgf6 stay out of sight.
    for (int c = 0; c < m_grid->columnCount(); ++c)
        DBGridEh1->setColumnHidden(c, true);
    for (int i = 0; i < columns.size(); ++i) {
        const int logical = m_grid->fieldIndex(columns[i].first);
        // A column that the table does not have is skipped.
        if (logical < 0)
            continue;
        m_grid->setHeaderData(logical, Qt::Horizontal, columns[i].second);
        DBGridEh1->setColumnHidden(logical, false);
        // Columns are placed from left to right, so a later move does not disturb those already
        // set. In a table made by creatTable, da is column 33 and moves to place 1, right after
        // th.
        header->moveSection(header->visualIndex(logical), i);
    }
    // Cells can be edited in the detailed view only.
    DBGridEh1->setEditTriggers(detailed ? QAbstractItemView::AllEditTriggers
                                        : QAbstractItemView::NoEditTriggers);
    header->setSectionResizeMode(detailed ? QHeaderView::Interactive : QHeaderView::Stretch);
}

void Tbzda::papersEqualClicked() {
    B->setEnabled(!CBdaxt->isChecked());
    // Key B can no longer be chosen once the papers share a key, so the view goes back to A.
    // Before the grid has been created there is nothing to reload.
    if (CBdaxt->isChecked() && B->isChecked()) {
        A->setChecked(true);
        if (m_grid)
            showKey();
    }
    // Stored at once: marking reads the flag to decide which key a card is scored against.
    if (!subjectName().isEmpty())
        saveTFdaxt(gradedb(), subjectName(), CBdaxt->isChecked());
}

void Tbzda::readKeyCard() {
    // The grid is created by showKey when the last page opens. No rows means that no split has
    // been saved, so a card would have nothing to fill.
    if (!m_grid || m_grid->rowCount() == 0) {
        info(KeyNotSetUp);
        return;
    }
    // The exam-number elements are read as the marking window reads them, with its refusals: a
    // key card is read only when the exam number is defined.
    bool elementsRead = true;
    try {
        // Only success and a non-empty list matter here; the elements themselves are not used for
        // a key card.
        if (CreateElementArray(Tdm::instance().sysdb()).isEmpty()) {
            info(marking_text::NoElements);
            elementsRead = false;
        }
    } catch (const DbError &) {
        info(QStringLiteral("打开考号定义库失败！"));
        elementsRead = false;
    } catch (const ElementListError &e) {
        info(e.message());
        elementsRead = false;
    }
    // The reader gets this window and hands the record to insertdaandbff while it runs. Without a
    // reader name no card is requested, but the steps below still take place.
    if (elementsRead && keyCardReader() && !m_omrDllName.isEmpty())
        keyCardReader()(*this,
                        {m_omrDllName, m_cardFormatName, ReaderSession::formatFilePath(m_cardFormatName)});
    // Reloads the grid from the table whatever the outcome was, so it shows what is stored.
    m_grid->select();
    saveTFdaxt(gradedb(), subjectName(), CBdaxt->isChecked());
}

// Stores one card record with the current card flags and shows the outcome. True is returned only
// when the key was written.
bool Tbzda::insertdaandbff(const QString &record) {
    const KeyCardResult result =
        ::insertdaandbff(gradedb(), m_curKmid, record, {m_cardSixDigit, m_cardHasQk}, CBdaxt->isChecked());
    switch (result.status) {
    // The paper that was written is selected so that the grid shows the new key; with a shared key
    // that is A.
    case KeyCardResult::Written:
        (result.paper == QLatin1Char('B') ? B : A)->setChecked(true);
        showKey();
        return true;
    case KeyCardResult::WriteFailed:
        Prompt::instance().plain(result.message);
        return false;
    case KeyCardResult::BadPaper:
        info(result.message);
        return false;
    // No message here: readKeyCard already reports a key without rows before the reader starts.
    case KeyCardResult::EmptyKey:
        return false;
    }
    return false;
}

void Tbzda::startCalculator() {
    Prompt::instance().startCalculator();
}

bool Tbzda::eventFilter(QObject *watched, QEvent *event) {
    if (event->type() == QEvent::FocusOut) {
        const auto reason = static_cast<QFocusEvent *>(event)->reason();
        // Focus lost to a message box or another window is no leaving of the box.
        if (reason == Qt::ActiveWindowFocusReason || reason == Qt::PopupFocusReason)
            return QDialog::eventFilter(watched, event);
        const std::pair<QLineEdit *, ScoreBox> boxes[] = {
            {Editdx, ScoreBox::Editdx}, {Editkgzf, ScoreBox::Editkgzf}, {Editzgzf, ScoreBox::Editzgzf},
            {Edit5, ScoreBox::Edit5},   {Edit6, ScoreBox::Edit6},       {Edit7, ScoreBox::Edit7},
            {Edit8, ScoreBox::Edit8}};
        for (const auto &[box, kind] : boxes) {
            if (box != watched)
                continue;
            const LeftBox left = leaveScoreBox(kind, box->text());
            // The text is set only when it was normalised, so an accepted entry stays untouched.
            if (left.text != box->text())
                box->setText(left.text);
            if (!left.refusal.isEmpty()) {
                // The message box itself takes the focus for a window reason, which the test above
                // lets pass, so the check does not start again. Afterwards the user is put back in
                // the refused box.
                info(left.refusal);
                box->setFocus();
            }
        }
    }
    // The event is passed on in each case, so the line edit still handles its own loss of focus.
    return QDialog::eventFilter(watched, event);
}
