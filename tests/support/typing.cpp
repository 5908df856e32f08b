/*
 * Sends the focused widget one synthetic key press; sendEvent is synchronous, so the widget has
 * handled it on return.
 */
#include "tests/support/typing.h"

#include <QApplication>
#include <QKeyEvent>
#include <QString>
#include <QWidget>

QWidget *typeAtCursor(const QString &text) {
    QWidget *focus = QApplication::focusWidget();
    if (!focus)
        return nullptr;
    QKeyEvent key(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, text);
    QApplication::sendEvent(focus, &key);
    return focus;
}
