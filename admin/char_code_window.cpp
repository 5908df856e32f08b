/*
 * Turns typed Chinese characters into their GB2312 area and position codes and can log them.
 * lookUp takes the text from Edit1, puts the codes in Edit2 and, with CheckBox1 ticked, goes on to
 * save, which appends both boxes to the log that openLog opens. Button2 is enabled just while
 * CheckBox1 is unticked, so saving is either automatic or by hand.
 */
#include "admin/char_code_window.h"

#include "admin/char_code.h"
#include "platform/app_error.h"
#include "platform/prompt.h"
#include "platform/ui/widgets.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

TFormQWM::TFormQWM(QWidget *owner) : QDialog(owner) {
    setObjectName(QStringLiteral("FormQWM"));
    setWindowTitle(QStringLiteral("汉字转区位码"));

    Edit1 = new QLineEdit(this);
    Edit1->setObjectName(QStringLiteral("Edit1"));
    Edit1->setMinimumWidth(320);
    Edit2 = new QLineEdit(this);
    Edit2->setObjectName(QStringLiteral("Edit2"));
    Button1 = widgets::button("Button1", QStringLiteral("查看(&C)"), this);
    Button2 = widgets::button("Button2", QStringLiteral("保存(&S)"), this);
    CheckBox1 = new QCheckBox(QStringLiteral("自动保存文件(&A)"), this);
    CheckBox1->setObjectName(QStringLiteral("CheckBox1"));
    Button3 = widgets::button("Button3", QStringLiteral("打开文件(&O)"), this);

    CheckBox1->setChecked(true);
    // Set by hand to match the ticked box: the toggled connection is made further down, after
    // setChecked, and does not see that change.
    Button2->setEnabled(false);

    auto *fields = new QGridLayout;
    fields->addWidget(new QLabel(QStringLiteral("请输入要查看区位码的汉字："), this), 0, 0);
    fields->addWidget(Edit1, 1, 0);
    fields->addWidget(Button1, 1, 1);
    fields->addWidget(new QLabel(QStringLiteral("区位码显示："), this), 2, 0);
    fields->addWidget(Edit2, 3, 0);
    fields->addWidget(Button2, 3, 1);

    auto *bottom = new QHBoxLayout;
    bottom->addWidget(CheckBox1);
    bottom->addStretch();
    bottom->addWidget(Button3);

    auto *layout = new QVBoxLayout(this);
    layout->addLayout(fields);
    layout->addLayout(bottom);
    // Ties the dialog to its layout's size hint, so the user cannot resize it.
    layout->setSizeConstraint(QLayout::SetFixedSize);

    connect(Button1, &QPushButton::clicked, this, guarded([this] { lookUp(); }));
    connect(Edit1, &QLineEdit::returnPressed, this, guarded([this] { lookUp(); }));
    connect(Button2, &QPushButton::clicked, this, guarded([this] { save(); }));
    connect(Button3, &QPushButton::clicked, this, guarded([this] { openLog(); }));
    connect(CheckBox1, &QCheckBox::toggled, this, [this](bool on) { Button2->setEnabled(!on); });
}

void TFormQWM::lookUp() {
    // For "啊", bytes B0 A1, the codes are 176 - 160 = 16 and 161 - 160 = 1, shown as "1601" and a
    // blank.
    const std::optional<QString> codes = charcode::areaPositionCodes(Edit1->text());
    if (!codes) {
        Prompt::instance().plain(charcode::notChineseMessage());
        return;
    }
    Edit2->setText(*codes);
    // An empty Edit1 is not refused: it gives empty codes, which clear Edit2 and must not add an
    // entry to the log.
    if (!Edit2->text().trimmed().isEmpty() && CheckBox1->isChecked())
        save();
}

void TFormQWM::save() {
    // Takes both boxes as they stand now; Edit2 can be typed in, so codes changed by hand are
    // logged as changed.
    charcode::appendLog(charcode::logFilePath(), Edit1->text(), Edit2->text());
}

void TFormQWM::openLog() {
    // Whether the desktop could open it is not examined: a missing log simply does not open.
    Prompt::instance().openDocument(charcode::logFilePath());
}
