/*
 * Checks the ranking of a score table by its totals: within the grade by TJNJMC, within each class
 * by TJBJMC, and both in one pass by rankScoreTable. The tests fill a fresh table cj3, run a
 * ranking and read njmc and bjmc back. Results are compared with hand-worked ranks, with the
 * in-memory helper competitionRanks, or with each other. The last tests hold rankKey and
 * classedCode to the SQL expressions RankKeySql and ClassedSql, because ranks worked out in memory
 * and in the database must agree on which totals tie and which rows have a class.
 */
#include "reading/ranks.h"

#include "data/sqlite_statement.h"
#include "platform/app_error.h"
#include "reading/score_tables.h"
#include "tests/support/test_db.h"

#include <QHash>
#include <QRandomGenerator>

#include <limits>

#include <gtest/gtest.h>

#include <sqlite3.h>

using namespace Qt::StringLiterals;

namespace {

class Ranks : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(CreatCjkTablb(g.db(), QStringLiteral("3"))); }
    // Adds one row, by default with no class code and no class rank. A test passes bjmc to plant a
    // rank that the ranking must leave untouched.
    void add(const QString &kh, const QVariant &zcj, const QVariant &bjdm = QString(),
             const QVariant &bjmc = {}) {
        g.exec(QStringLiteral("insert into cj3 (kh, zcj, bjdm, bjmc) values (?, ?, ?, ?)"),
               {kh, zcj, bjdm, bjmc});
    }
    // Gives kh|njmc|bjmc for each row, with ~ for null. The order is that of kh as text, so tests
    // with many rows pad their numbers with zeros.
    QStringList ranks() { return g.rows(QStringLiteral("select kh, njmc, bjmc from cj3 order by kh")); }
    TemplateGradeDb g;
};

// Equal totals share a rank, the next lower total gets its position; absentees (0) and rows
// without a total rank together at the bottom.
TEST_F(Ranks, GradeRanksAreCompetitionRanksOverEveryRow) {
    add(u"1"_s, 98.0);
    add(u"2"_s, 95.0);
    add(u"3"_s, 95.0);
    add(u"4"_s, 90.0);
    add(u"5"_s, 0.0);
    add(u"6"_s, QVariant());
    TJNJMC(g.db(), QStringLiteral("3"));
    EXPECT_EQ(ranks(), (QStringList{u"1|1|~"_s, u"2|2|~"_s, u"3|2|~"_s, u"4|4|~"_s, u"5|5|~"_s, u"6|5|~"_s}));
}

TEST_F(Ranks, TotalsThatPrintAlikeShareARank) {
    // 0.1 + 0.2 is slightly above 0.3 as a double, yet the two must tie. To four decimals the
    // first three totals are 0.3000 and the last is 0.3001, so row 4 ranks first and the others
    // share rank 2.
    add(u"1"_s, 0.1 + 0.2);
    add(u"2"_s, 0.3);
    add(u"3"_s, 0.30004);
    add(u"4"_s, 0.30006);
    TJNJMC(g.db(), QStringLiteral("3"));
    EXPECT_EQ(ranks(), (QStringList{u"1|2|~"_s, u"2|2|~"_s, u"3|2|~"_s, u"4|1|~"_s}));
}

TEST_F(Ranks, ClassRanksEachClassApartAndLeaveRowsWithoutAClass) {
    add(u"1"_s, 50.0, u"01"_s);
    add(u"2"_s, 70.0, u"02"_s);
    add(u"3"_s, 60.0, u"01"_s);
    add(u"4"_s, 60.0, u"01"_s);
    // Rows 5 and 6 have a blank and a null class code and start with ranks 7 and 8, which must
    // survive. In class 01 the totals 60, 60, 50 give 1, 1, 3.
    add(u"5"_s, 99.0, u"  "_s, 7);
    add(u"6"_s, 10.0, QVariant(), 8);
    add(u"7"_s, 20.0, u"02"_s);
    TJBJMC(g.db(), QStringLiteral("3"));
    EXPECT_EQ(ranks(), (QStringList{u"1|~|3"_s, u"2|~|1"_s, u"3|~|1"_s, u"4|~|1"_s, u"5|~|7"_s, u"6|~|8"_s,
                                    u"7|~|2"_s}));
}

TEST_F(Ranks, BadSuffixIsRefusedWithTheRankMessage) {
    try {
        // The suffix becomes part of a table name, so text that is more than a subject code must
        // be refused. The second case is well formed but names a table that does not exist; both
        // errors must open with the message of their own ranking.
        TJNJMC(g.db(), QStringLiteral("3 or 1=1"));
        FAIL() << "no error";
    } catch (const AppError &e) {
        EXPECT_TRUE(e.message().startsWith(GradeRankFailed));
    }
    try {
        TJBJMC(g.db(), QStringLiteral("9")); // no such table
        FAIL() << "no error";
    } catch (const AppError &e) {
        EXPECT_TRUE(e.message().startsWith(ClassRankFailed));
    }
}

// The table ranks agree with the one rank helper on many totals with ties.
TEST_F(Ranks, TableRanksAgreeWithTheRankHelper) {
    // The fixed seed makes each run use the same totals. There are 40 possible values for 300
    // rows, so ties are certain, and steps of 0.25 are exact in binary.
    QRandomGenerator random(7);
    QVector<double> totals;
    for (int i = 0; i < 300; ++i) {
        const double total = random.bounded(40) * 0.25;
        totals.append(total);
        add(QStringLiteral("%1").arg(i, 4, 10, QLatin1Char('0')), total, QStringLiteral("01"));
    }
    TJNJMC(g.db(), QStringLiteral("3"));
    TJBJMC(g.db(), QStringLiteral("3"));
    const QVector<int> expected = competitionRanks(totals);
    const QStringList rows = ranks();
    ASSERT_EQ(rows.size(), expected.size());
    for (int i = 0; i < rows.size(); ++i) {
        // All rows are in class 01, so the grade rank and the class rank are the same number and
        // %2 stands for both.
        EXPECT_EQ(rows[i], QStringLiteral("%1|%2|%2").arg(i, 4, 10, QLatin1Char('0')).arg(expected[i])) << i;
    }
}

TEST(CompetitionRanks, Helper) {
    EXPECT_EQ(competitionRanks({98, 95, 95, 90, 0, 0}), (QVector<int>{1, 2, 2, 4, 5, 5}));
    EXPECT_EQ(competitionRanks({}), QVector<int>{});
    EXPECT_EQ(competitionRanks({1.00001, 1.0}), (QVector<int>{1, 1}));
}

} // namespace

namespace {

TEST_F(Ranks, OnePassGivesTheSameRanksAsBothOperations) {
    QRandomGenerator random(5);
    // Every 17th row has no total, and every 13th has a blank class and a planted rank of 99.
    for (int i = 0; i < 200; ++i) {
        const QVariant total = i % 17 == 0 ? QVariant() : QVariant(random.bounded(30) * 0.5);
        const QVariant bjdm = i % 13 == 0 ? QVariant(QStringLiteral(" ")) : QVariant(QString::number(i % 4));
        add(QStringLiteral("%1").arg(i, 3, 10, QLatin1Char('0')), total, bjdm,
            i % 13 == 0 ? QVariant(99) : QVariant());
    }
    TJNJMC(g.db(), QStringLiteral("3"));
    TJBJMC(g.db(), QStringLiteral("3"));
    const QStringList expected = ranks();
    // Wipes the ranks but keeps the planted 99s. No class has more than 50 rows, so a real class
    // rank cannot be 99 and be kept by mistake.
    g.exec(QStringLiteral("update cj3 set njmc = null, bjmc = case when bjmc = 99 then 99 end"));
    rankScoreTable(g.db(), QStringLiteral("3"));
    EXPECT_EQ(ranks(), expected);
}

} // namespace

namespace {

// Rows deleted here and there leave gaps in the rowids; every row still gets its own ranks, and
// the classes are told apart however their rows interleave.
TEST_F(Ranks, RowsAfterGapsInStorageGetTheirOwnRanks) {
    QRandomGenerator random(11);
    // The class changes every seven rows, 0, 1, 2 and then 0 again, so each class lies in several
    // separate runs.
    for (int i = 0; i < 120; ++i)
        add(QStringLiteral("%1").arg(i, 3, 10, QLatin1Char('0')), random.bounded(20) * 0.5,
            QString::number(i / 7 % 3));
    g.exec(QStringLiteral("delete from cj3 where cast(kh as integer) % 5 = 1 or kh in ('000', '119')"));
    rankScoreTable(g.db(), QStringLiteral("3"));
    const QStringList rows = g.rows(QStringLiteral("select kh, zcj, bjdm, njmc, bjmc from cj3 order by kh"));
    QVector<double> all;
    QHash<QString, QVector<double>> byClass;
    for (const QString &row : rows) {
        const QStringList f = row.split(QLatin1Char('|'));
        all.append(f[1].toDouble());
        byClass[f[2]].append(f[1].toDouble());
    }
    const QVector<int> grade = competitionRanks(all);
    QHash<QString, QVector<int>> classRanks;
    for (auto it = byClass.cbegin(); it != byClass.cend(); ++it)
        classRanks.insert(it.key(), competitionRanks(it.value()));
    // Counts how many rows of each class have been passed. byClass was filled in this same row
    // order, so the n-th row met of a class owns the n-th entry of its ranks.
    QHash<QString, int> next;
    for (qsizetype i = 0; i < rows.size(); ++i) {
        const QStringList f = rows[i].split(QLatin1Char('|'));
        EXPECT_EQ(f[3].toInt(), grade[i]) << rows[i].toStdString();
        EXPECT_EQ(f[4].toInt(), classRanks[f[2]][next[f[2]]++]) << rows[i].toStdString();
    }
}

// Ranking a table whose ranks already stand writes nothing; a row whose rank moved is rewritten.
TEST_F(Ranks, RanksThatStandAreNotWrittenAgain) {
    add(u"1"_s, 90.0, u"01"_s);
    add(u"2"_s, 80.0, u"01"_s);
    add(u"3"_s, 70.0, u"02"_s);
    add(u"4"_s, 60.0, QString());
    rankScoreTable(g.db(), QStringLiteral("3"));
    // SQLite counts a row as changed even when an update writes the value it already had, so an
    // unchanged count shows that no row was written at all.
    const auto changes = [&] { return g.rows(QStringLiteral("select total_changes()")).value(0).toInt(); };
    const int before = changes();
    rankScoreTable(g.db(), QStringLiteral("3"));
    EXPECT_EQ(changes(), before);
    g.exec(QStringLiteral("update cj3 set zcj = 85 where kh = '3'"));
    // Taken after the edit, because the edit itself counts as one change. With 85, row 3 passes
    // row 2 in the grade but stays alone in class 02, so its class rank is still 1.
    const int afterEdit = changes();
    rankScoreTable(g.db(), QStringLiteral("3"));
    EXPECT_EQ(changes(), afterEdit + 2); // rows 2 and 3 trade grade ranks, nothing else moves
    EXPECT_EQ(ranks(), (QStringList{u"1|1|1"_s, u"2|3|2"_s, u"3|2|1"_s, u"4|4|~"_s}));
}

} // namespace

namespace {

// The rank key computed in memory is the key the database computes for the same stored total, to
// the last unit: halves, negative totals, and totals beyond the range of the key.
TEST_F(Ranks, RankKeyIsTheKeyTheDatabaseComputes) {
    const double huge = std::numeric_limits<double>::max();
    const double infinite = std::numeric_limits<double>::infinity();
    // In ten-thousandths, 1e14 is 1e18 and fits a signed 64-bit integer, while 9.3e14 is 9.3e18
    // and just exceeds its maximum of about 9.22e18. The values 0.00005 and 0.000049999 lie on and
    // just under a rounding half.
    const QVector<double> totals{0.0,       -0.0, 0.00005, -0.00005, 0.000049999, 1.23455,  -1.23455,
                                 0.1 + 0.2, 98.5, 1e14,    -1e14,    9.3e14,      9.3e15,   1e20,
                                 -1e20,     huge, -huge,   infinite, -infinite,   1.0 / 3.0};
    for (qsizetype i = 0; i < totals.size(); ++i)
        add(QString::number(i), totals[i]);
    // Read in rowid order, which is the order of insertion. The numbers in kh are not padded, so
    // as text 10 would come before 2.
    const QStringList keys =
        g.rows(QStringLiteral("select ") + RankKeySql + QStringLiteral(" from cj3 order by rowid"));
    ASSERT_EQ(keys.size(), totals.size());
    for (qsizetype i = 0; i < totals.size(); ++i)
        EXPECT_EQ(QString::number(rankKey(totals[i])), keys[i]) << totals[i];
}

// Class codes as the rank counter reads them (their bytes; a number as its text) are blank exactly
// when the database finds them blank.
TEST_F(Ranks, BlankClassCodesAreTheOnesTheDatabaseFindsBlank) {
    const QVariantList codes{u""_s,          u" "_s,           u"   "_s,  u"01"_s, u" 1 "_s,
                             u"\t"_s,        u"中"_s,          0,         2.5,     QByteArray(" "),
                             QByteArray(""), QByteArray("x "), QVariant()};
    for (qsizetype i = 0; i < codes.size(); ++i)
        add(QString::number(i), 0.0, codes[i]);
    sqlitedb::Statement rows(sqlitedb::handleOf(g.db()),
                             QStringLiteral("select %1, bjdm, kh from cj3 order by rowid").arg(ClassedSql));
    int seen = 0;
    while (rows.next()) {
        ++seen;
        // Null is tested apart from the bytes, since SQLite also returns a null pointer for a blob
        // of length zero.
        const bool null = rows.isNull(1);
        // The blob is fetched before its length, so the length belongs to the converted bytes when
        // the stored value is a number.
        const void *bytes = sqlite3_column_blob(rows.get(), 1);
        const std::string_view code(static_cast<const char *>(bytes),
                                    bytes ? std::size_t(sqlite3_column_bytes(rows.get(), 1)) : 0);
        EXPECT_EQ(!null && classedCode(code), rows.int64(0) != 0) << rows.text(2);
    }
    // Without this count, a query that returned no rows would pass with nothing compared.
    EXPECT_EQ(seen, codes.size());
    EXPECT_FALSE(classedCode({}));
}

} // namespace
