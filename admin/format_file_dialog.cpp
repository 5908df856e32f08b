/*
 * Shows one format file in a text box that starts locked; editing unlocks it, importing replaces
 * the shown text, and saving writes it and locks the box again. m_text keeps the file as last
 * loaded or imported, and save() combines it with the text in Memo1. The enabled state of
 * SpeedButton2 does double duty: it allows saving, and it tells leave() that there is something to
 * ask about. The exit button, Esc and the close box all end in leave().
 */
#include "admin/format_file_dialog.h"

#include "platform/app_error.h"
#include "platform/prompt.h"
#include "platform/ui/widgets.h"

#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QStatusBar>
#include <QVBoxLayout>

TFormEditFormatFile::TFormEditFormatFile(QWidget *owner, const QString &typeId, const QString &typeName,
                                         const QString &file)
    : QDialog(owner), m_file(file) {
    setObjectName(QStringLiteral("FormEditFormatFile"));
    setWindowTitle(QStringLiteral("答题卡类型定义"));

    auto label = [this](const QString &name, const QString &text) {
        auto *l = new QLabel(text, this);
        l->setObjectName(name);
        return l;
    };
    Label3 = label(QStringLiteral("Label3"), QStringLiteral("改动答题卡类型定义后，请保存  "));
    Label1 = label(QStringLiteral("Label1"), typeId);
    Label2 = label(QStringLiteral("Label2"), typeName);
    Label6 = label(QStringLiteral("Label6"), file);
    Label6->hide();

    auto *group = new QGroupBox(QStringLiteral("答题卡类型定义："), this);
    Memo1 = new QPlainTextEdit(group);
    Memo1->setObjectName(QStringLiteral("Memo1"));
    Memo1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    Memo1->setLineWrapMode(QPlainTextEdit::NoWrap);
    auto *groupLayout = new QVBoxLayout(group);
    groupLayout->addWidget(Memo1);

    // Kept from the card layout of earlier versions; nothing reads them.
    auto *Label7 = label(QStringLiteral("Label7"), QStringLiteral("主观分试卷数量："));
    auto *Label8 = label(QStringLiteral("Label8"), QStringLiteral("单科主观分位数："));
    EditSL = new QLineEdit(this);
    EditSL->setObjectName(QStringLiteral("EditSL"));
    EditWS = new QLineEdit(this);
    EditWS->setObjectName(QStringLiteral("EditWS"));
    for (QLineEdit *e : {EditSL, EditWS}) {
        e->setMaxLength(1);
        e->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]?")), e));
        e->hide();
    }
    Label7->hide();
    Label8->hide();
    connect(EditSL, &QLineEdit::returnPressed, EditWS, [this] { EditWS->setFocus(); });
    connect(EditWS, &QLineEdit::returnPressed, Memo1, [this] { Memo1->setFocus(); });

    StatusBar1 = new QStatusBar(this);
    StatusBar1->setObjectName(QStringLiteral("StatusBar1"));
    StatusBar1->setSizeGripEnabled(false);

    auto button = [this](const QString &name, const QString &caption, const QString &hint) {
        auto *b = widgets::button(name, caption, this);
        b->setToolTip(hint);
        return b;
    };
    SpeedButton1 =
        button(QStringLiteral("SpeedButton1"), QStringLiteral("编辑(&E)"), QStringLiteral("编辑状态"));
    BitBtn1 = button(QStringLiteral("BitBtn1"), QStringLiteral("导入(&D)"), QStringLiteral("导入格式文件"));
    SpeedButton2 =
        button(QStringLiteral("SpeedButton2"), QStringLiteral("保存(&S)"), QStringLiteral("保存定义"));
    Close_BitBtn = button(QStringLiteral("Close_BitBtn"), QStringLiteral("退出(&Q)"), QString());

    auto *info = new QGridLayout;
    info->addWidget(new QLabel(QStringLiteral("答题卡编号："), this), 0, 0);
    info->addWidget(Label1, 0, 1);
    info->addWidget(new QLabel(QStringLiteral("答题卡名称："), this), 1, 0);
    info->addWidget(Label2, 1, 1);
    info->addWidget(Label7, 2, 0);
    info->addWidget(EditSL, 2, 1);
    info->addWidget(Label8, 3, 0);
    info->addWidget(EditWS, 3, 1);
    info->setColumnStretch(1, 1);
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(SpeedButton1);
    buttons->addWidget(BitBtn1);
    buttons->addWidget(SpeedButton2);
    buttons->addStretch();
    buttons->addWidget(Close_BitBtn);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(Label3);
    layout->addLayout(info);
    layout->addWidget(group, 1);
    layout->addLayout(buttons);
    layout->addWidget(StatusBar1);
    resize(520, 460);

    connect(SpeedButton1, &QPushButton::clicked, this, guarded([this] { startEditing(); }));
    connect(SpeedButton2, &QPushButton::clicked, this, guarded([this] { save(); }));
    connect(BitBtn1, &QPushButton::clicked, this, guarded([this] { importFile(); }));
    connect(Close_BitBtn, &QPushButton::clicked, this, guarded([this] { leave(); }));

    // Locked before the load, so the starting state does not depend on whether the file can be
    // read.
    setEditing(false);
    runGuarded([this] { loadOwnFile(); });
}

// A missing file is no error: Memo1 and m_text stay as they are, which in a new window means
// empty, and the first save creates the file.
void TFormEditFormatFile::loadOwnFile() {
    if (!QFileInfo(m_file).isFile())
        return;
    m_text = formatfile::load(m_file);
    Memo1->setPlainText(m_text.text);
}

// Switches the text box, its background and the two buttons together. Turning SpeedButton2 off
// also stops leave() from asking.
void TFormEditFormatFile::setEditing(bool editing) {
    Memo1->setReadOnly(!editing);
    QPalette pal = Memo1->palette();
    pal.setColor(QPalette::Base, editing ? QColor(Qt::white) : palette().color(QPalette::Button));
    Memo1->setPalette(pal);
    SpeedButton2->setEnabled(editing);
    BitBtn1->setEnabled(editing);
}

void TFormEditFormatFile::startEditing() {
    StatusBar1->showMessage(QStringLiteral("编辑状态"));
    setEditing(true);
}

// Writes first and locks afterwards: when the write raises, the box stays editable and
// SpeedButton2 stays on, so saving can be tried again and leave() still asks.
void TFormEditFormatFile::save() {
    formatfile::save(m_file, m_text.withText(Memo1->toPlainText()));
    setEditing(false);
    StatusBar1->showMessage(QStringLiteral("格式文件成功保存!"));
}

void TFormEditFormatFile::importFile() {
    const QString chosen =
        Prompt::instance().openFileName({QString(), QFileInfo(m_file).absolutePath(),
                                         QStringLiteral("格式文件(*.txt);;格式文件(*.fom);;所有文件(*.*)")});
    if (chosen.isEmpty())
        return;
    formatfile::Text imported;
    // The file is read into a separate object, so the content of a refused file never reaches
    // m_text.
    switch (formatfile::importFile(chosen, imported)) {
    case formatfile::ImportResult::BadExtension:
        Prompt::instance().information(QStringLiteral("请选择文本型格式文件或fom格式的格式文件！"));
        SpeedButton2->setEnabled(true);
        return;
    case formatfile::ImportResult::NotFormat:
        Prompt::instance().information(QStringLiteral("您选择的是非格式文件！"));
        // loadOwnFile() returns without touching Memo1 when the card type has no file yet;
        // clearing first then leaves an empty box instead of the old text. Unsaved edits are
        // replaced by the stored file here.
        Memo1->clear();
        loadOwnFile();
        SpeedButton2->setEnabled(true);
        return;
    case formatfile::ImportResult::Ok:
        // Saved under the card type's own name only by "保存(&S)".
        m_text = imported;
        // m_text and Memo1 change together because save() builds its output from both.
        Memo1->setPlainText(imported.text);
        return;
    }
}

// Editing mode itself counts as unsaved: after startEditing() the question comes even if no
// character was changed.
void TFormEditFormatFile::leave() {
    if (SpeedButton2->isEnabled()) {
        switch (Prompt::instance().question(QStringLiteral("格式文件尚未保存！请确定是否保存？"),
                                            Prompt::Yes | Prompt::No | Prompt::Cancel)) {
        case Prompt::Yes:
            save(); // a failure raises and the window stays open with the text
            break;
        case Prompt::No:
            break;
        // Cancel, or any other answer, keeps the window open with its text.
        default:
            return;
        }
    }
    // The base version must be named here: a plain reject() would call the override below, which
    // calls leave() again without end.
    QDialog::reject();
}

// Qt calls this from its own event handling, which an exception must not pass through, and save()
// inside leave() can raise; hence the runGuarded around it.
void TFormEditFormatFile::reject() {
    runGuarded([this] { leave(); });
}
