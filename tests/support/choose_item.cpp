/*
 * Selects a combo box item and announces it as a user's choice; the text form finds the first
 * matching item and hands its index to the other.
 */
#include "tests/support/choose_item.h"

#include <QComboBox>

#include <gtest/gtest.h>

void chooseItem(QComboBox *box, const QString &text) {
    ASSERT_NE(box, nullptr) << text.toStdString();
    const int index = box->findText(text);
    ASSERT_GE(index, 0) << box->objectName().toStdString() << " has no item " << text.toStdString();
    chooseItem(box, index);
}

void chooseItem(QComboBox *box, int index) {
    ASSERT_NE(box, nullptr);
    ASSERT_TRUE(index >= 0 && index < box->count())
        << box->objectName().toStdString() << " has no item " << index;
    box->setCurrentIndex(index);
    // Setting the index from code does not emit activated, so slots waiting for a user's choice
    // would not run without this.
    Q_EMIT box->activated(index);
}
