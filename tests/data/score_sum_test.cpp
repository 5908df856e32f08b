#include "data/score_sum.h"
#include "data/sql.h"
#include "tests/support/test_db.h"

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

class ScoreSum : public ::testing::Test {
protected:
    void SetUp() override {
        scoresum::install(db);
        // Scores as the score tables hold them: columns without a type, so text stays text.
        sql::exec(db, QStringLiteral("create table t(a, b)"));
    }
    // scoresum(a, b) and the total the tables used to be given, coalesce(a, 0) + coalesce(b, 0).
    std::pair<QVariant, QVariant> sums(const QVariant &a, const QVariant &b) {
        sql::exec(db, QStringLiteral("delete from t"));
        sql::exec(db, QStringLiteral("insert into t values (?, ?)"), {a, b});
        QSqlQuery q =
            sql::exec(db, QStringLiteral("select scoresum(a, b), coalesce(a, 0) + coalesce(b, 0) from t"));
        EXPECT_TRUE(q.next());
        return {q.value(0), q.value(1)};
    }
    QTemporaryDir dir;
    TestDb file{dir.filePath(QStringLiteral("t.db"))};
    QSqlDatabase db = file.db();
};

// Wherever the old sum was exact (scores binary holds, and whatever text SQL reads as a number) the
// stored total is the same value.
TEST_F(ScoreSum, GivesTheOldTotalWhereItWasExact) {
    const QVariant null;
    const QList<std::pair<QVariant, QVariant>> cases = {
        {85.5, 90.25},
        {-12.5, 40},
        {-3, -4.75},
        {null, 77.5},
        {null, null},
        {QStringLiteral(""), 12.5},
        {QStringLiteral("   "), 12.5},
        {QStringLiteral("abc"), 12.5},
        {QStringLiteral("12.5"), QStringLiteral("3")},
        {QStringLiteral(" 12.5 "), 1},
        {QStringLiteral("12abc"), 1},
        {QStringLiteral("-7.25"), 0},
        {QStringLiteral("1e2"), 0.5},
        {120, 30},
        {0, 0},
    };
    for (const auto &[a, b] : cases) {
        const auto [now, before] = sums(a, b);
        EXPECT_EQ(now.toDouble(), before.toDouble())
            << a.toString().toStdString() << " + " << b.toString().toStdString();
    }
}

TEST_F(ScoreSum, AddsTheDecimalsAsEntered) {
    EXPECT_EQ(sums(85.3, 90.4).first.toDouble(), 175.7);
    EXPECT_EQ(sums(QStringLiteral("85.3"), QStringLiteral("77.1")).first.toDouble(), 162.4);
    EXPECT_EQ(sql::scalar(db, QStringLiteral("select scoresum(85.3, 90.4, 77.1)")).toDouble(), 252.8);
    EXPECT_EQ(sql::scalar(db, QStringLiteral("select scoresum()")).toDouble(), 0.0);
}

} // namespace
