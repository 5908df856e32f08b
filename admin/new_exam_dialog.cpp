/*
 * Builds the window that collects an exam's name, date and person in charge, and hands them to the
 * exam store. An event filter turns Enter into a walk through the fields that ends on the create
 * button, whose click runs create(). There the name is checked, an exam of the same name is
 * deleted after a question, and the new one is stored. Each early return leaves the window open
 * with its entries intact; it is accepted only once the store call has returned.
 */
#include "admin/new_exam_dialog.h"

#include "admin/exams.h"
#include "admin/exams_window.h"
#include "platform/app_error.h"
#include "platform/prompt.h"

#include "platform/dates.h"
#include "platform/ui/widgets.h"
#include <QCheckBox>
#include <QDateEdit>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

// The store is kept by reference, so it must outlive the window. The widgets need no deletion
// here, because Qt parents own them.
TFormNEW::TFormNEW(ExamStore &store, QWidget *owner) : QDialog(owner), m_store(store) {
    setObjectName(QStringLiteral("FormNEW"));
    setWindowTitle(QStringLiteral("新建考试"));

    auto *tabs = new QTabWidget(this);
    auto *page = new QWidget;
    tabs->addTab(page, QStringLiteral(" 常规 "));

    Edit1 = new QLineEdit(page);
    Edit1->setObjectName(QStringLiteral("Edit1"));
    DateTimePicker1 = new QDateEdit(QDate::currentDate(), page);
    DateTimePicker1->setObjectName(QStringLiteral("DateTimePicker1"));
    DateTimePicker1->setCalendarPopup(true);
    DateTimePicker1->setDisplayFormat(dates::shortPattern());
    Edit2 = new QLineEdit(page);
    Edit2->setObjectName(QStringLiteral("Edit2"));
    CheckBox1 = new QCheckBox(QStringLiteral("新建完成后自动至激活状态"), page);
    CheckBox1->setObjectName(QStringLiteral("CheckBox1"));
    CheckBox1->setChecked(true);

    auto *form = new QFormLayout;
    form->addRow(QStringLiteral("考试名称："), Edit1);
    form->addRow(QStringLiteral("考试日期："), DateTimePicker1);
    form->addRow(QStringLiteral("考试负责人："), Edit2);
    form->addRow(CheckBox1);

    auto *help = new QGroupBox(QStringLiteral("操作说明"), page);
    auto *helpLayout = new QVBoxLayout(help);
    helpLayout->addWidget(new QLabel(
        QStringLiteral("输入考试名称后，选\n择考试日期可输入考试\n负责人姓名。\n系统为每次考试均做\n"
                       "为目录备份。\n输入完成后，点击确\n定即可完成。"),
        help));
    auto *pageLayout = new QHBoxLayout(page);
    pageLayout->addLayout(form, 1);
    pageLayout->addWidget(help);

    Button1 = widgets::button("Button1", QStringLiteral("确定"), this);
    Button2 = widgets::button("Button2", QStringLiteral("取消(&C)"), this);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(Button1);
    buttons->addWidget(Button2);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(tabs);
    layout->addLayout(buttons);

    // Enter moves on through the fields; the last one goes to the create button.
    for (QWidget *w : {static_cast<QWidget *>(Edit1), static_cast<QWidget *>(DateTimePicker1),
                       static_cast<QWidget *>(Edit2)})
        w->installEventFilter(this);

    // The name comes first: the cursor waits in its box when the window opens.
    Edit1->setFocus();

    connect(Button1, &QPushButton::clicked, this, guarded([this] { create(); }));
    connect(Button2, &QPushButton::clicked, this, &QDialog::reject);
}

// Sees the keys of the three fields only. Button1 is not watched, so Enter on it reaches the
// button itself.
bool TFormNEW::eventFilter(QObject *watched, QEvent *event) {
    if (event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            if (watched == Edit1)
                DateTimePicker1->setFocus();
            else if (watched == DateTimePicker1)
                Edit2->setFocus();
            else if (watched == Edit2)
                Button1->setFocus();
            // Swallowing the key keeps it from QDialog, where Enter would press the default button
            // while the fields are still being filled in.
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void TFormNEW::create() {
    Prompt &prompt = Prompt::instance();
    const QString name = Edit1->text().trimmed();
    if (name.isEmpty()) {
        prompt.information(QStringLiteral("请输入考试名称!"));
        return;
    }
    // A returned value is the message to show; an empty optional means the name is acceptable.
    if (const auto problem = exams::nameProblem(name)) {
        prompt.information(*problem);
        return;
    }
    // Runs before either number is taken, as both existing->id and count() + 1 are read from the
    // renumbered store.
    m_store.renumber();
    int number = 0;
    if (const auto existing = m_store.find(name)) {
        if (!prompt.confirmDestructive(QStringLiteral("该考试名称已经存在，是否覆盖？")))
            return;
        // Copied before the deletion, so the replacement takes over the number of the exam it
        // replaces.
        number = existing->id;
        if (!deleteExamShowingProgress(m_store, name, this))
            return;
    } else {
        // With 4 exams stored, the new one gets number 5.
        number = m_store.count() + 1;
    }
    m_store.create(name, number, DateTimePicker1->date(), Edit2->text().trimmed(), CheckBox1->isChecked());
    accept();
}
