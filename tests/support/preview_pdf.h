#pragma once

#include <QString>

#include <functional>

class ScriptedPrompt;

// Calls open (a click on a print button that shows the page engine's print preview), saves the
// preview's pages as a PDF at path through its "保存为PDF" (the prompt answers the file name) and
// closes the preview. Returns the preview's window title, empty when no preview opened.
QString savePreviewAsPdf(const std::function<void()> &open, ScriptedPrompt &prompt, const QString &path);

// The text pdftotext reads from a PDF, in compatibility normal form: Qt's PDF text map gives a
// glyph that several characters share the lowest of them (the Noto CJK fonts draw 一 and the
// radical ⼀, 页 and ⻚ alike), and the normal form reads them as the characters drawn.
QString pdfText(const QString &path);
