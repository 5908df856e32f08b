#include "platform/app_error.h"
#include "reading/score_tables.h"
#include "stats/scores/multi_subject.h"
#include "tests/stats/subject_query_fixture.h"
#include "tests/support/recording_run.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace multisubject;

namespace {

// Subjects 1 and 2 and the combined paper 3. K3 has no row in subject 1; K4's absentee row there
// has no class code; K5 has no class code at all.
class Subset : public ::testing::Test {
protected:
    Subset() {
        for (const char *k : {"2", "3"})
            EXPECT_TRUE(CreatCjkTablb(dbs.grade(), QString::fromLatin1(k)));
        score(1, QStringLiteral("2026010001"), QStringLiteral("01"), 80, 1, 1);
        score(1, QStringLiteral("2026020002"), QStringLiteral("02"), 70, 2, 1);
        score(1, QStringLiteral("2026040004"), QString(), 0, 3, 0);
        score(2, QStringLiteral("2026010001"), QStringLiteral("01"), 90, 1, 1);
        score(2, QStringLiteral("2026020002"), QStringLiteral("02"), 60, 2, 1);
        score(2, QStringLiteral("2026010003"), QStringLiteral("01"), 50, 3, 2);
        score(2, QStringLiteral("2026040004"), QStringLiteral("04"), 40, 4, 1);
        score(2, QStringLiteral("2026990005"), QVariant(), 95, 5, 1);
        score(3, QStringLiteral("2026010001"), QStringLiteral("01"), 30, 1, 1);
        score(3, QStringLiteral("2026020002"), QStringLiteral("02"), 20, 2, 1);
        dbs.execSys(QStringLiteral("create table xmk1 (kh varchar(20), ksname varchar(20), BZ varchar(50))"));
        dbs.execSys(QStringLiteral("insert into xmk1 values ('2026010001', '张三', '借读')"));
    }
    void score(int k, const QString &kh, const QVariant &bjdm, double zcj, int njmc, int bjmc) {
        dbs.exec(QStringLiteral("insert into cj%1 (kh, bjdm, zcj, njmc, bjmc) values (?, ?, ?, ?, ?)").arg(k),
                 {kh, bjdm, zcj, njmc, bjmc});
    }
    const QList<Subject> ticked{{QStringLiteral("1"), QStringLiteral("数学"), false},
                                {QStringLiteral("2"), QStringLiteral("语文"), false},
                                {QStringLiteral("3"), QStringLiteral("理综"), true}};
    SubjectDbs dbs;
};

TEST_F(Subset, TotalsRanksClassCodesAndNames) {
    RecordingRun run;
    buildSubset(dbs.grade(), dbs.sys(), QStringLiteral("1"), ticked, run);
    EXPECT_EQ(dbs.rows(QStringLiteral("select kh, xm, BZ, bjdm, zcj, njmc, bjmc, km1_zcj, km1_njmc, km2_zcj, "
                                      "km3_zcj from zcj2 order by kh")),
              (QStringList{QStringLiteral("2026010001|张三|借读|01|170|1|1|80|1|90|30"),
                           QStringLiteral("2026010003|~|~|01|50|4|2|0|0|50|0"),
                           QStringLiteral("2026020002|~|~|02|130|2|1|70|2|60|20"),
                           QStringLiteral("2026040004|~|~|04|40|5|1|0|3|40|0"),
                           QStringLiteral("2026990005|~|~|~|95|3|1|0|0|95|0")}));
    ASSERT_FALSE(run.ranges.isEmpty());
    EXPECT_EQ(run.ranges.first(), std::make_pair(0, 14));
    EXPECT_EQ(run.values.last(), 14);
    EXPECT_GE(run.values.size(), 6) << "the bar moves after every subject and while writing";
    EXPECT_TRUE(std::is_sorted(run.values.cbegin(), run.values.cend()));
}

TEST_F(Subset, OnlyCombinedPapersGiveATotalOfZeroAndRebuildReplaces) {
    RecordingRun run;
    buildSubset(dbs.grade(), dbs.sys(), QStringLiteral("1"), {ticked[2]}, run);
    EXPECT_EQ(dbs.rows(QStringLiteral("select distinct zcj from zcj2")), QStringList{QStringLiteral("0")});
    buildSubset(dbs.grade(), dbs.sys(), QStringLiteral("1"), {ticked[0]}, run);
    EXPECT_EQ(dbs.rows(QStringLiteral("select count(*) from zcj2")), QStringList{QStringLiteral("3")});
}

struct FilterCase {
    const char *name;
    Filter filter;
    std::optional<QString> refusal;
    QStringList shown;
};

void PrintTo(const FilterCase &c, std::ostream *os) {
    *os << c.name;
}

class Filters : public Subset, public ::testing::WithParamInterface<FilterCase> {};

TEST_P(Filters, RefuseOrSelect) {
    const FilterCase &c = GetParam();
    EXPECT_EQ(filterRefusal(c.filter), c.refusal);
    if (c.refusal)
        return;
    RecordingRun run;
    buildSubset(dbs.grade(), dbs.sys(), QStringLiteral("1"), ticked, run);
    const State state = makeState(QStringLiteral("初一"), ticked, ticked, true, c.filter, Order::ExamNumber);
    QStringList shown;
    for (const QString &row : dbs.rows(state.sql(), state.values))
        shown << row.section(u'|', 0, 0);
    EXPECT_EQ(shown, c.shown);
}

using K = Filter::Kind;
INSTANTIATE_TEST_SUITE_P(
    Golden, Filters,
    ::testing::Values(
        FilterCase{"All",
                   {},
                   std::nullopt,
                   {QStringLiteral("2026010001"), QStringLiteral("2026010003"), QStringLiteral("2026020002"),
                    QStringLiteral("2026040004"), QStringLiteral("2026990005")}},
        FilterCase{
            "Classes",
            {K::Classes, {QStringLiteral("01"), QStringLiteral("04")}, {}, {}, {}, {}, {}},
            std::nullopt,
            {QStringLiteral("2026010001"), QStringLiteral("2026010003"), QStringLiteral("2026040004")}},
        FilterCase{"NoClass", {K::Classes, {}, {}, {}, {}, {}, {}}, NoClassMessage, {}},
        FilterCase{
            "TenDigitRange",
            {K::Range, {}, QStringLiteral(" 2026010003"), QStringLiteral("2026040004 "), {}, {}, {}},
            std::nullopt,
            {QStringLiteral("2026010003"), QStringLiteral("2026020002"), QStringLiteral("2026040004")}},
        FilterCase{"NineToTenAsNumbers",
                   {K::Range, {}, QStringLiteral("9"), QStringLiteral("9999999999"), {}, {}, {}},
                   std::nullopt,
                   {QStringLiteral("2026010001"), QStringLiteral("2026010003"), QStringLiteral("2026020002"),
                    QStringLiteral("2026040004"), QStringLiteral("2026990005")}},
        FilterCase{"EighteenDigitsReversed",
                   {K::Range,
                    {},
                    QStringLiteral("123456789012345679"),
                    QStringLiteral("123456789012345678"),
                    {},
                    {},
                    {}},
                   BadRangeMessage,
                   {}},
        FilterCase{"EighteenDigits",
                   {K::Range,
                    {},
                    QStringLiteral("123456789012345678"),
                    QStringLiteral("123456789012345679"),
                    {},
                    {},
                    {}},
                   std::nullopt,
                   {}},
        FilterCase{
            "MissingBound", {K::Range, {}, QStringLiteral("1"), QString(), {}, {}, {}}, NoRangeMessage, {}},
        FilterCase{"Partial",
                   {K::Partial, {}, {}, {}, QStringLiteral("5"), QStringLiteral("6"), QStringLiteral("01")},
                   std::nullopt,
                   {QStringLiteral("2026010001"), QStringLiteral("2026010003")}},
        FilterCase{"PartialLongerDigits",
                   {K::Partial, {}, {}, {}, QStringLiteral("5"), QStringLiteral("6"), QStringLiteral("010")},
                   std::nullopt,
                   {}},
        FilterCase{"PartialStartZero",
                   {K::Partial, {}, {}, {}, QStringLiteral("0"), QStringLiteral("2"), QStringLiteral("20")},
                   BadPartialMessage,
                   {}},
        FilterCase{"PartialReversed",
                   {K::Partial, {}, {}, {}, QStringLiteral("6"), QStringLiteral("5"), QStringLiteral("01")},
                   BadPartialMessage,
                   {}},
        FilterCase{"PartialIncomplete",
                   {K::Partial, {}, {}, {}, QStringLiteral("5"), QString(), QStringLiteral("01")},
                   NoPartialMessage,
                   {}}),
    [](const auto &c) { return std::string(c.param.name); });

// Band limits sum the full marks of subjects that count in a total.
TEST_F(Subset, FullMarkLeavesCombinedPapersOut) {
    dbs.exec(QStringLiteral(
        "insert into csk (kmmc, zfs) values ('数学', '150'), ('语文', '150'), ('理综', '300')"));
    EXPECT_DOUBLE_EQ(fullMark(dbs.grade(), ticked, {}), 300);
    EXPECT_DOUBLE_EQ(fullMark(dbs.grade(), {}, {ticked[0], ticked[2]}), 150);
    dbs.exec(QStringLiteral("update csk set zfs = 'x' where kmmc = '数学'"));
    EXPECT_THROW(fullMark(dbs.grade(), ticked, {}), AppError);
}

} // namespace
