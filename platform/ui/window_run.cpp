#include "platform/ui/window_run.h"

#include <QApplication>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QProgressBar>
#include <QProgressDialog>
#include <QPushButton>

#include <limits>
#include <utility>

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

namespace {

int showAfterMs = ProgressDialogRun::ShowAfterMs;

// While work runs on the window's thread and its progress dialog has not shown yet, the events the
// work lets through would reach the window behind it: a click could start the same work again
// inside the first, or close the window the work still uses. Until the dialog shows (from then on
// its modality turns them away), the window's clicks, keys, shortcuts and close requests are
// dropped, as a modal dialog shown at once would have dropped them.
class InputHold final : public QObject {
public:
    InputHold(QWidget *window, const QProgressDialog *dialog) : m_window(window), m_dialog(dialog) {
        qApp->installEventFilter(this);
    }
    ~InputHold() override { qApp->removeEventFilter(this); }
    Q_DISABLE_COPY_MOVE(InputHold)

protected:
    bool eventFilter(QObject *watched, QEvent *event) override {
        switch (event->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
        case QEvent::Shortcut:
        case QEvent::Wheel:
        case QEvent::Close:
            break;
        default:
            return false;
        }
        if (!m_window || (m_dialog && m_dialog->isVisible()) || windowOf(watched) != m_window)
            return false;
        // A close event comes accepted; dropped, it must say no, or the window closes all the same.
        event->ignore();
        return true;
    }

private:
    // The window an event's receiver belongs to: a widget's, or for a shortcut or an action, its
    // owner's.
    static const QWidget *windowOf(const QObject *receiver) {
        for (const QObject *o = receiver; o; o = o->parent()) {
            if (o->isWidgetType())
                return static_cast<const QWidget *>(o)->window();
        }
        return nullptr;
    }

    QPointer<QWidget> m_window;
    QPointer<const QProgressDialog> m_dialog;
};

} // namespace

int ProgressDialogRun::setShowAfter(int ms) {
    return std::exchange(showAfterMs, ms);
}

ProgressDialogRun::ProgressDialogRun(QWidget *parent, const QString &title, const QString &text)
    : m_dialog(new QProgressDialog(parent)) {
    m_dialog->setObjectName(u"ProgressDialog"_s);
    m_dialog->setWindowTitle(title);
    m_dialog->setLabelText(text);
    m_dialog->setWindowModality(Qt::WindowModal);
    m_dialog->setAutoClose(false);
    m_dialog->setAutoReset(false);
    // The dialog's own Cancel button, renamed: setting a button of our own would give the dialog a
    // second Esc shortcut (Qt makes one per button set), and two make Esc ambiguous, so it would
    // cancel nothing.
    m_dialog->setCancelButtonText(u"取消"_s);
    auto *cancel = m_dialog->findChild<QPushButton *>();
    cancel->setObjectName(u"CancelButton"_s);
    cancel->setAutoDefault(false);
    cancel->setDefault(false);
    m_dialog->setRange(0, 0);
    // Not shown yet: the first step of the work after the wait shows it. The dialog's own timer
    // is kept out of it, so that a question answered before that resets the wait.
    m_dialog->setMinimumDuration(std::numeric_limits<int>::max());
    if (parent)
        m_inputHold = std::make_unique<InputHold>(parent->window(), m_dialog.data());
    m_running.start();
}

ProgressDialogRun::~ProgressDialogRun() {
    delete m_dialog.data();
}

void ProgressDialogRun::setRange(int minimum, int maximum) {
    if (m_dialog)
        m_dialog->setRange(minimum, maximum);
}

void ProgressDialogRun::setValue(int value) {
    if (!m_dialog)
        return;
    m_dialog->setValue(value);
    showWhenDue();
}

void ProgressDialogRun::setText(const QString &text) {
    if (m_dialog)
        m_dialog->setLabelText(text);
}

void ProgressDialogRun::show(const RunMessage &message) {
    askClosed([&message] {
        showThroughPrompt(message);
        return true;
    });
}

bool ProgressDialogRun::askClosed(const std::function<bool()> &ask) {
    if (m_dialog)
        m_dialog->hide();
    const bool answer = ask();
    m_running.start();
    return answer;
}

bool ProgressDialogRun::cancelRequested() {
    showWhenDue();
    QCoreApplication::processEvents();
    return m_dialog && m_dialog->wasCanceled();
}

void ProgressDialogRun::showWhenDue() {
    if (m_dialog && !m_dialog->isVisible() && m_running.elapsed() >= showAfterMs)
        m_dialog->show();
}
