/*
 * Offers four ways to alter one column, each a sentence of words and input boxes beside a radio
 * button, and runs the chosen one over the dataset that Tdm holds as xmk. The constructor builds
 * the sentences from a table and fills m_modes and m_boxes in the same order; chooseMode and
 * gather depend on that shared index. Button1Click drives a run: gather turns the boxes into a
 * BulkEdit or shows why it cannot, the user confirms, and runBulkEdit does the work while the
 * progress bar shows.
 */
#include "admin/bulk_edit_dialog.h"

#include "data/tdm.h"
#include "platform/app_error.h"
#include "platform/prompt.h"
#include "platform/ui/input_rules.h"
#include "platform/ui/widgets.h"
#include "platform/ui/window_run.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScopeGuard>
#include <QVBoxLayout>

#include <climits>

using namespace Qt::StringLiterals;

namespace {

// Reads 64 bits and caps the result, so 5000000000 becomes 2147483647 and does not wrap. Text that
// does not parse as a number gives 0.
int number(const QLineEdit *edit) {
    return int(qMin<qint64>(edit->text().trimmed().toLongLong(), INT_MAX));
}

// A box holding only blanks counts as empty, in line with gather, which trims what it reads.
bool anyEmpty(std::initializer_list<const QLineEdit *> edits) {
    for (const QLineEdit *e : edits) {
        if (e->text().trimmed().isEmpty())
            return true;
    }
    return false;
}

} // namespace

TFormzfxg::TFormzfxg(QWidget *parent) : QDialog(parent) {
    setObjectName(u"Formzfxg"_s);
    setWindowTitle(u"修改字符处理"_s);
    auto *layout = new QVBoxLayout(this);
    auto *Label1 = new QLabel(u"当录入学生信息后，如有字段中的数据不符合要求，可利用此"_s, this);
    Label1->setObjectName(u"Label1"_s);
    auto *Label2 = new QLabel(u"功能进行数据修改。注意每个汉字占两位字符！"_s, this);
    Label2->setObjectName(u"Label2"_s);
    layout->addWidget(Label1);
    layout->addWidget(Label2);

    auto *top = new QHBoxLayout;
    top->addWidget(new QLabel(u"操作姓名库："_s, this));
    Edit1 = new QLineEdit(this);
    Edit1->setObjectName(u"Edit1"_s);
    Edit1->setReadOnly(true);
    top->addWidget(Edit1);
    top->addWidget(new QLabel(u"操作字段为："_s, this));
    CBzd = new QComboBox(this);
    CBzd->setObjectName(u"CBzd"_s);
    // The order is a contract with XGzdm, which maps the item index to a column: item 1, 姓名, gives
    // ksname. Moving an item here alone would send the edit to another column.
    CBzd->addItems({u"考号"_s, u"姓名"_s, u"性别"_s, u"民族"_s, u"政治面貌"_s, u"考生类别"_s, u"出生年月"_s,
                    u"联系电话"_s});
    CBzd->setCurrentIndex(0);
    top->addWidget(CBzd);
    layout->addLayout(top);

    // Each sentence: its radio button, then words and boxes in reading order. A box's name marks
    // whether it takes digits only.
    struct Part {
        QString text; // words, or empty for a box
        QString box;  // box name
        bool digits = false;
    };
    struct Sentence {
        QString radio;
        QList<Part> parts;
    };
    // The position of a sentence is its mode index, and the position of a box within it is the
    // index gather reads: in the second sentence b[0] and b[1] are the range, b[2] the old text
    // and b[3] the new. Changing the order here means changing gather too.
    const QList<Sentence> sentences = {
        {u"RadioButton1"_s,
         {{u"将所有此字段中的字符"_s, {}}, {{}, u"edit3"_s}, {u"更新为"_s, {}}, {{}, u"Edit4"_s}}},
        {u"RadioButton2"_s,
         {{u"将此字段中的字符从第"_s, {}},
          {{}, u"Edit5"_s, true},
          {u"位到第"_s, {}},
          {{}, u"Edit6"_s, true},
          {u"位"_s, {}},
          {u"中的字符"_s, {}},
          {{}, u"Edit7"_s},
          {u"更新为"_s, {}},
          {{}, u"Edit8"_s}}},
        {u"RadioButton3"_s,
         {{u"将在此字段中字符的第"_s, {}}, {{}, u"Edit9"_s, true}, {u"位前插入"_s, {}}, {{}, u"Edit10"_s}}},
        {u"RadioButton4"_s,
         {{u"将在此字段中字符从第"_s, {}},
          {{}, u"Edit11"_s, true},
          {u"位删除"_s, {}},
          {{}, u"Edit12"_s, true},
          {u"位"_s, {}}}},
    };
    auto *grid = new QGridLayout;
    for (int s = 0; s < sentences.size(); ++s) {
        // The four buttons share this dialog as parent, which makes them exclusive: checking one
        // unchecks the others.
        auto *radio = new QRadioButton(this);
        radio->setObjectName(sentences[s].radio);
        grid->addWidget(radio, s, 0);
        auto *row = new QHBoxLayout;
        QList<QLineEdit *> boxes;
        for (const Part &part : sentences[s].parts) {
            if (!part.text.isEmpty()) {
                row->addWidget(new QLabel(part.text, this));
                continue;
            }
            auto *edit = new QLineEdit(this);
            edit->setObjectName(part.box);
            if (part.digits)
                edit->setValidator(input::digits(edit));
            row->addWidget(edit);
            boxes << edit;
        }
        row->addStretch();
        grid->addLayout(row, s, 1);
        m_modes << radio;
        m_boxes << boxes;
        // s is captured by value because the loop variable is gone when the click comes. clicked
        // also fires on the button already chosen, so clicking it again clears its boxes.
        connect(radio, &QRadioButton::clicked, this, [this, s] { chooseMode(s); });
    }
    layout->addLayout(grid);

    auto *buttons = new QHBoxLayout;
    Button1 = widgets::button("Button1", u"执行修改(&S)"_s, this);
    auto *Button2 = widgets::button("Button2", u"关闭(&X)"_s, this);
    buttons->addStretch();
    buttons->addWidget(Button1);
    buttons->addWidget(Button2);
    layout->addLayout(buttons);
    ProgressBar1 = new QProgressBar(this);
    ProgressBar1->setObjectName(u"ProgressBar1"_s);
    ProgressBar1->setMaximumHeight(8);
    ProgressBar1->setTextVisible(false);
    ProgressBar1->hide();
    layout->addWidget(ProgressBar1);

    // Enter moves along each sentence and from its last box to the run button.
    for (const QList<QLineEdit *> &boxes : std::as_const(m_boxes)) {
        for (int i = 0; i < boxes.size(); ++i) {
            // The cast gives both branches the common type QWidget. Button1 must exist before this
            // loop, as it is the target of each sentence's last box.
            QWidget *next = i + 1 < boxes.size() ? static_cast<QWidget *>(boxes[i + 1]) : Button1;
            connect(boxes[i], &QLineEdit::returnPressed, next, [next] { next->setFocus(); });
        }
    }
    connect(Button1, &QPushButton::clicked, this, guarded([this] { Button1Click(); }));
    connect(Button2, &QPushButton::clicked, this, &QDialog::close);

    m_modes[0]->setChecked(true);
    // setChecked does not emit clicked, so the first mode's boxes have to be set up by a direct
    // call.
    chooseMode(0);
}

void TFormzfxg::setGradeName(const QString &name) {
    Edit1->setText(name);
}

// Clears the boxes of all modes, the chosen one included, so no input carries over from one mode
// to another; then only the chosen sentence can be typed in.
void TFormzfxg::chooseMode(int mode) {
    for (int m = 0; m < m_boxes.size(); ++m) {
        for (QLineEdit *edit : std::as_const(m_boxes[m])) {
            edit->clear();
            edit->setEnabled(m == mode);
            QPalette palette = edit->palette();
            // Boxes of the other modes take the window's background colour, so they look like part
            // of the dialog and not like fields.
            palette.setColor(QPalette::Base, m == mode ? QColor(Qt::white) : palette.color(QPalette::Window));
            edit->setPalette(palette);
        }
    }
    // Relies on every sentence having at least one box, since first() on an empty list is
    // undefined.
    m_boxes[mode].first()->setFocus();
}

// Checks in the order the user reads the sentence and stops at the first problem, which has been
// shown by the time nullopt is returned; the caller needs no message of its own.
std::optional<BulkEdit> TFormzfxg::gather() {
    Dataset &rows = *Tdm::instance().xmk;
    BulkEdit edit;
    edit.field = XGzdm(CBzd->currentIndex());
    // Blanks at either end of typed text are dropped, so an edit cannot search for, or add,
    // leading or trailing blanks.
    const auto text = [](const QLineEdit *e) { return e->text().trimmed(); };
    // Yields nullopt_t, which converts to the method's return type, so a check can show its
    // message and leave in one return.
    const auto refuse = [](const QString &message) {
        Prompt::instance().information(message);
        return std::nullopt;
    };
    const QString incomplete = u"请添写完整字符！"_s;
    if (m_modes[0]->isChecked()) {
        const QList<QLineEdit *> &b = m_boxes[0];
        if (anyEmpty({b[0], b[1]}))
            return refuse(incomplete);
        edit.mode = BulkEdit::Mode::Replace;
        edit.from = text(b[0]);
        edit.to = text(b[1]);
    } else if (m_modes[1]->isChecked()) {
        const QList<QLineEdit *> &b = m_boxes[1];
        if (anyEmpty({b[0], b[1]}))
            return refuse(u"请添写完整起始位与终止位！"_s);
        edit.mode = BulkEdit::Mode::ReplaceRange;
        edit.start = number(b[0]);
        edit.end = number(b[1]);
        // Tested before the two texts are asked for, so a bad range is reported first.
        // refuseBulkEdit repeats the test further down as part of its own work.
        if (const std::optional<QString> refusal = refuseRangeOnCurrentRow(edit, rows))
            return refuse(*refusal);
        if (anyEmpty({b[2], b[3]}))
            return refuse(incomplete);
        edit.from = text(b[2]);
        edit.to = text(b[3]);
    } else if (m_modes[2]->isChecked()) {
        const QList<QLineEdit *> &b = m_boxes[2];
        if (anyEmpty({b[0], b[1]}))
            return refuse(u"请输入完整要插入的字符位置与字符！"_s);
        edit.mode = BulkEdit::Mode::Insert;
        edit.position = number(b[0]);
        edit.text = text(b[1]);
    } else {
        // No check of the fourth button is needed: the constructor checks one of an exclusive
        // group, so one of them stays checked.
        const QList<QLineEdit *> &b = m_boxes[3];
        if (anyEmpty({b[0], b[1]}))
            return refuse(u"请输入完整要删除的字符位置与个数！"_s);
        edit.mode = BulkEdit::Mode::Delete;
        edit.position = number(b[0]);
        edit.count = number(b[1]);
    }
    // Tries the edit on all rows before the user is asked to confirm, so a cut through a character
    // is reported while nothing has been written.
    if (const std::optional<QString> refusal = refuseBulkEdit(edit, rows))
        return refuse(*refusal);
    return edit;
}

void TFormzfxg::Button1Click() {
    Dataset &rows = *Tdm::instance().xmk;
    // Comes before gather, which looks up the column and reads the current row of this dataset.
    if (!rows.isOpen())
        return;
    const std::optional<BulkEdit> edit = gather();
    if (!edit)
        return;
    if (!Prompt::instance().confirmDestructive(u"您确定要更新数据吗？"_s))
        return;
    try {
        // The bar shows while the pass runs and is hidden however it ends.
        ProgressBar1->show();
        // Declared before progress and therefore destroyed after it. Both are gone before a catch
        // handler runs, so the bar is already hidden while the failure message is up.
        const auto hide = qScopeGuard([this] { ProgressBar1->hide(); });
        ProgressBarRun progress(ProgressBar1);
        // The connection passed has to be the one xmk writes through, or the transaction would not
        // cover the rows.
        runBulkEdit(*edit, rows, Tdm::instance().sysdb(), progress);
    } catch (const AppError &e) {
        // Insert and Delete put a sentence naming the operation above the reason; the two replace
        // modes show the reason alone, as an error.
        if (edit->mode == BulkEdit::Mode::Insert)
            Prompt::instance().information(u"不能正确插入字符！"_s + u'\n' + e.message());
        else if (edit->mode == BulkEdit::Mode::Delete)
            Prompt::instance().information(u"不能正确删除字符！"_s + u'\n' + e.message());
        else
            Prompt::instance().error(e.message());
        return;
    }
    Prompt::instance().information(u"数据更新完成！"_s);
}
