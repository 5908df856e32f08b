/*
 * Answers a modal window from timers, because the window's own event loop blocks the caller.
 * whenModal polls for an active modal widget, so it has to be called before the window is opened.
 */
#include "tests/support/when_modal.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <gtest/gtest.h>

namespace {
// Fails the test and closes the window when it is still open after the timeout.
void closeWhenLeftOpen(QWidget *window, std::chrono::milliseconds timeout) {
    // The QPointer turns null when the window is deleted before the timer fires.
    QTimer::singleShot(timeout, [modal = QPointer<QWidget>(window)] {
        if (!modal || !modal->isVisible())
            return;
        ADD_FAILURE() << "the modal window \"" << modal->windowTitle().toStdString()
                      << "\" was left open; closing it";
        modal->close();
    });
}
} // namespace

void whenModal(std::function<void(QWidget *)> action, std::chrono::milliseconds timeout) {
    auto *timer = new QTimer;
    timer->setInterval(0);
    const QDeadlineTimer deadline(timeout);
    QObject::connect(timer, &QTimer::timeout, [timer, action, deadline, timeout] {
        if (QWidget *w = QApplication::activeModalWidget()) {
            timer->stop();
            // The timer's own signal is running this lambda, so deletion waits for the event loop.
            timer->deleteLater();
            // Armed before the action, which may open a nested event loop and not return for a
            // long time.
            closeWhenLeftOpen(w, timeout);
            action(w);
        } else if (deadline.hasExpired()) {
            timer->stop();
            timer->deleteLater();
            ADD_FAILURE() << "no modal window came up";
        }
    });
    timer->start();
}
