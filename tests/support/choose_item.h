#pragma once

#include <QString>

class QComboBox;

// Picks the item with the given text as a user does: it becomes the current item and the box
// emits activated. An item the box does not hold fails the test and leaves the box as it was.
void chooseItem(QComboBox *box, const QString &text);
// The same for the item at index.
void chooseItem(QComboBox *box, int index);
