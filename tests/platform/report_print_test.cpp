// The shared print path: the print job named after the document, its progress dialog for long
// work, its stop, and what a stopped print says.
#include "platform/report/report_preview.h"
#include "tests/support/progress_dialog_watch.h"
#include "tests/support/scripted_prompt.h"

#include <QPrinter>
#include <QTemporaryDir>
#include <QWidget>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// A document of count numbered lines, 50 a page.
report::Document numberedLines(qsizetype count) {
    report::Document doc;
    doc.name = u"成绩单"_s;
    doc.linesPerColumn = 50;
    doc.madeLines.count = count;
    doc.madeLines.height = 5;
    doc.madeLines.make = [](qsizetype i) {
        report::Band band;
        band.height = 5;
        band.text(QRectF(0, 0, 60, 5), u"第%1行"_s.arg(i + 1));
        return band;
    };
    return doc;
}

// A long print shows its progress dialog once it has run for a while; Cancel there stops it, and a
// stopped print tells nothing.
TEST(SharedPrint, ALongPrintShowsItsProgressAndStops) {
    ScriptedPrompt prompt;
    QWidget parent;
    parent.show();
    QTemporaryDir dir;
    const QString output = dir.filePath(u"lines.pdf"_s);
    QString jobName;
    ProgressDialogWatch watch(parent, false); // the dialog shows after its real wait
    const bool printed = report::print(numberedLines(500000), &parent, [&](QPrinter &printer, QWidget *) {
        jobName = printer.docName();
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(output);
        return true;
    });
    EXPECT_FALSE(printed);
    EXPECT_TRUE(watch.seen);
    EXPECT_EQ(jobName, u"成绩单"_s);
    EXPECT_EQ(prompt.shown().size(), 0) << "a stop by the user needs no telling";
}

// A short print ends before the progress dialog would show; a cancelled printer choice prints
// nothing.
TEST(SharedPrint, AShortPrintFlashesNoDialogAndACancelledChoicePrintsNothing) {
    ScriptedPrompt prompt;
    QWidget parent;
    parent.show();
    QTemporaryDir dir;
    const QString output = dir.filePath(u"lines.pdf"_s);
    ProgressDialogWatch watch(parent, false);
    watch.cancel = false;
    EXPECT_TRUE(report::print(numberedLines(19), &parent, [&](QPrinter &printer, QWidget *) {
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(output);
        return true;
    }));
    EXPECT_FALSE(watch.seen);
    EXPECT_TRUE(QFile::exists(output));
    QFile::remove(output);
    EXPECT_FALSE(report::print(numberedLines(19), &parent, [&](QPrinter &printer, QWidget *) {
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(output);
        return false;
    }));
    EXPECT_FALSE(QFile::exists(output));
    EXPECT_EQ(prompt.shown().size(), 0);
}

} // namespace
