/*
 * Tests the merged multi-subject table zcj2, its filters and columns, and the standard score table
 * zcjbzf. The Subset tests insert scores into per-subject tables such as cj1, call buildSubset and
 * compare the rows it leaves in zcj2; the filter cases then query that table through a State. The
 * MultiZ tests start from a ready-made zcj, call multiStandardScores and compare zcjbzf with a
 * table ref, which the plain reference writer below fills one column at a time. Recording runs
 * stand in for the progress bar and can cancel a build, after which the previous table has to be
 * unchanged.
 */
#include "data/sql.h"
#include "platform/app_error.h"
#include "platform/numbers.h"
#include "reading/score_tables.h"
#include "stats/scores/multi_subject.h"
#include "stats/scores/standard_scores.h"
#include "tests/stats/subject_query_fixture.h"
#include "tests/support/recording_run.h"

#include <QHash>
#include <QSqlQuery>

#include <gtest/gtest.h>

#include <algorithm>

using namespace multisubject;

namespace {

// The reference of the multi-subject standard scores: one column at a time, every row read into
// memory, the scores computed there (the population σ of the values present, none when they are
// all equal) and written back by rowid.
struct Target {
    QString column;      // the score
    QString gradeColumn; // its standard score within all rows
    QString classColumn; // its standard score within the rows of its class
};

// A table row held in memory from the read to the write-back. An empty optional stands for NULL:
// no score, or no standard score.
struct Row {
    qint64 id = 0;
    QString classCode;
    std::optional<double> value;
    std::optional<double> gradeScore;
    std::optional<double> classScore;
};

// NULL and blank text count as no score, while a stored 0 is a score and takes part in mean and σ.
std::optional<double> optionalNumber(const QVariant &v) {
    if (v.isNull() || v.toString().trimmed().isEmpty())
        return std::nullopt;
    return v.toDouble();
}

// The typed null makes the bound parameter NULL, so a missing score also clears what the column
// held before.
QVariant stored(const std::optional<double> &v) {
    return v ? QVariant(*v) : QVariant(QMetaType(QMetaType::Double));
}

// Gives one result for each input in the same position, so callers can match by index. For {2,
// none, 4} the mean is 3 and σ is 1; the middle entry stays empty and does not count in either.
std::optional<QList<std::optional<double>>> standardScores(const QList<std::optional<double>> &values) {
    QList<double> present;
    for (const std::optional<double> &v : values) {
        if (v)
            present.append(*v);
    }
    // A single value counts as all equal. The values themselves are compared, as rounding in the
    // mean could leave a tiny σ above 0 for equal decimals.
    if (present.isEmpty() ||
        std::all_of(present.cbegin(), present.cend(), [&](double v) { return v == present.front(); }))
        return std::nullopt;
    double sum = 0;
    for (double v : std::as_const(present))
        sum += v;
    const double mean = sum / double(present.size());
    // This dereference relies on the return above, which keeps an empty list from getting here.
    const double sd = *numbers::populationStdDev(present);
    QList<std::optional<double>> out;
    out.reserve(values.size());
    for (const std::optional<double> &v : values)
        out.append(v ? std::optional<double>(zscores::standardScore(*v, mean, sd)) : std::nullopt);
    return out;
}

// The grade and class scores of rows, the class question asked for each class without spread.
// Returns nothing when the grade has no spread.
std::optional<zscores::Outcome> computeScores(QList<Row> &rows,
                                              const zscores::ZeroClassQuestion &askZeroClass) {
    QStringList classes; // in the order they first come
    // The hash keeps no order; the list above does, and it decides the order in which askZeroClass
    // is called.
    QHash<QString, QList<qsizetype>> members;
    QList<std::optional<double>> values;
    values.reserve(rows.size());
    for (qsizetype i = 0; i < rows.size(); ++i) {
        values.append(rows[i].value);
        const QString &code = rows[i].classCode;
        // Such a row still counts in the grade scores, as its value was added before this check.
        if (code.isEmpty())
            continue;
        auto it = members.find(code);
        if (it == members.end()) {
            classes.append(code);
            it = members.insert(code, {});
        }
        it->append(i);
    }
    // The grade comes first: without spread there, no row is touched and no class is asked about.
    const auto grade = standardScores(values);
    if (!grade)
        return std::nullopt;
    for (qsizetype i = 0; i < rows.size(); ++i)
        rows[i].gradeScore = (*grade)[i];
    for (const QString &code : std::as_const(classes)) {
        const QList<qsizetype> &indexes = members[code];
        QList<std::optional<double>> classValues;
        classValues.reserve(indexes.size());
        for (qsizetype i : indexes)
            classValues.append(rows[i].value);
        const auto scores = standardScores(classValues);
        if (!scores) {
            // A refusal ends the work at this class, but the grade scores and the classes done so
            // far stay in rows.
            if (!askZeroClass(code))
                return zscores::Outcome::Stopped;
            // The class scores stay empty and become NULL when written.
            continue;
        }
        for (qsizetype k = 0; k < indexes.size(); ++k)
            rows[indexes[k]].classScore = (*scores)[k];
    }
    return zscores::Outcome::Done;
}

// Writes both standard scores of one column. Without spread in the grade it returns before the
// transaction and the table keeps its values; after Stopped the partial scores are written all the
// same, which the stop test relies on.
zscores::Outcome referenceStandardScores(const QSqlDatabase &db, const QString &table, const Target &target,
                                         const zscores::ZeroClassQuestion &askZeroClass) {
    const QString t = sql::quoteIdent(table);
    QList<Row> rows;
    {
        // The inner block ends this select before the update starts on the same connection.
        QSqlQuery q = sql::exec(db, QStringLiteral("select rowid, bjdm, ") + sql::quoteIdent(target.column) +
                                        QStringLiteral(" from ") + t + QStringLiteral(" order by rowid"));
        while (q.next())
            rows.append({q.value(0).toLongLong(),
                         q.value(1).toString().trimmed(),
                         optionalNumber(q.value(2)),
                         {},
                         {}});
    }
    const std::optional<zscores::Outcome> outcome = computeScores(rows, askZeroClass);
    if (!outcome)
        return zscores::Outcome::GradeZeroSigma;

    // Without a transaction SQLite would commit each row's update by itself, which is slow and
    // could leave a column half written.
    sql::Transaction transaction(db);
    QSqlQuery update =
        sql::prepare(db, QStringLiteral("update ") + t + QStringLiteral(" set ") +
                             sql::quoteIdent(target.gradeColumn) + QStringLiteral(" = ?, ") +
                             sql::quoteIdent(target.classColumn) + QStringLiteral(" = ? where rowid = ?"));
    for (const Row &r : std::as_const(rows)) {
        update.bindValue(0, stored(r.gradeScore));
        update.bindValue(1, stored(r.classScore));
        update.bindValue(2, r.id);
        sql::exec(update);
    }
    transaction.commit();
    return *outcome;
}

// Subjects 1 and 2 and the combined paper 3. K3 has no row in subject 1; K4's absentee row there
// has no class code; K5 has no class code at all.
class Subset : public ::testing::Test {
protected:
    // cj1 is not created here, so it has to come with SubjectDbs. EXPECT is used because gtest's
    // fatal assertions do not compile in a constructor.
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
        // Only 2026010001 has a name row; the others must come through the name join with NULL.
        dbs.execSys(QStringLiteral("insert into xmk1 values ('2026010001', '张三', '借读')"));
    }
    // Adds one row to the table cj<k>; an invalid QVariant as bjdm is stored as NULL.
    void score(int k, const QString &kh, const QVariant &bjdm, double zcj, int njmc, int bjmc) {
        dbs.exec(QStringLiteral("insert into cj%1 (kh, bjdm, zcj, njmc, bjmc) values (?, ?, ?, ?, ?)").arg(k),
                 {kh, bjdm, zcj, njmc, bjmc});
    }
    // The last member marks a combined paper: its scores are listed but do not enter the total.
    const QList<SubjectRef> ticked{{QStringLiteral("1"), QStringLiteral("数学"), false},
                                   {QStringLiteral("2"), QStringLiteral("语文"), false},
                                   {QStringLiteral("3"), QStringLiteral("理综"), true}};
    SubjectDbs dbs;
};

// For 2026010001 the total is 80 + 90 = 170; the 30 of combined paper 3 is left out. The totals
// 170, 130, 95, 50, 40 rank 1 to 5. 2026040004 takes class 04 from subject 2, as its row in
// subject 1 has none, and 2026010003 gets 0 for subject 1, where it has no row. In the row text ~
// stands for NULL.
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
    // The bar has to end at the top of its range and must not go back.
    EXPECT_EQ(run.values.last(), 14);
    EXPECT_GE(run.values.size(), 6) << "the bar moves after every subject and while writing";
    EXPECT_TRUE(std::is_sorted(run.values.cbegin(), run.values.cend()));
}

// A name table that holds each exam number once (a unique key on kh), joined as it is, gives the
// rows of a name table without the key.
TEST_F(Subset, ANameTableKeyedByExamNumberGivesTheSameRows) {
    RecordingRun run;
    buildSubset(dbs.grade(), dbs.sys(), QStringLiteral("1"), ticked, run);
    const QString all = QStringLiteral("select * from zcj2 order by kh");
    const QStringList unkeyed = dbs.rows(all);
    dbs.execSys(QStringLiteral("drop table xmk1"));
    dbs.execSys(QStringLiteral(
        "create table xmk1 (kh varchar(20) primary key not null, ksname varchar(20), BZ varchar(50))"));
    dbs.execSys(QStringLiteral("insert into xmk1 values ('2026010001', '张三', '借读')"));
    buildSubset(dbs.grade(), dbs.sys(), QStringLiteral("1"), ticked, run);
    EXPECT_EQ(dbs.rows(all), unkeyed);
}

// Totals are exact to the scores' decimals, as the grid shows them: 85.3 + 90.4 + 77.1 is stored as
// 252.8, where adding the doubles gives 252.79999999999998.
TEST_F(Subset, TotalsAreStoredExactToTheScoresDecimals) {
    // Subject 4 is added because paper 3 is combined and would not count in the total.
    ASSERT_TRUE(CreatCjkTablb(dbs.grade(), QStringLiteral("4")));
    // The second and third rows reach 467.3 from different scores. Adding doubles can leave such
    // totals apart in the last bit, and equal totals would then get different ranks.
    const double scores[][3] = {{85.3, 90.4, 77.1}, {150.5, 150.4, 166.4}, {160.3, 150.4, 156.6}};
    for (int i = 0; i < 3; ++i) {
        const QString kh = QStringLiteral("202606000%1").arg(i);
        for (int k : {1, 2, 4})
            score(k, kh, QStringLiteral("06"), scores[i][k == 4 ? 2 : k - 1], 1, 1);
    }
    RecordingRun run;
    buildSubset(dbs.grade(), dbs.sys(), QStringLiteral("1"),
                {ticked[0], ticked[1], {QStringLiteral("4"), QStringLiteral("英语"), false}}, run);
    QSqlQuery q =
        sql::exec(dbs.grade(), QStringLiteral("select zcj from zcj2 where bjdm = '06' order by kh"));
    QStringList stored; // each stored double in its shortest decimal form
    while (q.next())
        stored.append(numbers::shortest(q.value(0).toDouble()));
    EXPECT_EQ(stored,
              (QStringList{QStringLiteral("252.8"), QStringLiteral("467.3"), QStringLiteral("467.3")}));
}

// Paper 3 has two rows, subject 1 three. A count of 3 after the second build shows that the old
// rows are gone.
TEST_F(Subset, OnlyCombinedPapersGiveATotalOfZeroAndRebuildReplaces) {
    RecordingRun run;
    buildSubset(dbs.grade(), dbs.sys(), QStringLiteral("1"), {ticked[2]}, run);
    EXPECT_EQ(dbs.rows(QStringLiteral("select distinct zcj from zcj2")), QStringList{QStringLiteral("0")});
    buildSubset(dbs.grade(), dbs.sys(), QStringLiteral("1"), {ticked[0]}, run);
    EXPECT_EQ(dbs.rows(QStringLiteral("select count(*) from zcj2")), QStringList{QStringLiteral("3")});
}

// One filter with the refusal or the exam numbers it should give; after a refusal nothing is
// selected, so shown stays empty.
struct FilterCase {
    const char *name;
    // Braces list kind, classes, range from and to, then the first position, last position and
    // digits of a partial match.
    Filter filter;
    std::optional<QString> refusal;
    QStringList shown;
};

void PrintTo(const FilterCase &c, std::ostream *os) {
    *os << c.name;
}

class Filters : public Subset, public ::testing::WithParamInterface<FilterCase> {};

// A refused filter ends the test before a table is built. PartialLongerDigits is not refused,
// though: three digits cannot equal positions 5 to 6, so it selects nothing.
TEST_P(Filters, RefuseOrSelect) {
    const FilterCase &c = GetParam();
    EXPECT_EQ(filterRefusal(c.filter), c.refusal);
    if (c.refusal)
        return;
    RecordingRun run;
    buildSubset(dbs.grade(), dbs.sys(), QStringLiteral("1"), ticked, run);
    const State state = makeState(QStringLiteral("初一"), ticked, ticked, true, c.filter, Order::ExamNumber);
    QStringList shown;
    // The first field of the row text is the exam number; Order::ExamNumber makes the list order
    // predictable.
    for (const QString &row : dbs.rows(state.sql(), state.values))
        shown << row.section(u'|', 0, 0);
    EXPECT_EQ(shown, c.shown);
}

using K = Filter::Kind;
// The bounds of a range are trimmed and inclusive, and compare as numbers: as text, 9 would sort
// after 2026010001 and NineToTenAsNumbers would find nothing. The 18-digit bounds differ by 1 and
// lie above 2^53, where doubles can no longer tell them apart, so a comparison by double would
// miss that they are reversed. Partial counts positions from 1: characters 5 to 6 of 2026010003
// are 01.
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
TEST(MultiColumns, CaptionsAndFieldsOfTheTableAndItsStandardScores) {
    const QList<SubjectRef> listed{{QStringLiteral("1"), QStringLiteral("数学"), false},
                                   {QStringLiteral("4"), QStringLiteral("理综"), true}};
    // Two subjects are listed and only 理综 is ticked: the table below has columns for both, the
    // standard scores for the ticked one alone.
    const State state = makeState(QStringLiteral("初一"), listed, {listed[1]}, false, {}, Order::ExamNumber);
    EXPECT_EQ(
        state.columnNames().join(u','),
        QStringLiteral("考号,姓名,备注,班级,总成绩,数学,数学级名次,数学班名次,理综,理综级名次,理综班名次"));
    // Field n belongs to caption n, so both lists have eleven entries in one order.
    EXPECT_EQ(
        state.sources().join(u','),
        QStringLiteral("kh,xm,BZ,bjdm,zcj,\"km1_zcj\",\"km1_njmc\",\"km1_bjmc\",\"km4_zcj\",\"km4_njmc\","
                       "\"km4_bjmc\""));
    QStringList standard;
    // The part before | names the group that neighbouring columns share. The remark and the
    // subjects' own ranks are not among these columns.
    for (const auto &[field, title] : standardColumns(state))
        standard << field + u'=' + title;
    EXPECT_EQ(
        standard.join(u','),
        QStringLiteral("kh=考号,xm=姓名,bjdm=班级,zcj=总成绩|成绩,njmc=总成绩|年级名次,bjmc=总成绩|班级名次,"
                       "njbzf=总成绩|年级标准分,bjbzf=总成绩|班级标准分,km4_zcj=理综|成绩,"
                       "km4_njbzf=理综|年级标准分,km4_bjbzf=理综|班级标准分"));
}

TEST_F(Subset, FullMarkLeavesCombinedPapersOut) {
    dbs.exec(QStringLiteral(
        "insert into csk (kmmc, zfs) values ('数学', '150'), ('语文', '150'), ('理综', '300')"));
    // 150 + 150; the 300 of 理综 is left out. With the first list empty, the second supplies 数学's
    // 150.
    EXPECT_DOUBLE_EQ(fullMark(dbs.grade(), ticked, {}), 300);
    EXPECT_DOUBLE_EQ(fullMark(dbs.grade(), {}, {ticked[0], ticked[2]}), 150);
    dbs.exec(QStringLiteral("update csk set zfs = 'x' where kmmc = '数学'"));
    // A full mark that is no number is an error; counting it as 0 would give too low a sum without
    // notice.
    EXPECT_THROW(fullMark(dbs.grade(), ticked, {}), AppError);
}

} // namespace

namespace {

// A subject row with a score and no ranks keeps its ranks empty; a subject without a score (or
// without a row) gives 0 for the score and both ranks.
TEST_F(Subset, StoredRanksCopiedAsTheyAreAndZeroOnlyWithoutAScore) {
    dbs.exec(QStringLiteral(
        "insert into cj1 (kh, bjdm, zcj, njmc, bjmc) values ('2026010003', '01', 75, null, null)"));
    dbs.exec(QStringLiteral(
        "insert into cj3 (kh, bjdm, zcj, njmc, bjmc) values ('2026040004', '04', null, 7, 7)"));
    RecordingRun run;
    ASSERT_TRUE(buildSubset(dbs.grade(), dbs.sys(), QStringLiteral("1"), ticked, run));
    // 2026010003 keeps its NULL ranks beside the 75. 2026040004 has a stored 0 in subject 1 and
    // keeps rank 3, while its NULL score in paper 3 becomes 0 and the ranks 7 there are dropped:
    // the zeros depend on NULL, not on the value 0.
    EXPECT_EQ(
        dbs.rows(QStringLiteral("select kh, km1_zcj, km1_njmc, km1_bjmc, km3_zcj, km3_njmc, km3_bjmc "
                                "from zcj2 where kh in ('2026010003', '2026040004', '2026990005') "
                                "order by kh")),
        (QStringList{QStringLiteral("2026010003|75|~|~|0|0|0"), QStringLiteral("2026040004|0|3|0|0|0|0"),
                     QStringLiteral("2026990005|0|0|0|0|0|0")}));
}

// Stopped while the rows are written: the previous zcj2 stays as it was, and the next build works.
TEST_F(Subset, StoppedBuildKeepsThePreviousTable) {
    RecordingRun first;
    ASSERT_TRUE(buildSubset(dbs.grade(), dbs.sys(), QStringLiteral("1"), {ticked[0]}, first));
    const QStringList before = dbs.rows(QStringLiteral("select * from zcj2 order by kh"));
    ASSERT_EQ(before.size(), 3);
    dbs.exec(QStringLiteral("with recursive n(i) as (select 0 union all select i + 1 from n where i < 20000) "
                            "insert into cj2 (kh, bjdm, zcj, njmc, bjmc) select printf('2027%06d', i), "
                            "printf('%02d', i % 40), i % 150, 1, 1 from n"));
    RecordingRun stopped;
    stopped.cancelNow();
    // The return value is how a caller tells a stopped build from a finished one; cancelChecks
    // shows that the build did ask.
    EXPECT_FALSE(buildSubset(dbs.grade(), dbs.sys(), QStringLiteral("1"), ticked, stopped));
    EXPECT_GT(stopped.cancelChecks, 0);
    EXPECT_EQ(dbs.rows(QStringLiteral("select * from zcj2 order by kh")), before);
    RecordingRun again;
    ASSERT_TRUE(buildSubset(dbs.grade(), dbs.sys(), QStringLiteral("1"), ticked, again));
    // i ran from 0 to 20000, so 20001 examinees join the fixture's five.
    EXPECT_EQ(dbs.rows(QStringLiteral("select count(*) from zcj2")), QStringList{QStringLiteral("20006")});
    EXPECT_GT(again.values.size(), 6) << "the bar moves while the rows are written";
}

// Ranks of the subset agree with the one rank helper on a grade with ties and classes.
TEST_F(Subset, RanksAreCompetitionRanksWithinGradeAndClass) {
    // 300 rows over 23 possible scores and 7 classes make ties certain.
    dbs.exec(QStringLiteral("with recursive n(i) as (select 0 union all select i + 1 from n where i < 299) "
                            "insert into cj2 (kh, bjdm, zcj, njmc, bjmc) select printf('2027%06d', i), "
                            "printf('%02d', i % 7), (i * 37) % 23, 1, 1 from n"));
    RecordingRun run;
    ASSERT_TRUE(buildSubset(dbs.grade(), dbs.sys(), QStringLiteral("1"), {ticked[1]}, run));
    // The query lists the rows whose rank differs from 1 + the number of strictly higher totals,
    // so 90, 80, 80, 70 rank 1, 2, 2, 4. A row without a class is expected to have class rank 1.
    const QStringList wrong = dbs.rows(QStringLiteral(
        "select kh from zcj2 as a where njmc <> 1 + (select count(*) from zcj2 as b where b.zcj > a.zcj) "
        "or bjmc <> case when bjdm is null then 1 else 1 + (select count(*) from zcj2 as b where b.bjdm = "
        "a.bjdm and b.zcj > a.zcj) end"));
    EXPECT_TRUE(wrong.isEmpty()) << wrong.join(u' ').toStdString();
}

// The standard-score table of several subjects against the one-column writer run column by column
// on a copy: every value equal, blanks and rows without a class included.
class MultiZ : public ::testing::Test {
protected:
    MultiZ() {
        dbs.exec(QStringLiteral(
            "create table zcj (kh varchar(20), xm varchar(10), BZ varchar(50), bjdm varchar(10), "
            "zcj float, bjmc integer, njmc integer, km1_zcj float, km1_njmc integer, "
            "km1_bjmc integer, km2_zcj float, km2_njmc integer, km2_bjmc integer)"));
        // Of i = 0 to 199, four rows (i % 50 = 7) have a NULL class and four (i % 50 = 8) a blank
        // one. The rest fall into classes 00 to 03. km1_zcj has gaps at multiples of 13, and
        // km2_zcj is 42 throughout class 03, which gives the one class without spread.
        dbs.exec(QStringLiteral(
            "with recursive n(i) as (select 0 union all select i + 1 from n where i < 199) "
            "insert into zcj (kh, xm, bjdm, zcj, bjmc, njmc, km1_zcj, km2_zcj) select printf('2026%06d', i), "
            "'n' || i, case when i % 50 = 7 then null when i % 50 = 8 then '' else printf('%02d', i % 4) "
            "end, "
            "(i * 37) % 101 + 0.5 * (i % 3), i % 9, i % 11, case when i % 13 = 0 then null else (i * 17) % "
            "61 end, "
            "case when i % 4 = 3 then 42 else (i * 7) % 19 end from n"));
        state.ticked = subjects;
        state.subjects = subjects;
    }
    // The reference: a copy of zcj with the columns of zcjbzf, written column by column.
    QStringList reference(const QStringList &columns, const zscores::ZeroClassQuestion &ask) {
        dbs.exec(QStringLiteral("drop table if exists ref"));
        // The columns stand in the order of zcjbzf, since both tables are read with select * and
        // compared as text.
        dbs.exec(
            QStringLiteral("create table ref (kh varchar(20), xm varchar(20), bjdm varchar(10), zcj float, "
                           "bjmc integer, njmc integer, njbzf float, bjbzf float, km1_zcj float, km1_njbzf "
                           "float, km1_bjbzf float, km2_zcj float, km2_njbzf float, km2_bjbzf float)"));
        dbs.exec(
            QStringLiteral("insert into ref (kh, xm, bjdm, zcj, bjmc, njmc, km1_zcj, km2_zcj) select kh, xm, "
                           "bjdm, zcj, bjmc, njmc, km1_zcj, km2_zcj from zcj"));
        for (const QString &c : columns) {
            // km1_zcj gives the prefix km1_ and so km1_njbzf and km1_bjbzf; the total zcj has
            // none. Four characters fit one-digit subject codes only.
            const QString prefix = c == QStringLiteral("zcj") ? QString() : c.left(4);
            // The first column that does not end in Done stops the loop and leaves the later
            // columns NULL, as multiStandardScores is expected to do.
            if (referenceStandardScores(
                    dbs.grade(), QStringLiteral("ref"),
                    {c, prefix + QStringLiteral("njbzf"), prefix + QStringLiteral("bjbzf")},
                    ask) != zscores::Outcome::Done)
                break;
        }
        return dbs.rows(QStringLiteral("select * from ref order by rowid"));
    }
    QStringList written() const { return dbs.rows(QStringLiteral("select * from zcjbzf order by rowid")); }

    const QList<SubjectRef> subjects{{QStringLiteral("1"), QStringLiteral("数学"), false},
                                     {QStringLiteral("2"), QStringLiteral("语文"), false}};
    State state;
    SubjectDbs dbs;
};

TEST_F(MultiZ, EveryValueAsTheOneColumnWriterGivesIt) {
    QStringList asked;
    const auto ask = [&](const QString &code) {
        asked << code;
        return true;
    };
    const StandardScoresRun run = multiStandardScores(dbs.grade(), state, ask);
    EXPECT_EQ(run.total, zscores::Outcome::Done);
    EXPECT_EQ(run.subjects, zscores::Outcome::Done);
    EXPECT_EQ(asked, QStringList{QStringLiteral("03")}) << "class 03's 语文 scores are all equal";
    const QStringList ours = written();
    asked.clear();
    EXPECT_EQ(ours,
              reference({QStringLiteral("zcj"), QStringLiteral("km1_zcj"), QStringLiteral("km2_zcj")}, ask));
    EXPECT_EQ(ours.size(), 200);
    EXPECT_EQ(dbs.rows(QStringLiteral("select count(*) from zcjbzf where bjbzf is not null")),
              QStringList{QStringLiteral("192")})
        << "rows without a class code have no class score";
}

// The question comes up for class 03 of 语文, last in the order of classes, so comparing with ref
// also checks that the scores of classes 00 to 02 are kept.
TEST_F(MultiZ, StopAtAClassWithoutSpreadEndsTheSubjectsThere) {
    const auto stop = [](const QString &) { return false; };
    const StandardScoresRun run = multiStandardScores(dbs.grade(), state, stop);
    EXPECT_EQ(run.total, zscores::Outcome::Done);
    EXPECT_EQ(run.subjects, zscores::Outcome::Stopped);
    EXPECT_EQ(run.subjectStopped, QStringLiteral("语文"));
    EXPECT_EQ(written(),
              reference({QStringLiteral("zcj"), QStringLiteral("km1_zcj"), QStringLiteral("km2_zcj")}, stop));
}

TEST_F(MultiZ, EqualTotalsWriteNoScoresAndEqualSubjectEndsTheLoop) {
    // With 5 everywhere 数学 has no spread in the grade. The loop ends there, so 语文 gets no scores
    // though it has spread.
    dbs.exec(QStringLiteral("update zcj set km1_zcj = 5"));
    const auto ask = [](const QString &) { return true; };
    StandardScoresRun run = multiStandardScores(dbs.grade(), state, ask);
    EXPECT_EQ(run.subjects, zscores::Outcome::GradeZeroSigma);
    EXPECT_EQ(run.subjectStopped, QStringLiteral("数学"));
    EXPECT_EQ(written(), reference({QStringLiteral("zcj"), QStringLiteral("km1_zcj")}, ask));
    EXPECT_EQ(dbs.rows(QStringLiteral("select count(*) from zcjbzf where km2_njbzf is not null")),
              QStringList{QStringLiteral("0")});

    // Now the total has no spread: the subjects are not scored either, but the 200 rows are still
    // written. coalesce finds a row with a value in even one of the six columns.
    dbs.exec(QStringLiteral("update zcj set zcj = 1"));
    run = multiStandardScores(dbs.grade(), state, ask);
    EXPECT_EQ(run.total, zscores::Outcome::GradeZeroSigma);
    EXPECT_EQ(dbs.rows(QStringLiteral("select count(*) from zcjbzf where coalesce(njbzf, bjbzf, km1_njbzf, "
                                      "km1_bjbzf, km2_njbzf, km2_bjbzf) is not null")),
              QStringList{QStringLiteral("0")});
    EXPECT_EQ(dbs.rows(QStringLiteral("select count(*) from zcjbzf")), QStringList{QStringLiteral("200")});
}

// Stopped while reading or while writing: zcjbzf stays as the run before left it.
TEST_F(MultiZ, StoppedRunKeepsThePreviousTable) {
    const auto goOn = [](const QString &) { return true; };
    multiStandardScores(dbs.grade(), state, goOn);
    const QStringList before = written();
    // 100000 extra rows give the run something to be stopped in; together with the first 200 they
    // make the 100200 counted below.
    dbs.exec(QStringLiteral("with recursive n(i) as (select 0 union all select i + 1 from n where i < 99999) "
                            "insert into zcj (kh, bjdm, zcj, km1_zcj, km2_zcj) select printf('2027%06d', i), "
                            "printf('%02d', i % 9), i % 301, i % 150, i % 97 from n"));
    // Each stop starts from the same previous table, as the first stop has to leave it unchanged.
    for (const int at : {0, 40}) {
        RecordingRun run;
        run.cancelAfterValue(at);
        const StandardScoresRun stopped = multiStandardScores(dbs.grade(), state, goOn, run);
        EXPECT_TRUE(stopped.stopped) << at;
        EXPECT_EQ(written(), before) << at;
        ASSERT_FALSE(run.ranges.isEmpty());
    }
    RecordingRun whole;
    EXPECT_FALSE(multiStandardScores(dbs.grade(), state, goOn, whole).stopped);
    EXPECT_EQ(dbs.rows(QStringLiteral("select count(*) from zcjbzf")), QStringList{QStringLiteral("100200")});
    EXPECT_EQ(whole.values.last(), whole.ranges.last().second);
}

TEST_F(MultiZ, NoSubjectTickedIsTheTableMessage) {
    // state.subjects is still filled, so the refusal depends on the ticked list alone.
    state.ticked.clear();
    // EXPECT_THROW would check the type but not the message.
    try {
        multiStandardScores(dbs.grade(), state, [](const QString &) { return true; });
        FAIL() << "no refusal";
    } catch (const AppError &e) {
        EXPECT_EQ(e.message(), zscores::TotalTableFailedMessage);
    }
}

} // namespace
