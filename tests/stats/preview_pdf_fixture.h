#pragma once

#include <QString>

#include <functional>

class ScriptedPrompt;

// Runs action, which opens the print preview of a window's report, and saves what the preview
// shows as PDF at path through the preview's own "保存为PDF" action (the file dialog answered on
// prompt); the preview is closed then. True when a preview opened.
bool savePreviewAsPdf(ScriptedPrompt &prompt, const QString &path, const std::function<void()> &action);

// The text of a PDF file as pdftotext reads it, with the radicals that Qt writes for glyphs an
// ideograph shares with them (⼀ for 一, ⻚ for 页) read as the characters drawn.
QString pdfFileText(const QString &path);
