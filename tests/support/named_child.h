#pragma once

#include <QObject>
#include <QString>

#include <gtest/gtest.h>

// The child of parent with the given object name and type: the controls a window test drives. A
// missing child fails the test (and gives nullptr), naming the control that was looked for.
template <typename T> T *namedChild(const QObject &parent, const QString &name) {
    T *child = parent.findChild<T *>(name);
    EXPECT_NE(child, nullptr) << name.toStdString();
    return child;
}

template <typename T> T *namedChild(const QObject &parent, const char *name) {
    return namedChild<T>(parent, QString::fromLatin1(name));
}
