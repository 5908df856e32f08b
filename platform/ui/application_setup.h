#pragma once

#include <functional>

class QApplication;
class QCoreApplication;

// What every program of the system sets up on its application object before its first window.

// Loads Qt's own Chinese translations (qtbase_zh_CN from Qt's translations folder), so standard
// buttons and dialogs read 确定, 取消, 是, 否 like the rest of the interface. False when the
// translations are not installed; the standard texts then stay English.
bool loadQtTranslations(QCoreApplication &app);

// Keyboard rules for the push buttons of the system's dialogs:
// - no button becomes the default merely by being the first one or by having had the focus, so
//   Enter in a box presses nothing unless the window declares a default button (setDefault);
// - Enter on a focused button presses that button, as Space does.
// Qt's own standard dialogs (message boxes, file and input dialogs) keep Qt's behaviour.
void installDialogButtonRules(QApplication &app);

// Keyboard rules for every window:
// - a window shows the focus mark of its focused control from the moment it opens, not only after
//   the first Tab;
// - Tab leaves a grid from its last cell and Shift+Tab from its first, and Ctrl+Tab (Ctrl+Shift+Tab)
//   from any cell, moving to the next (previous) control instead of wrapping inside the grid; what
//   was being typed into the cell is kept.
void installKeyboardRules(QApplication &app);

// All of the above, the program's locale (platform/dates.h) as the default locale, and the report
// font names mapped to the installed faces on screen as in print.
void prepareApplication(QApplication &app);

// Runs a program of the system: its application object in the Fusion style, prepared as above, and
// the Qt prompt installed while run works. Returns what run returns.
int runApplication(int &argc, char **argv, const std::function<int()> &run);
