/*
 * Checks grid export from the file name to the bytes on disk. The name tests call the gridexport
 * helpers directly; the SqlGrid tests export a 1,000-row SQLite model into a temporary folder,
 * read the file back and compare it with expected(), which queries the same table on its own.
 * Outfile adds a view, a test home and scripted answers, so the whole save dialog runs without a
 * user. Answers have to be queued before outfile() is called, in the order the prompts will
 * appear.
 */
#include "platform/app_error.h"
#include "platform/files/grid_export.h"
#include "platform/files/spreadsheet_reader.h"
#include "platform/ui/grid_editing.h"
#include "platform/ui/outfile.h"
#include "tests/support/full_device.h"
#include "tests/support/scripted_prompt.h"
#include "tests/support/test_home.h"

#include <QDir>
#include <QFile>
#include <QHeaderView>
#include <QRegularExpression>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlQueryModel>
#include <QTableView>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <zip.h>

using namespace Qt::StringLiterals;
using gridexport::Format;

namespace {

// A file that cannot be opened yields the marker text instead of an empty array, so a comparison
// can tell a missing file from an empty one and the failure message shows which it was.
QByteArray readAll(const QString &path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

// ---- the name rule ----

struct NameCase {
    const char *label;
    QString chosen;
    Format format;
    QString expected;
};
// GoogleTest finds this overload by argument-dependent lookup and prints the label for a failing
// case; without it the struct would be dumped as raw bytes.
void PrintTo(const NameCase &c, std::ostream *os) {
    *os << c.label;
}

class ChosenName : public ::testing::TestWithParam<NameCase> {};

TEST_P(ChosenName, GetsTheExtensionUnlessItEndsInIt) {
    EXPECT_EQ(gridexport::withExtension(GetParam().chosen, GetParam().format), GetParam().expected);
}

// The rule compares the last letters of the name with the extension's letters, ignoring case and
// not asking for a dot. "myxlsx" ends in "xlsx" and stays, while the last four letters of "myxls"
// are "yxls", so it becomes "myxls.xlsx". For "report.html" the last three are "tml", not "htm",
// hence "report.html.htm". The labels also become test names, so they must be unique and hold only
// letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(
    Table, ChosenName,
    ::testing::Values(
        NameCase{"textAppended", u"result"_s, Format::Text, u"result.txt"_s},
        NameCase{"workbookUpperCaseKept", u"report.XLSX"_s, Format::Xlsx, u"report.XLSX"_s},
        NameCase{"onlyLastCharactersCompared", u"report.html"_s, Format::Html, u"report.html.htm"_s},
        NameCase{"endingWithoutDotKept", u"myxlsx"_s, Format::Xlsx, u"myxlsx"_s},
        NameCase{"oldWorkbookNameGetsNewExtension", u"myxls"_s, Format::Xlsx, u"myxls.xlsx"_s},
        NameCase{"allFilesWritesCsv", u"data"_s, Format::Csv, u"data.csv"_s},
        NameCase{"rtfKept", u"成绩.Rtf"_s, Format::Rtf, u"成绩.Rtf"_s},
        NameCase{"chineseAppended", u"2024期中高一语文"_s, Format::Text, u"2024期中高一语文.txt"_s}),
    [](const auto &p) { return std::string(p.param.label); });

// Each slash, double quote or control character, U+007F included, turns into one underscore, so
// the length stays the same. Dots, spaces and full-width characters pass through unchanged.
TEST(ExportNames, BuiltNamesLoseSlashesAndControlCharacters) {
    const QList<std::pair<QString, QString>> cases{
        {u"2024/2025期中高一(1)班成绩数据"_s, u"2024_2025期中高一(1)班成绩数据"_s},
        {u"期中\t高一\n语文\u007f"_s, u"期中_高一_语文_"_s},
        {u"高一.语文 成绩"_s, u"高一.语文 成绩"_s},
        {u"高一 \"语文\" 成绩"_s, u"高一 _语文_ 成绩"_s},
    };
    for (const auto &[name, expected] : cases)
        EXPECT_EQ(gridexport::safeFileName(name), expected) << name.toStdString();
}

TEST(ExportNames, DialogEntriesSelectTheKind) {
    EXPECT_EQ(gridexport::dialogFilter().split(u";;"_s),
              (QStringList{u"EXECL文件(*.xlsx)"_s, u"文本文件(*.txt)"_s, u"Web文件(*.htm)"_s,
                           u"Word文件(*.rtf)"_s, u"CSV文件(*.csv)"_s, u"所有文件(*.*)"_s}));
    // Entry numbers count from 0 in the order of the filter string above, so reordering the filter
    // means reordering this table. Entry 5, all files, shares CSV with entry 4; numbers on either
    // side of the range, -1 and 6, give no format.
    const QList<std::pair<int, std::optional<Format>>> cases{
        {0, Format::Xlsx}, {1, Format::Text}, {2, Format::Html}, {3, Format::Rtf},
        {4, Format::Csv},  {5, Format::Csv},  {6, std::nullopt}, {-1, std::nullopt},
    };
    for (const auto &[entry, format] : cases)
        EXPECT_EQ(gridexport::formatOfEntry(entry), format) << entry;
}

// ---- a 1,000-row SQL model in every format ----

// An RFC 4180 reader for checking what the CSV writer wrote.
QList<QStringList> parseCsv(const QString &text) {
    // A row is stored only when its CR LF is reached, so a last row without a line end would be
    // dropped and show up as a wrong row count in the caller.
    QList<QStringList> rows;
    QStringList row;
    QString field;
    bool quoted = false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (quoted) {
            // Inside quotes a doubled quote stands for one character, and the extra step of i
            // skips its second half. This test must come before the one for a closing quote: "say
            // ""hi""" would otherwise end at the first inner quote.
            if (c == u'"' && i + 1 < text.size() && text.at(i + 1) == u'"') {
                field += u'"';
                ++i;
            } else if (c == u'"') {
                quoted = false;
            } else {
                field += c;
            }
        } else if (c == u'"') {
            quoted = true;
        } else if (c == u',') {
            // std::exchange hands over the finished field and leaves an empty one behind, so the
            // next field starts clean.
            row.append(std::exchange(field, QString()));
        } else if (c == u'\r' && i + 1 < text.size() && text.at(i + 1) == u'\n') {
            row.append(std::exchange(field, QString()));
            rows.append(std::exchange(row, QStringList()));
            ++i;
        } else {
            field += c;
        }
    }
    return rows;
}

// Owns the table, the connection and the model that the export tests share. Both the model and
// expected() must use m_db, because a :memory: database exists only within its own connection.
class SqlGrid : public ::testing::Test {
protected:
    void SetUp() override {
        m_db = QSqlDatabase::addDatabase(u"QSQLITE"_s, u"grid_export_test"_s);
        m_db.setDatabaseName(u":memory:"_s);
        ASSERT_TRUE(m_db.open());
        QSqlQuery q(m_db);
        ASSERT_TRUE(q.exec(u"CREATE TABLE cj0 (kh TEXT, xm TEXT, zcj REAL, njmc INTEGER, bz TEXT)"_s));
        ASSERT_TRUE(m_db.transaction());
        ASSERT_TRUE(q.prepare(u"INSERT INTO cj0 VALUES (?, ?, ?, ?, ?)"_s));
        // Each name is a trap for some format: a comma and quotes for CSV, a line break for CSV
        // and plain text, markup for HTML, braces and a backslash for RTF. They repeat every six
        // rows, so row i holds names[i % 6].
        const QStringList names{u"张三"_s, u"欧阳, 修"_s, u"say \"hi\""_s, u"两\n行"_s, u"<b>&"_s, u"{\\}"_s};
        for (int i = 0; i < rowCount; ++i) {
            // Padding to 14 digits makes text order equal to numeric order, so after ORDER BY kh
            // row i lands at index i + 1 of an exported table, below the titles. The result has 18
            // digits, more than a double can hold exactly, which is why it has to stay text.
            q.addBindValue(u"2024%1"_s.arg(i, 14, 10, QLatin1Char('0')));
            q.addBindValue(names.at(i % names.size()));
            // Every seventh score, starting with row 0, is NULL. The others are exact in binary
            // and always end in .25 or .75, for example 0.75 for row 1 and 1.75 for row 3, so
            // their text form has no rounding noise.
            q.addBindValue(i % 7 == 0 ? QVariant() : QVariant(i * 0.5 + 0.25));
            q.addBindValue(i + 1);
            q.addBindValue(u"备注"_s);
            ASSERT_TRUE(q.exec()) << q.lastError().text().toStdString();
        }
        ASSERT_TRUE(m_db.commit());
        m_model.setQuery(u"SELECT kh, xm, zcj, njmc, bz FROM cj0 ORDER BY kh"_s, m_db);
        const QStringList titles{u"考号"_s, u"姓名"_s, u"成绩"_s, u"年级名次"_s, u"备注"_s};
        for (int c = 0; c < titles.size(); ++c)
            m_model.setHeaderData(c, Qt::Horizontal, titles.at(c));
        ASSERT_TRUE(m_model.canFetchMore()); // the model has not fetched every row yet
    }
    void TearDown() override {
        // The order matters: the model's query and the member handle both refer to the connection,
        // and Qt warns that it is still in use if removeDatabase() runs before they are released.
        m_model.clear();
        m_db.close();
        m_db = QSqlDatabase();
        QSqlDatabase::removeDatabase(u"grid_export_test"_s);
    }

    // The expected table of the export of these columns: titles, then each row as its cells' texts.
    QList<QStringList> expected(const QList<int> &shown) {
        const QStringList allTitles{u"考号"_s, u"姓名"_s, u"成绩"_s, u"年级名次"_s, u"备注"_s};
        QList<QStringList> out;
        QStringList titles;
        for (const int c : shown)
            titles.append(allTitles.at(c));
        out.append(titles);
        // Reads through a separate query rather than m_model, so the comparison neither makes the
        // model fetch more rows nor inherits an export that stops at the rows already fetched.
        QSqlQuery q(m_db);
        EXPECT_TRUE(q.exec(u"SELECT kh, xm, zcj, njmc, bz FROM cj0 ORDER BY kh"_s));
        while (q.next()) {
            QStringList row;
            for (const int c : shown)
                row.append(q.value(c).isNull() ? QString() : q.value(c).toString());
            out.append(row);
        }
        return out;
    }

    // Has to exceed the 255 rows QSqlQueryModel fetches at a time from SQLite; with fewer rows the
    // canFetchMore() check in SetUp would fail.
    static constexpr int rowCount = 1000;
    const QList<int> columns{0, 2, 1, 3}; // the grid shows 成绩 before 姓名 and hides 备注
    QSqlDatabase m_db;
    QSqlQueryModel m_model;
};

TEST_F(SqlGrid, CsvHoldsEveryRowQuotedAsRfc4180) {
    QTemporaryDir dir;
    const QString path = dir.filePath(u"out.csv"_s);
    gridexport::write(m_model, columns, Format::Csv, path);
    const QByteArray bytes = readAll(path);
    ASSERT_TRUE(bytes.startsWith("\xEF\xBB\xBF"));
    EXPECT_TRUE(bytes.contains("\"\xE6\xAC\xA7\xE9\x98\xB3, \xE4\xBF\xAE\"")); // "欧阳, 修" quoted
    EXPECT_TRUE(bytes.contains("\"say \"\"hi\"\"\""));
    // The three bytes of the UTF-8 byte order mark are cut off first; otherwise they would become
    // part of the first title and the tables would differ.
    const QList<QStringList> table = parseCsv(QString::fromUtf8(bytes.mid(3)));
    EXPECT_EQ(table.size(), rowCount + 1);
    EXPECT_EQ(table, expected(columns));
}

TEST_F(SqlGrid, WorkbookReadsBackCellForCellWithNumbersAsNumbers) {
    QTemporaryDir dir;
    const QString path = dir.filePath(u"out.xlsx"_s);
    gridexport::write(m_model, columns, Format::Xlsx, path);
    EXPECT_EQ(spreadsheet::readXlsx(path), expected(columns));

    // Scores and ranks are number cells (no type attribute); exam numbers are strings.
    int error = 0;
    zip_t *z = zip_open(QFile::encodeName(path).constData(), ZIP_RDONLY, &error);
    ASSERT_NE(z, nullptr);
    zip_file_t *f = zip_fopen(z, "xl/worksheets/sheet1.xml", 0);
    ASSERT_NE(f, nullptr);
    QByteArray xml;
    char buffer[65536];
    // zip_fread returns 0 at the end and a negative number on error, and either one ends the loop.
    for (zip_int64_t n; (n = zip_fread(f, buffer, sizeof buffer)) > 0;)
        xml.append(buffer, qsizetype(n));
    zip_fclose(f);
    zip_discard(z);
    const QString sheet = QString::fromUtf8(xml);
    auto cellTag = [&](const QString &ref) {
        return QRegularExpression(u"<c r=\"%1\"[^>]*>"_s.arg(ref)).match(sheet).captured(0);
    };
    // Sheet row 3 is data row 1, the first with a score; row 2 would be data row 0, whose score is
    // NULL. The letters follow the exported order, so B is 成绩 and D is 年级名次.
    EXPECT_FALSE(cellTag(u"B3"_s).contains(u"t="_s)) << cellTag(u"B3"_s).toStdString();
    EXPECT_FALSE(cellTag(u"D3"_s).contains(u"t="_s)) << cellTag(u"D3"_s).toStdString();
    EXPECT_TRUE(cellTag(u"A3"_s).contains(u"t="_s)) << cellTag(u"A3"_s).toStdString();
}

TEST_F(SqlGrid, TextHtmlAndRtfHoldEveryRowInTheirEncodings) {
    QTemporaryDir dir;
    const QList<QStringList> want = expected(columns);

    const QString txt = dir.filePath(u"out.txt"_s);
    gridexport::write(m_model, columns, Format::Text, txt);
    const QByteArray text = readAll(txt);
    ASSERT_TRUE(text.startsWith("\xEF\xBB\xBF"));
    const QStringList lines = QString::fromUtf8(text.mid(3)).split(u"\r\n"_s);
    EXPECT_EQ(lines.size(), rowCount + 2); // the last line end leaves an empty text
    EXPECT_EQ(lines.at(0), want.at(0).join(u'\t'));
    EXPECT_EQ(lines.at(2), want.at(2).join(u'\t')); // 欧阳, 修
    // Data row 3 holds the name with a line break. The text format writes it as a space, since a
    // raw break would split the record over two lines.
    EXPECT_EQ(lines.at(4), u"202400000000000003\t1.75\t两 行\t4"_s);

    const QString htm = dir.filePath(u"out.htm"_s);
    gridexport::write(m_model, columns, Format::Html, htm);
    const QString page = QString::fromUtf8(readAll(htm));
    EXPECT_TRUE(page.contains(u"<meta charset=\"utf-8\">"_s));
    EXPECT_EQ(page.count(u"<tr>"_s), rowCount + 1);
    EXPECT_TRUE(page.contains(u"<td>&lt;b&gt;&amp;</td>"_s));
    EXPECT_TRUE(page.contains(u"<th>考号</th><th>成绩</th><th>姓名</th><th>年级名次</th>"_s));

    const QString rtfPath = dir.filePath(u"out.rtf"_s);
    gridexport::write(m_model, columns, Format::Rtf, rtfPath);
    const QByteArray rtf = readAll(rtfPath);
    EXPECT_TRUE(rtf.startsWith("{\\rtf1"));
    EXPECT_TRUE(std::all_of(rtf.begin(), rtf.end(),
                            [](char c) { return (static_cast<unsigned char>(c) & 0x80) == 0; }));
    // Counts row ends, one for the titles and one per data row. A row start, \trowd, does not
    // match because a "t" follows its backslash.
    EXPECT_EQ(rtf.count("\\row"), rowCount + 1);
    EXPECT_TRUE(rtf.contains("\\u24352?\\u19977?")); // 张三
    EXPECT_TRUE(rtf.contains("\\{\\\\\\}"));         // {\} escaped
}

// A model that shows other values than its query holds is exported as it shows them.
class AbsentAsText final : public QSqlQueryModel {
public:
    // Replaces a NULL score only for the display role, so the text exists in the model's answer
    // and not in the query. An exporter that read the query directly would write an empty cell
    // instead.
    QVariant data(const QModelIndex &index, int role) const override {
        const QVariant v = QSqlQueryModel::data(index, role);
        return role == Qt::DisplayRole && index.column() == 2 && v.isNull() ? QVariant(u"缺考"_s) : v;
    }
};

TEST_F(SqlGrid, ModelsThatShowOtherValuesAreExportedAsShown) {
    AbsentAsText shown;
    shown.setQuery(u"SELECT kh, xm, zcj, njmc, bz FROM cj0 ORDER BY kh"_s, m_db);
    QTemporaryDir dir;
    const QString path = dir.filePath(u"out.csv"_s);
    gridexport::write(shown, {0, 2}, Format::Csv, path);
    const QList<QStringList> table = parseCsv(QString::fromUtf8(readAll(path).mid(3)));
    ASSERT_EQ(table.size(), rowCount + 1);
    // Data rows 0 and 7 have NULL scores and sit at table indexes 1 and 8; row 1 at index 2 shows
    // that a real score is left alone.
    EXPECT_EQ(table.at(1), (QStringList{u"202400000000000000"_s, u"缺考"_s}));
    EXPECT_EQ(table.at(2), (QStringList{u"202400000000000001"_s, u"0.75"_s}));
    EXPECT_EQ(table.at(8), (QStringList{u"202400000000000007"_s, u"缺考"_s}));
}

// A folder that cannot be written and a disk that fills: the failure is reported and an old file
// keeps every byte; no temporary file is left behind.
TEST_F(SqlGrid, FailedWritesAreReportedAndKeepTheOldFile) {
    QTemporaryDir dir;
    for (const Format format : {Format::Csv, Format::Xlsx, Format::Rtf}) {
        EXPECT_THROW(gridexport::write(m_model, columns, format, dir.filePath(u"nowhere/out"_s)), AppError);
        // A limit of 0 fails on the first byte, while 4096 lets part of the output through first.
        // The 18-digit exam numbers alone make the CSV longer than 18,000 bytes.
        for (const qint64 limit : {qint64(0), qint64(4096)}) {
            const QString path = dir.filePath(u"out"_s);
            {
                // The inner block closes the file, so the old content is on disk before the export
                // starts. Opening it again also resets the content for each limit and format.
                QFile f(path);
                ASSERT_TRUE(f.open(QIODevice::WriteOnly));
                f.write("old file");
            }
            EXPECT_EQ(saveOnFullDevice(
                          [&] {
                              gridexport::write(m_model, columns, format, path);
                              return true;
                          },
                          limit),
                      FullDeviceOutcome::ReportedFailure)
                << int(format) << " limit " << limit;
            EXPECT_EQ(readAll(path), "old file");
            // The listing includes hidden files, so a leftover temporary file with a leading dot
            // would be noticed too.
            EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{u"out"_s});
        }
    }
}

// ---- the save dialog ----

class Outfile : public SqlGrid {
protected:
    void SetUp() override {
        SqlGrid::SetUp();
        // The model has to be set first, because the header has no sections to hide or move until
        // then. Moving visual position 2 to 1 gives the order 0, 2, 1, 3, the same as the columns
        // list of SqlGrid.
        m_view.setModel(&m_model);
        m_view.setColumnHidden(4, true);              // 备注
        m_view.horizontalHeader()->moveSection(2, 1); // 成绩 before 姓名
    }
    TestHome m_home;
    ScriptedPrompt m_prompt;
    QTableView m_view;
};

TEST_F(Outfile, WritesTheVisibleColumnsInScreenOrderIntoTheExportFolder) {
    ASSERT_EQ(gridedit::visibleColumns(m_view), columns);
    ASSERT_FALSE(QDir(m_home.path(u"Export"_s)).exists());
    // The first answer is for the save dialog, the typed name followed by the chosen filter entry;
    // Ok then closes the success message.
    m_prompt.answer(QStringList{u"result"_s, u"文本文件(*.txt)"_s}).answer(Prompt::Ok);

    const QString written = outfile(m_view);
    EXPECT_EQ(written, m_home.path(u"Export/result.txt"_s));
    ASSERT_EQ(m_prompt.shown().size(), 2);
    const ScriptedPrompt::Shown shown = m_prompt.shown()[0];
    EXPECT_EQ(shown.kind, u"save"_s);
    EXPECT_EQ(shown.text, gridexport::dialogFilter());
    EXPECT_EQ(shown.arguments, QStringList{m_home.path(u"Export/"_s)});
    EXPECT_EQ(m_prompt.last().text, u"数据导出成功！\n"_s + written) << "the message names the file";
    const QStringList lines = QString::fromUtf8(readAll(written).mid(3)).split(u"\r\n"_s);
    EXPECT_EQ(lines.at(0), u"考号\t成绩\t姓名\t年级名次"_s);
    EXPECT_EQ(lines.size(), rowCount + 2);
    // selectedRows() counts rows of the model that are selected across all columns, so reaching
    // 1,000 also means the model has been fetched to its end.
    EXPECT_EQ(m_view.selectionModel()->selectedRows().size(), rowCount); // every row selected
}

// The entry chosen gives the kind, the name gets its extension, and the next dialog starts where
// the last file went.
TEST_F(Outfile, EntryAndNameGiveKindAndFileCancelWritesNothing) {
    const QString other = m_home.path(u"elsewhere/"_s);
    QDir().mkpath(other);
    // The cases depend on their order, since outfile() remembers the folder between calls. The
    // third case saves into the other folder, so the fourth and fifth start there; an empty answer
    // stands for a cancelled dialog.
    const struct {
        ScriptedPrompt::Answer answer;
        QString written;
        QString startsIn;
    } cases[] = {
        {QStringList{u"data"_s, u"所有文件(*.*)"_s}, m_home.path(u"Export/data.csv"_s),
         m_home.path(u"Export/"_s)},
        {QStringList{u"table"_s, u"CSV文件(*.csv)"_s}, m_home.path(u"Export/table.csv"_s),
         m_home.path(u"Export/"_s)},
        {QStringList{other + u"report.html"_s, u"Web文件(*.htm)"_s}, other + u"report.html.htm"_s,
         m_home.path(u"Export/"_s)},
        {QStringList{other + u"book.XLSX"_s, u"EXECL文件(*.xlsx)"_s}, other + u"book.XLSX"_s, other},
        {QString(), QString(), other},
    };
    for (const auto &c : cases) {
        m_prompt.answer(c.answer);
        if (!c.written.isEmpty())
            m_prompt.answer(Prompt::Ok);
        // Drops the prompts recorded in the previous round, so that index 0 below is this round's
        // save dialog. The answers queued just above have to survive it.
        m_prompt.clear();
        EXPECT_EQ(outfile(m_view, u"2024/期中"_s), c.written);
        // The suggested name goes through the same cleaning as in safeFileName, so the slash in
        // "2024/期中" becomes an underscore and does not read as a subfolder.
        EXPECT_EQ(m_prompt.shown().value(0).arguments, QStringList{c.startsIn + u"2024_期中"_s});
        if (!c.written.isEmpty()) {
            EXPECT_TRUE(QFile::exists(c.written)) << c.written.toStdString();
        }
    }
    EXPECT_EQ(spreadsheet::readXlsx(other + u"book.XLSX"_s), expected(columns));
    EXPECT_EQ(QDir(m_home.path(u"Export"_s)).entryList(QDir::Files),
              (QStringList{u"data.csv"_s, u"table.csv"_s}));
}

// A name typed without its extension is checked with it: the existing file is replaced only when
// the user says so.
TEST_F(Outfile, TheExtensionIsAddedBeforeTheReplaceQuestion) {
    const QString existing = m_home.path(u"Export/result.xlsx"_s);
    QDir().mkpath(m_home.path(u"Export"_s));
    QFile old(existing);
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write("old");
    old.close();
    // Declining the replacement leads back to the save dialog and does not end the export, so a
    // third answer is needed to cancel there. That accounts for the three prompts counted below.
    m_prompt.answer(QStringList{u"result"_s, u"EXECL文件(*.xlsx)"_s})
        .answer(Prompt::Cancel)
        .answer(QString());
    EXPECT_EQ(outfile(m_view), QString());
    ASSERT_EQ(m_prompt.shown().size(), 3);
    EXPECT_EQ(m_prompt.shown()[1].text, existing + u" 已经存在,是否覆盖？"_s);
    EXPECT_EQ(readAll(existing), QByteArray("old"));
    // This time the first Ok agrees to replace the file and the second closes the success message.
    m_prompt.answer(QStringList{u"result"_s, u"EXECL文件(*.xlsx)"_s}).answer(Prompt::Ok).answer(Prompt::Ok);
    EXPECT_EQ(outfile(m_view), existing);
    EXPECT_EQ(spreadsheet::readXlsx(existing), expected(columns));
}

} // namespace
