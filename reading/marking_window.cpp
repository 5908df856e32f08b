#include "reading/marking_window.h"

#include "platform/ui/busy_cursor.h"
#include "platform/ui/input_rules.h"

#include "data/data_functions.h"
#include "data/data_ui.h"
#include "data/score_columns.h"
#include "data/sql.h"
#include "data/tables.h"
#include "data/tdm.h"
#include "platform/app_error.h"
#include "platform/prompt.h"
#include "platform/ui/widgets.h"
#include "platform/ui/window_fit.h"
#include "platform/ui/window_run.h"
#include "reader/card_fields.h"
#include "reader/stoppable_run.h"
#include "reading/marking_rows.h"
#include "reading/score_grid_model.h"
#include "reading/score_tables.h"
#include "reading/scoring.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScopeGuard>
#include <QSqlQuery>
#include <QTabWidget>
#include <QTableView>
#include <QTimer>
#include <QVBoxLayout>

#include <functional>
#include <utility>

namespace {

const QString InfoTitle = QStringLiteral("提示信息");
const QString NoGrade = QStringLiteral("请选择要录入的年级!");
const QString NoSubject = QStringLiteral("请选择要录入的科目!");
const QString NoAnswers = QStringLiteral("请录入学生答案！");
const QString NoDeleteNumber = QStringLiteral("请输入指定删除的考号！");

// The shortest time between two showings of the cards read: painting the grid costs the window
// several milliseconds, more than storing a card. A real reader takes about 430 ms a card, so each
// of its cards still shows on its own; a faster one's cards show together, ten times a second.
constexpr qint64 ShowIntervalMs = 100;

// An option check box with its edit box: ticking enables and focuses the box, clearing disables
// and empties it.
void couple(QCheckBox *box, const QList<QLineEdit *> &edits) {
    for (QLineEdit *e : edits)
        e->setEnabled(false);
    QObject::connect(box, &QCheckBox::toggled, box, [edits](bool on) {
        for (QLineEdit *e : edits) {
            e->setEnabled(on);
            if (!on)
                e->clear();
        }
        if (on && !edits.isEmpty())
            edits.first()->setFocus();
    });
}

// Whether the exam-number element of that name is placed on the card.
bool elementPlaced(const QSqlDatabase &sysdb, const QString &name, int *length = nullptr) {
    QSqlQuery q = sql::exec(
        sysdb, QStringLiteral("select KHPosition, KHLength from KHDY where ysmc = ? order by khID"), {name});
    if (!q.next())
        return false;
    if (length)
        *length = q.value(1).toInt();
    return !q.value(0).isNull();
}

} // namespace

TFormyj::TFormyj(QWidget *parent) : QDialog(parent) {
    setObjectName(QStringLiteral("Formyj"));
    setWindowTitle(QStringLiteral("机读阅卷"));
    auto *layout = new QVBoxLayout(this);
    PageControl1 = new QTabWidget(this);
    PageControl1->setObjectName(QStringLiteral("PageControl1"));
    auto *options = new QWidget(PageControl1);
    auto *format = new QWidget(PageControl1);
    auto *grid = new QWidget(PageControl1);
    buildOptionsPage(options);
    auto *picture = new QLabel(format);
    picture->setObjectName(QStringLiteral("Image1"));
    (new QVBoxLayout(format))->addWidget(picture);
    buildGridPage(grid);
    // The options scroll where the screen is too small for them; the close button stays in view.
    PageControl1->addTab(scrollable(options), QStringLiteral("  选项设置  "));
    PageControl1->addTab(format, QStringLiteral("  格式标记   "));
    PageControl1->addTab(grid, QStringLiteral("  录入答题  "));
    layout->addWidget(PageControl1);
    connect(PageControl1, &QTabWidget::currentChanged, this, [this](int index) { pageChanging(index); });

    auto *bottom = new QHBoxLayout;
    auto *BitBtn1 = widgets::button("BitBtn1", QStringLiteral("关闭(&X)"), this);
    bottom->addStretch();
    bottom->addWidget(BitBtn1);
    layout->addLayout(bottom);
    connect(BitBtn1, &QPushButton::clicked, this, &QWidget::close);
    resizeToFit(this, sizeHint());

    runGuarded([this] { FormShow(); });
}

TFormyj::~TFormyj() = default;

void TFormyj::buildOptionsPage(QWidget *page) {
    auto *layout = new QHBoxLayout(page);
    auto *left = new QVBoxLayout;

    auto *choose = new QGroupBox(QStringLiteral("选择录入年级及科目"), page);
    auto *chooseLayout = new QFormLayout(choose);
    ComboBoxNJ = widgets::labelledCombo(chooseLayout, "ComboBoxNJ", QStringLiteral("选择年级："));
    ComboBoxKM = widgets::labelledCombo(chooseLayout, "ComboBoxKM", QStringLiteral("选择科目："));
    connect(ComboBoxNJ, &QComboBox::activated, this, guarded([this] { ComboBoxNJChange(); }));
    connect(ComboBoxKM, &QComboBox::activated, this, guarded([this] { ComboBoxKMChange(); }));
    left->addWidget(choose);

    // The reading and checking options decide what is stored for each card ("读缺考位" stores an
    // absent card as absent): right below the grade and subject, in view without scrolling on a small
    // screen.
    auto *reading = new QGroupBox(QStringLiteral("读卡选项"), page);
    auto *readingLayout = new QGridLayout(reading);
    CheckBoxGZDK = widgets::checkBox("CheckBoxGZDK", QStringLiteral("跟踪读卡"), reading);
    CheckBoxGZDK->setChecked(true);
    Checkpdnj = widgets::checkBox("Checkpdnj", QStringLiteral("年级判断"), reading);
    checkpdkm = widgets::checkBox("checkpdkm", QStringLiteral("科目判断"), reading);
    CBqk = widgets::checkBox("CBqk", QStringLiteral("读缺考位"), reading);
    CheckXMK = widgets::checkBox("CheckXMK", QStringLiteral("校验姓名库"), reading);
    QCheckBox *CheckBox9 = widgets::checkBox("CheckBox9", QStringLiteral("读条形码"), reading);
    CheckBox9->setEnabled(false);
    CheckBox9->hide();
    readingLayout->addWidget(CheckBoxGZDK, 0, 0);
    readingLayout->addWidget(Checkpdnj, 0, 1);
    readingLayout->addWidget(checkpdkm, 0, 2);
    readingLayout->addWidget(CBqk, 1, 0);
    readingLayout->addWidget(CheckXMK, 1, 1);
    left->addWidget(reading);

    auto *checks = new QGroupBox(QStringLiteral("检测选项"), page);
    auto *checksLayout = new QGridLayout(checks);
    Checkjcsz = widgets::checkBox("Checkjcsz", QStringLiteral("检测数值"), checks);
    EditSZ = widgets::edit("EditSZ", checks);
    EditSZ->setValidator(input::digits(EditSZ));
    couple(Checkjcsz, {EditSZ});
    Checkjcbj = widgets::checkBox("Checkjcbj", QStringLiteral("检测班级"), checks);
    EditBJ = widgets::edit("EditBJ", checks);
    EditBJ->setValidator(input::matching(QStringLiteral("[0-9 ]*"), EditBJ));
    couple(Checkjcbj, {EditBJ});
    Checkjcsxh = widgets::checkBox("Checkjcsxh", QStringLiteral("按顺序号"), checks);
    editBEGIN = widgets::edit("editBEGIN", checks);
    EditEND = widgets::edit("EditEND", checks);
    editBEGIN->setValidator(input::digits(editBEGIN));
    EditEND->setValidator(input::digits(EditEND));
    couple(Checkjcsxh, {editBEGIN, EditEND});
    connect(editBEGIN, &QLineEdit::returnPressed, EditEND, [this] { EditEND->setFocus(); });
    CheckBox1 = widgets::checkBox("CheckBox1", QStringLiteral("使用增强型考号位或逻辑检测选项"), checks);
    checksLayout->addWidget(Checkjcsz, 0, 0);
    checksLayout->addWidget(EditSZ, 0, 1, 1, 3);
    checksLayout->addWidget(Checkjcbj, 1, 0);
    checksLayout->addWidget(EditBJ, 1, 1, 1, 3);
    checksLayout->addWidget(Checkjcsxh, 2, 0);
    checksLayout->addWidget(editBEGIN, 2, 1);
    checksLayout->addWidget(new QLabel(QStringLiteral("到"), checks), 2, 2);
    checksLayout->addWidget(EditEND, 2, 3);
    checksLayout->addWidget(CheckBox1, 3, 0, 1, 4);
    left->addWidget(checks);

    // Not offered (the boxes stay disabled): last, below the options in use.
    auto *automatic = new QGroupBox(QStringLiteral("自动检测年级与科目"), page);
    auto *autoLayout = new QVBoxLayout(automatic);
    for (auto [name, caption] : {std::pair{"CheckAUjcnj", "使用自动方式检测年级"},
                                 std::pair{"CheckAUjckm", "使用自动方式检测科目"}}) {
        QCheckBox *box = widgets::checkBox(name, QString::fromUtf8(caption), automatic);
        box->setEnabled(false);
        autoLayout->addWidget(box);
    }
    left->addWidget(automatic);

    left->addStretch();
    layout->addLayout(left, 1);

    // The per-position checks: one row per exam-number position, shown while CheckBox1 is ticked.
    positionPanel = new QFrame(page);
    positionPanel->setObjectName(QStringLiteral("Panel2"));
    positionPanel->setFrameShape(QFrame::Panel);
    auto *panelLayout = new QGridLayout(positionPanel);
    panelLayout->addWidget(new QLabel(QStringLiteral("选中      检测字符         位置"), positionPanel), 0, 0,
                           1, 3);
    for (int i = 1; i <= 15; ++i) {
        auto *box = new QCheckBox(positionPanel);
        box->setObjectName(QStringLiteral("bsSkinCheckRadioBox%1").arg(i));
        box->setProperty("tag", i);
        auto *edit = new QLineEdit(positionPanel);
        edit->setObjectName(QStringLiteral("suiEdit%1").arg(i));
        edit->setProperty("tag", i);
        couple(box, {edit});
        connect(edit, &QLineEdit::editingFinished, box, [box, edit] {
            if (edit->text().trimmed().isEmpty())
                box->setChecked(false);
        });
        panelLayout->addWidget(box, i, 0);
        panelLayout->addWidget(edit, i, 1);
        panelLayout->addWidget(
            new QLabel(QStringLiteral("%1").arg(i, 2, 10, QLatin1Char('0')), positionPanel), i, 2);
        m_positionBoxes << box;
        m_positionEdits << edit;
    }
    positionPanel->hide();
    connect(CheckBox1, &QCheckBox::toggled, positionPanel, &QWidget::setVisible);
    layout->addWidget(positionPanel);
}

void TFormyj::buildGridPage(QWidget *page) {
    auto *layout = new QVBoxLayout(page);
    DBGrid1 = widgets::named<QTableView>("DBGrid1", page);
    auto *delegate = new input::PatternDelegate(input::DigitsPattern, DBGrid1);
    DBGrid1->setItemDelegate(delegate);
    DBGrid1->installEventFilter(this);
    // Enter in a cell editor writes the row (the delegate commits it) and moves on to the next row.
    connect(delegate, &QAbstractItemDelegate::closeEditor, this,
            [this](QWidget *, QAbstractItemDelegate::EndEditHint hint) {
                if (hint == QAbstractItemDelegate::SubmitModelCache)
                    QTimer::singleShot(0, this, [this] { moveToNextGridRow(); });
            });
    m_model = new ScoreGridModel(this);
    {
        using enum ScoreColumn;
        m_model->setColumns(
            scoreColumns({ExamNumber, Name, ClassCode, Objective, Subjective, Total, PaperType, Answers}));
    }
    // Grid cells take digits only; the computed columns cannot be edited at all.
    m_model->setEditableFields({QStringLiteral("kh"), QStringLiteral("xm"), QStringLiteral("zgf")});
    connect(m_model, &ScoreGridModel::postFailed, this,
            [](const QString &text) { Prompt::instance().error(text); });
    // Queued: a page read fails while the grid paints, and no dialog opens inside a paint.
    connect(
        m_model, &ScoreGridModel::readFailed, this,
        [](const QString &text) { Prompt::instance().error(text); }, Qt::QueuedConnection);
    // The grid reads the rows itself; when the data module's dataset of the table is opened again
    // after a change made elsewhere, the grid reads the table again too.
    connect(Tdm::instance().InsertCJB, &Dataset::opened, m_model, [this] {
        if (Tdm::instance().InsertCJB->updateTable() == m_gridTable)
            runGuarded([this] { m_model->reload(); });
    });
    DBGrid1->setModel(m_model);
    layout->addWidget(DBGrid1, 1);

    auto *row = new QHBoxLayout;
    EditKH = widgets::edit("EditKH", page);
    Editbcdk = widgets::edit("Editbcdk", page);
    Editdkzs = widgets::edit("Editdkzs", page);
    for (auto [edit, caption] :
         {std::pair{EditKH, "本张考号"}, std::pair{Editbcdk, "本次读卡"}, std::pair{Editdkzs, "读卡总数"}}) {
        edit->setReadOnly(true);
        row->addWidget(new QLabel(QString::fromUtf8(caption), page));
        row->addWidget(edit);
    }
    Label8 = new QLabel(page);
    Label8->setObjectName(QStringLiteral("Label8"));
    Label8->hide();
    row->addWidget(Label8);
    row->addStretch();
    BitBtn2 = widgets::button("BitBtn2", QStringLiteral("读卡(&R).."), page);
    BitBtn3 = widgets::button("BitBtn3", QStringLiteral("判分(&P).."), page);
    Button1 = widgets::button("Button1", QStringLiteral("删除记录选项(&D)"), page);
    row->addWidget(BitBtn2);
    row->addWidget(BitBtn3);
    row->addWidget(Button1);
    layout->addLayout(row);
    connect(BitBtn2, &QPushButton::clicked, this, guarded([this] { BitBtn2Click(); }));
    connect(BitBtn3, &QPushButton::clicked, this, guarded([this] { BitBtn3Click(); }));
    buildDeletePanel(page);
    layout->addWidget(P);
    connect(Button1, &QPushButton::clicked, P, &QWidget::show);
}

void TFormyj::buildDeletePanel(QWidget *page) {
    P = new QFrame(page);
    P->setObjectName(QStringLiteral("P"));
    P->setFrameShape(QFrame::Panel);
    auto *grid = new QGridLayout(P);
    R1 = new QRadioButton(QStringLiteral("删除当前指定记录 (&P)"), P);
    R1->setObjectName(QStringLiteral("R1"));
    R1->setChecked(true);
    R2 = new QRadioButton(QStringLiteral("使用通配符 * 进行删除(&T)"), P);
    R2->setObjectName(QStringLiteral("R2"));
    R3 = new QRadioButton(QStringLiteral("指定范围(&F)"), P);
    R3->setObjectName(QStringLiteral("R3"));
    R4 = new QRadioButton(QStringLiteral("删除全部数据(&A)   注意删除后将不能恢复！"), P);
    R4->setObjectName(QStringLiteral("R4"));
    E1 = widgets::edit("E1", P);
    E1->setValidator(input::matching(QStringLiteral("[0-9*]*"), E1));
    E2 = widgets::edit("E2", P);
    E2->setValidator(input::digits(E2));
    E3 = widgets::edit("E3", P);
    E3->setValidator(input::digits(E3));
    auto *SpeedButton1 = widgets::button("SpeedButton1", QStringLiteral("执行删除(&E)"), P);
    auto *SpeedButton2 = widgets::button("SpeedButton2", QStringLiteral("取消(&C)"), P);
    grid->addWidget(R1, 0, 0, 1, 3);
    grid->addWidget(R2, 1, 0);
    grid->addWidget(E1, 1, 1, 1, 2);
    grid->addWidget(R3, 2, 0);
    grid->addWidget(E2, 2, 1);
    grid->addWidget(E3, 2, 2);
    grid->addWidget(R4, 3, 0, 1, 3);
    grid->addWidget(SpeedButton1, 4, 1);
    grid->addWidget(SpeedButton2, 4, 2);
    P->hide();
    connect(SpeedButton1, &QPushButton::clicked, this, guarded([this] { SpeedButton1Click(); }));
    connect(SpeedButton2, &QPushButton::clicked, P, &QWidget::hide);
}

void TFormyj::FormShow() {
    Tdm &dm = Tdm::instance();
    const QSqlDatabase sys = dm.sysdb();
    fillGradeNames(ComboBoxNJ);
    fillSubjectNames(ComboBoxKM);

    // A check of a segment runs only when its element is placed on the card.
    Checkjcbj->setEnabled(elementPlaced(sys, ClassElement));
    Checkpdnj->setEnabled(elementPlaced(sys, GradeElement));
    int sequenceLength = 0;
    Checkjcsxh->setEnabled(elementPlaced(sys, SequenceElement, &sequenceLength));
    if (sequenceLength > 0) {
        editBEGIN->setMaxLength(sequenceLength);
        EditEND->setMaxLength(sequenceLength);
    }
    CBqk->setEnabled(false);
    CheckXMK->setEnabled(false);

    // A definition that cannot be filled in says so on its own and leaves the list empty; the
    // window still reads its reader setting below.
    bool listFailed = false;
    try {
        m_elements = CreateElementArray(sys);
    } catch (const DbError &) {
        Prompt::instance().information(QStringLiteral("打开考号定义库失败！"));
    } catch (const ElementListError &e) {
        m_elements.clear();
        Prompt::instance().information(e.message());
        listFailed = true;
    }
    if (m_elements.isEmpty() && !listFailed)
        Prompt::instance().information(marking_text::NoElements);
    const int length = examNumberLength(m_elements);
    if (length > 0)
        EditSZ->setMaxLength(length);
    m_reader = readReaderSetting();
}

void TFormyj::ComboBoxNJChange() {
    if (ComboBoxNJ->currentIndex() >= 0) {
        if (!Adoinit(ComboBoxNJ))
            return;
        ComboBoxKM->setCurrentIndex(-1);
        m_subject.reset();
        Tdm::instance().InsertCJB->close();
        m_model->close();
        m_grade = findGrade(ComboBoxNJ->currentText());
    }
    // The name check is offered when the grade's name table has examinees.
    bool names = false;
    if (m_grade && sql::isCode(m_grade->numberText())) {
        const QString table = tables::names(m_grade->numberText());
        names = SysTableExists(table) &&
                sql::scalar(Tdm::instance().sysdb(),
                            QStringLiteral("select count(*) from ") + sql::quoteIdent(table))
                        .toInt() > 0;
    }
    CheckXMK->setEnabled(names);
    CheckXMK->setChecked(names);
}

void TFormyj::ComboBoxKMChange() {
    if (ComboBoxNJ->currentIndex() < 0 || !Tdm::instance().gradeConnected()) {
        ComboBoxKM->setCurrentIndex(-1);
        Prompt::instance().information(NoGrade);
        return;
    }
    if (ComboBoxKM->currentText().trimmed().isEmpty())
        return;
    m_subject.reset();
    const QString kmid =
        findSubject(Tdm::instance().sysdb(), ComboBoxKM->currentText()).value_or(SubjectRef{}).code;
    SubjectChoice choice;
    try {
        choice = loadMarkingSubject(Tdm::instance().gradedb(), Tdm::instance().sysdb(), kmid);
    } catch (const AppError &e) {
        Prompt::instance().error(e.message());
        return;
    }
    if (!choice.subject) {
        Prompt::instance().information(choice.refusal);
        ComboBoxKM->setCurrentIndex(-1);
        return;
    }
    m_subject = choice.subject;
    m_subject->njid = m_grade ? m_grade->code : QString();
    m_subject->gradeNumber = m_grade ? m_grade->numberText() : QString();
    CBqk->setEnabled(m_subject->hasQk);
    if (!m_subject->hasQk)
        CBqk->setChecked(false);
    openGrid();
}

void TFormyj::openGrid() {
    // The data module's dataset names the table; the grid reads its rows a page at a time.
    m_gridTable = tables::score(m_subject->kmid);
    Tdm::instance().InsertCJB->setSql(QStringLiteral("select * from ") + sql::quoteIdent(m_gridTable));
    m_model->open(Tdm::instance().gradedb(), m_gridTable);
    showTableRows();
}

void TFormyj::showTableRows() {
    if (!m_subject)
        return;
    Editdkzs->setText(QString::number(markedRowCount(Tdm::instance().gradedb(), m_subject->kmid)));
}

QString TFormyj::pageRefusal() const {
    if (ComboBoxNJ->currentIndex() < 0)
        return NoGrade;
    if (ComboBoxKM->currentIndex() < 0 || !m_subject)
        return NoSubject;
    if (Checkjcsz->isChecked() && EditSZ->text().trimmed().isEmpty())
        return QStringLiteral("请输入要检测的数值!");
    if (Checkjcbj->isChecked() && EditBJ->text().trimmed().isEmpty())
        return QStringLiteral("请输入要检测的班级代码!");
    if (Checkjcsxh->isChecked()) {
        if (editBEGIN->text().trimmed().isEmpty() || EditEND->text().trimmed().isEmpty())
            return QStringLiteral("请输入完整要检测的顺序号!");
        if (EditEND->text().toInt() < editBEGIN->text().toInt())
            return QStringLiteral("顺序号设置错误，请查证!");
    }
    return {};
}

void TFormyj::pageChanging(int index) {
    if (index == m_page)
        return;
    const QString refusal = pageRefusal();
    if (!refusal.isEmpty()) {
        const QSignalBlocker block(PageControl1);
        PageControl1->setCurrentIndex(m_page);
        Prompt::instance().information(refusal);
        return;
    }
    m_page = index;
}

MarkingOptions TFormyj::options() const {
    MarkingOptions o;
    o.valueCheck = Checkjcsz->isChecked();
    o.value = EditSZ->text();
    o.classCode = Checkjcbj->isEnabled();
    o.classCheck = Checkjcbj->isEnabled() && Checkjcbj->isChecked();
    o.classes = EditBJ->text();
    o.sequenceCheck = Checkjcsxh->isEnabled() && Checkjcsxh->isChecked();
    o.sequenceBegin = editBEGIN->text();
    o.sequenceEnd = EditEND->text();
    o.positionCheck = CheckBox1->isChecked();
    for (int i = 0; i < m_positionEdits.size(); ++i)
        o.allowed[i] = m_positionBoxes[i]->isChecked() ? m_positionEdits[i]->text() : QString();
    o.gradeCheck = Checkpdnj->isEnabled() && Checkpdnj->isChecked();
    o.subjectCheck = checkpdkm->isEnabled() && checkpdkm->isChecked();
    o.readAbsence = CBqk->isEnabled() && CBqk->isChecked();
    o.nameCheck = CheckXMK->isEnabled() && CheckXMK->isChecked();
    return o;
}

void TFormyj::BitBtn2Click() {
    if (m_run)
        return;
    if (!m_subject) {
        Prompt::instance().information(NoSubject);
        return;
    }
    MarkingIntake intake(Tdm::instance().gradedb(), Tdm::instance().sysdb(), *m_subject, m_elements, *this);
    intake.setOptions(options());
    StoppableReaderEvents events;
    // The question about stopping shows over every card stored so far.
    events.setBeforeAsking([this] { runGuarded([this] { showHeldBack(false); }); });
    // While cards are read, window messages may run: what starts other work on the score table
    // waits for the run to end.
    // The grade and subject stay as they are: the run holds the grade database and the table.
    m_run = &events;
    m_gridBehind = false;
    m_shown.invalidate();
    const auto restore = qScopeGuard([this] {
        m_run = nullptr;
        runGuarded([this] {
            // Whatever was held back shows at the end: every card read is in the grid and counted.
            showHeldBack(false);
            // Cards stored while tracking was off are read in now.
            if (m_gridBehind)
                m_model->reload();
            showTableRows();
        });
    });
    const WindowRun hold(this, events, {BitBtn2, BitBtn3, Button1, P, ComboBoxNJ, ComboBoxKM});
    intake.read(m_reader.omrDllName, m_reader.speed, events);
}

void TFormyj::message(const QString &title, const QString &text, Icon icon) {
    // The box shows over the card it is about.
    showHeldBack(false);
    Prompt::instance().message(title, text, icon, Prompt::Ok);
}

MarkingEvents::Answer TFormyj::askOverwrite(const QString &text) {
    showHeldBack(false);
    // Yes replaces the stored card: Enter answers No (stop reading), so a stray key loses nothing.
    const Prompt::Button b = Prompt::instance().message(
        InfoTitle, text, Prompt::Icon::Question, Prompt::Yes | Prompt::No | Prompt::Cancel, Prompt::No);
    QApplication::processEvents();
    return b == Prompt::Yes ? Answer::Yes : b == Prompt::No ? Answer::No : Answer::Cancel;
}

void TFormyj::examNumberRead(const QString &kh) {
    m_heldBack.examNumber = kh;
}

void TFormyj::rowStored(qint64 rowid, qint64 replacedRowid) {
    // With tracking the grid takes the card's row (and drops the row it replaced); without, it is
    // read again when the run ends.
    if (!CheckBoxGZDK->isChecked() || m_gridBehind) {
        m_gridBehind = true;
        m_heldBack.newRows.clear();
        return;
    }
    if (replacedRowid < 0) {
        m_heldBack.newRows << rowid;
        return;
    }
    // A replaced row leaves the grid at once, so that the grid never reads a row the table no
    // longer has.
    showHeldBack(false);
    runGuarded([&] { m_model->rowStored(rowid, replacedRowid); });
}

void TFormyj::cardStored(int sessionCards, int tableRows) {
    m_heldBack.sessionCards = sessionCards;
    m_heldBack.tableRows = tableRows;
}

void TFormyj::cardRequested() {
    // The cards stored are shown at a bounded rate; what waits shows with a later card, at the
    // run's end or before a box, whichever comes first.
    if (m_shown.isValid() && m_shown.elapsed() < ShowIntervalMs)
        return;
    showHeldBack(true);
}

void TFormyj::showHeldBack(bool paint) {
    m_shown.start();
    const HeldBack held = std::exchange(m_heldBack, {});
    if (held.examNumber)
        EditKH->setText(*held.examNumber);
    if (held.sessionCards >= 0) {
        Editbcdk->setText(QString::number(held.sessionCards));
        Editdkzs->setText(QString::number(held.tableRows));
    }
    if (!held.newRows.isEmpty()) {
        runGuarded([&] {
            for (const qint64 rowid : held.newRows)
                m_model->rowStored(rowid);
        });
        if (CheckBoxGZDK->isChecked())
            DBGrid1->scrollToBottom();
    }
    if (!paint)
        return;
    if (CheckBoxGZDK->isChecked()) {
        // Input waits for the check between cards, where Esc and the close button can stop the run.
        QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    } else {
        // The event loop runs next only in the check before the following card, once this card's
        // status and record are in: the boxes are painted here at once, in the reader's time.
        for (QWidget *box : {EditKH, Editbcdk, Editdkzs})
            box->repaint();
    }
}

void TFormyj::BitBtn3Click() {
    if (m_run)
        return;
    const BusyCursor busy;
    Dataset &ds = *Tdm::instance().InsertCJB;
    if (ds.state() == Dataset::State::Edit || ds.state() == Dataset::State::Insert) {
        try {
            ds.post();
        } catch (const AppError &) {
            ds.cancel();
        }
    }
    if (!m_subject) {
        Prompt::instance().information(NoSubject);
        return;
    }
    if (markedRowCount(Tdm::instance().gradedb(), m_subject->kmid) == 0) {
        Prompt::instance().information(NoAnswers);
        return;
    }
    // The flags are read again: scoring follows the settings row as it is now.
    const std::optional<ScoringSubject> scoring =
        findScoringSubject(Tdm::instance().gradedb(), m_subject->kmid);
    if (!scoring) {
        Prompt::instance().information(NoCardForSubject);
        return;
    }
    Label8->setText(QStringLiteral("正在计算分数..."));
    Label8->show();
    QApplication::processEvents();
    try {
        InsertCJBdate(Tdm::instance().gradedb(), *scoring, m_elements);
    } catch (const AppError &e) {
        Label8->hide();
        Prompt::instance().information(e.message());
        return;
    }
    m_model->reload();
    Label8->hide();
    Prompt::instance().message(QStringLiteral("提示"), QStringLiteral("判分完毕！"),
                               Prompt::Icon::Information, Prompt::Ok);
}

void TFormyj::deleteCurrentRow() {
    const QModelIndex current = DBGrid1->currentIndex();
    if (!m_model->isOpen() || m_model->rowCount() == 0)
        return;
    const int row = current.isValid() ? current.row() : 0;
    if (!Prompt::instance().confirmDestructive(
            QStringLiteral("确定要删除考号:") +
                m_model->value(row, QStringLiteral("kh")).toString().trimmed() +
                QStringLiteral(" 的记录吗？"),
            Prompt::Ok | Prompt::Cancel, InfoTitle))
        return;
    m_model->deleteRow(row);
}

void TFormyj::SpeedButton1Click() {
    if (!m_subject) {
        Prompt::instance().information(NoSubject);
        return;
    }
    const QSqlDatabase db = Tdm::instance().gradedb();
    const QString kmid = m_subject->kmid;
    if (markedRowCount(db, kmid) == 0) {
        Prompt::instance().information(NoAnswers);
        return;
    }
    const auto confirmed = [](const QString &text) {
        return Prompt::instance().confirmDestructive(text, Prompt::Ok | Prompt::Cancel, InfoTitle);
    };
    std::function<void()> remove;
    if (R1->isChecked()) {
        try {
            deleteCurrentRow();
        } catch (const DbError &) {
            Prompt::instance().information(QStringLiteral("删除记录失败！"));
        }
    } else {
        if (R2->isChecked()) {
            const QString pattern = E1->text().trimmed();
            if (pattern.isEmpty()) {
                Prompt::instance().information(NoDeleteNumber);
                return;
            }
            if (!confirmed(QStringLiteral("确定要删除记录吗？")))
                return;
            remove = [&, pattern] { deleteMarkedRowsLike(db, kmid, pattern); };
        } else if (R3->isChecked()) {
            if (E2->text().trimmed().isEmpty() || E3->text().trimmed().isEmpty()) {
                Prompt::instance().information(NoDeleteNumber);
                return;
            }
            if (!confirmed(QStringLiteral("确定要删除记录吗？")))
                return;
            remove = [&] { deleteMarkedRowsBetween(db, kmid, E2->text().trimmed(), E3->text().trimmed()); };
        } else {
            if (!confirmed(QStringLiteral("确定要删除全部记录吗？")))
                return;
            remove = [&] { deleteAllMarkedRows(db, kmid); };
        }
        try {
            remove();
        } catch (const DbError &) {
            Prompt::instance().information(QStringLiteral("删除记录失败！"));
        }
        m_model->reload();
    }
    showTableRows();
    P->hide();
}

void TFormyj::moveToNextGridRow() {
    const QModelIndex current = DBGrid1->currentIndex();
    if (!current.isValid() || current.row() + 1 >= DBGrid1->model()->rowCount())
        return;
    DBGrid1->setCurrentIndex(DBGrid1->model()->index(current.row() + 1, current.column()));
}

bool TFormyj::eventFilter(QObject *watched, QEvent *event) {
    // Ctrl+Delete in the grid deletes the current row after asking.
    if (watched == DBGrid1 && event->type() == QEvent::KeyPress) {
        auto *key = static_cast<QKeyEvent *>(event);
        // While a cell is edited its editor has the keys; this is Enter on the grid itself.
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            moveToNextGridRow();
            return true;
        }
        if (key->key() == Qt::Key_Delete && key->modifiers() & Qt::ControlModifier) {
            if (!m_run) {
                runGuarded([this] {
                    deleteCurrentRow();
                    showTableRows();
                });
            }
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void TFormyj::done(int result) {
    if (m_run)
        return; // a run in progress ends on its own
    if (Tdm::exists()) {
        Tdm &dm = Tdm::instance();
        for (Dataset *ds : {dm.NJZD, dm.InsertCJB, dm.DKYJ, dm.KMZD, dm.ReadCard, dm.Omrlx})
            ds->close();
    }
    QDialog::done(result);
}
