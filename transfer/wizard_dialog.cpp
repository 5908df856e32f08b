/*
 * Builds the frame of a wizard and moves between its pages. A derived wizard adds its pages with
 * addStep, and their order of adding is their step index. The back button is handled here, while
 * next and the action go to the derived next() and run(). Button states follow from the step index
 * in showStep, so page changes should go through it.
 */
#include "transfer/wizard_dialog.h"

#include "platform/app_error.h"
#include "platform/ui/widgets.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

WizardDialog::WizardDialog(const QString &objectName, const QString &title, const QString &actionCaption,
                           QWidget *parent)
    : QDialog(parent) {
    setObjectName(objectName);
    setWindowTitle(title);
    auto *layout = new QVBoxLayout(this);
    auto *body = new QHBoxLayout;
    auto *Panel1 = widgets::named<QLabel>(u"Panel1", this);
    Panel1->setMinimumWidth(80);
    Panel1->setStyleSheet(
        u"background: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 #1a3c7a, stop:1 #4aa0c8);"_s);
    body->addWidget(Panel1);
    m_steps = new QStackedWidget(this);
    body->addWidget(m_steps, 1);
    layout->addLayout(body, 1);

    auto *Panel2 = new QHBoxLayout;
    BitBtn1 = widgets::button(u"BitBtn1", u"上一步"_s, this);
    BitBtn2 = widgets::button(u"BitBtn2", u"下一步"_s, this);
    BitBtn3 = widgets::button(u"BitBtn3", actionCaption, this);
    auto *BitBtn4 = widgets::button(u"BitBtn4", u"取消"_s, this);
    // Matches the first step by hand, since showStep has not run and no page exists yet.
    BitBtn1->setEnabled(false);
    BitBtn3->setEnabled(false);
    Panel2->addStretch();
    for (QPushButton *b : {BitBtn1, BitBtn2, BitBtn3, BitBtn4})
        Panel2->addWidget(b);
    layout->addLayout(Panel2);
    // The lambdas call the virtual methods at click time, when the derived wizard is fully
    // constructed.
    connect(BitBtn1, &QPushButton::clicked, this, guarded([this] { previous(); }));
    connect(BitBtn2, &QPushButton::clicked, this, guarded([this] { next(); }));
    connect(BitBtn3, &QPushButton::clicked, this, guarded([this] { run(); }));
    // close() passes through closeEvent, which a wizard can override to refuse closing.
    connect(BitBtn4, &QPushButton::clicked, this, &QDialog::close);
}

// The stack makes the first page added the current one, so a wizard opens on step 0 without a call
// to showStep.
QVBoxLayout *WizardDialog::addStep(const QString &panelName) {
    auto *page = new QWidget(this);
    page->setObjectName(panelName);
    auto *layout = new QVBoxLayout(page);
    m_steps->addWidget(page);
    return layout;
}

QGroupBox *WizardDialog::addGroup(QVBoxLayout *step, const QString &title) {
    // The parent widget is the page, so step must be a layout that is installed on one, as addStep
    // returns it.
    auto *group = new QGroupBox(title, step->parentWidget());
    step->addWidget(group);
    return group;
}

int WizardDialog::step() const {
    return m_steps->currentIndex();
}

// With three steps last is 2: index 1 enables back and next, index 2 enables back and the action.
void WizardDialog::showStep(int index) {
    m_steps->setCurrentIndex(index);
    const int last = m_steps->count() - 1;
    BitBtn1->setEnabled(index > 0);
    BitBtn2->setEnabled(index < last);
    BitBtn3->setEnabled(index == last);
}

void WizardDialog::previous() {
    if (step() > 0)
        showStep(step() - 1);
}
