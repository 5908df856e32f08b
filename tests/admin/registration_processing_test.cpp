// Finding examinees in a grade's name table: exam-number patterns, digit-string ranges, searches
// within the rows shown, and the checks every writer of the table applies to a value.
#include "registration_fixture.h"

#include "admin/registration_processing.h"
#include "data/tdm.h"

#include <gtest/gtest.h>

using namespace registration_fixture;
using namespace Qt::StringLiterals;

namespace {

// The exam numbers a query finds, in its order.
QStringList found(const BoundQuery &q) {
    // Runs the query in the shared xmk dataset and leaves it open on the result. The shown-row
    // test relies on that, as it searches the rows left here.
    Dataset &xmk = *Tdm::instance().xmk;
    xmk.setSql(q.sql, q.values);
    xmk.open();
    QStringList out;
    for (int r = 0; r < xmk.rowCount(); ++r)
        out << xmk.cell(r, xmk.fieldIndex(u"kh"_s)).toString();
    return out;
}

// One search: the numbers stored, what is asked for, and what must come back in order.
struct SearchCase {
    const char *name;
    QStringList stored;
    QString pattern; // a pattern, or "from-to" for a range
    QStringList expected;
};

void PrintTo(const SearchCase &c, std::ostream *os) {
    *os << c.name;
}

// A new World for each case, so rows stored for one search cannot turn up in another.
class Search : public ::testing::TestWithParam<SearchCase> {
protected:
    World world;
};

TEST_P(Search, FindsExactlyTheMatchingRows) {
    const SearchCase &c = GetParam();
    for (const QString &kh : c.stored)
        insertRow(u"xmk1"_s, named(kh, u"某"_s));
    const QString base = xmkBaseSql(u"1"_s);
    // A hyphen marks a range, so a pattern in these cases must not contain one.
    if (c.pattern.contains(u'-')) {
        const QStringList bounds = c.pattern.split(u'-');
        // A range has to pass this check before its query is built; a refusal ends the case here.
        ASSERT_EQ(refuseRange(bounds[0], bounds[1]), std::nullopt);
        QStringList result = found(rangeQuery(base, bounds[0], bounds[1]));
        EXPECT_EQ(result, c.expected);
    } else {
        EXPECT_EQ(found(patternQuery(base, c.pattern)), c.expected);
    }
}

const QString ten = u"1000000000"_s; // 10 digits, above the 32-bit range's first digits
// At this size doubles are 16 apart, so numbers ending in 677, 678 and 679 would look equal. The
// cases using it need an exact comparison.
const QString eighteen = u"123456789012345678"_s;

// In the 99-120 case, 100 is inside and 98 outside by value, though as text "100" sorts before
// "99". The result still lists 100 first, so rows are ordered as text while bounds compare as
// numbers. The ten-digit case crosses 2147483647, the largest signed 32-bit value. In the
// patterns, 1** takes three characters, so 11 is left out.
INSTANTIATE_TEST_SUITE_P(
    Golden, Search,
    ::testing::Values(
        SearchCase{"EachStarIsOneCharacter", {u"101"_s, u"112"_s, u"11"_s}, u"1**"_s, {u"101"_s, u"112"_s}},
        SearchCase{"PatternCoversTheWholeNumber",
                   {u"0101"_s, u"01012"_s, u"1101"_s},
                   u"*101"_s,
                   {u"0101"_s, u"1101"_s}},
        SearchCase{"PatternWithoutMatch", {u"101"_s}, u"2**"_s, {}},
        SearchCase{"RangeOfOneNumber", {u"119"_s, u"120"_s, u"121"_s}, u"120-120"_s, {u"120"_s}},
        SearchCase{"RangeComparesNumbersNotText",
                   {u"100"_s, u"98"_s, u"99"_s, u"121"_s},
                   u"99-120"_s,
                   {u"100"_s, u"99"_s}},
        SearchCase{"TenDigitNumbers",
                   {ten, u"2147483648"_s, u"999999999"_s, u"9999999999"_s},
                   u"1000000000-3000000000"_s,
                   {ten, u"2147483648"_s}},
        SearchCase{"EighteenDigitNumbers",
                   {eighteen, u"123456789012345679"_s, u"123456789012345677"_s, u"12345678901234567"_s},
                   u"123456789012345678-999999999999999999"_s,
                   {eighteen, u"123456789012345679"_s}}),
    [](const auto &c) { return std::string(c.param.name); });

TEST(RangeCheck, RefusesAnEndBeforeItsStartComparedAsNumbers) {
    // As text "120" comes before "99", so a text comparison would let this range through.
    EXPECT_EQ(refuseRange(u"120"_s, u"99"_s), u"要查询的考号范围不正确，请查证！"_s);
    EXPECT_EQ(refuseRange(u"99"_s, u"120"_s), std::nullopt);
    // The ends differ by one in the last of 18 digits, so any rounding would hide that they are
    // reversed.
    EXPECT_EQ(refuseRange(u"123456789012345679"_s, u"123456789012345678"_s),
              u"要查询的考号范围不正确，请查证！"_s);
    // Equal ends are a valid range of one number.
    EXPECT_EQ(refuseRange(u"120"_s, u"120"_s), std::nullopt);
}

TEST(PatternQuery, TypedWildcardsOfSqlMatchOnlyThemselves) {
    World world;
    insertRow(u"xmk1"_s, named(u"1%2"_s, u"甲"_s));
    insertRow(u"xmk1"_s, named(u"1x2"_s, u"乙"_s));
    // The percent sign must match itself and the star one character. Taken as an SQL wildcard, the
    // percent would let 1x2 through as well.
    EXPECT_EQ(found(patternQuery(xmkBaseSql(u"1"_s), u"1%*"_s)), QStringList{u"1%2"_s});
}

TEST(ShownRows, NameAndExamNumberAreFoundOnlyAmongTheRowsShown) {
    World world;
    for (const auto &[kh, name] :
         {std::pair{u"101"_s, u"张三"_s}, {u"112"_s, u"李四"_s}, {u"11"_s, u"王五"_s}})
        insertRow(u"xmk1"_s, named(kh, name));
    Dataset &xmk = *world.dm().xmk;
    // The pattern needs three characters, so 101 and 112 are shown and 11, which belongs to 王五, is
    // not. Their row numbers are 0 and 1.
    ASSERT_EQ(found(patternQuery(xmkBaseSql(u"1"_s), u"1**"_s)).size(), 2);
    // Starts away from row 0, so a failed search that moved the cursor would be noticed.
    xmk.setCurrentRow(1);
    EXPECT_FALSE(findShownRow(xmk, u"ksname"_s, u"王五"_s)) << "in the table, not in the result";
    EXPECT_EQ(xmk.currentRow(), 1) << "cursor unchanged";
    EXPECT_FALSE(findShownRow(xmk, u"ksname"_s, u"张"_s)) << "the whole name only";
    EXPECT_TRUE(findShownRow(xmk, u"ksname"_s, u"张三"_s));
    EXPECT_EQ(xmk.currentRow(), 0);
    // 11 is the beginning of the shown 112, but the whole number has to match.
    EXPECT_FALSE(findShownRow(xmk, u"kh"_s, u"11"_s));
    EXPECT_TRUE(findShownRow(xmk, u"kh"_s, u"112"_s));
    EXPECT_EQ(xmk.currentRow(), 1);
}

// A value for one column and the message expected for it; nullopt means the value is accepted.
struct ValueCase {
    const char *name;
    QString column;
    QString value;
    std::optional<QString> refusal;
};

void PrintTo(const ValueCase &c, std::ostream *os) {
    *os << c.name;
}

class ColumnValues : public ::testing::TestWithParam<ValueCase> {};

TEST_P(ColumnValues, AreRefusedWhenTheColumnCannotHoldThem) {
    EXPECT_EQ(refuseNameValue(GetParam().column, GetParam().value), GetParam().refusal);
}

// Pairs at the limit and one above it fix the widths: 20 characters for an exam number and 4 for
// sex. Length counts characters and not bytes, so four Chinese characters fit. An exam number of
// blanks counts as empty, while an empty name is allowed. KSLB in capitals still gets its limit of
// 6, and a column the check does not know accepts 99 characters.
INSTANTIATE_TEST_SUITE_P(
    Golden, ColumnValues,
    ::testing::Values(ValueCase{"EmptyExamNumber", u"kh"_s, u"  "_s, u"考号不能为空"_s},
                      ValueCase{"ExamNumberOf20", u"kh"_s, QString(20, u'1'), std::nullopt},
                      ValueCase{"ExamNumberOf21", u"kh"_s, QString(21, u'1'),
                                u"“考号”超过20个字符："_s + QString(21, u'1')},
                      ValueCase{"SexOfFourChineseCharacters", u"xb"_s, u"男男男男"_s, std::nullopt},
                      ValueCase{"SexOfFive", u"xb"_s, u"男男男男男"_s, u"“性别”超过4个字符：男男男男男"_s},
                      ValueCase{"EmptyName", u"ksname"_s, QString(), std::nullopt},
                      ValueCase{"CategoryOf7", u"KSLB"_s, u"1234567"_s, u"“考生类别”超过6个字符：1234567"_s},
                      ValueCase{"RemarkOf50", u"BZ"_s, QString(50, u'备'), std::nullopt},
                      ValueCase{"UnknownColumn", u"other"_s, QString(99, u'x'), std::nullopt}),
    [](const auto &c) { return std::string(c.param.name); });

} // namespace

namespace {

TEST(RegistrationPrint, HeaderIsTheGradeNameAndTheDateEveryTime) {
    // A fixed day keeps the result independent of when the test runs.
    const QDate day(2026, 3, 1);
    const report::GridPrintOptions first = registrationPrintOptions(u"初一"_s, day);
    // The second call takes the same arguments, so any title text carried over from the first
    // would show up as a difference.
    const report::GridPrintOptions second = registrationPrintOptions(u"初一"_s, day);
    EXPECT_EQ(first.pageTitle, u"初一报名信息"_s);
    EXPECT_EQ(second.pageTitle, first.pageTitle) << "printing twice does not repeat the grade name";
    EXPECT_EQ(first.title, report::dateText(day));
    EXPECT_FALSE(first.landscape);
}

} // namespace
