#pragma once

#include <QString>

class QDialog;
class QWidget;

// The working window that a main-menu item (by the item's object name, "G1", "M2", ...) opens,
// created with owner as its parent and deleted when closed; nullptr when the item opens no dialog
// of its own here. Tmain enables exactly the items this knows.
QDialog *createWorkingWindow(const QString &menuItem, QWidget *owner);

// True when createWorkingWindow knows the item.
bool hasWorkingWindow(const QString &menuItem);
