#include "platform/report/grid_print.h"
#include "platform/report/report_layout.h"
#include "platform/report/report_painter.h"
#include "platform/report/report_preview.h"
#include "tests/support/full_device.h"
#include "tests/support/preview_pdf.h"
#include "tests/support/recording_run.h"
#include "tests/support/scripted_prompt.h"
#include "tests/support/test_home.h"

#include <QApplication>
#include <QBuffer>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QFontDatabase>
#include <QFontInfo>
#include <QHeaderView>
#include <QImage>
#include <QPainter>
#include <QPdfWriter>
#include <QPointer>
#include <QSpinBox>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QSqlQueryModel>
#include <QStandardItemModel>
#include <QTableView>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

using report::Band;
using report::Document;
using report::Page;

// A document of `count` detail lines of the given height, each holding its number as text.
Document numberedLines(int count, double height = 5) {
    Document doc;
    Band header;
    header.height = 10;
    header.text(QRectF(0, 0, 100, 10), QStringLiteral("标题"));
    doc.pageHeader.append(header);
    Band footer;
    footer.height = 5;
    footer.text(QRectF(0, 0, 100, 5),
                QStringLiteral("第") + report::PageToken + QStringLiteral("页/") + report::PagesToken);
    doc.pageFooter.append(footer);
    Band columnHeader;
    columnHeader.height = 6;
    columnHeader.text(QRectF(0, 0, 20, 6), QStringLiteral("考号"));
    doc.columnHeader.append(columnHeader);
    for (int i = 1; i <= count; ++i) {
        Band line;
        line.height = height;
        line.text(QRectF(0, 0, 20, height), QString::number(i));
        doc.lines.append(line);
    }
    return doc;
}

// The numbers of the detail lines on a page, and where the first of them stands.
QList<int> lineNumbers(const Page &page) {
    QList<int> out;
    for (const report::Item &item : page.items) {
        bool ok = false;
        const int n = item.text.toInt(&ok);
        if (ok)
            out.append(n);
    }
    return out;
}

const report::Item *itemWithText(const Page &page, const QString &text) {
    for (const report::Item &item : page.items) {
        if (item.text == text)
            return &item;
    }
    return nullptr;
}

TEST(ReportLayout, B5PortraitWithTenMillimetreMarginsByDefault) {
    const Document doc;
    EXPECT_EQ(doc.page.size.id(), QPageSize::JisB5);
    EXPECT_NEAR(doc.page.printableSize().width(), 162, 0.01);
    EXPECT_NEAR(doc.page.printableSize().height(), 237, 0.01);
    Document landscape;
    landscape.page.orientation = QPageLayout::Landscape;
    EXPECT_NEAR(landscape.page.printableSize().width(), 237, 0.01);
}

struct PaginationCase {
    const char *name;
    int lines;
    int linesPerColumn; // 0: by height
    int columns;
    QList<int> perPage; // detail lines on each page
};

void PrintTo(const PaginationCase &c, std::ostream *os) {
    *os << c.name;
}

class Pagination : public ::testing::TestWithParam<PaginationCase> {};

TEST_P(Pagination, FillsColumnsThenPages) {
    const PaginationCase &c = GetParam();
    Document doc = numberedLines(c.lines);
    doc.linesPerColumn = c.linesPerColumn;
    doc.columns = c.columns;
    const QList<Page> pages = report::paginate(doc);
    QList<int> perPage;
    int next = 1;
    for (const Page &page : pages) {
        const QList<int> numbers = lineNumbers(page);
        perPage.append(int(numbers.size()));
        for (const int n : numbers)
            EXPECT_EQ(n, next++) << "lines keep their order across pages";
    }
    EXPECT_EQ(perPage, c.perPage);
}

// B5 inside 10 mm margins is 237 mm high: 10 mm header, 5 mm footer and a 6 mm column header leave
// 216 mm, 43 lines of 5 mm a column.
INSTANTIATE_TEST_SUITE_P(Cases, Pagination,
                         ::testing::Values(PaginationCase{"Empty", 0, 0, 1, {0}},
                                           PaginationCase{"FixedFull", 37, 37, 1, {37}},
                                           PaginationCase{"FixedOneOver", 38, 37, 1, {37, 1}},
                                           PaginationCase{"ByHeight", 43, 0, 1, {43}},
                                           PaginationCase{"ByHeightOneOver", 44, 0, 1, {43, 1}},
                                           PaginationCase{"TwoColumns", 87, 0, 2, {86, 1}},
                                           PaginationCase{"ThreeColumnsFixed", 10, 3, 3, {9, 1}}),
                         [](const auto &testCase) { return std::string(testCase.param.name); });

TEST(ReportLayout, ColumnsRepeatTheirHeaderAndStandSideBySide) {
    Document doc = numberedLines(50);
    doc.columns = 2;
    doc.columnGap = 4;
    const QList<Page> pages = report::paginate(doc);
    ASSERT_EQ(pages.size(), 1);
    EXPECT_EQ(pages[0].texts().count(QStringLiteral("考号")), 2);
    const double second = doc.columnWidth() + 4;
    EXPECT_NEAR(itemWithText(pages[0], QStringLiteral("1"))->rect.x(), 0, 1e-9);
    EXPECT_NEAR(itemWithText(pages[0], QStringLiteral("44"))->rect.x(), second, 1e-9);
    EXPECT_NEAR(itemWithText(pages[0], QStringLiteral("44"))->rect.y(), 16, 1e-9);
}

TEST(ReportLayout, PageTokensAndFooterAtTheBottom) {
    const QList<Page> pages = report::paginate(numberedLines(100));
    ASSERT_EQ(pages.size(), 3);
    for (int i = 0; i < 3; ++i) {
        const QString footer = QStringLiteral("第%1页/3").arg(i + 1);
        const report::Item *item = itemWithText(pages[i], footer);
        ASSERT_NE(item, nullptr) << footer.toStdString();
        EXPECT_NEAR(item->rect.bottom(), 237, 0.01);
        EXPECT_EQ(pages[i].texts().first(), QStringLiteral("标题"));
    }
}

TEST(ReportLayout, SummaryFollowsTheLastLineOrMovesToANewPage) {
    Band summary;
    summary.height = 8;
    summary.text(QRectF(0, 0, 100, 8), QStringLiteral("合计"));

    Document fits = numberedLines(10);
    fits.summary.append(summary);
    QList<Page> pages = report::paginate(fits);
    ASSERT_EQ(pages.size(), 1);
    EXPECT_NEAR(itemWithText(pages[0], QStringLiteral("合计"))->rect.y(), 10 + 6 + 10 * 5, 1e-9);

    Document full = numberedLines(43);
    full.summary.append(summary);
    pages = report::paginate(full);
    ASSERT_EQ(pages.size(), 2);
    EXPECT_EQ(lineNumbers(pages[1]), QList<int>());
    EXPECT_NEAR(itemWithText(pages[1], QStringLiteral("合计"))->rect.y(), 10, 1e-9);
    EXPECT_FALSE(pages[1].texts().contains(QStringLiteral("考号")));
}

TEST(ReportLayout, ALineTallerThanThePageStillPrints) {
    const QList<Page> pages = report::paginate(numberedLines(2, 500));
    ASSERT_EQ(pages.size(), 2);
    EXPECT_EQ(lineNumbers(pages[0]), QList<int>{1});
    EXPECT_EQ(lineNumbers(pages[1]), QList<int>{2});
}

TEST(ReportLayout, ChunkedGroupsValuesIntoLines) {
    const QList<int> values{1, 2, 3, 4, 5};
    EXPECT_EQ(report::chunked(values, 2), (QList<QList<int>>{{1, 2}, {3, 4}, {5}}));
    EXPECT_EQ(report::chunked(QList<int>{}, 4), QList<QList<int>>{});
}

// Each kind of face the reports name prints with an installed face of that kind whose ideographs
// have glyphs of their own (not shared with the Kangxi radicals).
// The name Qt lists the installed family known as name under: WenQuanYi's families are listed by
// their Chinese names under zh_CN.UTF-8 ("文泉驿正黑"), by their English ones under C.UTF-8.
QString listedAs(const QString &name) {
    return QFontInfo(QFont(name)).family();
}

TEST(ReportFonts, ReportFontNamesMapToInstalledFaces) {
    const QString ming = report::installedFamily(QStringLiteral("宋体"));
    const QString hei = report::installedFamily(QStringLiteral("黑体"));
    EXPECT_EQ(ming, QStringLiteral("AR PL UMing CN"));
    EXPECT_EQ(report::installedFamily(QStringLiteral("华文中宋")), ming);
    EXPECT_EQ(report::installedFamily(QStringLiteral("楷体_GB2312")), QStringLiteral("AR PL UKai CN"));
    EXPECT_EQ(hei, listedAs(QStringLiteral("WenQuanYi Zen Hei")));
    EXPECT_TRUE(QFontDatabase::families().contains(hei)) << hei.toStdString();
    EXPECT_EQ(report::installedFamily(QStringLiteral("Arial")), hei);
    EXPECT_EQ(report::installedFamily(QStringLiteral("no such font")), hei);
    EXPECT_EQ(report::installedFamily(report::FixedPitchFamily),
              listedAs(QStringLiteral("WenQuanYi Zen Hei Mono")));
    const QFont font = report::fontFor({QStringLiteral("宋体"), report::pixelsToPoints(19), true});
    EXPECT_TRUE(font.bold());
    EXPECT_DOUBLE_EQ(font.pointSizeF(), 14.25);
    EXPECT_EQ(font.families().last(), ming);
    EXPECT_EQ(QFontInfo(QFont(QStringLiteral("宋体"))).family(), QFontInfo(report::fontFor({})).family())
        << "the screen maps the name as the printout does";
}

// The face of the text padded with blanks is fixed-pitch: an ideograph as wide as two blanks, digits
// or letters, so padded columns start at the same place on every line.
TEST(ReportFonts, PaddedTextLinesUp) {
    const report::TextStyle style{report::FixedPitchFamily, report::pixelsToPoints(14), false};
    const report::TextMeasure measure(style);
    const double cell = measure.width(QStringLiteral(" "));
    for (const QString &c :
         {QStringLiteral("i"), QStringLiteral("W"), QStringLiteral("0"), QStringLiteral("=")})
        EXPECT_NEAR(measure.width(c), cell, 1e-6) << c.toStdString();
    EXPECT_NEAR(measure.width(QStringLiteral("目")), 2 * cell, 1e-6);
    const QStringList lines{QStringLiteral("优秀人数    12   高一(1)班"),
                            QStringLiteral("及格 9%     7    初一(12)班"),
                            QStringLiteral("Total 100.5 1234 王小明目  ")};
    for (const QString &line : lines) {
        // Columns start at 12 and 17 characters, counting an ideograph as two.
        double x = 0;
        int cells = 0;
        for (const QChar c : line) {
            if (cells == 12 || cells == 17) {
                EXPECT_NEAR(x, cells * measure.width(QStringLiteral(" ")), 1e-6) << line.toStdString();
            }
            x += measure.width(QString(c));
            cells += c.unicode() >= 0x2E80 ? 2 : 1;
        }
        EXPECT_NEAR(measure.width(line), cells * measure.width(QStringLiteral("0")), 1e-6)
            << line.toStdString();
    }
}

// A PDF is painted with the metrics its layout measured: in every report face and size, the PDF
// writer measures each text as TextMeasure does, so a text the layout sized its cell for fits there.
TEST(ReportFonts, PdfWriterMeasuresTextAsTheLayoutDoes) {
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    QPdfWriter writer(&buffer);
    writer.setResolution(report::PdfDpi);
    const double dotsPerMm = report::PdfDpi / 25.4;
    const QStringList texts{QStringLiteral("202600000017"), QStringLiteral("99.5"), QStringLiteral("王小明"),
                            QStringLiteral("高一(12)班 Total 100.25"), QStringLiteral("考号")};
    for (const QString &family :
         {QStringLiteral("宋体"), QStringLiteral("华文中宋"), QStringLiteral("楷体_GB2312"),
          QStringLiteral("黑体"), report::FixedPitchFamily}) {
        for (const double points : {6.0, 9.0, 14.0}) {
            for (const bool bold : {false, true}) {
                const report::TextStyle style{family, points, bold};
                const report::TextMeasure measure(style);
                const QFontMetricsF device(QFont(report::fontFor(style), &writer), &writer);
                for (const QString &text : texts)
                    EXPECT_NEAR(measure.width(text) * dotsPerMm, device.horizontalAdvance(text), 1e-6)
                        << family.toStdString() << ' ' << points << ' ' << bold << ' ' << text.toStdString();
            }
        }
    }
}

// A text the layout marked whole is drawn without being measured again, and looks exactly as it does
// measured: the same pixels, on a device at the PDF resolution, in every alignment and face.
TEST(ReportPdf, TextMarkedWholePaintsAsMeasuredText) {
    auto paint = [](bool whole) {
        Document doc;
        doc.styles = {report::TextStyle{}, report::TextStyle{QStringLiteral("黑体"), 12, true, Qt::blue}};
        Band band;
        band.height = 8;
        const QList<Qt::Alignment> aligns{Qt::AlignCenter, Qt::AlignLeft | Qt::AlignVCenter,
                                          Qt::AlignRight | Qt::AlignBottom};
        for (int i = 0; i < 4; ++i) {
            const QString text = i % 2 ? QStringLiteral("202600000017") : QStringLiteral("王小明 98.5");
            // The cell is as wide as the layout makes it for the text.
            const double width = report::TextMeasure(doc.styles[i % 2]).cellWidth(text);
            band.text(QRectF(i * 46, 0, width, 8), text, i % 2, aligns[i % 3], i == 3);
        }
        for (report::Item &item : band.items)
            item.whole = whole;
        doc.lines.append(band);
        const report::Page page = report::paginate(doc).first();
        const double dotsPerMm = report::PdfDpi / 25.4;
        QImage image(int(190 * dotsPerMm), int(10 * dotsPerMm), QImage::Format_RGB32);
        image.setDotsPerMeterX(int(report::PdfDpi / 0.0254 + 0.5));
        image.setDotsPerMeterY(int(report::PdfDpi / 0.0254 + 0.5));
        image.fill(Qt::white);
        QPainter painter(&image);
        report::paintPage(painter, doc, page, dotsPerMm);
        painter.end();
        return image;
    };
    const QImage measured = paint(false);
    const QImage marked = paint(true);
    EXPECT_EQ(marked, measured);
    int inked = 0;
    for (int y = 0; y < measured.height(); ++y)
        for (int x = 0; x < measured.width(); ++x)
            inked += measured.pixel(x, y) != qRgb(255, 255, 255) ? 1 : 0;
    EXPECT_GT(inked, 1000) << "the texts were drawn";
}

// A PDF's text reads back exactly as printed in every report face, with the characters the Noto
// faces turn into radicals (一 小 高 马 黄 生 目 页).
TEST(ReportPdf, TextExtractsAsTheCharactersShown) {
    const QStringList names{QStringLiteral("初一"),   QStringLiteral("王小明"), QStringLiteral("高一"),
                            QStringLiteral("马黄生"), QStringLiteral("目"),     QStringLiteral("高小一 12")};
    for (const QString &family :
         {QStringLiteral("宋体"), QStringLiteral("华文中宋"), QStringLiteral("楷体_GB2312"),
          QStringLiteral("黑体"), report::FixedPitchFamily}) {
        Document doc;
        doc.styles = {report::TextStyle{family, 10, false}};
        for (const QString &name : names) {
            Band line;
            line.height = 6;
            line.text(QRectF(0, 0, 80, 6), name);
            doc.lines.append(line);
        }
        Band footer;
        footer.height = 6;
        footer.text(QRectF(0, 0, 80, 6), QStringLiteral("第") + report::PageToken + QStringLiteral("页"));
        doc.pageFooter.append(footer);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("names.pdf"));
        ASSERT_TRUE(report::writePdf(doc, path));
        EXPECT_EQ(pdfText(path).trimmed(), names.join(u'\n') + QStringLiteral("\n\n第1页"))
            << family.toStdString();
    }
}

// Every row of a model that hands out its rows in portions, under the visible columns of the view
// in visual order, with the view's titles.
TEST(GridPrint, PrintsEveryRowUnderTheVisibleColumnsInVisualOrder) {
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("gridprint"));
    db.setDatabaseName(QStringLiteral(":memory:"));
    ASSERT_TRUE(db.open());
    {
        QSqlQuery q(db);
        ASSERT_TRUE(q.exec(QStringLiteral("CREATE TABLE t(kh TEXT, xm TEXT, zcj REAL)")));
        ASSERT_TRUE(q.exec(QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n "
                                          "WHERE i < 700) INSERT INTO t SELECT printf('K%04d', i), "
                                          "'name' || i, i / 2.0 FROM n")));
        QSqlQueryModel rows; // declared before the view, so it outlives it
        QSqlQueryModel *model = &rows;
        model->setQuery(QStringLiteral("SELECT kh, xm, zcj FROM t ORDER BY kh"), db);
        ASSERT_TRUE(model->canFetchMore());
        model->setHeaderData(0, Qt::Horizontal, QStringLiteral("考号"));
        model->setHeaderData(1, Qt::Horizontal, QStringLiteral("姓名"));
        model->setHeaderData(2, Qt::Horizontal, QStringLiteral("成绩"));
        QTableView view;
        view.setModel(model);
        view.setColumnHidden(1, true);
        view.horizontalHeader()->moveSection(2, 0);
        view.setColumnWidth(0, 100);
        view.setColumnWidth(2, 50);

        const QList<report::GridColumn> columns = report::visibleColumns(view);
        ASSERT_EQ(columns.size(), 2);
        EXPECT_EQ(columns[0].section, 2);
        EXPECT_EQ(columns[0].title, QStringLiteral("成绩"));
        EXPECT_EQ(columns[1].title, QStringLiteral("考号"));

        report::GridPrintOptions options;
        options.pageTitle = QStringLiteral("期中考试初一 语文成绩数据");
        options.title = QStringLiteral("2026/12/17");
        options.textAfter = QStringLiteral("最高分数:350");
        options.landscape = true;
        const Document doc = report::gridPrint(*model, columns, options);
        EXPECT_EQ(doc.lines.size(), 700);
        EXPECT_EQ(doc.page.orientation, QPageLayout::Landscape);
        ASSERT_EQ(doc.columnHeader.size(), 1);
        const QList<report::Item> &head = doc.columnHeader[0].items;
        ASSERT_EQ(head.size(), 2);
        EXPECT_NEAR(head[0].rect.width() * 2, head[1].rect.width(), 1e-9) << "widths keep their proportion";
        EXPECT_NEAR(head[1].rect.right(), doc.page.printableSize().width(), 1e-9) << "fitted to the page";
        EXPECT_EQ(doc.lines[699].items[0].text, QStringLiteral("350"));
        EXPECT_EQ(doc.lines[699].items[1].text, QStringLiteral("K0700"));

        const QList<Page> pages = report::paginate(doc);
        EXPECT_EQ(pages.first().texts().mid(0, 2), (QStringList{options.pageTitle, options.title}));
        EXPECT_TRUE(pages.last().texts().contains(options.textAfter));
        EXPECT_TRUE(pages.last().texts().contains(QStringLiteral("第%1页").arg(pages.size())));
        EXPECT_EQ(view.currentIndex(), QModelIndex()) << "printing does not move the grid's cursor";

        options.margins = QMarginsF(2, 2, 2, 2);
        const Document edges = report::gridPrint(*model, columns, options);
        EXPECT_NEAR(edges.columnHeader[0].items[1].rect.right() - head[1].rect.right(), 16, 1e-9)
            << "narrow margins give the columns the page's width less 4 mm";
    }
    db.close();
    db = {};
    QSqlDatabase::removeDatabase(QStringLiteral("gridprint"));
}

// The proposed PDF name is made safe as export names are: a grade "高/一" proposes no folder, a '"'
// does not end the name in the save dialog.
TEST(ReportPreview, ProposedPdfNamesAreSafe) {
    EXPECT_EQ(report::pdfFileName(QStringLiteral("期中考试高/一 \"语文\"成绩表")),
              QStringLiteral("期中考试高_一 _语文_成绩表.pdf"));
    EXPECT_EQ(report::pdfFileName(QStringLiteral("期中\t成绩")), QStringLiteral("期中_成绩.pdf"));
}

Document titledDocument(const QString &title, int lines) {
    Document doc = numberedLines(lines);
    doc.name = title;
    doc.pageHeader[0].items[0].text = title;
    return doc;
}

TEST(ReportPdf, WritesEveryPageWithItsText) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("list.pdf"));
    QString error;
    ASSERT_TRUE(report::writePdf(titledDocument(QStringLiteral("期中考试成绩表"), 100), path, &error))
        << error.toStdString();
    const QString text = pdfText(path);
    EXPECT_EQ(text.count(QStringLiteral("期中考试成绩表")), 3) << text.left(300).toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("第3页/3")));
    EXPECT_EQ(text.count(u'\f'), 3) << "one form feed a page";
}

// Writing a PDF shows its pages on a long run, and a stop there leaves no file.
TEST(ReportPdf, WritingShowsProgressAndCanBeStopped) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("long.pdf"));
    const Document doc = titledDocument(QStringLiteral("成绩表"), 400);
    RecordingRun run;
    ASSERT_TRUE(report::writePdf(doc, path, nullptr, &run));
    EXPECT_EQ(run.ranges, (QList<std::pair<int, int>>{{0, 10}}));
    EXPECT_EQ(run.values, (QList<int>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10}));

    const QString stopped = dir.filePath(QStringLiteral("stopped.pdf"));
    RecordingRun stopping;
    stopping.cancelAfterValue(3);
    QString error;
    EXPECT_FALSE(report::writePdf(doc, stopped, &error, &stopping));
    EXPECT_EQ(error, report::StoppedText);
    EXPECT_EQ(stopping.values, (QList<int>{1, 2, 3}));
    EXPECT_FALSE(QFileInfo::exists(stopped));
}

TEST(ReportPdf, AFailedWriteLeavesNoFileAndSaysWhy) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("missing/list.pdf"));
    QString error;
    EXPECT_FALSE(report::writePdf(titledDocument(QStringLiteral("成绩表"), 5), path, &error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_FALSE(QFileInfo::exists(path));

    const QString kept = dir.filePath(QStringLiteral("kept.pdf"));
    QFile old(kept);
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write("old");
    old.close();
    EXPECT_EQ(
        saveOnFullDevice(
            [&] { return report::writePdf(titledDocument(QStringLiteral("成绩表"), 200), kept); }, 4096),
        FullDeviceOutcome::ReportedFailure);
    ASSERT_TRUE(old.open(QIODevice::ReadOnly));
    EXPECT_EQ(old.readAll(), QByteArray("old"));
}

TEST(ReportPreview, ShowsEveryPageAndSavesAPdfThroughThePrompt) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("preview.pdf"));
    TestHome home; // the save dialog remembers its folder in the settings folder
    ScriptedPrompt prompt;
    prompt.answer(path).answer(Prompt::Ok);
    int pagesShown = -1;
    QString title;
    QTimer::singleShot(0, [&] {
        QPointer<QWidget> modal = QApplication::activeModalWidget();
        if (!modal || modal->objectName() != QStringLiteral("reportPreview"))
            return;
        title = modal->windowTitle();
        if (auto *number = modal->findChild<QSpinBox *>(QStringLiteral("pageNumber")))
            pagesShown = number->maximum();
        if (auto *save = modal->findChild<QAction *>(QStringLiteral("savePdf")))
            save->trigger();
        modal->close();
    });
    report::preview(titledDocument(QStringLiteral("成绩表"), 100), nullptr);
    EXPECT_EQ(pagesShown, 3);
    EXPECT_EQ(title, QStringLiteral("成绩表"));
    ASSERT_EQ(prompt.shown().size(), 2);
    EXPECT_EQ(prompt.shown()[0].kind, QStringLiteral("save"));
    EXPECT_EQ(prompt.shown()[0].arguments.value(0).section(u'/', -1), QStringLiteral("成绩表.pdf"));
    EXPECT_EQ(prompt.last().text, QStringLiteral("文件已保存：\n") + path) << "the message names the file";
    EXPECT_TRUE(pdfText(path).contains(QStringLiteral("成绩表")));
}

// count numbered lines in two newspaper columns, then a 30 mm summary band.
Document twoColumnsWithSummary(int count) {
    Document doc = numberedLines(count);
    doc.columns = 2;
    Band summary;
    summary.height = 30;
    summary.text(QRectF(0, 0, 100, 8), QStringLiteral("合计"));
    doc.summary.append(summary);
    return doc;
}

} // namespace

// A page laid out alone is the page the whole run lays out, for newspaper columns, parts and a
// summary; the visit of every page sees them all in order and stops when asked.
TEST(PageIndex, EachPageAloneIsThePageOfTheWholeRun) {
    Document doc = twoColumnsWithSummary(300);
    Document parted = numberedLines(0);
    for (int p = 0; p < 3; ++p) {
        report::Part part;
        part.columnHeader = doc.columnHeader;
        part.lines = numberedLines(50 + p).lines;
        parted.parts.append(part);
    }
    for (const Document *d : {&doc, &parted}) {
        const QList<Page> all = report::paginate(*d);
        const report::PageIndex index(*d);
        ASSERT_EQ(index.count(), all.size());
        ASSERT_GT(all.size(), 2);
        for (int n = 1; n <= index.count(); ++n)
            EXPECT_EQ(index.page(n).texts(), all[n - 1].texts()) << n;
        QList<int> visited;
        EXPECT_TRUE(index.forEach([&](const Page &page) {
            EXPECT_EQ(page.texts(), all[page.number - 1].texts());
            visited.append(page.number);
            return true;
        }));
        EXPECT_EQ(visited.size(), all.size());
        visited.clear();
        EXPECT_FALSE(index.forEach([&](const Page &page) {
            visited.append(page.number);
            return page.number < 2;
        }));
        EXPECT_EQ(visited, (QList<int>{1, 2}));
    }
}

// Lines made as their pages are laid out print exactly as the same lines held: after the held ones,
// in two columns, with the summary after the last; only the lines of the pages laid out are made.
TEST(PageIndex, MadeLinesPrintAsHeldLines) {
    const Document held = twoColumnsWithSummary(300);
    Document made = held;
    const QList<Band> all = held.lines;
    made.lines = all.mid(0, 20);
    QList<qsizetype> asked;
    made.madeLines.count = all.size() - 20;
    made.madeLines.height = all.first().height;
    made.madeLines.make = [&](qsizetype i) {
        asked.append(i);
        return all.at(20 + i);
    };
    EXPECT_EQ(made.lineCount(), held.lineCount());
    const QList<Page> expected = report::paginate(held);
    const QList<Page> got = report::paginate(made);
    ASSERT_EQ(got.size(), expected.size());
    for (qsizetype n = 0; n < got.size(); ++n)
        EXPECT_EQ(got[n].texts(), expected[n].texts()) << n;
    asked.clear();
    const report::PageIndex index(made);
    EXPECT_TRUE(asked.isEmpty()); // counting the pages makes no line
    EXPECT_EQ(index.page(2).texts(), expected[1].texts());
    ASSERT_FALSE(asked.isEmpty());
    EXPECT_LT(asked.size(), all.size() / 2);
}

// A preview of 500,000 lines (over 11,000 pages) opens at once on its first page and goes to its
// last without laying out the pages between.
TEST(ReportPreview, AVeryLongDocumentOpensAtOnce) {
    const Document doc = numberedLines(500000);
    QElapsedTimer clock;
    qint64 shown = -1;
    int pages = 0;
    int first = 0;
    int last = 0;
    QTimer::singleShot(0, [&] {
        shown = clock.elapsed();
        QPointer<QWidget> modal = QApplication::activeModalWidget();
        if (!modal || modal->objectName() != QStringLiteral("reportPreview"))
            return;
        auto *number = modal->findChild<QSpinBox *>(QStringLiteral("pageNumber"));
        auto *view = modal->findChild<QWidget *>(QStringLiteral("pageView"));
        if (!number || !view)
            return;
        pages = number->maximum();
        first = number->value();
        view->grab(); // paints the page
        if (auto *lastPage = modal->findChild<QAction *>(QStringLiteral("lastPage")))
            lastPage->trigger();
        view->grab();
        last = number->value();
        modal->close();
    });
    clock.start();
    report::preview(doc, nullptr);
    EXPECT_EQ(pages, report::PageIndex(doc).count());
    EXPECT_GT(pages, 11000);
    EXPECT_EQ(first, 1);
    EXPECT_EQ(last, pages);
    EXPECT_LT(shown, 3000) << "the first page shows without laying out the others";
}
