/*
 * Builds the dialog that counts sheets through the card reader, with its edit boxes holding the
 * counts between starts. Each showing reloads the reader setting, which the start button then
 * passes to countCards with a copy of the boxes. Counting runs inside the click handler on the
 * window's thread; a callback writes the running counts back after each counted sheet, and a scope
 * guard does so once more at the end.
 */
#include "reader/card_counting_window.h"

#include "platform/app_error.h"
#include "platform/ui/input_rules.h"
#include "platform/ui/widgets.h"
#include "reader/omr_setting.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

TFormJQSK::TFormJQSK(QWidget *parent) : QDialog(parent) {
    setObjectName(QStringLiteral("FormJQSK"));
    setWindowTitle(QStringLiteral("机器数卡"));

    auto *picture = new QLabel(this);
    picture->setObjectName(QStringLiteral("Image1"));
    picture->setPixmap(style()->standardIcon(QStyle::SP_FileDialogDetailedView).pixmap(32, 32));
    auto *intro = new QLabel(QStringLiteral("机器数卡功能为您数出所需的卡片数。"), this);
    intro->setObjectName(QStringLiteral("Label1"));

    auto edit = [this](const char *name, const QString &text) {
        auto *box = new QLineEdit(text, this);
        box->setObjectName(QLatin1String(name));
        // A validator checks typing, not text set by code, so Edit3 can start empty. A box left
        // empty is caught later: countValue raises an AppError when it has to read it.
        box->setValidator(input::digits(box));
        return box;
    };
    Edit1 = edit("Edit1", QStringLiteral("30"));
    Edit2 = edit("Edit2", QStringLiteral("0"));
    Edit3 = edit("Edit3", QString());
    Edit4 = edit("Edit4", QStringLiteral("0"));
    // Matches the unticked CheckBox1: toggled fires only on a change, so the first state has to be
    // set by hand.
    Edit3->setEnabled(false);
    CheckBox1 = new QCheckBox(QStringLiteral("所需总数："), this);
    CheckBox1->setObjectName(QStringLiteral("CheckBox1"));

    auto *group = new QGroupBox(QStringLiteral(" 机器数卡 "), this);
    group->setObjectName(QStringLiteral("GroupBox1"));
    auto *grid = new QGridLayout(group);
    grid->addWidget(new QLabel(QStringLiteral("所需张数："), group), 0, 0);
    grid->addWidget(Edit1, 0, 1);
    grid->addWidget(new QLabel(QStringLiteral("已读张数："), group), 0, 2);
    grid->addWidget(Edit2, 0, 3);
    grid->addWidget(CheckBox1, 1, 0);
    grid->addWidget(Edit3, 1, 1);
    grid->addWidget(new QLabel(QStringLiteral("总张数："), group), 1, 2);
    grid->addWidget(Edit4, 1, 3);

    BitBtn1 = widgets::button("BitBtn1", QStringLiteral("开始读卡(&S)"), this);
    BitBtn2 = widgets::button("BitBtn2", QStringLiteral("关闭(&X)"), this);

    auto *head = new QHBoxLayout;
    head->addWidget(picture);
    head->addWidget(intro, 1);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(BitBtn1);
    buttons->addWidget(BitBtn2);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(head);
    layout->addWidget(group);
    layout->addLayout(buttons);

    connect(CheckBox1, &QCheckBox::toggled, this, guarded([this] { CheckBox1Click(); }));
    connect(BitBtn1, &QPushButton::clicked, this, guarded([this] { BitBtn1Click(); }));
    connect(BitBtn2, &QPushButton::clicked, this, &QDialog::close);
}

// Runs at every showing, so a setting changed while the dialog was closed is picked up before the
// next start.
void TFormJQSK::showEvent(QShowEvent *event) {
    QDialog::showEvent(event);
    runGuarded([this] { FormShow(); });
}

void TFormJQSK::FormShow() {
    const ReaderSetting setting = readReaderSetting();
    m_omrDllName = setting.omrDllName;
    m_omrSpeed = setting.speed;
}

void TFormJQSK::CheckBox1Click() {
    // A disabled box is drawn grey; enabled it is white and takes the focus.
    Edit3->setEnabled(CheckBox1->isChecked());
    // Must follow the enabling above, since a disabled widget cannot take the focus.
    if (CheckBox1->isChecked())
        Edit3->setFocus();
}

CountingBoxes TFormJQSK::boxes() const {
    // The order is that of the fields in CountingBoxes. Four of them are strings, so swapping two
    // would still compile.
    return {Edit1->text(), Edit2->text(), CheckBox1->isChecked(), Edit3->text(), Edit4->text()};
}

void TFormJQSK::showBoxes(const CountingBoxes &boxes) {
    // Only these two are written back, because counting changes no other box.
    Edit2->setText(boxes.count);
    Edit4->setText(boxes.total);
    // setText merely schedules a paint, which would wait while counting holds the thread; repaint
    // draws at once.
    Edit2->repaint();
    Edit4->repaint();
}

void TFormJQSK::BitBtn1Click() {
    // A run works on this copy. With a target of 30, a count of 12 goes on for 18 more sheets,
    // while a count of 30 restarts from 0.
    CountingBoxes counts = boxes();
    PromptReaderEvents events;
    // The boxes follow every counted sheet, and keep what was counted when counting fails.
    struct Keep {
        // Declared after counts, so it is destroyed first and its reference is still valid. The
        // destructor also shows a count reset to 0 when no sheet followed and the callback never
        // ran.
        TFormJQSK *window;
        CountingBoxes &counts;
        ~Keep() { window->showBoxes(counts); }
    } keep{this, counts};
    // The outcome is not used here, since messages go through events. An empty m_sleep leaves the
    // counter its own thread sleep.
    countCards(
        m_omrDllName, m_omrSpeed, counts, events, [this](const CountingBoxes &now) { showBoxes(now); },
        m_sleep);
}
