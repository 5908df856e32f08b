#include "tests/support/when_modal.h"

#include <QApplication>
#include <QTimer>
#include <QWidget>

void whenModal(std::function<void(QWidget *)> action) {
    auto *timer = new QTimer;
    timer->setInterval(0);
    QObject::connect(timer, &QTimer::timeout, [timer, action] {
        if (QWidget *w = QApplication::activeModalWidget()) {
            timer->stop();
            timer->deleteLater();
            action(w);
        }
    });
    timer->start();
}
