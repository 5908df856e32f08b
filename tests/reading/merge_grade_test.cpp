// Merging a grade's subjects into its total table zcj.
#include "subjective_fixture.h"
#include "tests/support/test_db.h"

#include "platform/numbers.h"
#include "reading/grade_merge.h"
#include "reading/ranks.h"
#include "reading/subjective_scores.h"
#include "tests/support/recording_run.h"
#include "tests/support/test_home.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace Qt::StringLiterals;

using subjective_fixture::addScoreRows;

namespace {

// One exam of one grade, held in two databases: sys has the subject list KMZD and the merge
// register BAK, grade has the score tables cj0 to cj3 and the totals ZCj. SetUp gives each subject
// a different kind of input, request() turns the subject list into a merge request, and the tests
// read the outcome back through totals(), columns() and tables(). Many expected rows rest on these
// few figures, so a score changed in SetUp changes the golden totals too.
class GradeMergeTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Whatever list the system database came with is cleared first, so subjectEntries gives
        // these five subjects. The last value, TFKM, is 1 for 综合 and marks it as the combined
        // paper.
        sys.exec(QStringLiteral("delete from KMZD"));
        sys.exec(
            QStringLiteral("insert into KMZD (KMID, KMName, TFKM) values "
                           "(0, '语文', 0), (1, '数学', 0), (2, '英语', 0), (3, '综合', 1), (4, '物理', 0)"));
        // The name table belongs to grade number 1 in request(). It leaves out 0102003 on purpose,
        // so one merged examinee has neither name nor remark and shows as ~|~ in the golden rows.
        sys.exec(QStringLiteral("create table xmk1 (kh varchar(20) primary key not null, ksname varchar(20), "
                                "BZ varchar(50))"));
        sys.exec(
            QStringLiteral("insert into xmk1 values ('0101001', '张三', '走读'), ('0101002', '李四', null), "
                           "('0102001', '王五', null), ('0102002', '赵六', null)"));

        // A subject without subjective scores.
        addScoreRows(grade.db(), QStringLiteral("0"),
                     {u"0101001|01|80|0|80"_s, u"0101002|01|70|0|70"_s, u"0102001|02|90|0|90"_s,
                      u"0102002|02|70|0|70"_s});
        rank(QStringLiteral("0"));
        // A subject whose subjective scores are merged first.
        addScoreRows(grade.db(), QStringLiteral("1"),
                     {u"0101001|01|40|~|40"_s, u"0101002|01|50|~|50"_s, u"0102001|02|30|~|30"_s,
                      u"0102002|02|45|~|45"_s});
        ASSERT_TRUE(Createzgfcj(grade.db(), QStringLiteral("1")));
        // The posted scores raise the four stored totals to 40+45=85, 50+30=80, 30+50=80 and
        // 45+35=80. 0102003 gets 10 here but has no row in cj1, and the golden totals give that
        // examinee 0 for this subject.
        Postzgfdata(grade.db(), QStringLiteral("1"),
                    {{u"0101001"_s, 45},
                     {u"0101002"_s, 30},
                     {u"0102001"_s, 50},
                     {u"0102002"_s, 35},
                     {u"0102003"_s, 10}},
                    false);
        mergeSubjectiveScores(grade.db(), QStringLiteral("1"), false);
        // A subject with an absentee, and an examinee who sat only this one.
        addScoreRows(grade.db(), QStringLiteral("2"),
                     {u"0101001|01|60|0|60"_s, u"0101002|01|0|0|0|缺考"_s, u"0102001|02|75|0|75"_s,
                      u"0102003|02|55|0|55"_s});
        rank(QStringLiteral("2"));
        // A combined paper: merged, left out of the total.
        addScoreRows(grade.db(), QStringLiteral("3"), {u"0101001|01|20|0|20"_s, u"0102001|02|30|0|30"_s});
        rank(QStringLiteral("3"));
        // Subject 4 has no score table.
    }

    // Fills the grade rank njmc and the class rank bjmc of one score table. Call it after the rows
    // are added, since the ranks come from the totals stored at that moment. Subject 1 has no such
    // call in SetUp, though the golden rows expect ranks for it as well.
    void rank(const QString &kmid) {
        TJNJMC(grade.db(), kmid);
        TJBJMC(grade.db(), kmid);
    }

    // Lists every subject of KMZD and ticks those whose code is in `chosen`. The default also
    // ticks subject 4, which has no score table, so a plain request checks as well that such a
    // subject is passed over and not refused.
    GradeMergeRequest request(const QStringList &chosen = {u"0"_s, u"1"_s, u"2"_s, u"3"_s, u"4"_s}) const {
        GradeMergeRequest r;
        r.subjects = subjectEntries(sys.db(), grade.db());
        for (Tkmsz &s : r.subjects)
            s.chosen = chosen.contains(s.code);
        r.gradeName = QStringLiteral("一年级");
        r.gradeNumber = QStringLiteral("1");
        r.systemDatabase = home.sysdataPath();
        r.examName = QStringLiteral("期中考试");
        r.connectionString =
            QStringLiteral("Data Source=") + home.path(QStringLiteral("期中考试/GRADE1/gradedata.db"));
        r.date = QDate(2026, 11, 3);
        return r;
    }

    // Takes the columns with select *, so the expected rows depend on the column order that
    // columns() checks.
    QStringList totals() const { return grade.rows(QStringLiteral("select * from zcj order by kh")); }
    QStringList columns() const {
        // SQLite matches table names without regard to case, so zcj finds the table stored as ZCj.
        // tables() returns names as stored and therefore shows ZCj.
        return grade.rows(QStringLiteral("select name from pragma_table_info('zcj') order by cid"));
    }
    QStringList tables() const {
        return grade.rows(
            QStringLiteral("select name from sqlite_master where type = 'table' order by name"));
    }

    // The order of these members matters: sys is opened on a path that home supplies, so home must
    // be constructed before it, and it is destroyed after sys.
    TestHome home;
    TestDb sys{home.sysdataPath()};
    TemplateGradeDb grade;
};

TEST_F(GradeMergeTest, SubjectEntriesFollowKMZD) {
    const QVector<Tkmsz> entries = subjectEntries(sys.db(), grade.db());
    ASSERT_EQ(entries.size(), 5);
    QStringList shown;
    // Each entry becomes code and name, then * for a combined paper, then + if its score table
    // exists or - if it does not.
    for (const Tkmsz &e : entries)
        shown << e.code + e.name + (e.combined ? u"*"_s : u""_s) + (e.exists ? u"+"_s : u"-"_s);
    EXPECT_EQ(shown, (QStringList{u"0语文+"_s, u"1数学+"_s, u"2英语+"_s, u"3综合*+"_s, u"4物理-"_s}));
}

TEST_F(GradeMergeTest, ThreeSubjectsAndACombinedPaperGiveTheGoldenTotals) {
    QList<std::pair<int, int>> steps;
    const GradeMergeResult result = mergeGrade(grade.db(), request(), [&](int value, int maximum) {
        steps.append({value, maximum});
    });
    // Five rows from four subjects: an examinee gets a row when at least one merged subject has
    // one. 0102003 sat subject 2 alone and is still counted.
    EXPECT_EQ(result.rows, 5);
    EXPECT_EQ(result.merged, (QStringList{u"0"_s, u"1"_s, u"2"_s, u"3"_s}));
    EXPECT_TRUE(result.names);

    EXPECT_EQ(columns(), (QStringList{u"kh"_s, u"xm"_s, u"BZ"_s, u"bjdm"_s, u"zcj"_s, u"bjmc"_s, u"njmc"_s,
                                      u"km0_zcj"_s, u"km0_njmc"_s, u"km0_bjmc"_s, u"km1_zcj"_s, u"km1_njmc"_s,
                                      u"km1_bjmc"_s, u"km2_zcj"_s, u"km2_njmc"_s, u"km2_bjmc"_s, u"km3_zcj"_s,
                                      u"km3_njmc"_s, u"km3_bjmc"_s}));
    // kh|xm|BZ|bjdm|zcj|bjmc|njmc, then per subject score|grade rank|class rank.
    EXPECT_EQ(totals(), (QStringList{
                            u"0101001|张三|走读|01|225|1|2|80|2|1|85|1|1|60|2|1|20|2|1"_s,
                            u"0101002|李四|~|01|150|2|3|70|3|2|80|2|2|0|4|2|0|0|0"_s,
                            u"0102001|王五|~|02|245|1|1|90|1|1|80|2|1|75|1|1|30|1|1"_s,
                            u"0102002|赵六|~|02|150|2|3|70|3|2|80|2|1|0|0|0|0|0|0"_s,
                            u"0102003|~|~|02|55|3|5|0|0|0|0|0|0|55|3|2|0|0|0"_s,
                        }));
    // This compares tbl_name as plain text, so unlike a table name in a from clause it has to be
    // spelled ZCj exactly. The autoindex is the one SQLite makes itself for the key.
    EXPECT_EQ(grade.rows(
                  QStringLiteral("select name from sqlite_master where type = 'index' and tbl_name = 'ZCj'")),
              (QStringList{u"sqlite_autoindex_ZCj_1"_s, u"zcj_zcj"_s}));

    ASSERT_FALSE(steps.isEmpty());
    // The range is 15 here with five subjects ticked and also 15 in the refused run further down
    // with none, so it does not follow the number of ticks.
    EXPECT_EQ(steps.front(), std::make_pair(0, 15));
    EXPECT_EQ(steps.back(), std::make_pair(15, 15));

    // In BAK, njmc holds the name of the grade, whereas in the score and total tables the column
    // of that name holds the grade rank. The date is stored as year-month-day text.
    EXPECT_EQ(sys.rows(QStringLiteral("select njmc, ksmc, ksdate, bak from BAK")),
              (QStringList{QStringLiteral("一年级|期中考试|2026-11-03|Data Source=") +
                           home.path(QStringLiteral("期中考试/GRADE1/gradedata.db"))}));
}

TEST_F(GradeMergeTest, MergingAgainReplacesTotalsAndKeepsOneRegisterRow) {
    mergeGrade(grade.db(), request());
    // The second merge takes one subject for the same grade and exam. The columns of subjects 0, 1
    // and 3 must go, which shows that the table is built anew and not added to, and the register
    // row must take the later date without a second row appearing.
    GradeMergeRequest second = request({u"2"_s});
    second.date = QDate(2026, 11, 5);
    mergeGrade(grade.db(), second);
    EXPECT_EQ(columns(), (QStringList{u"kh"_s, u"xm"_s, u"BZ"_s, u"bjdm"_s, u"zcj"_s, u"bjmc"_s, u"njmc"_s,
                                      u"km2_zcj"_s, u"km2_njmc"_s, u"km2_bjmc"_s}));
    // Only the examinees of subject 2 remain.
    EXPECT_EQ(grade.rows(QStringLiteral("select kh, zcj, njmc from zcj order by kh")),
              (QStringList{u"0101001|60|2"_s, u"0101002|0|4"_s, u"0102001|75|1"_s, u"0102003|55|3"_s}));
    EXPECT_EQ(sys.rows(QStringLiteral("select njmc, ksmc, ksdate from BAK")),
              (QStringList{QStringLiteral("一年级|期中考试|2026-11-05")}));
    // No work table is left behind.
    EXPECT_EQ(tables(), (QStringList{u"FSX"_s, u"ZCj"_s, u"ZDL"_s, u"cj0"_s, u"cj1"_s, u"cj2"_s, u"cj3"_s,
                                     u"cjzgf1"_s, u"csk"_s}));
}

// The totals are exact to the scores' decimals: 85.3 + 90.4 + 77.1 is stored as 252.8 and
// 38.9 + 33.3 + 0 as 72.2, where adding the doubles gives 252.79999999999998 and 72.19999999999999.
TEST_F(GradeMergeTest, TotalsAreStoredExactToTheScoresDecimals) {
    // The else branch gives every other examinee the second figure. 0102002 has no row in cj2, so
    // the final 0 of that sum stands for a subject not sat, not for a stored score.
    grade.exec(QStringLiteral("update cj0 set zcj = case kh when '0101001' then 85.3 else 38.9 end"));
    grade.exec(QStringLiteral("update cj1 set zcj = case kh when '0101001' then 90.4 else 33.3 end"));
    grade.exec(QStringLiteral("update cj2 set zcj = case kh when '0101001' then 77.1 else 0 end"));
    mergeGrade(grade.db(), request({u"0"_s, u"1"_s, u"2"_s}));
    auto stored = [&](const QString &kh) { // the stored double in its shortest decimal form
        return numbers::shortest(grade.value(u"select zcj from zcj where kh = ?"_s, {kh}).toDouble());
    };
    EXPECT_EQ(stored(u"0101001"_s), u"252.8"_s);
    EXPECT_EQ(stored(u"0102002"_s), u"72.2"_s);
}

TEST_F(GradeMergeTest, OnlyCombinedPapersGiveTotalZero) {
    // The combined score stays in km3_zcj but adds nothing to zcj. Both examinees therefore tie at
    // 0 and share rank 1, although their papers scored 20 and 30.
    mergeGrade(grade.db(), request({u"3"_s}));
    EXPECT_EQ(grade.rows(QStringLiteral("select kh, zcj, njmc, bjmc, km3_zcj from zcj order by kh")),
              (QStringList{u"0101001|0|1|1|20"_s, u"0102001|0|1|1|30"_s}));
}

TEST_F(GradeMergeTest, GradeWithoutNameTableKeepsEmptyNames) {
    sys.exec(QStringLiteral("drop table xmk1"));
    const GradeMergeResult result = mergeGrade(grade.db(), request({u"0"_s}));
    EXPECT_FALSE(result.names);
    EXPECT_EQ(grade.rows(QStringLiteral("select distinct xm, BZ from zcj")), (QStringList{u"~|~"_s}));
}

TEST_F(GradeMergeTest, ClassRanksSkipRowsWithoutClass) {
    // A class code of spaces counts as no class. 0102002 gets no class rank but keeps its place in
    // the grade: 90, 80, 70, 70 gives ranks 1, 2, 3, 3.
    grade.exec(QStringLiteral("update cj0 set bjdm = '  ' where kh = '0102002'"));
    mergeGrade(grade.db(), request({u"0"_s}));
    EXPECT_EQ(grade.rows(QStringLiteral("select kh, bjmc, njmc from zcj order by kh")),
              (QStringList{u"0101001|1|2"_s, u"0101002|2|3"_s, u"0102001|1|1"_s, u"0102002|~|3"_s}));
}

// The class code comes from the first subject in order that has one for the examinee.
TEST_F(GradeMergeTest, ClassCodeIsTheFirstNonEmptyOne) {
    // 0101002 has no code in cj0 and takes 01 from cj2. 0102002 has a blank in cj0 and no row in
    // cj2, so nothing replaces the blank and it is stored as it stands. 0102003 appears in cj2
    // alone and gets its code from there.
    grade.exec(QStringLiteral("update cj0 set bjdm = null where kh = '0101002'"));
    grade.exec(QStringLiteral("update cj0 set bjdm = ' ' where kh = '0102002'"));
    mergeGrade(grade.db(), request({u"0"_s, u"2"_s}));
    EXPECT_EQ(
        grade.rows(QStringLiteral("select kh, bjdm from zcj order by kh")),
        (QStringList{u"0101001|01"_s, u"0101002|01"_s, u"0102001|02"_s, u"0102002| "_s, u"0102003|02"_s}));
}

TEST_F(GradeMergeTest, ReportsItsStepsAsARunAndGoesBackToTheStartWhenRefused) {
    RecordingRun run;
    mergeGrade(grade.db(), request(), run);
    ASSERT_FALSE(run.ranges.isEmpty());
    EXPECT_EQ(run.ranges.front(), std::make_pair(0, 15));
    ASSERT_FALSE(run.values.isEmpty());
    EXPECT_EQ(run.values.front(), 0);
    EXPECT_EQ(run.values.back(), 15);
    // Sorted values mean that a successful run never steps backwards. The refused run below must
    // end at 0, so that a progress bar is not left part way.
    EXPECT_TRUE(std::is_sorted(run.values.begin(), run.values.end()));

    RecordingRun refused;
    EXPECT_THROW(mergeGrade(grade.db(), request({}), refused), MergeRefused);
    ASSERT_FALSE(refused.values.isEmpty());
    EXPECT_EQ(refused.values.back(), 0);
    EXPECT_EQ(refused.ranges.back(), std::make_pair(0, 15));
}

TEST_F(GradeMergeTest, RefusedOrFailedMergeKeepsThePreviousTotals) {
    mergeGrade(grade.db(), request());
    const QStringList before = totals();
    const QStringList bakBefore = sys.rows(QStringLiteral("select * from BAK"));

    // Nothing chosen.
    try {
        mergeGrade(grade.db(), request({}));
        ADD_FAILURE() << "merged without subjects";
    } catch (const MergeRefused &e) {
        EXPECT_EQ(e.message(), NoSubjectToMerge);
    }
    // A subject table that went away after the list was made.
    GradeMergeRequest stale = request({u"0"_s, u"4"_s});
    // Entry 4 is 物理, which has no score table. Setting the flag by hand gets it past the check
    // that leaves such subjects out, so the failure comes when the missing table is used.
    stale.subjects[4].exists = true;
    EXPECT_THROW(mergeGrade(grade.db(), stale), AppError);
    // The register refuses the row.
    sys.exec(
        QStringLiteral("create trigger refuse before insert on BAK begin select raise(abort, 'full'); end"));
    GradeMergeRequest other = request({u"0"_s});
    // A new exam name means that BAK holds no row for it yet, so the merge has to insert one and
    // meets the trigger.
    other.examName = QStringLiteral("期末考试");
    try {
        mergeGrade(grade.db(), other);
        ADD_FAILURE() << "merged without register row";
    } catch (const MergeRefused &e) {
        EXPECT_TRUE(e.message().startsWith(registerMergeFailed(QStringLiteral("期末考试"))))
            << e.message().toStdString();
    }

    // These checks cover all three failures at once. Totals and register lie in different
    // databases, so a register row refused in sys must still leave the old ZCj in grade, with no
    // work table beside it.
    EXPECT_EQ(totals(), before);
    EXPECT_EQ(sys.rows(QStringLiteral("select * from BAK")), bakBefore);
    EXPECT_EQ(tables(), (QStringList{u"FSX"_s, u"ZCj"_s, u"ZDL"_s, u"cj0"_s, u"cj1"_s, u"cj2"_s, u"cj3"_s,
                                     u"cjzgf1"_s, u"csk"_s}));
}

TEST_F(GradeMergeTest, NoChoiceWithoutPreviousTotalsLeavesNoTable) {
    EXPECT_THROW(mergeGrade(grade.db(), request({})), MergeRefused);
    // The comparison ignores case because the same table is written both zcj and ZCj.
    EXPECT_FALSE(tables().contains(QStringLiteral("ZCj"), Qt::CaseInsensitive));
}

} // namespace
