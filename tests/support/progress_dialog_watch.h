#pragma once

#include "tests/support/named_child.h"

#include <QProgressDialog>
#include <QPushButton>
#include <QTimer>
#include <QWidget>

// Watches a window for the progress dialog of its long work (ProgressDialogRun) while the work holds
// the window: notes that the dialog showed, and clicks its Cancel while `cancel` is set.
class ProgressDialogWatch {
public:
    explicit ProgressDialogWatch(QWidget &window) {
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

    bool seen = false;
    bool cancel = true;

private:
    QTimer m_poller;
};
