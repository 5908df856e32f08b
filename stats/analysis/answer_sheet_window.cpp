/*
 * Runs the dialog that lists a subject's examinees, previews and prints one examinee's sheet, and
 * opens the comparison of the whole list. Choosing a grade and then a subject sets m_gradeNumber,
 * m_kmid and m_keys and fills the shared dataset Tdm::DJFX, which the grid shows through m_model.
 * Later changes of class, order or number pattern go through requery, which replaces the dataset's
 * SQL. Opening a row builds m_sheet, and the preview panel and the print button both work from
 * that document.
 */
#include "stats/analysis/answer_sheet_window.h"

#include "data/data_ui.h"
#include "data/dataset.h"
#include "data/score_columns.h"
#include "data/tables.h"
#include "data/tdm.h"
#include "platform/app_error.h"
#include "platform/prompt.h"
#include "platform/report/report_painter.h"
#include "platform/report/report_preview.h"
#include "platform/ui/input_rules.h"
#include "platform/ui/widgets.h"
#include "platform/ui/window_fit.h"
#include "platform/ui/window_parts.h"

#include <QComboBox>
#include <QDate>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPrintPreviewWidget>
#include <QPrinter>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QTableView>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

using widgets::button;
using widgets::combo;
using windowparts::setUsable;

} // namespace

// The controls have to exist before FormShow fills the combo boxes. The default viewer opens the
// print preview with this dialog as its parent until setReportViewer replaces it.
TFormDJFX::TFormDJFX(QWidget *parent)
    : QDialog(parent), m_viewer([this](const report::Document &doc) { report::preview(doc, this); }) {
    setObjectName(u"FormDJFX"_s);
    setWindowTitle(u"考生答卷分析"_s);
    buildControls();
    resizeToFit(this, QSize(980, 640));
    runGuarded([this] { FormShow(); });
}

TFormDJFX::~TFormDJFX() = default;

// Builds the controls first and connects their signals at the end, so setting initial values such
// as the zoom position calls no handler on a half-built window.
void TFormDJFX::buildControls() {
    auto *layout = new QHBoxLayout(this);
    auto *left = new QVBoxLayout;

    auto *choice = new QGroupBox(u" 项目选择 "_s, this);
    auto *form = new QFormLayout(choice);
    ComboBoxNJ = combo(u"ComboBoxNJ"_s, choice);
    ComboBoxkm = combo(u"ComboBoxkm"_s, choice);
    ComboBoxbj = combo(u"ComboBoxbj"_s, choice);
    ComboBox1 = combo(u"ComboBox1"_s, choice);
    // The items stand in the order of the ExamineeOrder values, because requery casts the index
    // straight to that enum. Reordering one without the other would sort the list by the wrong
    // column.
    ComboBox1->addItems({u"按学生考号"_s, u"按年级名次"_s, u"按班级名次"_s});
    form->addRow(u"选择年级:"_s, ComboBoxNJ);
    form->addRow(u"选择科目:"_s, ComboBoxkm);
    form->addRow(u"选择班级:"_s, ComboBoxbj);
    form->addRow(u"排序方式:"_s, ComboBox1);
    left->addWidget(choice);

    DBGridEh1 = windowparts::readOnlyGrid("DBGridEh1", this);
    DBGridEh1->setSelectionBehavior(QAbstractItemView::SelectRows);
    DBGridEh1->setSelectionMode(QAbstractItemView::SingleSelection);
    DBGridEh1->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    // The model reads the shared dataset rather than a copy, so whatever query DJFX holds when it
    // is open is what the grid lists.
    m_model = new DatasetModel(Tdm::instance().DJFX, this);
    m_model->setColumns(scoreColumns({ScoreColumn::ExamNumber, ScoreColumn::Name}));
    DBGridEh1->setModel(m_model);
    left->addWidget(DBGridEh1, 1);

    auto *search = new QGroupBox(this);
    auto *searchForm = new QFormLayout(search);
    RadioButton1 = new QRadioButton(u"按考号查询"_s, search);
    RadioButton1->setObjectName(u"RadioButton1"_s);
    RadioButton1->setChecked(true);
    RadioButton2 = new QRadioButton(u"按姓名查询"_s, search);
    RadioButton2->setObjectName(u"RadioButton2"_s);
    Edit2 = new QLineEdit(search);
    Edit2->setObjectName(u"Edit2"_s);
    Edit2->setToolTip(u"可用*号过滤部分考号"_s);
    // Admits digits and * only. A * in the text makes Button1Click filter the list instead of
    // looking for one number.
    Edit2->setValidator(input::matching(u"[0-9*]*"_s, Edit2));
    Edit3 = new QLineEdit(search);
    Edit3->setObjectName(u"Edit3"_s);
    // Matches the initial choice of RadioButton1: just the edit of the checked search kind can be
    // used.
    setUsable(Edit3, false);
    searchForm->addRow(RadioButton1, Edit2);
    searchForm->addRow(RadioButton2, Edit3);
    left->addWidget(search);

    auto *buttons = new QHBoxLayout;
    auto *Button1 = button(u"Button1"_s, u"查询(&F)"_s, this);
    auto *Button2 = button(u"Button2"_s, u"答题对照(&A)"_s, this);
    auto *BitBtn2 = button(u"BitBtn2"_s, u"打印(&P)"_s, this);
    auto *BitBtn1 = button(u"BitBtn1"_s, u"关闭(&X)"_s, this);
    for (QPushButton *b : {Button1, Button2, BitBtn2, BitBtn1})
        buttons->addWidget(b);
    left->addLayout(buttons);
    auto *zoom = new QHBoxLayout;
    zoom->addWidget(new QLabel(u"缩放："_s, this));
    ScrollBar1 = new QScrollBar(Qt::Horizontal, this);
    ScrollBar1->setObjectName(u"ScrollBar1"_s);
    // One step of the bar is 5 percent of zoom, so the range runs from 50 to 250 percent and the
    // starting value 18 gives 90 percent.
    ScrollBar1->setRange(10, 50);
    ScrollBar1->setValue(18);
    zoom->addWidget(ScrollBar1, 1);
    left->addLayout(zoom);
    layout->addLayout(left, 2);

    // The preview makes and owns its screen-resolution printer, which goes with it.
    QRPreview1 = new QPrintPreviewWidget(this);
    QRPreview1->setObjectName(u"QRPreview1"_s);
    QRPreview1->setZoomMode(QPrintPreviewWidget::CustomZoom);
    QRPreview1->setZoomFactor(ScrollBar1->value() * 5 / 100.0);
    layout->addWidget(QRPreview1, 3);

    for (QLineEdit *edit : {Edit2, Edit3})
        edit->installEventFilter(this);
    // The preview asks for its pages through this signal and may do so before a sheet has been
    // opened, so an empty document is not rendered. The lambda reads m_sheet at the time of the
    // call and thus paints the latest sheet.
    connect(QRPreview1, &QPrintPreviewWidget::paintRequested, this, [this](QPrinter *printer) {
        if (!m_sheet.lines.isEmpty() || !m_sheet.pageHeader.isEmpty())
            report::render(m_sheet, *printer);
    });
    // activated is emitted when the user picks an item, not on setCurrentIndex, so the handlers
    // can reset one another's combo boxes without setting off further queries.
    connect(ComboBoxNJ, &QComboBox::activated, this, guarded([this] { ComboBoxNJChange(); }));
    connect(ComboBoxkm, &QComboBox::activated, this, guarded([this] { ComboBoxkmChange(); }));
    connect(ComboBoxbj, &QComboBox::activated, this, guarded([this] { ComboBoxbjChange(); }));
    connect(ComboBox1, &QComboBox::activated, this, guarded([this] { ComboBox1Change(); }));
    // Switching the search kind clears the other edit as well as disabling it, so no old text is
    // left there when the user switches back.
    connect(RadioButton1, &QRadioButton::clicked, this, [this] {
        setUsable(Edit2, true);
        Edit3->clear();
        setUsable(Edit3, false);
        Edit2->setFocus();
    });
    connect(RadioButton2, &QRadioButton::clicked, this, [this] {
        setUsable(Edit3, true);
        Edit2->clear();
        setUsable(Edit2, false);
        Edit3->setFocus();
    });
    connect(Button1, &QPushButton::clicked, this, guarded([this] { Button1Click(); }));
    connect(DBGridEh1, &QTableView::doubleClicked, this, guarded([this] { DBGridEh1DblClick(); }));
    connect(Button2, &QPushButton::clicked, this, guarded([this] { Button2Click(); }));
    connect(BitBtn2, &QPushButton::clicked, this, guarded([this] { BitBtn2Click(); }));
    // reject ends in done(), which closes the datasets; closing the window or pressing Escape
    // takes the same way.
    connect(BitBtn1, &QPushButton::clicked, this, &QDialog::reject);
    connect(ScrollBar1, &QScrollBar::valueChanged, this,
            [this](int position) { ScrollBar1Change(position); });
}

void TFormDJFX::FormShow() {
    fillGradeNames(ComboBoxNJ);
    fillSubjectNames(ComboBoxkm);
}

void TFormDJFX::ComboBoxNJChange() {
    if (ComboBoxNJ->currentText().isEmpty())
        return;
    // The open list belongs to the grade chosen before, so it is closed before Adoinit runs for
    // the new one. Until a subject is picked again, the handlers that test isOpen do nothing or
    // ask for a choice.
    Tdm::instance().DJFX->close();
    if (!Adoinit(ComboBoxNJ))
        return;
    // Reached only when Adoinit succeeds. ComboBoxkmChange later uses the number to find the
    // grade's name table.
    m_gradeNumber = GetComboNJID(ComboBoxNJ);
}

// Opens a subject in a fixed order: check that the key table of paper A and the score table exist,
// fill the classes, refresh the names, query the list, load the keys. A failed check returns
// before anything is queried.
void TFormDJFX::ComboBoxkmChange() {
    Prompt &prompt = Prompt::instance();
    if (ComboBoxNJ->currentText().isEmpty()) {
        ComboBoxkm->setCurrentIndex(-1);
        prompt.information(u"请选择要统计的年级！"_s);
        ComboBoxNJ->setFocus();
        return;
    }
    if (const std::optional<SubjectRef> s = findSubject(Tdm::instance().sysdb(), ComboBoxkm->currentText()))
        m_kmid = s->code;
    if (!TableExists(tables::key(m_kmid, u'A'))) {
        prompt.information(u"无该科标准答案！"_s);
        return;
    }
    const QString table = tables::score(m_kmid);
    if (!TableExists(table)) {
        ComboBoxkm->setCurrentIndex(-1);
        prompt.information(u"无该科目成绩数据！"_s);
        return;
    }
    const QSqlDatabase db = Tdm::instance().gradedb();
    ComboBoxbj->clear();
    ComboBoxbj->addItems(classCodes(db, table));
    // addItems on an empty combo box selects its first item. Without this reset requery would read
    // that class and narrow the list to it instead of showing all classes.
    ComboBoxbj->setCurrentIndex(-1);
    ComboBoxbj->setEnabled(ComboBoxbj->count() > 0);
    // Names are copied into the score table before requery, so the list opened next already shows
    // them. Without a grade number or a name table the names stay as stored.
    if (!m_gradeNumber.isEmpty() && SysTableExists(tables::names(m_gradeNumber)))
        refreshNames(db, Tdm::systemDatabasePath(), m_kmid, m_gradeNumber);
    ComboBox1->setCurrentIndex(0);
    requery({});
    const SheetKeyLoad load = loadSheetKeys(db, m_kmid);
    m_keys = load.keys;
    // Told last, when the list is already open, so the examinees can still be browsed if a key
    // could not be read.
    if (load.failed)
        prompt.information(KeyNotLoadedMessage);
}

// The class is taken from ComboBoxbj and only khPattern from the filter, so passing {} drops a
// number pattern but keeps the chosen class. An order box without a selection has index -1, which
// max turns into 0, the order by exam number.
void TFormDJFX::requery(const AnalysisFilter &filter) {
    const ExamineeQuery query =
        examineeListQuery(m_kmid, {ComboBoxbj->currentText(), filter.khPattern},
                          static_cast<ExamineeOrder>(std::max(ComboBox1->currentIndex(), 0)));
    Dataset &list = *Tdm::instance().DJFX;
    list.close();
    list.setSql(query.sql, query.values);
    list.open();
}

void TFormDJFX::ComboBoxbjChange() {
    if (m_kmid.isEmpty() || !Tdm::instance().DJFX->isOpen())
        return;
    // A new class starts again in exam number order. setCurrentIndex does not emit activated, so
    // the list is queried once, by the next line.
    ComboBox1->setCurrentIndex(0);
    requery({});
}

void TFormDJFX::ComboBox1Change() {
    if (m_kmid.isEmpty() || !Tdm::instance().DJFX->isOpen())
        return;
    // Keeps the class and applies the new order. A list narrowed by a * pattern widens again,
    // since the empty filter carries none.
    requery({});
}

// Searches inside the list as it stands, by exam number or by name. A number with * is handed to
// lookupbfkh, which queries anew; any other text is located in the open rows, and a hit opens its
// sheet at once.
void TFormDJFX::Button1Click() {
    Prompt &prompt = Prompt::instance();
    if (ComboBoxNJ->currentText().isEmpty() || ComboBoxkm->currentText().isEmpty() ||
        !Tdm::instance().DJFX->isOpen()) {
        prompt.information(u"请选择您要查询的年级及科目！"_s);
        return;
    }
    Dataset &list = *Tdm::instance().DJFX;
    const bool byNumber = RadioButton1->isChecked();
    const QString text = (byNumber ? Edit2 : Edit3)->text().trimmed();
    if (text.isEmpty()) {
        prompt.information(byNumber ? u"请输入要查询的考号！"_s : u"请输入要查询的考生姓名！"_s);
        (byNumber ? Edit2 : Edit3)->setFocus();
        return;
    }
    if (byNumber && text.contains(u'*')) {
        lookupbfkh(text);
        return;
    }
    if (!list.locate(byNumber ? u"kh"_s : u"xm"_s, text)) {
        prompt.information(byNumber ? u"没有找到此考号！"_s : u"没有找到此考生姓名！"_s);
        (byNumber ? Edit2 : Edit3)->setFocus();
        return;
    }
    // The row has to be selected before the sheet is opened, because DBGridEh1DblClick takes its
    // examinee from the grid's current index.
    DBGridEh1->selectRow(list.currentRow());
    DBGridEh1->setFocus();
    DBGridEh1DblClick();
}

void TFormDJFX::lookupbfkh(const QString &pattern) {
    Dataset &list = *Tdm::instance().DJFX;
    // requery overwrites the SQL and its values, so both are saved first. If the pattern finds
    // nobody, they bring back the former list; otherwise the narrowed list stays.
    const QString oldSql = list.sql();
    const QVariantList oldValues = list.boundValues();
    requery({{}, pattern});
    if (list.rowCount() > 0)
        return;
    list.close();
    list.setSql(oldSql, oldValues);
    list.open();
    Prompt::instance().information(u"未找到符合条件的记录!"_s);
}

void TFormDJFX::DBGridEh1DblClick() {
    if (ComboBoxNJ->currentText().trimmed().isEmpty() || ComboBoxkm->currentText().trimmed().isEmpty()) {
        Prompt::instance().information(u"请选择要分析的年级及科目！"_s);
        return;
    }
    Dataset &list = *Tdm::instance().DJFX;
    if (!list.isOpen() || list.rowCount() == 0)
        return;
    const QModelIndex current = DBGridEh1->currentIndex();
    // list.text takes no row and reads the dataset's current record, so the grid's row is passed
    // on first. With no current index in the grid, the dataset's own position stands.
    if (current.isValid())
        list.setCurrentRow(current.row());
    // The values are matched to SheetHeader by position and are all QString, so a swapped pair
    // would compile and print under the wrong label. The class is the one chosen in the box, empty
    // when none is.
    const SheetHeader header{ComboBoxNJ->currentText(), ComboBoxkm->currentText(), ComboBoxbj->currentText(),
                             list.text(u"kh"_s),        list.text(u"xm"_s),        list.text(u"kgf"_s),
                             list.text(u"zgf"_s),       list.text(u"zcj"_s),       list.text(u"bjmc"_s),
                             list.text(u"njmc"_s)};
    m_sheet =
        sheetReport(header, list.text(u"da"_s), sheetKey(m_keys, list.text(u"gsbz"_s)), QDate::currentDate());
    QRPreview1->setZoomFactor(ScrollBar1->value() * 5 / 100.0);
    // Makes the preview emit paintRequested again, which renders m_sheet, so the new sheet has to
    // be assigned before this call.
    QRPreview1->updatePreview();
}

// Compares the examinees now in the list, in its order and with its class or pattern filter, not
// the whole subject.
void TFormDJFX::Button2Click() {
    Prompt &prompt = Prompt::instance();
    Dataset &list = *Tdm::instance().DJFX;
    if (ComboBoxNJ->currentText().isEmpty() || ComboBoxkm->currentText().isEmpty() || !list.isOpen()) {
        prompt.information(u"请选择您要查询的年级及科目！"_s);
        return;
    }
    QVector<ComparisonSource> examinees;
    const int kh = list.fieldIndex(u"kh"_s), zcj = list.fieldIndex(u"zcj"_s),
              gsbz = list.fieldIndex(u"gsbz"_s), da = list.fieldIndex(u"da"_s);
    // zcj is passed on as a QVariant so that a missing total stays distinct from 0: the first
    // prints as empty, the second as a number.
    for (int r = 0; r < list.rowCount(); ++r)
        examinees.append({list.cell(r, kh).toString(), list.cell(r, zcj), list.cell(r, gsbz).toString(),
                          list.cell(r, da).toString()});
    // Has to come before the blocks are built, since they would quietly give an examinee with an
    // empty key no question lines. The list is moved away afterwards and must not be read again.
    if (const auto refusal = comparisonRefusal(examinees, m_keys)) {
        prompt.plain(*refusal);
        return;
    }
    // Tens of thousands of examinees give millions of lines: they are made as their pages are shown.
    m_viewer(comparisonReport(
        comparisonHeading(ComboBoxNJ->currentText(), ComboBoxbj->currentText(), ComboBoxkm->currentText()),
        std::make_shared<const ComparisonBlocks>(std::move(examinees), m_keys), QDate::currentDate()));
}

void TFormDJFX::BitBtn2Click() {
    // The page header is empty until a sheet has been opened, so there is nothing to print before
    // that. A sheet without question lines can still be printed.
    if (m_sheet.pageHeader.isEmpty())
        return;
    report::print(m_sheet, this, m_choosePrinter);
}

void TFormDJFX::ScrollBar1Change(int position) {
    QRPreview1->setZoomFactor(position * 5 / 100.0);
}

// Installed on the two search edits. Both Enter keys start the search, and returning true stops
// the key there, so it cannot go on to press the dialog's default button.
bool TFormDJFX::eventFilter(QObject *watched, QEvent *event) {
    if (event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            runGuarded([this] { Button1Click(); });
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void TFormDJFX::done(int result) {
    // The shared datasets outlive the dialog, so they are closed here, and only if Tdm still
    // exists.
    if (Tdm::exists()) {
        Tdm::instance().KMZD->close();
        Tdm::instance().DJFX->close();
    }
    QDialog::done(result);
}
