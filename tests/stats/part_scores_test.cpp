/*
 * Checks how the marks of a subject's questions are added up by part into the table bf. The
 * fixture writes the key table 1A, a test adds examinees with card(), partList() turns the key's
 * part codes into parts, and buildPartTable() writes the rows that the test reads back as text.
 * Titles from bfsz reach the columns through partList(), so a changed title needs a new list
 * before the table is built again. The last test covers the refusals given before there are any
 * parts.
 */
#include "platform/app_error.h"
#include "reading/answer_key.h"
#include "stats/scores/part_scores.h"
#include "tests/stats/subject_query_fixture.h"

#include <gtest/gtest.h>

using namespace partscores;

namespace {

// Key A of subject 1: six questions, answer "A" earns 2 on each; parts 1 (questions 1 and 3) and
// 2 (questions 2 and 5), questions 4 and 6 in no part.
class PartScores : public ::testing::Test {
protected:
    PartScores() {
        // EXPECT and not ASSERT, because a fatal assertion returns from its function and does not
        // compile in a constructor.
        EXPECT_TRUE(creatTable(dbs.grade(), QStringLiteral("1A")));
        // codes[th - 1] is the part of question th; the null strings are stored as NULL, which
        // puts questions 4 and 6 in no part.
        const QStringList codes{QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("1"),
                                QString(),           QStringLiteral("2"), QString()};
        for (int th = 1; th <= 6; ++th)
            dbs.exec(QStringLiteral("insert into \"1A\" (th, A, bf) values (?, 2, ?)"), {th, codes[th - 1]});
    }
    // Leaving zgf out stores NULL, which bf shows as 0 and the average counts as 0: 3.5 and NULL
    // give 1.75.
    void card(const QString &kh, const QString &da, const QVariant &gsbz, double zcj,
              const QVariant &zgf = {}) {
        dbs.exec(QStringLiteral(
                     "insert into cj1 (kh, xm, bjdm, zcj, zgf, da, gsbz) values (?, '名', '01', ?, ?, ?, ?)"),
                 {kh, zcj, zgf, da, gsbz});
    }
    SubjectDbs dbs;
};

// A part whose questions are not consecutive is scored on its own questions and named from its
// first and last one; rows without a paper version get no row; the average row closes the table.
TEST_F(PartScores, NonConsecutivePartsAndTheAverageRow) {
    card(QStringLiteral("K1"), QStringLiteral("AAAAAA"), QStringLiteral("A卷"), 12, 3.5);
    card(QStringLiteral("K2"), QStringLiteral("A.A.A."), QStringLiteral("A卷"), 6);
    card(QStringLiteral("K3"), QString(), QVariant(), 0);
    EXPECT_EQ(partPageRefusal(dbs.grade(), QStringLiteral("1")), std::nullopt);
    const QList<TbzdaBFF> parts = partList(dbs.grade(), QStringLiteral("1"));
    ASSERT_EQ(parts.size(), 2);
    EXPECT_EQ(parts[0].columnName(), QStringLiteral("第1部分1至3题"));
    EXPECT_EQ(parts[1].columnName(), QStringLiteral("第2部分2至5题"));
    buildPartTable(dbs.grade(), SubjectDbs::subjectOne(), parts);
    // K2 has A on questions 1, 3 and 5, so part 1 gives 2 + 2 = 4 and part 2 gives 2. K3 stays out
    // of the average too: (12 + 6) / 2 = 9.
    EXPECT_EQ(dbs.rows(QStringLiteral("select * from bf")),
              (QStringList{QStringLiteral("K1|名|12|3.5|4|4"), QStringLiteral("K2|名|6|0|4|2"),
                           QStringLiteral("平均分|~|9|1.75|4|3")}));
}

TEST_F(PartScores, TitlesAndEqualTitles) {
    card(QStringLiteral("K1"), QStringLiteral("AAAAAA"), QStringLiteral("A卷"), 12);
    ensureTitleTable(dbs.grade());
    // The blanks around the first title must be gone from the column name.
    dbs.exec(QStringLiteral("insert into bfsz values (1, ' 听力 '), (2, '阅读')"));
    QList<TbzdaBFF> parts = partList(dbs.grade(), QStringLiteral("1"));
    EXPECT_EQ(parts[0].columnName(), QStringLiteral("听力"));
    buildPartTable(dbs.grade(), SubjectDbs::subjectOne(), parts);
    EXPECT_EQ(dbs.rows(QStringLiteral("select \"听力\", \"阅读\" from bf where 考号 = 'K1'")),
              QStringList{QStringLiteral("4|4")});
    // Without a where clause both parts get the same title, so the two part columns clash.
    dbs.exec(QStringLiteral("update bfsz set bfbt = '听力'"));
    parts = partList(dbs.grade(), QStringLiteral("1"));
    try {
        buildPartTable(dbs.grade(), SubjectDbs::subjectOne(), parts);
        FAIL() << "two columns of one name";
    } catch (const AppError &e) {
        EXPECT_TRUE(e.message().startsWith(PartTableFailedMessage));
    }
    // The two rows are K1 and the average row of the first build.
    EXPECT_EQ(dbs.rows(QStringLiteral("select count(*) from bf")), QStringList{QStringLiteral("2")})
        << "the table of the run before stays";
}

TEST(PartPage, RefusedWithoutKeyOrParts) {
    SubjectDbs dbs;
    EXPECT_EQ(partPageRefusal(dbs.grade(), QStringLiteral("1")), NoKeyMessage);
    EXPECT_TRUE(creatTable(dbs.grade(), QStringLiteral("1A")));
    // An empty part code and a NULL one both count as no part.
    dbs.exec(QStringLiteral("insert into \"1A\" (th, bf) values (1, ''), (2, NULL)"));
    EXPECT_EQ(partPageRefusal(dbs.grade(), QStringLiteral("1")), NoPartsMessage);
}

} // namespace
