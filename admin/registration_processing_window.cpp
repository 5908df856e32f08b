/*
 * Lets the user search, edit, import, export and print the name table of one grade. Choosing a
 * grade sets m_gradeNumber and opens its table in Tdm's shared xmk dataset; the grid, the row
 * count, printing and export then follow whatever query that dataset holds. A search either moves
 * the cursor among the rows shown or replaces the query. Actions that would move or reload the
 * rows, or that read them for output, first settle a row still being typed.
 */
#include "admin/registration_processing_window.h"

#include "admin/bulk_edit_dialog.h"
#include "admin/name_transfer.h"
#include "admin/record_grid_model.h"
#include "admin/registration.h"
#include "admin/registration_processing.h"
#include "admin/registration_windows.h"
#include "data/data_functions.h"
#include "data/tables.h"
#include "data/tdm.h"
#include "platform/app_error.h"
#include "platform/prompt.h"
#include "platform/report/report_preview.h"
#include "platform/ui/grid_editing.h"
#include "platform/ui/input_rules.h"
#include "platform/ui/widgets.h"
#include "platform/ui/window_parts.h"
#include "transfer/export_wizard_dialog.h"
#include "transfer/import_wizard_dialog.h"

#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPalette>
#include <QPushButton>
#include <QRadioButton>
#include <QStatusBar>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QToolBar>
#include <QVBoxLayout>

#include <memory>

using namespace Qt::StringLiterals;

namespace {

QString noGradeMessage() {
    return u"请选择要处理的年级名称！"_s;
}

// A cell that offers a short list of the usual values and still takes any other text.
class PickListDelegate final : public QStyledItemDelegate {
public:
    PickListDelegate(QStringList items, QObject *parent)
        : QStyledItemDelegate(parent), m_items(std::move(items)) {}

    // The list is only a suggestion: the box is editable, so other text can be typed, and the
    // model receives the text and not an index.
    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &, const QModelIndex &) const override {
        auto *box = new QComboBox(parent);
        box->setEditable(true);
        box->addItems(m_items);
        return box;
    }
    void setEditorData(QWidget *editor, const QModelIndex &index) const override {
        // The cast relies on createEditor making nothing but combo boxes. On an editable box
        // setCurrentText also shows a value that is not in the list, so opening a cell does not
        // change an unusual value.
        static_cast<QComboBox *>(editor)->setCurrentText(index.data(Qt::EditRole).toString());
    }
    void setModelData(QWidget *editor, QAbstractItemModel *model, const QModelIndex &index) const override {
        model->setData(index, static_cast<QComboBox *>(editor)->currentText(), Qt::EditRole);
    }

private:
    QStringList m_items;
};

// Clears the text in both directions, so nothing typed for another way of searching is left
// behind. A disabled box takes the window's background colour, an enabled one is white.
void setBoxEnabled(QLineEdit *edit, bool enabled) {
    edit->clear();
    edit->setEnabled(enabled);
    QPalette palette = edit->palette();
    palette.setColor(QPalette::Base, enabled ? QColor(Qt::white) : edit->palette().color(QPalette::Window));
    edit->setPalette(palette);
}

} // namespace

Tbmcl::Tbmcl(QWidget *parent) : QDialog(parent) {
    setObjectName(u"bmcl"_s);
    setWindowTitle(u"报名信息处理"_s);

    auto *layout = new QVBoxLayout(this);
    auto *top = new QHBoxLayout;
    auto *gradeBox = new QGroupBox(u"选择年级"_s, this);
    auto *gradeLayout = new QVBoxLayout(gradeBox);
    ComboBox1 = new QComboBox(gradeBox);
    ComboBox1->setObjectName(u"ComboBox1"_s);
    gradeLayout->addWidget(ComboBox1);
    top->addWidget(gradeBox);
    auto *searchBox = new QGroupBox(u"查询方式"_s, this);
    buildSearchBox(searchBox);
    top->addWidget(searchBox, 1);
    layout->addLayout(top);

    auto *gridBox = new QGroupBox(u" 报名信息显示 "_s, this);
    auto *gridLayout = new QVBoxLayout(gridBox);
    // Parented when laid out, after the toolbar: the focus moves from the toolbar into the grid.
    // Held until then, so that a failure on the way does not leave it behind.
    auto grid = std::make_unique<QTableView>();
    DBGridEh1 = grid.get();
    DBGridEh1->setObjectName(u"DBGridEh1"_s);
    DBGridEh1->setToolTip(u"您可以随意调整列宽，得到您所需的报表样式！"_s);
    m_model = new RecordGridModel(Tdm::instance().xmk, this);
    QList<RecordGridModel::Column> columns;
    // The grid's columns follow nameColumns() one for one; the fixed column numbers used below and
    // in the searches depend on it.
    for (const NameColumn &c : nameColumns())
        columns.append({c.column, c.title});
    m_model->setColumns(columns);
    DBGridEh1->setModel(m_model);
    DBGridEh1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Columns count from 0, so 3 is xb and 4 is mz. A view does not take ownership of its
    // delegates, which is why the grid is given as their parent.
    DBGridEh1->setItemDelegateForColumn(3, new PickListDelegate({u"男"_s, u"女"_s}, DBGridEh1));
    DBGridEh1->setItemDelegateForColumn(4, new PickListDelegate({u"汉族"_s, u"其它"_s}, DBGridEh1));
    QHeaderView *header = DBGridEh1->horizontalHeader();
    header->setDefaultAlignment(Qt::AlignCenter);
    QPalette titles = header->palette();
    titles.setColor(QPalette::ButtonText, Qt::blue);
    header->setPalette(titles);
    // The callbacks are taken by position: two that reload, then editing, then emptying the table.
    m_tools = new NameGridTools(DBGridEh1, m_model,
                                {[this] { reopenXmk(); }, [this] { ToolButton1_2Click(); },
                                 [this] { ToolButton1_6Click(); }, [this] { BitBtn4Click(); }},
                                this);
    QToolBar *bar = m_tools->buildToolBar(gridBox, u"BitBtn4"_s);
    gridLayout->addWidget(bar);
    // gridLayout belongs to gridBox, so the grid gets its parent here and the temporary owner can
    // let go.
    gridLayout->addWidget(grid.release());
    layout->addWidget(gridBox, 1);
    gridedit::chainToolBar(DBGridEh1, bar);

    buildButtons(layout);

    auto *StatusBar1 = new QStatusBar(this);
    StatusBar1->setObjectName(u"StatusBar1"_s);
    StatusBar1->setSizeGripEnabled(false);
    m_rowCount = new QLabel(StatusBar1);
    m_rowCount->setObjectName(u"StatusPanel0"_s);
    StatusBar1->addWidget(m_rowCount, 1);
    layout->addWidget(StatusBar1);

    Dataset *xmk = Tdm::instance().xmk;
    // Each query opened on the dataset updates the count, so the methods that open one need not do
    // it themselves.
    connect(xmk, &Dataset::opened, this, [this] { showRowCount(); });
    connect(m_model, &RecordGridModel::postFailed, this,
            [](const QString &text) { Prompt::instance().information(text); });
    // Needs the selection model that setModel created above; setting another model later would
    // replace it and lose this connection. The model is kept on the row the user has selected.
    connect(DBGridEh1->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex &now) { m_model->setCurrent(now.row()); });
    // Hand-typed rows are checked before the database sees them, so a refusal can say why.
    xmk->setBeforePost([this](Dataset &row) {
        checkHandRow(row, Tdm::instance().sysdb(), tables::names(m_gradeNumber));
        // Checks the length of every column the current query returns; fields missing from it are
        // passed over. A refused value raises an error that names the column, which stops the
        // post. For example, five characters in xb exceed its size of 4.
        for (const NameColumn &c : nameColumns()) {
            if (row.fieldIndex(c.column) < 0)
                continue;
            if (const std::optional<QString> refusal = refuseNameValue(c.column, row.text(c.column)))
                throw AppError(*refusal + u"，此行未保存！"_s);
        }
        return true;
    });

    // The grades are filled in before the change signal is connected, so filling the box cannot
    // open a table.
    runGuarded([this] { comboxinit(); });
    connect(ComboBox1, &QComboBox::currentIndexChanged, this, guarded([this] { ComboBox1Change(); }));
}

Tbmcl::~Tbmcl() {
    // The dataset lives on after this window, and its hook captures this; it must be removed
    // before the window goes. The test covers a Tdm that has already been destroyed.
    if (Tdm::exists())
        Tdm::instance().xmk->setBeforePost({});
}

void Tbmcl::buildSearchBox(QWidget *box) {
    auto *grid = new QGridLayout(box);
    // The position of a caption is its search mode: chooseMode takes the same number, and
    // BitBtn1Click looks the buttons up in m_modes by it.
    const QStringList captions = {u"按考号查询"_s, u"按姓名查询"_s, u"按考号范围"_s};
    for (int i = 0; i < captions.size(); ++i) {
        auto *radio = new QRadioButton(captions[i], box);
        radio->setObjectName(u"RadioButton%1"_s.arg(i + 1));
        grid->addWidget(radio, i, 0);
        // clicked comes from the user and not from setChecked, so the mode selected at the end of
        // this method has to be applied by a call of its own.
        connect(radio, &QRadioButton::clicked, this, guarded([this, i] { chooseMode(i); }));
        m_modes << radio;
    }
    auto makeEdit = [box](const QString &name) {
        auto *edit = new QLineEdit(box);
        edit->setObjectName(name);
        return edit;
    };
    Edit1 = makeEdit(u"Edit1"_s);
    Edit1->setMaxLength(18);
    // "*" is let through beside the digits because searchByExamNumber treats it as the wildcard
    // for one character.
    Edit1->setValidator(input::matching(u"[0-9*]*"_s, Edit1));
    Edit2 = makeEdit(u"Edit2"_s);
    Edit3 = makeEdit(u"Edit3"_s);
    Edit3->setValidator(input::digits(Edit3));
    Edit4 = makeEdit(u"Edit4"_s);
    Edit4->setValidator(input::digits(Edit4));
    grid->addWidget(Edit1, 0, 1, 1, 3);
    grid->addWidget(Edit2, 1, 1, 1, 3);
    auto *range = new QHBoxLayout;
    range->addWidget(new QLabel(u"从"_s, box));
    range->addWidget(Edit3);
    range->addWidget(new QLabel(u"到"_s, box));
    range->addWidget(Edit4);
    grid->addLayout(range, 2, 1, 1, 3);
    BitBtn1 = widgets::button("BitBtn1", u"查询(&F)"_s, box);
    grid->addWidget(BitBtn1, 0, 4, 3, 1);

    connect(BitBtn1, &QPushButton::clicked, this, guarded([this] { BitBtn1Click(); }));
    // Enter starts the search from these boxes. Edit3 is left out because Enter there moves on to
    // the upper end of the range.
    for (QLineEdit *edit : {Edit1, Edit2, Edit4})
        connect(edit, &QLineEdit::returnPressed, this, guarded([this] { BitBtn1Click(); }));
    connect(Edit3, &QLineEdit::returnPressed, Edit4, [this] { Edit4->setFocus(); });

    m_modes[0]->setChecked(true);
    chooseMode(0);
}

void Tbmcl::buildButtons(QBoxLayout *layout) {
    auto *row = new QHBoxLayout;
    const QList<std::pair<QString, QString>> buttons = {{u"Button3"_s, u"修改处理(&M)"_s},
                                                        {u"BitBtn2"_s, u"数据导入(&I)"_s},
                                                        {u"BitBtn3"_s, u"数据导出(&O)"_s},
                                                        {u"Button1"_s, u"打印(&P)..."_s},
                                                        {u"Button2"_s, u"关闭(&X)"_s}};
    // Matched to buttons by position and one entry shorter: indexes 0 to 3 get an action, and
    // index 4, the close button, takes the else branch. A new action button must go before it in
    // both lists.
    const QList<void (Tbmcl::*)()> actions = {&Tbmcl::Button3Click, &Tbmcl::BitBtn2Click,
                                              &Tbmcl::BitBtn3Click, &Tbmcl::Button1Click};
    row->addStretch();
    for (int i = 0; i < buttons.size(); ++i) {
        auto *button = widgets::button(buttons[i].first, buttons[i].second, this);
        row->addWidget(button);
        if (i < actions.size()) {
            // Copied so that the lambda can hold it by value; the list is gone when the button is
            // clicked.
            const auto action = actions[i];
            connect(button, &QPushButton::clicked, this, guarded([this, action] { (this->*action)(); }));
        } else {
            connect(button, &QPushButton::clicked, this, &QDialog::close);
        }
    }
    layout->addLayout(row);
}

QString Tbmcl::gradeName() const {
    return ComboBox1->currentText().trimmed();
}

void Tbmcl::comboxinit() {
    Dataset &grades = *Tdm::instance().NJZD;
    grades.open();
    // The first item added to an empty combo box becomes current by itself. Signals are held back
    // and the index is then set to -1, so no grade counts as chosen until the user picks one.
    const QSignalBlocker block(ComboBox1);
    ComboBox1->clear();
    const int field = grades.fieldIndex(u"NJName"_s);
    for (int r = 0; r < grades.rowCount(); ++r)
        ComboBox1->addItem(grades.cell(r, field).toString().trimmed());
    ComboBox1->setCurrentIndex(-1);
}

// Makes sure the grade's table exists before it is opened. If that fails, the number is emptied,
// so requireGrade turns later actions away, and the box is deselected without calling this method
// again. On success the whole table is shown in exam-number order, replacing an earlier search.
void Tbmcl::ComboBox1Change() {
    const QString name = ComboBox1->currentText();
    if (name.isEmpty())
        return;
    const QString n = GetComboNJID(name);
    if (!CreateXMKTable(n)) {
        m_gradeNumber.clear();
        Prompt::instance().information(u"创建姓名表失败！"_s);
        const QSignalBlocker block(ComboBox1);
        ComboBox1->setCurrentIndex(-1);
        return;
    }
    m_gradeNumber = n;
    Dataset &xmk = *Tdm::instance().xmk;
    xmk.setSql(xmkBaseSql(n) + u" order by kh"_s);
    xmk.open();
}

// mode is 0, 1 or 2 and indexes the list of boxes. Mode 2 enables Edit3 and Edit4, empties and
// disables Edit1 and Edit2, and puts the focus in Edit3.
void Tbmcl::chooseMode(int mode) {
    const QList<QList<QLineEdit *>> boxes = {{Edit1}, {Edit2}, {Edit3, Edit4}};
    for (int m = 0; m < boxes.size(); ++m) {
        for (QLineEdit *edit : boxes[m])
            setBoxEnabled(edit, m == mode);
    }
    boxes[mode].first()->setFocus();
}

// Both tests are needed: the number says that a table is ready, and the name is used for captions
// and file names.
bool Tbmcl::requireGrade() {
    if (!m_gradeNumber.isEmpty() && !gradeName().isEmpty())
        return true;
    Prompt::instance().information(noGradeMessage());
    return false;
}

void Tbmcl::BitBtn1Click() {
    if (!requireGrade())
        return;
    // A search moves the cursor or runs another query, either of which would disturb a row still
    // being typed. If the row cannot be settled, the search is not made.
    if (!m_tools->settleTypedRow())
        return;
    if (m_modes[1]->isChecked())
        searchByName();
    else if (m_modes[2]->isChecked())
        searchByRange();
    else
        searchByExamNumber();
}

// Looks for the exact name among the rows now shown and runs no query, so after a range search
// only the rows of that range are examined.
void Tbmcl::searchByName() {
    const QString name = Edit2->text().trimmed();
    if (name.isEmpty()) {
        Prompt::instance().information(u"请输入要查询的考生姓名！"_s);
        return;
    }
    if (!findShownRow(*Tdm::instance().xmk, u"ksname"_s, name)) {
        Prompt::instance().information(u"没有找到此考生姓名！"_s);
        Edit2->setFocus();
        return;
    }
    // locate has moved only the dataset's cursor; the grid is brought to the same row here. Column
    // 1 is ksname.
    DBGridEh1->setCurrentIndex(m_model->index(Tdm::instance().xmk->currentRow(), 1));
    DBGridEh1->setFocus();
}

// Works in two ways. A number containing "*" starts a new query on the whole table and replaces
// the rows shown; a plain number is only looked up among the rows already there, and the cursor
// moves to it.
void Tbmcl::searchByExamNumber() {
    const QString kh = Edit1->text().trimmed();
    if (kh.isEmpty()) {
        Prompt::instance().information(u"请输入要查询的考号！"_s);
        return;
    }
    if (kh.contains(u'*')) {
        const BoundQuery q = patternQuery(xmkBaseSql(m_gradeNumber), kh);
        openResult(q.sql, q.values);
        return;
    }
    if (!findShownRow(*Tdm::instance().xmk, u"kh"_s, kh)) {
        Prompt::instance().information(u"没有找到此考号！"_s);
        Edit1->setFocus();
        return;
    }
    DBGridEh1->setCurrentIndex(m_model->index(Tdm::instance().xmk->currentRow(), 0));
    DBGridEh1->setFocus();
}

void Tbmcl::searchByRange() {
    const QString from = Edit3->text().trimmed();
    const QString to = Edit4->text().trimmed();
    // Empty ends are caught first, because refuseRange compares the texts as numbers and expects
    // both to be filled in.
    if (from.isEmpty() || to.isEmpty()) {
        Prompt::instance().information(u"请输入要查询的考号范围！"_s);
        Edit3->setFocus();
        return;
    }
    if (const std::optional<QString> refusal = refuseRange(from, to)) {
        Prompt::instance().information(*refusal);
        Edit3->setFocus();
        return;
    }
    // Starts from the grade's whole table, so the range is not narrowed by an earlier search.
    const BoundQuery q = rangeQuery(xmkBaseSql(m_gradeNumber), from, to);
    openResult(q.sql, q.values);
}

// Shows the result of a query, or returns to the one before it when no row matches, so an
// unsuccessful search does not leave the grid empty. A successful query stays in the dataset and
// is what reloading, printing and export then use.
void Tbmcl::openResult(const QString &sql, const QVariantList &values) {
    Dataset &xmk = *Tdm::instance().xmk;
    const QString previousSql = xmk.sql();
    // Kept together with the SQL: the previous query may itself be a search whose placeholders
    // need their values again.
    const QVariantList previousValues = xmk.boundValues();
    xmk.setSql(sql, values);
    xmk.open();
    if (xmk.rowCount() == 0) {
        xmk.setSql(previousSql, previousValues);
        xmk.open();
        Prompt::instance().information(u"未找到符合条件的记录！"_s);
        return;
    }
    DBGridEh1->setFocus();
}

// The typed row is settled first so that it appears on paper as stored. If no document comes back,
// no preview opens.
void Tbmcl::Button1Click() {
    if (!requireGrade() || !m_tools->settleTypedRow())
        return;
    // The grid as it stands: its visible columns and their widths, the rows of the current query.
    if (const auto document = windowparts::gridPrintShowingProgress(
            *m_model, report::visibleColumns(*DBGridEh1),
            registrationPrintOptions(gradeName(), QDate::currentDate()), this))
        report::preview(*document, this);
}

// Without a grade this does nothing and shows no message, unlike the actions that go through
// requireGrade.
void Tbmcl::ToolButton1_6Click() {
    if (gradeName().isEmpty() || m_gradeNumber.isEmpty())
        return;
    m_tools->setEditing(true);
    reopenXmk();
}

void Tbmcl::ToolButton1_2Click() {
    gridedit::dropEditor(DBGridEh1);
    // Has to be created before the reload and live past it, so it is a named object and not a
    // temporary.
    const gridedit::KeepCurrentCell keep(DBGridEh1);
    reopenXmk();
}

// Empties the grade's whole table, not just the rows a search has left in the grid, since
// clearNameTable is given only the grade number. With no rows shown there is no question and the
// query is just run again.
void Tbmcl::BitBtn4Click() {
    if (gradeName().isEmpty() || m_gradeNumber.isEmpty())
        return;
    Dataset &xmk = *Tdm::instance().xmk;
    if (xmk.rowCount() > 0) {
        if (!Prompt::instance().confirmDestructive(u"你确定要清空此年级的姓名库的吗？"_s))
            return;
        // Editor and pending row are dropped only after the user agrees, so answering no keeps
        // what was typed. They must go before the table is cleared, or the buffer would still hold
        // a row that no longer exists.
        gridedit::dropEditor(DBGridEh1);
        xmk.cancel();
        if (!clearNameTable(*Tdm::instance().CreateSYSTable, m_gradeNumber))
            Prompt::instance().information(u"系统不能正常清空数据！"_s);
    }
    // Done even when clearing failed, so the grid shows the rows actually left.
    reopenXmk();
}

void Tbmcl::Button3Click() {
    if (!requireGrade() || !m_tools->settleTypedRow())
        return;
    auto *dialog = new TFormzfxg(this);
    // The dialog deletes itself when closed, so the pointer must not be used after exec returns.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setGradeName(gradeName());
    dialog->exec();
}

void Tbmcl::BitBtn2Click() {
    if (!requireGrade())
        return;
    // The import works on the same grade, so a half-typed row is settled before the wizard opens.
    if (!m_tools->settleTypedRow())
        return;
    auto *wizard = new TFormdatainput(nameImportSetup(m_gradeNumber), this);
    wizard->setAttribute(Qt::WA_DeleteOnClose);
    wizard->exec();
}

void Tbmcl::BitBtn3Click() {
    if (!requireGrade() || !m_tools->settleTypedRow())
        return;
    const Dataset &xmk = *Tdm::instance().xmk;
    ExportWizardSetup setup;
    setup.fields = nameExportFields();
    setup.grid = DBGridEh1;
    setup.connection = xmk.connectionName();
    // SQL and values are copied from the current query, so after a search the export covers the
    // rows found and not the whole grade. The values must go along, because the SQL may contain
    // placeholders.
    setup.sql = xmk.sql();
    setup.values = xmk.boundValues();
    setup.fileStem = gradeName() + u"姓名数据"_s;
    auto *wizard = new Tdataout(setup, this);
    wizard->setAttribute(Qt::WA_DeleteOnClose);
    wizard->exec();
}

void Tbmcl::showRowCount() {
    m_rowCount->setText(u" 表格显示记录数："_s + QString::number(Tdm::instance().xmk->rowCount()));
}

void Tbmcl::reopenXmk() {
    Dataset &xmk = *Tdm::instance().xmk;
    // There is no SQL until a grade has been opened, so an early reload does nothing.
    if (xmk.sql().isEmpty())
        return;
    xmk.open();
}

// Closing is refused while a typed row is unsettled. Only then is the shared dataset closed, and
// the check for Tdm covers a window that closes during shutdown.
void Tbmcl::done(int result) {
    if (!m_tools->mayClose())
        return;
    if (Tdm::exists() && Tdm::instance().xmk->isOpen())
        Tdm::instance().xmk->close();
    QDialog::done(result);
}
