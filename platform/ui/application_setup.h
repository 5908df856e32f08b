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

// Both of the above, the program's locale (platform/dates.h) as the default locale, and the report
// font names mapped to the installed faces on screen as in print.
void prepareApplication(QApplication &app);

// Runs a program of the system: its application object in the Fusion style, prepared as above, and
// the Qt prompt installed while run works. Returns what run returns.
int runApplication(int &argc, char **argv, const std::function<int()> &run);
