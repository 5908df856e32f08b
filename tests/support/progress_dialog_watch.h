#pragma once

#include "platform/ui/window_run.h"
#include "tests/support/named_child.h"

#include <QProgressDialog>
#include <QPushButton>
#include <QTimer>
#include <QWidget>

// Watches a window for the progress dialog of its long work (ProgressDialogRun) while the work holds
// the window: notes that the dialog showed, and clicks its Cancel while `cancel` is set. With
// showAtOnce the dialog shows from the work's first step, as for work that has run past the
// dialog's wait: a test's long work is long in rows, and may take less than the wait on a fast
// machine.
class ProgressDialogWatch {
public:
    explicit ProgressDialogWatch(QWidget &window, bool showAtOnce = true)
        : m_wait(ProgressDialogRun::setShowAfter(showAtOnce ? 0 : ProgressDialogRun::ShowAfterMs)) {
        m_poller.setInterval(1);
        QObject::connect(&m_poller, &QTimer::timeout, [this, &window] {
            auto *dialog = window.findChild<QProgressDialog *>(QStringLiteral("ProgressDialog"));
            if (!dialog || !dialog->isVisible())
                return;
            seen = true;
            if (cancel)
                namedChild<QPushButton>(*dialog, "CancelButton")->click();
        });
        m_poller.start();
    }

    ~ProgressDialogWatch() { ProgressDialogRun::setShowAfter(m_wait); }
    ProgressDialogWatch(const ProgressDialogWatch &) = delete;
    ProgressDialogWatch &operator=(const ProgressDialogWatch &) = delete;

    bool seen = false;
    bool cancel = true;

private:
    int m_wait;
    QTimer m_poller;
};
