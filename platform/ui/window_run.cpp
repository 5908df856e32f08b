#include "platform/ui/window_run.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QProgressBar>
#include <QProgressDialog>
#include <QPushButton>

using namespace Qt::StringLiterals;

WindowRun::WindowRun(QWidget *window, StoppableRun &run, QList<QWidget *> held)
    : m_window(window), m_run(run) {
    for (QWidget *w : held) {
        m_held.append(w);
        w->setEnabled(false);
    }
    window->installEventFilter(this);
}

WindowRun::~WindowRun() {
    for (const QPointer<QWidget> &w : std::as_const(m_held)) {
        if (w)
            w->setEnabled(true);
    }
    if (!m_window)
        return;
    m_window->removeEventFilter(this);
    // Queued: the work that held the window returns first.
    if (m_run.closeRequested())
        QMetaObject::invokeMethod(m_window.data(), &QWidget::close, Qt::QueuedConnection);
}

bool WindowRun::eventFilter(QObject *watched, QEvent *event) {
    if (watched != m_window)
        return QObject::eventFilter(watched, event);
    if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent *>(event)->key() == Qt::Key_Escape) {
        event->accept();
        m_run.askToStop(false);
        return true;
    }
    if (event->type() == QEvent::Close) {
        event->ignore();
        m_run.askToStop(true);
        return true;
    }
    return QObject::eventFilter(watched, event);
}

ProgressBarRun::ProgressBarRun(QProgressBar *bar, QLabel *label) : m_bar(bar), m_label(label) {}

void ProgressBarRun::setRange(int minimum, int maximum) {
    if (m_bar)
        m_bar->setRange(minimum, maximum);
}

void ProgressBarRun::setValue(int value) {
    if (!m_bar)
        return;
    m_bar->setValue(value);
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

void ProgressBarRun::setText(const QString &text) {
    if (m_label)
        m_label->setText(text);
}

void ProgressBarRun::show(const RunMessage &message) {
    showThroughPrompt(message);
}

ProgressDialogRun::ProgressDialogRun(QWidget *parent, const QString &title, const QString &text)
    : m_dialog(new QProgressDialog(parent)) {
    m_dialog->setObjectName(u"ProgressDialog"_s);
    m_dialog->setWindowTitle(title);
    m_dialog->setLabelText(text);
    m_dialog->setWindowModality(Qt::WindowModal);
    m_dialog->setAutoClose(false);
    m_dialog->setAutoReset(false);
    m_dialog->setMinimumDuration(0);
    // The dialog's own Cancel button, renamed: setting a button of our own would give the dialog a
    // second Esc shortcut (Qt makes one per button set), and two make Esc ambiguous, so it would
    // cancel nothing.
    m_dialog->setCancelButtonText(u"取消"_s);
    auto *cancel = m_dialog->findChild<QPushButton *>();
    cancel->setObjectName(u"CancelButton"_s);
    cancel->setAutoDefault(false);
    cancel->setDefault(false);
    m_dialog->setRange(0, 0);
    m_dialog->show();
}

ProgressDialogRun::~ProgressDialogRun() {
    delete m_dialog.data();
}

void ProgressDialogRun::setRange(int minimum, int maximum) {
    if (m_dialog)
        m_dialog->setRange(minimum, maximum);
}

void ProgressDialogRun::setValue(int value) {
    if (m_dialog)
        m_dialog->setValue(value);
}

void ProgressDialogRun::setText(const QString &text) {
    if (m_dialog)
        m_dialog->setLabelText(text);
}

void ProgressDialogRun::show(const RunMessage &message) {
    showThroughPrompt(message);
}

bool ProgressDialogRun::cancelRequested() {
    QCoreApplication::processEvents();
    return m_dialog && m_dialog->wasCanceled();
}
