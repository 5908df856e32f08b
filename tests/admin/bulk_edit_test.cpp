// The bulk character edit: the four modes on one value, positions counted in code page 936 bytes,
// and the pass over the rows shown, stored all at once or not at all.
#include "registration_fixture.h"

#include "admin/bulk_edit.h"
#include "admin/registration_processing.h"
#include "data/tdm.h"
#include "platform/app_error.h"
#include "tests/support/recording_run.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace registration_fixture;
using namespace Qt::StringLiterals;

namespace {

using Mode = BulkEdit::Mode;

// The builders leave the field unset, since a single value needs none. Tests that run over rows
// set it themselves.
BulkEdit replace(const QString &from, const QString &to) {
    BulkEdit e;
    e.mode = Mode::Replace;
    e.from = from;
    e.to = to;
    return e;
}
// Start and end count from 1 and are both included, in code page 936 bytes, where a Chinese
// character takes two positions.
BulkEdit replaceRange(int start, int end, const QString &from, const QString &to) {
    BulkEdit e = replace(from, to);
    e.mode = Mode::ReplaceRange;
    e.start = start;
    e.end = end;
    return e;
}
// The text goes in front of the given position. Position 0 acts like 1, and a position past the
// end appends.
BulkEdit insertAt(int position, const QString &text) {
    BulkEdit e;
    e.mode = Mode::Insert;
    e.position = position;
    e.text = text;
    return e;
}
// A count that reaches past the end is cut there, while a start outside the value or a count of 0
// deletes nothing.
BulkEdit deleteAt(int position, int count) {
    BulkEdit e;
    e.mode = Mode::Delete;
    e.position = position;
    e.count = count;
    return e;
}

// One row of the table below: an edit, the value it is applied to and the outcome. An unchanged
// value and a refused one are different results.
struct ValueCase {
    const char *name;
    BulkEdit edit;
    QString value;
    std::optional<QString> expected; // nullopt: refused, it would cut a character in two
};

// GoogleTest finds this by argument lookup and prints the case name in place of the raw bytes of
// the struct.
void PrintTo(const ValueCase &c, std::ostream *os) {
    *os << c.name;
}

class Transform : public ::testing::TestWithParam<ValueCase> {};

TEST_P(Transform, GivesTheEditedValue) {
    EXPECT_EQ(transformValue(GetParam().edit, GetParam().value), GetParam().expected);
}

// In 张三 the characters take positions 1-2 and 3-4. Deleting two at position 2 would take half of
// each, so it is refused, while in A张B the same edit covers exactly 张 and leaves AB. A range
// limits where matches count: 555 with range 2 to 3 becomes 566. A range longer than the value is
// simply cut here, so 512 with range 1 to 4 becomes 519.
INSTANTIATE_TEST_SUITE_P(
    Golden, Transform,
    ::testing::Values(
        ValueCase{"ReplaceIgnoresCase", replace(u"ab"_s, u"X"_s), u"Abcab"_s, u"XcX"_s},
        ValueCase{"ReplaceChinese", replace(u"张"_s, u"章"_s), u"张三张"_s, u"章三章"_s},
        ValueCase{"ReplaceInEmpty", replace(u"a"_s, u"b"_s), QString(), QString()},
        ValueCase{"RangeFirstPosition", replaceRange(1, 1, u"5"_s, u"6"_s), u"512"_s, u"612"_s},
        ValueCase{"RangeOutsideIsKept", replaceRange(2, 3, u"5"_s, u"6"_s), u"555"_s, u"566"_s},
        ValueCase{"RangePastAShortValue", replaceRange(1, 4, u"2"_s, u"9"_s), u"512"_s, u"519"_s},
        ValueCase{"RangeOnWholeCharacters", replaceRange(3, 4, u"三"_s, u"四"_s), u"张三丰"_s, u"张四丰"_s},
        ValueCase{"RangeStartingInsideACharacter", replaceRange(2, 3, u"三"_s, u"四"_s), u"张三丰"_s,
                  std::nullopt},
        ValueCase{"RangeEndingInsideACharacter", replaceRange(1, 3, u"张"_s, u"章"_s), u"张三"_s,
                  std::nullopt},
        ValueCase{"InsertAtFront", insertAt(1, u"0"_s), u"01010001"_s, u"001010001"_s},
        ValueCase{"InsertBeforeZero", insertAt(0, u"0"_s), u"12"_s, u"012"_s},
        ValueCase{"InsertPastTheEnd", insertAt(99, u"9"_s), u"01010001"_s, u"010100019"_s},
        ValueCase{"InsertAfterTheLast", insertAt(9, u"9"_s), u"01010001"_s, u"010100019"_s},
        ValueCase{"InsertBetweenCharacters", insertAt(3, u"X"_s), u"张三"_s, u"张X三"_s},
        ValueCase{"InsertInsideACharacter", insertAt(2, u"X"_s), u"张三"_s, std::nullopt},
        ValueCase{"InsertIntoEmpty", insertAt(5, u"无"_s), QString(), u"无"_s},
        ValueCase{"DeleteTheFirstCharacter", deleteAt(1, 2), u"张三"_s, u"三"_s},
        ValueCase{"DeleteHalfOfTwoCharacters", deleteAt(2, 2), u"张三"_s, std::nullopt},
        ValueCase{"DeleteToTheEnd", deleteAt(3, 99), u"张三"_s, u"张"_s},
        ValueCase{"DeletePastTheEndIsNothing", deleteAt(5, 1), u"张三"_s, u"张三"_s},
        ValueCase{"DeleteBeforeTheStartIsNothing", deleteAt(0, 2), u"张三"_s, u"张三"_s},
        ValueCase{"DeleteNoneIsNothing", deleteAt(1, 0), u"张三"_s, u"张三"_s},
        ValueCase{"DeleteMixed", deleteAt(2, 2), u"A张B"_s, u"AB"_s}),
    [](const auto &c) { return std::string(c.param.name); });

// The index is the position in the column choice, and the result is the field to edit. An index
// past the last choosable column gives an empty name.
TEST(XGzdm, MapsTheColumnChoice) {
    EXPECT_EQ(XGzdm(0), u"kh"_s);
    EXPECT_EQ(XGzdm(1), u"ksname"_s);
    EXPECT_EQ(XGzdm(7), u"lxdh"_s);
    EXPECT_EQ(XGzdm(8), QString()) << "the remark cannot be chosen";
}

class BulkPass : public ::testing::Test {
protected:
    // Two numbers begin with 2 and one with 3, so the pattern 2* shows some of the rows and leaves
    // one to prove that it is not touched.
    void SetUp() override {
        for (const auto &[kh, name] :
             {std::pair{u"21"_s, u"张三"_s}, {u"22"_s, u"李四"_s}, {u"31"_s, u"王五"_s}})
            insertRow(u"xmk1"_s, named(kh, name));
    }
    Dataset &xmk() { return *world.dm().xmk; }
    void show(const BoundQuery &q) {
        xmk().setSql(q.sql, q.values);
        xmk().open();
    }
    // Sorting by number makes row indexes predictable, which the tests that set the current row
    // depend on.
    void showAll() { show({xmkBaseSql(u"1"_s) + u" order by kh"_s, {}}); }
    // Reads the table itself and not the open dataset, so it shows what was stored. Any field
    // other than kh gives the names.
    QStringList column(const QString &field) {
        QStringList out;
        for (const Row &r : tableRows(u"xmk1"_s))
            out << (field == u"kh"_s ? r.kh : r.ksname);
        return out;
    }

    World world;
    LongRun run; // shows nothing
};

TEST_F(BulkPass, ChangesOnlyTheRowsShownAndTheGridSeesThemWithoutAQuery) {
    show(patternQuery(xmkBaseSql(u"1"_s), u"2*"_s));
    BulkEdit edit = insertAt(1, u"0"_s);
    edit.field = u"kh"_s;
    ASSERT_EQ(refuseBulkEdit(edit, xmk()), std::nullopt);
    // The spies start after the rows are shown, so they count only what the pass itself does.
    QSignalSpy opened(&xmk(), &Dataset::opened);
    QSignalSpy changed(&xmk(), &Dataset::rowsChanged);
    RecordingRun recording;
    runBulkEdit(edit, xmk(), world.dm().sysdb(), recording);
    EXPECT_EQ(column(u"kh"_s), (QStringList{u"021"_s, u"022"_s, u"31"_s}));
    EXPECT_EQ(opened.size(), 0);
    EXPECT_EQ(changed.size(), 1) << "one notice for the whole pass";
    // The open dataset already has the new value in its second row although it was not opened
    // again.
    EXPECT_EQ(xmk().cell(1, xmk().fieldIndex(u"kh"_s)).toString(), u"022"_s);
    // Progress runs from 0 to the number of rows shown, 2, with one step after each row.
    EXPECT_EQ(recording.ranges, (QList<std::pair<int, int>>{{0, 2}}));
    EXPECT_EQ(recording.values, (QList<int>{0, 1, 2}));
    EXPECT_EQ(recording.cancelChecks, 0) << "the pass is one change and runs to its end";
}

// The first row, 21 to 921, can be stored; the second, 22 to 922, collides with the added row. The
// first change must then be undone too.
TEST_F(BulkPass, AValueTheDatabaseRefusesLeavesEveryRowAsItWas) {
    insertRow(u"xmk1"_s, named(u"922"_s, u"赵六"_s)); // what the second row would become
    show(patternQuery(xmkBaseSql(u"1"_s), u"2*"_s));
    BulkEdit edit = insertAt(1, u"9"_s);
    edit.field = u"kh"_s;
    try {
        runBulkEdit(edit, xmk(), world.dm().sysdb(), run);
        FAIL() << "the colliding prefix was stored";
    } catch (const AppError &e) {
        // Rows are counted from 1 in the message, and the number quoted is the one before the
        // edit. Only the start is compared, since the reason follows it.
        EXPECT_TRUE(e.message().startsWith(u"第2行（考号22）不能更新，所有记录保持原样："_s))
            << e.message().toStdString();
    }
    EXPECT_EQ(column(u"kh"_s), (QStringList{u"21"_s, u"22"_s, u"31"_s, u"922"_s}));
    EXPECT_EQ(xmk().cell(0, xmk().fieldIndex(u"kh"_s)).toString(), u"21"_s) << "the rows show what is stored";
    // The dataset must not be left in the middle of an edit after the failure.
    EXPECT_EQ(xmk().state(), Dataset::State::Browse);
}

TEST_F(BulkPass, AValueTooLongForItsColumnIsRefusedLikeTheDatabaseWould) {
    showAll();
    // Nineteen zeros in front of a two-digit number make 21 characters. SQLite does not enforce a
    // declared text length by itself, so an overlong value needs a check of its own.
    BulkEdit edit = insertAt(1, QString(19, u'0'));
    edit.field = u"kh"_s;
    EXPECT_THROW(runBulkEdit(edit, xmk(), world.dm().sysdb(), run), AppError);
    EXPECT_EQ(column(u"kh"_s), (QStringList{u"21"_s, u"22"_s, u"31"_s}));
}

// In 张三 the first two positions are one whole character, but in A王 they are the A and half of 王.
// One such row is enough to refuse the edit for all of them.
TEST_F(BulkPass, AnEditThatCutsACharacterInAnyRowIsRefusedBeforeItRuns) {
    insertRow(u"xmk1"_s, named(u"41"_s, u"A王"_s));
    showAll();
    BulkEdit edit = deleteAt(1, 2); // the first character of every name, but half of one in A王
    edit.field = u"ksname"_s;
    EXPECT_EQ(refuseBulkEdit(edit, xmk()), u"范围超界，请查证！"_s);
}

TEST_F(BulkPass, ARangeIsCheckedOnTheRowTheCursorStandsOn) {
    insertRow(u"xmk1"_s, named(u"41"_s, u"欧阳明日"_s));
    showAll();
    BulkEdit edit = replaceRange(5, 6, u"明"_s, u"月"_s);
    edit.field = u"ksname"_s;
    xmk().setCurrentRow(0); // 张三: four positions
    EXPECT_EQ(refuseRangeOnCurrentRow(edit, xmk()), u"范围超界，请查证！"_s)
        << "even if other rows are long enough";
    // Row 3 is the added name, since 41 sorts last. It has eight positions, and 明 takes 5 and 6.
    xmk().setCurrentRow(3);
    EXPECT_EQ(refuseRangeOnCurrentRow(edit, xmk()), std::nullopt);
    runBulkEdit(edit, xmk(), world.dm().sysdb(), run);
    // The pass runs over every row shown, not just the current one. The shorter names have nothing
    // in the range and stay as they are.
    EXPECT_EQ(column(u"ksname"_s), (QStringList{u"张三"_s, u"李四"_s, u"王五"_s, u"欧阳月日"_s}));

    // A start before position 1 and an end before the start are refused even on a row that is long
    // enough.
    for (const auto &[start, end] : {std::pair{0, 2}, {4, 3}}) {
        BulkEdit bad = replaceRange(start, end, u"a"_s, u"b"_s);
        bad.field = u"ksname"_s;
        EXPECT_EQ(refuseRangeOnCurrentRow(bad, xmk()), u"范围超界，请查证！"_s) << start << "-" << end;
    }
}

// The second pass starts from the values the first one left in the open dataset, with no new query
// in between. Position 99 is past the end, so each pass appends one Z.
TEST_F(BulkPass, RunningTwiceAppliesTheChangeTwice) {
    showAll();
    BulkEdit edit = insertAt(99, u"Z"_s);
    edit.field = u"ksname"_s;
    runBulkEdit(edit, xmk(), world.dm().sysdb(), run);
    runBulkEdit(edit, xmk(), world.dm().sysdb(), run);
    EXPECT_EQ(column(u"ksname"_s), (QStringList{u"张三ZZ"_s, u"李四ZZ"_s, u"王五ZZ"_s}));
}

} // namespace
