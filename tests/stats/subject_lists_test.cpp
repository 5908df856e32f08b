/*
 * Covers the printed lists of a subject's scores, from reading the rows to the text found in the
 * finished PDF. Rows come either from made-up examinees or from a query; subjectListReport lays
 * them out as a report::Document, report::paginate splits that into pages, and writePdf prints it.
 * The tests look at the stage that shows a rule best: bands for line filling, page texts for
 * headings and order, PDF words for values that must not be cut. Titles, the summary line,
 * progress and cancelling are checked as well.
 */
#include "platform/long_run.h"
#include "platform/report/report_painter.h"
#include "stats/scores/subject_lists.h"
#include "tests/stats/subject_query_fixture.h"
#include "tests/support/preview_pdf.h"
#include "tests/support/recording_run.h"

#include <QRegularExpression>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// n examinees K00001... with scores 100, 99.5, ... and ranks 1, 2, ... (class ranks count down).
QList<SubjectListRow> examinees(int n) {
    // The ranks are tagged texts, c1 for class and g1 for grade, so a test can tell which of the
    // two a list printed. The name, score and ranks follow from i alone, which lets tests call
    // this again for the expected values.
    QList<SubjectListRow> rows;
    // Scores fall by 0.5 and start over after 200 examinees: number 200 has 100 - 199 * 0.5 = 0.5
    // and number 201 has 100 again. This keeps them above 0 even for 6000 rows.
    for (int i = 1; i <= n; ++i)
        rows.append({QStringLiteral("K%1").arg(i, 5, 10, QLatin1Char('0')), QStringLiteral("名%1").arg(i),
                     QStringLiteral("01"), QString::number(100 - (i - 1) % 200 * 0.5),
                     QStringLiteral("c%1").arg(i), QStringLiteral("g%1").arg(i)});
    return rows;
}

// order picks the rank a list shows: 0 for no particular order, 1 for grade rank, 2 for class
// rank. The date is fixed so that headings can be compared as text.
SubjectListTitles titles(const QString &classLabel = {}, int order = 0) {
    return {QStringLiteral("期中考试"), QStringLiteral("初一"), QStringLiteral("语文"), classLabel, order,
            QDate(2026, 12, 17)};
}

// The exam numbers on each page, in printing order.
QList<QStringList> numbersByPage(const report::Document &doc) {
    // Exam numbers are recognised by their leading K, which no other text in these lists has. A
    // page without any adds an empty list, so an empty page shows up as a 0 in the counts.
    QList<QStringList> out;
    for (const report::Page &page : report::paginate(doc)) {
        QStringList numbers;
        for (const QString &text : page.texts()) {
            if (text.startsWith(u'K'))
                numbers.append(text);
        }
        out.append(numbers);
    }
    return out;
}

// rowsPerPage has one entry a page, so it checks the number of pages as well as how they are
// filled.
struct PagesCase {
    const char *name;
    SubjectList kind;
    int rows;
    QList<int> rowsPerPage;
};

void PrintTo(const PagesCase &c, std::ostream *os) {
    *os << c.name;
}

class SortedListPages : public ::testing::TestWithParam<PagesCase> {};

// A page of the sorted lists holds 37 lines: 148 examinees in the exam-number list (4 a line) and
// 111 in the score list (3 a line); a full last page leaves no empty page behind.
TEST_P(SortedListPages, ThirtySevenLinesAPage) {
    // The limits follow from 37 lines: 37 * 4 = 148 and 37 * 3 = 111. One examinee more opens a
    // second page holding just that one, and 297 = 148 + 148 + 1 needs three pages. A list without
    // rows still gives one page, hence {0}.
    const PagesCase &c = GetParam();
    const QList<QStringList> pages = numbersByPage(subjectListReport(c.kind, examinees(c.rows), titles()));
    QList<int> perPage;
    QStringList all;
    for (const QStringList &page : pages) {
        perPage.append(int(page.size()));
        all += page;
    }
    EXPECT_EQ(perPage, c.rowsPerPage);
    // Has to stop the test on a mismatch, since last() below must not be called on an empty list.
    ASSERT_EQ(all.size(), c.rows);
    if (c.rows > 0) {
        EXPECT_EQ(all.last(), examinees(c.rows).last().kh) << "rows keep their order";
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SortedListPages,
    ::testing::Values(PagesCase{"ExamNumbers75", SubjectList::ExamNumbers, 75, {75}},
                      PagesCase{"ExamNumbers148", SubjectList::ExamNumbers, 148, {148}},
                      PagesCase{"ExamNumbers149", SubjectList::ExamNumbers, 149, {148, 1}},
                      PagesCase{"ExamNumbers297", SubjectList::ExamNumbers, 297, {148, 148, 1}},
                      PagesCase{"Scores111", SubjectList::Scores, 111, {111}},
                      PagesCase{"Scores112", SubjectList::Scores, 112, {111, 1}},
                      PagesCase{"NoRows", SubjectList::Scores, 0, {0}}),
    [](const auto &testCase) { return std::string(testCase.param.name); });

// 75 examinees at four a line make 18 full lines and a 19th with three. Number 73 scores 100 - 72
// * 0.5 = 64, and the next two follow to its right with 63.5 and 63.
TEST(SubjectLists, ExamNumberListFillsLinesLeftToRight) {
    const report::Document doc = subjectListReport(SubjectList::ExamNumbers, examinees(75), titles());
    ASSERT_EQ(doc.lines.size(), 19);
    QStringList last;
    for (const report::Item &item : doc.lines.last().items)
        last.append(item.text);
    EXPECT_EQ(last, (QStringList{QStringLiteral("K00073"), QStringLiteral("64"), QStringLiteral("K00074"),
                                 QStringLiteral("63.5"), QStringLiteral("K00075"), QStringLiteral("63")}));
    const QStringList head = report::paginate(doc).first().texts();
    EXPECT_EQ(head.mid(0, 2), (QStringList{QStringLiteral("期中考试初一 语文成绩数据"),
                                           report::dateText(QDate(2026, 12, 17))}));
    EXPECT_EQ(head.count(QStringLiteral("考号")), 4);
    EXPECT_EQ(head.count(QStringLiteral("成绩")), 4);
}

// firstRank shows by its letter whether the grade rank (g) or the class rank (c) was printed.
struct RankCase {
    int order;
    QString heading;
    QString firstRank;
};

// Without a rank order the list prints the grade rank under the plain heading 名次; order 2 is the
// one that switches to the class rank. The heading appears three times because a line holds three
// examinees, and count() compares whole texts, so 年级名次 does not count as 名次.
TEST(SubjectLists, ScoreListRankFollowsTheOrder) {
    for (const RankCase &c : {RankCase{0, QStringLiteral("名次"), QStringLiteral("g1")},
                              RankCase{1, QStringLiteral("年级名次"), QStringLiteral("g1")},
                              RankCase{2, QStringLiteral("班级名次"), QStringLiteral("c1")}}) {
        const report::Document doc =
            subjectListReport(SubjectList::Scores, examinees(3), titles({}, c.order));
        const QStringList texts = report::paginate(doc).first().texts();
        EXPECT_EQ(texts.count(c.heading), 3) << c.order;
        EXPECT_EQ(texts.mid(texts.indexOf(QStringLiteral("K00001")), 3),
                  (QStringList{QStringLiteral("K00001"), QStringLiteral("100"), c.firstRank}))
            << c.order;
    }
}

// The label arrives as "01 02 " with a trailing space, which the list titles drop before adding 班.
// The table and column lists carry the classes in a subtitle of their own, while the sorted lists
// have them in the main title.
TEST(SubjectLists, TitlesNameTheClassesOnlyWithAClassLabel) {
    EXPECT_EQ(sortedListTitle(titles()), QStringLiteral("期中考试初一 语文成绩数据"));
    EXPECT_EQ(sortedListTitle(titles(QStringLiteral("01 02 "))),
              QStringLiteral("期中考试初一 语文 01 02班成绩数据"));

    const QStringList table = report::paginate(subjectListReport(SubjectList::Table, examinees(2),
                                                                 titles(QStringLiteral("01 02 "))))
                                  .first()
                                  .texts();
    EXPECT_EQ(table.first(), QStringLiteral("期中考试成绩表"));
    EXPECT_TRUE(table.contains(QStringLiteral("初一 语文 01 02班")));
    for (const char *heading : {"考号", "姓名", "班级", "成绩", "班级名次", "年级名次"})
        EXPECT_TRUE(table.contains(QString::fromUtf8(heading))) << heading;
    EXPECT_TRUE(table.contains(QStringLiteral("第1页")));

    // Unlike the score list, this one is headed 年级名次 even without a rank order.
    const QStringList twoColumns =
        report::paginate(subjectListReport(SubjectList::TwoColumns, examinees(2), titles())).first().texts();
    EXPECT_TRUE(twoColumns.contains(QStringLiteral("初一 语文")));
    EXPECT_TRUE(twoColumns.contains(QStringLiteral("年级名次")));
    const QStringList byClass = report::paginate(subjectListReport(SubjectList::TwoColumns, examinees(2),
                                                                   titles(QStringLiteral("03"), 2)))
                                    .first()
                                    .texts();
    EXPECT_TRUE(byClass.contains(QStringLiteral("初一 语文 03班")));
    EXPECT_TRUE(byClass.contains(QStringLiteral("班级名次")));
    EXPECT_TRUE(byClass.contains(QStringLiteral("c1")));

    // The grid printout keeps the classes out of the page title and puts them before the date,
    // using the label as it is: its trailing space is what separates the two. Without a label only
    // the date remains.
    const report::GridPrintOptions grid =
        subjectGridPrintOptions(titles(QStringLiteral("01 02 ")), QStringLiteral("x"));
    EXPECT_EQ(grid.pageTitle, QStringLiteral("期中考试初一 语文成绩数据"));
    EXPECT_EQ(grid.title, QStringLiteral("班级:01 02 ") + report::dateText(QDate(2026, 12, 17)));
    EXPECT_EQ(grid.textAfter, QStringLiteral("x"));
    EXPECT_EQ(grid.footerRight, QStringLiteral("第&[Page]页"));
    EXPECT_EQ(subjectGridPrintOptions(titles(), {}).title, report::dateText(QDate(2026, 12, 17)));
}

// Rows run down the first column of a page before the second begins.
TEST(SubjectLists, ColumnListsFillOneColumnThenTheNext) {
    // 200 examinees are enough for the first page to use each of its columns, so the number of
    // different left edges equals the number of columns.
    for (const auto &[kind, columns] :
         {std::pair{SubjectList::TwoColumns, 2}, std::pair{SubjectList::ThreeColumns, 3}}) {
        const report::Document doc = subjectListReport(kind, examinees(200), titles());
        const QList<report::Page> pages = report::paginate(doc);
        ASSERT_FALSE(pages.isEmpty());
        QList<double> columnStarts;
        // A position is noted only if it lies more than 1 to the right of the last one noted. The
        // exam numbers below each other in a column share a left edge and so count once.
        for (const report::Item &item : pages.first().items) {
            if (item.text.startsWith(u'K') &&
                (columnStarts.isEmpty() || item.rect.x() > columnStarts.last() + 1))
                columnStarts.append(item.rect.x());
        }
        EXPECT_EQ(columnStarts.size(), columns);
        EXPECT_EQ(pages.first().texts().count(QStringLiteral("考号")), columns);
    }
}

// Scores are texts, as in SubjectListRow, so a case can include an empty one and forms such as
// 90.0.
struct SummaryCase {
    const char *name;
    QStringList scores;
    QString line;
};

void PrintTo(const SummaryCase &c, std::ostream *os) {
    *os << c.name;
}

class SummaryLine : public ::testing::TestWithParam<SummaryCase> {};

// The averages 80.125 and 80.375 are exact in binary and therefore real halves: one goes down to
// 80.12 and the other up to 80.38, each to the even digit. Highest and lowest keep their own
// decimals, and 90.0 is shortened to 90.
TEST_P(SummaryLine, AverageToTwoDecimalsHalvesToEven) {
    // Only the score matters to the summary line, so all rows share one exam number and the other
    // fields stay empty.
    QList<SubjectListRow> rows;
    for (const QString &score : GetParam().scores)
        rows.append({QStringLiteral("K1"), {}, {}, score, {}, {}});
    EXPECT_EQ(summaryLine(rows), GetParam().line);
}

// An empty score is left out, but a score of 0 counts: 90, empty and 0 average (90 + 0) / 2 = 45,
// not 30. With no score at all, the three labels stay and their values are blank.
INSTANTIATE_TEST_SUITE_P(
    Cases, SummaryLine,
    ::testing::Values(SummaryCase{"HalfDown",
                                  {QStringLiteral("80"), QStringLiteral("80.25")},
                                  QStringLiteral("最高分数:80.25   最低分数:80   平均分数:80.12")},
                      SummaryCase{"HalfUp",
                                  {QStringLiteral("80"), QStringLiteral("80.75")},
                                  QStringLiteral("最高分数:80.75   最低分数:80   平均分数:80.38")},
                      SummaryCase{"NotAHalf",
                                  {QStringLiteral("72.3456")},
                                  QStringLiteral("最高分数:72.3456   最低分数:72.3456   平均分数:72.35")},
                      SummaryCase{"WholeNumbers",
                                  {QStringLiteral("90.0"), QStringLiteral("60")},
                                  QStringLiteral("最高分数:90   最低分数:60   平均分数:75")},
                      SummaryCase{"EmptyScoresLeftOut",
                                  {QStringLiteral("90"), QString(), QStringLiteral("0")},
                                  QStringLiteral("最高分数:90   最低分数:0   平均分数:45")},
                      SummaryCase{"NoScores", {}, QStringLiteral("最高分数:   最低分数:   平均分数:")}),
    [](const auto &testCase) { return std::string(testCase.param.name); });

// For these 40 examinees the line gives 100 as highest, 80.5 as lowest and 90.25 as average. It
// must be the last text of the last page, after the final row.
TEST(SubjectLists, TableEndsWithTheSummaryLine) {
    const QList<report::Page> pages =
        report::paginate(subjectListReport(SubjectList::Table, examinees(40), titles()));
    ASSERT_FALSE(pages.isEmpty());
    EXPECT_EQ(pages.last().texts().last(), summaryLine(examinees(40)));
}

TEST(SubjectLists, RowsAreReadByColumnNameWithNumbersInTheShortestForm) {
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("lists"));
    db.setDatabaseName(QStringLiteral(":memory:"));
    ASSERT_TRUE(db.open());
    {
        // The query lives in its own block so that it is gone before the connection is closed and
        // removed; Qt warns about a connection that is still in use.
        QSqlQuery q(db);
        ASSERT_TRUE(q.exec(QStringLiteral("CREATE TABLE cj1(kh TEXT, xm TEXT, bjdm TEXT, kgf REAL, zcj REAL, "
                                          "bjmc INTEGER, njmc INTEGER)")));
        ASSERT_TRUE(q.exec(QStringLiteral("INSERT INTO cj1 VALUES ('001', '张三', '01', 40, 85.0, 1, 2), "
                                          "('002', '李四', NULL, NULL, 72.5, NULL, NULL)")));
        // The columns come in a different order from the row's fields, with an extra kgf among
        // them, so reading by position would mix up the values.
        ASSERT_TRUE(q.exec(QStringLiteral("SELECT njmc, kh, xm, bjdm, kgf, zcj, bjmc FROM cj1 ORDER BY kh")));
        const QList<SubjectListRow> rows = subjectListRows(q);
        ASSERT_EQ(rows.size(), 2);
        EXPECT_EQ(
            (QStringList{rows[0].kh, rows[0].xm, rows[0].bjdm, rows[0].zcj, rows[0].bjmc, rows[0].njmc}),
            (QStringList{QStringLiteral("001"), QStringLiteral("张三"), QStringLiteral("01"),
                         QStringLiteral("85"), QStringLiteral("1"), QStringLiteral("2")}));
        // NULL becomes an empty text and not 0, so a missing rank or class prints as nothing.
        EXPECT_EQ((QStringList{rows[1].bjdm, rows[1].zcj, rows[1].bjmc}),
                  (QStringList{QString(), QStringLiteral("72.5"), QString()}));
    }
    db.close();
    // Lets go of the last handle to the connection, which removeDatabase needs in order to remove
    // it cleanly.
    db = {};
    QSqlDatabase::removeDatabase(QStringLiteral("lists"));
}

// 149 examinees are one more than a page of this list holds. The title therefore has to appear
// twice, and K00149 shows that the second page was written too.
TEST(SubjectLists, PdfWrittenHeadlessHoldsTheTitle) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("list.pdf"));
    QString error;
    ASSERT_TRUE(report::writePdf(
        subjectListReport(SubjectList::ExamNumbers, examinees(149), titles(QStringLiteral("01"))), path,
        &error))
        << error.toStdString();
    const QString text = pdfText(path);
    EXPECT_EQ(text.count(QStringLiteral("期中考试初一 语文 01班成绩数据")), 2)
        << text.left(400).toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("K00149")));
}

// Every list prints every value whole, with 18-digit exam numbers, four-decimal scores and long
// names: each exam number, score and rank reads back from the PDF text as one word, and no heading
// is cut.
TEST(SubjectLists, EveryListPrintsEveryValueWhole) {
    QList<SubjectListRow> rows;
    // Each exam number is 8 fixed digits and 10 counted ones. Scores fall in steps of 0.0625, so
    // the first is 99.9375 and four decimals show them exactly. Grade ranks start at 1001, which
    // keeps them apart from the class ranks 1 to 80.
    for (int i = 1; i <= 80; ++i)
        rows.append({QStringLiteral("30101010%1").arg(i, 10, 10, QLatin1Char('0')),
                     QStringLiteral("欧阳小明%1").arg(i), QStringLiteral("0101"),
                     QString::number(100 - i * 0.0625, 'f', 4), QString::number(i),
                     QString::number(1000 + i)});
    // Each list names the values it must print; a list is not checked for fields it isn't given
    // here.
    const struct {
        SubjectList kind;
        QStringList fields; // which values print
    } lists[] = {
        {SubjectList::ExamNumbers, {QStringLiteral("kh"), QStringLiteral("zcj")}},
        {SubjectList::Scores, {QStringLiteral("kh"), QStringLiteral("zcj"), QStringLiteral("njmc")}},
        {SubjectList::Table,
         {QStringLiteral("kh"), QStringLiteral("xm"), QStringLiteral("zcj"), QStringLiteral("bjmc"),
          QStringLiteral("njmc")}},
        {SubjectList::TwoColumns, {QStringLiteral("kh"), QStringLiteral("xm"), QStringLiteral("zcj")}},
        {SubjectList::ThreeColumns, {QStringLiteral("kh"), QStringLiteral("xm"), QStringLiteral("zcj")}}};
    for (const auto &list : lists) {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("list.pdf"));
        // Order 1 makes the score list use the heading 年级名次, which is looked for below.
        ASSERT_TRUE(report::writePdf(subjectListReport(list.kind, rows, titles(QString(), 1)), path));
        const QString text = pdfText(path);
        // Comparing whole words is what makes this strict: a value broken over two lines or cut
        // short no longer matches any word.
        const QStringList words = text.split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts);
        // The character is the ellipsis, which would show that a text had been shortened to fit.
        EXPECT_FALSE(text.contains(QChar(0x2026))) << int(list.kind);
        for (const SubjectListRow &row : rows) {
            // Maps the field names used in the table above to this row's values, so one loop
            // serves the five lists.
            const QHash<QString, QString> values{{QStringLiteral("kh"), row.kh},
                                                 {QStringLiteral("xm"), row.xm},
                                                 {QStringLiteral("zcj"), row.zcj},
                                                 {QStringLiteral("bjmc"), row.bjmc},
                                                 {QStringLiteral("njmc"), row.njmc}};
            for (const QString &field : list.fields)
                EXPECT_TRUE(words.contains(values[field]))
                    << int(list.kind) << ' ' << values[field].toStdString();
        }
        for (const QString &heading : {QStringLiteral("考号"), QStringLiteral("成绩")})
            EXPECT_TRUE(words.contains(heading)) << int(list.kind);
        if (list.kind != SubjectList::ExamNumbers && list.kind != SubjectList::ThreeColumns) {
            EXPECT_TRUE(words.contains(QStringLiteral("年级名次"))) << int(list.kind);
        }
        if (list.kind == SubjectList::TwoColumns || list.kind == SubjectList::ThreeColumns ||
            list.kind == SubjectList::Table) {
            // Searched in the text and not among the words, because the run of equal signs may be
            // longer than ten.
            EXPECT_TRUE(text.contains(QStringLiteral("=========="))) << int(list.kind);
        }
    }
}

// Values the layout gave room enough are marked so the painter draws them without measuring them
// again; values in cells narrowed below their width are not, and the painter sets them smaller. Either
// way every exam number reads back whole from the PDF.
TEST(SubjectLists, OnlyValuesGivenRoomAreMarkedWhole) {
    // digits sets the length of the exam numbers, the one thing that changes between cases of the
    // same list. At 12 digits the cells are wide enough; 30, 40 and 60 are too long for the lists
    // they are tried on.
    const struct {
        SubjectList kind;
        int digits;
        bool whole;
    } cases[] = {{SubjectList::ExamNumbers, 12, true},  {SubjectList::ExamNumbers, 30, false},
                 {SubjectList::Scores, 12, true},       {SubjectList::Table, 12, true},
                 {SubjectList::Table, 60, false},       {SubjectList::ThreeColumns, 12, true},
                 {SubjectList::ThreeColumns, 40, false}};
    for (const auto &c : cases) {
        QList<SubjectListRow> rows = examinees(40);
        // Filling up with 7 gives full-length numbers that still differ: at 12 digits the first is
        // 777777777771 and the tenth 777777777710.
        for (qsizetype i = 0; i < rows.size(); ++i)
            rows[i].kh = QStringLiteral("%1").arg(i + 1, c.digits, 10, QLatin1Char('7'));
        const report::Document doc = subjectListReport(c.kind, rows, titles());
        // Looks at the text items of the list's lines, names and scores included, so one mark must
        // hold for the whole line and not just for the exam number. Items of other kinds have no
        // text to fit and are passed over.
        for (const report::Band &line : doc.lines) {
            for (const report::Item &item : line.items) {
                if (item.kind == report::Item::Kind::Text) {
                    ASSERT_EQ(item.whole, c.whole) << int(c.kind) << ' ' << c.digits;
                }
            }
        }
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("list.pdf"));
        ASSERT_TRUE(report::writePdf(doc, path));
        const QStringList words =
            pdfText(path).split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts);
        // Checked for both outcomes, because a value set smaller must still be complete.
        for (const SubjectListRow &row : rows)
            EXPECT_TRUE(words.contains(row.kh)) << int(c.kind) << ' ' << row.kh.toStdString();
    }
}

// Every list of many rows shows its progress to the end and can be stopped halfway, giving no
// document; run to its end it gives the list the quiet call gives.
TEST(SubjectLists, EveryListShowsProgressAndCanBeStopped) {
    // Enough rows for several progress steps in each list, so that half of them is a real point in
    // the middle.
    const QList<SubjectListRow> rows = examinees(6000);
    for (const SubjectList kind : {SubjectList::ExamNumbers, SubjectList::Scores, SubjectList::Table,
                                   SubjectList::TwoColumns, SubjectList::ThreeColumns}) {
        RecordingRun run;
        const std::optional<report::Document> doc = subjectListReport(kind, rows, titles(), run);
        ASSERT_TRUE(doc) << int(kind);
        ASSERT_EQ(run.ranges.size(), 1);
        // The upper end of the range is the number of steps. One value a step is expected, and the
        // last must equal this number, so the bar ends full.
        const int steps = run.ranges[0].second;
        EXPECT_GE(steps, 6) << int(kind);
        EXPECT_EQ(run.values.size(), steps) << int(kind);
        EXPECT_EQ(run.values.value(steps - 1), steps) << int(kind);
        // Comparing the last page is a short way to see that no rows were lost or moved, as it
        // depends on all the pages before it.
        EXPECT_EQ(report::paginate(*doc).last().texts(),
                  report::paginate(subjectListReport(kind, rows, titles())).last().texts());

        RecordingRun stopping;
        // The stop must take effect at that very step: a later value in the record would mean that
        // work went on after the cancel.
        stopping.cancelAfterValue(steps / 2);
        EXPECT_FALSE(subjectListReport(kind, rows, titles(), stopping)) << int(kind);
        EXPECT_EQ(stopping.values.last(), steps / 2);
    }
}

// The printouts read the rows the query shows: its class restriction with bound values, its order
// (unranked rows first), and its titles.
TEST(SubjectLists, RowsAndTitlesComeFromTheQueryState) {
    SubjectDbs dbs;
    dbs.addScore(QStringLiteral("003"), QStringLiteral("01"), 80.5, 2, 1, QStringLiteral("王五"));
    dbs.addScore(QStringLiteral("001"), QStringLiteral("01"), 90.0, 1, 1, QStringLiteral("张三"));
    dbs.addScore(QStringLiteral("002"), QStringLiteral("02"), 70.0, 3, 1, QStringLiteral("李四"));
    // Has a score of 0 but no ranks. It must print 0 for the score and leave both ranks empty, and
    // it sorts ahead of rank 1.
    dbs.addScore(QStringLiteral("004"), QStringLiteral("01"), 0.0, {}, {}, QStringLiteral("赵六"));
    SubjectQuery query = SubjectDbs::subjectOne();
    query.grade = QStringLiteral("初一");
    query.subject = QStringLiteral("语文");
    // The placeholder and the entry in values belong together, one value for each question mark.
    // Examinee 002 in class 02 is dropped by this condition.
    query.where = QStringLiteral("bjdm in (?)");
    query.values = {QStringLiteral("01")};
    query.classCodes = {QStringLiteral("01")};
    query.classListEnabled = true;
    query.order = SubjectOrder::GradeRank;

    LongRun quiet;
    // The result is optional because a run can be stopped; this one never is, so rows must be
    // there.
    const std::optional<QList<SubjectListRow>> rows = subjectListRows(dbs.grade(), query, quiet);
    ASSERT_TRUE(rows);
    QStringList read;
    // The joined text has the class rank before the grade rank, so 003 with grade rank 2 and class
    // rank 1 ends in 1|2.
    for (const SubjectListRow &row : *rows)
        read.append(QStringList{row.kh, row.xm, row.bjdm, row.zcj, row.bjmc, row.njmc}.join(u'|'));
    EXPECT_EQ(read, (QStringList{QStringLiteral("004|赵六|01|0||"), QStringLiteral("001|张三|01|90|1|1"),
                                 QStringLiteral("003|王五|01|80.5|1|2")}));

    const SubjectListTitles t = subjectListTitles(query, QStringLiteral("期中考试"));
    EXPECT_EQ(sortedListTitle(t), QStringLiteral("期中考试初一 语文 01班成绩数据"));
    EXPECT_EQ(t.order, 1);
    // The codes are still in the query, but the titles use them only while the class list is
    // enabled.
    query.classListEnabled = false;
    EXPECT_EQ(sortedListTitle(subjectListTitles(query, QStringLiteral("期中考试"))),
              QStringLiteral("期中考试初一 语文成绩数据"));
}

} // namespace
