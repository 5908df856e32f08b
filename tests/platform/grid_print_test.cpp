#include "platform/report/grid_print.h"
#include "platform/report/report_layout.h"
#include "platform/report/report_painter.h"
#include "tests/support/preview_pdf.h"
#include "tests/support/recording_run.h"

#include <QRegularExpression>
#include <QStandardItemModel>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>

namespace {

using report::Document;
using report::GridColumn;

// rows examinees with 18-digit exam numbers, a name and columns - 2 scores with four decimals,
// every value different; the score columns titled like the part-score grid's.
struct WideGrid {
    QStandardItemModel model;
    QList<GridColumn> columns;

    WideGrid(int rows, int columnCount) : model(rows, columnCount) {
        const QStringList names{QStringLiteral("王小明"), QStringLiteral("马黄生"), QStringLiteral("高一目")};
        for (int r = 0; r < rows; ++r) {
            model.setData(model.index(r, 0),
                          QStringLiteral("20260101%1").arg(r + 1, 10, 10, QLatin1Char('0')));
            model.setData(model.index(r, 1), names[r % names.size()] + QString::number(r + 1));
            for (int c = 2; c < columnCount; ++c)
                model.setData(model.index(r, c), QString::number(r * 100 + c + 0.1234, 'f', 4));
        }
        columns.append({0, QStringLiteral("考号"), 40, {}});
        columns.append({1, QStringLiteral("姓名"), 40, {}});
        for (int c = 2; c < columnCount; ++c)
            columns.append({c, QStringLiteral("第%1部分%2至%3题").arg(c).arg(c * 4).arg(c * 4 + 3), 40, {}});
    }

    QStringList values() const {
        QStringList out;
        for (int r = 0; r < model.rowCount(); ++r)
            for (int c = 0; c < model.columnCount(); ++c)
                out.append(model.data(model.index(r, c)).toString());
        return out;
    }
};

QString pdfOf(const Document &doc, const QTemporaryDir &dir) {
    const QString path = dir.filePath(QStringLiteral("grid.pdf"));
    QString error;
    if (!report::writePdf(doc, path, &error))
        return error;
    return pdfText(path);
}

QStringList tokens(const QString &text) {
    return text.split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts);
}

// Every cell of a document's lines is at least as wide as its text needs, in the style it prints in.
void expectEveryCellWideEnough(const Document &doc) {
    const report::TextMeasure measure(doc.styles[0]);
    auto check = [&](const QList<report::Band> &lines) {
        for (const report::Band &line : lines)
            for (const report::Item &item : line.items)
                ASSERT_GE(item.rect.width() + 1e-6, measure.cellWidth(item.text)) << item.text.toStdString();
    };
    check(doc.lines);
    for (const report::Part &part : doc.parts)
        check(part.lines);
}

} // namespace

// A grid of a few columns with 18-digit exam numbers: every column as wide as its widest value and
// its title, every value and title read back whole from the PDF, no ellipsis.
TEST(GridPrintWhole, NarrowGridPrintsEveryValueAndTitleWhole) {
    WideGrid grid(30, 6);
    for (GridColumn &c : grid.columns) {
        c.width = 10; // squeezed on screen: the print does not copy that
        c.title = c.title.section(u'部', 0, 0) + QStringLiteral("部分");
    }
    report::GridPrintOptions options;
    options.pageTitle = QStringLiteral("期中考试高一 数学成绩数据");
    const Document doc = report::gridPrint(grid.model, grid.columns, options);
    EXPECT_TRUE(doc.parts.isEmpty());
    EXPECT_DOUBLE_EQ(doc.styles[0].pointSize, 9) << "room enough at the full size";
    expectEveryCellWideEnough(doc);

    QTemporaryDir dir;
    const QString text = pdfOf(doc, dir);
    EXPECT_FALSE(text.contains(QChar(0x2026)));
    const QStringList words = tokens(text);
    for (const QString &value : grid.values())
        EXPECT_EQ(words.count(value), 1) << value.toStdString();
    for (const GridColumn &c : grid.columns)
        EXPECT_EQ(words.count(c.title), 1) << c.title.toStdString();
}

// Titles longer than their column's values wrap, at the full size, in a header tall enough for
// their lines; the values stay on one line.
TEST(GridPrintWhole, LongTitlesWrapInATallerHeader) {
    WideGrid grid(30, 6);
    const Document doc = report::gridPrint(grid.model, grid.columns, {});
    EXPECT_EQ(doc.page.orientation, QPageLayout::Portrait);
    EXPECT_DOUBLE_EQ(doc.styles[0].pointSize, 9);
    expectEveryCellWideEnough(doc);
    ASSERT_EQ(doc.columnHeader.size(), 1);
    report::TextStyle bold = doc.styles[0];
    bold.bold = true;
    const report::TextMeasure head(bold);
    bool wrapped = false;
    const QList<report::Item> &titles = doc.columnHeader[0].items;
    ASSERT_EQ(titles.size(), grid.columns.size());
    for (qsizetype i = 0; i < titles.size(); ++i) {
        const report::Item &title = titles[i];
        const int lines = head.wrappedLines(title.text, title.rect.width() - report::CellRoom);
        wrapped = wrapped || lines > 1;
        EXPECT_GE(title.rect.height(), lines * head.lineHeight()) << title.text.toStdString();
        EXPECT_EQ(grid.columns[i].title, title.text);
    }
    EXPECT_TRUE(wrapped);
}

// Too wide for portrait at 9 points: the font shrinks, then the page turns; still every value whole.
TEST(GridPrintWhole, WiderGridShrinksThenTurnsToLandscape) {
    WideGrid grid(30, 12);
    const Document doc = report::gridPrint(grid.model, grid.columns, {});
    EXPECT_TRUE(doc.parts.isEmpty());
    EXPECT_LT(doc.styles[0].pointSize, 9);
    EXPECT_GE(doc.styles[0].pointSize, report::MinimumPointSize);
    expectEveryCellWideEnough(doc);

    WideGrid wider(30, 16);
    const Document turned = report::gridPrint(wider.model, wider.columns, {});
    EXPECT_EQ(turned.page.orientation, QPageLayout::Landscape);
    EXPECT_TRUE(turned.parts.isEmpty());
    expectEveryCellWideEnough(turned);

    QTemporaryDir dir;
    const QStringList words = tokens(pdfOf(turned, dir));
    for (const QString &value : wider.values())
        EXPECT_EQ(words.count(value), 1) << value.toStdString();
}

// Forty score columns fit no page: they print in parts, each repeating the exam number, every value
// once and every exam number once a part.
TEST(GridPrintWhole, ManyColumnsPrintInPartsRepeatingTheExamNumber) {
    WideGrid grid(50, 42);
    std::swap(grid.columns[0], grid.columns[1]); // the exam number is found by its title
    const Document doc = report::gridPrint(grid.model, grid.columns, {});
    ASSERT_GE(doc.parts.size(), 2);
    EXPECT_EQ(doc.page.orientation, QPageLayout::Landscape);
    EXPECT_DOUBLE_EQ(doc.styles[0].pointSize, report::MinimumPointSize);
    const double width = doc.page.printableSize().width();
    for (const report::Part &part : doc.parts) {
        const QList<report::Item> &titles = part.columnHeader[0].items;
        EXPECT_EQ(titles.first().text, QStringLiteral("考号"));
        EXPECT_LE(titles.last().rect.right(), width + 1e-6) << "a part fits the page's width";
    }
    expectEveryCellWideEnough(doc);

    QTemporaryDir dir;
    const QString text = pdfOf(doc, dir);
    EXPECT_FALSE(text.contains(QChar(0x2026)));
    // Every title ("第41部分164至167题", wrapped in its cell) whole too.
    QList<int> sections;
    for (const GridColumn &column : grid.columns) {
        grid.model.setHeaderData(column.section, Qt::Horizontal, column.title);
        sections.append(column.section);
    }
    EXPECT_EQ(textsNotWholeInPdf(grid.model, sections, dir.filePath(QStringLiteral("grid.pdf"))),
              QStringList{});
    const QStringList words = tokens(text);
    for (int r = 0; r < grid.model.rowCount(); ++r) {
        EXPECT_EQ(words.count(grid.model.data(grid.model.index(r, 0)).toString()), doc.parts.size());
        for (int c = 1; c < grid.model.columnCount(); ++c) {
            const QString value = grid.model.data(grid.model.index(r, c)).toString();
            EXPECT_EQ(words.count(value), 1) << value.toStdString();
        }
    }
}

// A page chosen by the user (fixed orientation) is the page laid out for: too many columns for it
// shrink the font and then print in parts on that page; the grid never turns and every word lies on
// the paper.
TEST(GridPrintWhole, AChosenPageIsLaidOutForAndNeverTurns) {
    WideGrid grid(30, 16); // turns to landscape when it may
    struct Case {
        QPageSize::PageSizeId size;
        bool landscape;
    };
    for (const Case c :
         {Case{QPageSize::JisB5, false}, Case{QPageSize::A4, false}, Case{QPageSize::A5, true}}) {
        report::GridPrintOptions options;
        options.pageSize = QPageSize(c.size);
        options.landscape = c.landscape;
        options.fixedOrientation = true;
        const Document doc = report::gridPrint(grid.model, grid.columns, options);
        const QString name = QPageSize(c.size).name();
        EXPECT_EQ(doc.page.size.id(), c.size) << name.toStdString();
        EXPECT_EQ(doc.page.orientation, c.landscape ? QPageLayout::Landscape : QPageLayout::Portrait);
        EXPECT_GE(doc.styles[0].pointSize, report::MinimumPointSize);
        const double width = doc.page.printableSize().width();
        for (const report::Part &part : doc.parts)
            EXPECT_LE(part.columnHeader[0].items.last().rect.right(), width + 1e-6) << name.toStdString();
        for (const report::Item &title : doc.columnHeader.value(0).items)
            EXPECT_LE(title.rect.right(), width + 1e-6) << name.toStdString();
        expectEveryCellWideEnough(doc);

        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("grid.pdf"));
        ASSERT_TRUE(report::writePdf(doc, path));
        EXPECT_EQ(wordsOffThePage(path), QList<PdfWord>{}) << name.toStdString();
        QList<int> sections;
        for (const GridColumn &column : grid.columns) {
            grid.model.setHeaderData(column.section, Qt::Horizontal, column.title);
            sections.append(column.section);
        }
        EXPECT_EQ(textsNotWholeInPdf(grid.model, sections, path), QStringList{}) << name.toStdString();
    }
}

// Widths fitted to the page: the set proportions where every cell has room, what a cell needs where
// not, and the needs scaled down when they exceed the page.
TEST(GridPrintWhole, FitWidthsKeepsProportionsWhereThereIsRoom) {
    EXPECT_EQ(report::fitWidths({10, 10}, {1, 3}, 100), (QList<double>{25, 75}));
    EXPECT_EQ(report::fitWidths({40, 10}, {1, 3}, 100), (QList<double>{40, 60}));
    EXPECT_EQ(report::fitWidths({40, 10, 30}, {1, 1, 2}, 100), (QList<double>{40, 20, 40}));
    EXPECT_EQ(report::fitWidths({100, 100}, {1, 1}, 100), (QList<double>{50, 50}));
}

// A long grid shows its progress (every row read, then laid out in each part) and can be stopped
// while it reads or while it lays out, giving no document; run to its end it gives the document of
// the quiet grid print.
TEST(GridPrintWhole, ShowsProgressAndCanBeStopped) {
    WideGrid grid(5000, 42);
    RecordingRun run;
    const std::optional<Document> whole = report::gridPrint(grid.model, grid.columns, {}, run);
    ASSERT_TRUE(whole);
    ASSERT_GE(whole->parts.size(), 2);
    EXPECT_EQ(run.ranges, (QList<std::pair<int, int>>{{0, 10}}));
    ASSERT_FALSE(run.values.isEmpty());
    EXPECT_EQ(run.values.first(), 1);
    EXPECT_TRUE(std::is_sorted(run.values.begin(), run.values.end()));
    EXPECT_GE(run.values.last(), 9);
    const Document quiet = report::gridPrint(grid.model, grid.columns, {});
    ASSERT_EQ(quiet.parts.size(), whole->parts.size());
    EXPECT_EQ(report::PageIndex(quiet).page(3).texts(), report::PageIndex(*whole).page(3).texts());

    for (const int stopAt : {2, 7}) { // reading, laying out
        RecordingRun stopping;
        stopping.cancelAfterValue(stopAt);
        EXPECT_FALSE(report::gridPrint(grid.model, grid.columns, {}, stopping)) << stopAt;
        EXPECT_EQ(stopping.values.last(), stopAt);
    }
}
