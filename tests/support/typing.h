#pragma once

class QString;
class QWidget;

// Types text into the widget that has the keyboard focus, as the keyboard delivers it: one key
// event carrying the text (as an input method hands over Chinese). Returns that widget, or
// nullptr (typing nothing) when no widget has the focus.
QWidget *typeAtCursor(const QString &text);
