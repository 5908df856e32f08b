/*
 * Checks how the marked rows of one subject are counted and deleted by pattern, by range or all at
 * once. The fixture creates cj1, the table of subject code 1, and fills it with seven fixed
 * numbers before each test. A deletion is judged twice: by the count it returns and by the rows
 * left, compared in insertion order with the list minus the expected ones.
 */
#include "data/sql.h"
#include "reading/marking_rows.h"
#include "reading/score_tables.h"
#include "tests/support/test_db.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// Each number has seven characters. The last three carry %, _ and a backslash in third place, to
// tell a pattern taken literally from one read as an SQL LIKE.
const QStringList Numbers = {u"0101001"_s, u"0101002"_s, u"0101011"_s, u"0102001"_s,
                             u"01%1001"_s, u"01_1001"_s, u"01\\1001"_s};

class MarkingRows : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(CreatCjkTablb(g.db(), QStringLiteral("1")));
        fill();
    }
    // Runs again before each pattern case, or deletions would add up: with 0101001 already gone,
    // 0101*** would find two rows instead of three.
    void fill() const {
        g.exec(QStringLiteral("delete from cj1"));
        for (const QString &kh : Numbers)
            g.exec(QStringLiteral("insert into cj1(kh, bjdm) values (?, '01')"), {kh});
    }
    QStringList left() const { return g.rows(QStringLiteral("select kh from cj1 order by rowid")); }
    QStringList without(const QStringList &gone) const {
        QStringList rest = Numbers;
        for (const QString &kh : gone)
            rest.removeOne(kh);
        return rest;
    }
    TemplateGradeDb g;
};

TEST_F(MarkingRows, CountsTheRowsOfTheSubjectsTable) {
    EXPECT_EQ(markedRowCount(g.db(), QStringLiteral("1")), Numbers.size());
    ASSERT_TRUE(CreatCjkTablb(g.db(), QStringLiteral("2")));
    EXPECT_EQ(markedRowCount(g.db(), QStringLiteral("2")), 0);
}

TEST_F(MarkingRows, PatternStarsStandForOneCharacterEachAndCoverTheWholeNumber) {
    const struct {
        const char *pattern;
        QStringList gone;
    } cases[] = {
        {"0101*01", {u"0101001"_s}},
        {"0101***", {u"0101001"_s, u"0101002"_s, u"0101011"_s}},
        {"0101*0", {}},                // too short: no prefix match
        {"*", {}},                     // one character covers no seven-character number
        {"01%1001", {u"01%1001"_s}},   // "%" is itself, not any run
        {"01_1001", {u"01_1001"_s}},   // "_" is itself, not any character
        {"01\\1001", {u"01\\1001"_s}}, // so is the escape character
        {"01*1001", {u"0101001"_s, u"01%1001"_s, u"01_1001"_s, u"01\\1001"_s}},
    };
    for (const auto &c : cases) {
        fill();
        const QString pattern = QString::fromUtf8(c.pattern);
        EXPECT_EQ(deleteMarkedRowsLike(g.db(), QStringLiteral("1"), pattern), c.gone.size()) << c.pattern;
        EXPECT_EQ(left(), without(c.gone)) << c.pattern;
    }
}

TEST_F(MarkingRows, RangeIncludesBothEndsComparedAsText) {
    // In text order % sorts before the digits, the backslash and _ after them, so those three
    // numbers fall outside the range.
    EXPECT_EQ(deleteMarkedRowsBetween(g.db(), QStringLiteral("1"), QStringLiteral("0101002"),
                                      QStringLiteral("0102001")),
              3);
    EXPECT_EQ(left(), without({u"0101002"_s, u"0101011"_s, u"0102001"_s}));
    // A range given backwards covers nothing.
    EXPECT_EQ(deleteMarkedRowsBetween(g.db(), QStringLiteral("1"), QStringLiteral("0101001"),
                                      QStringLiteral("0100000")),
              0);
    EXPECT_EQ(left().size(), Numbers.size() - 3);
}

TEST_F(MarkingRows, AllEmptiesOnlyThatSubjectsTable) {
    ASSERT_TRUE(CreatCjkTablb(g.db(), QStringLiteral("2")));
    g.exec(QStringLiteral("insert into cj2(kh) values ('0101001')"));
    EXPECT_EQ(deleteAllMarkedRows(g.db(), QStringLiteral("1")), Numbers.size());
    EXPECT_TRUE(left().isEmpty());
    EXPECT_EQ(markedRowCount(g.db(), QStringLiteral("2")), 1);
}

TEST_F(MarkingRows, NoCodeOrNoTableRaisesAndDeletesNothing) {
    // The code becomes part of the table name, which SQL cannot take as a bound value, so text
    // that is no plain code must end in DbError.
    for (const QString &kmid :
         {QString(), QStringLiteral("1 or 1=1"), QStringLiteral("1\"; drop table cj1; --")}) {
        EXPECT_THROW(deleteAllMarkedRows(g.db(), kmid), DbError) << kmid.toStdString();
        EXPECT_THROW(deleteMarkedRowsLike(g.db(), kmid, QStringLiteral("*")), DbError);
        EXPECT_THROW(markedRowCount(g.db(), kmid), DbError);
    }
    // A well-formed code, but this test creates no table for it.
    EXPECT_THROW(deleteAllMarkedRows(g.db(), QStringLiteral("9")), DbError);
    EXPECT_EQ(left(), Numbers);
}

} // namespace
