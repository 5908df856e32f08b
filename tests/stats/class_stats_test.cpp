/*
 * Runs the class summary, the absentee list, and the charts and reports over past exams against
 * real SQLite files in a fresh program folder. ClassStats opens the system and grade databases
 * under two named connections, and its three derived fixtures add the tables their part reads.
 * Class summaries and absentees are built in the grade database; the past-exam part reads a
 * gradedata.db from the exams' folders and writes its report table LCzcj into the system database.
 * Most results are read back as text rows, with columns joined by | and NULL as ~, so one
 * comparison covers values, order and NULLs.
 */
#include "data/sql.h"
#include "stats/summaries/absentees.h"
#include "stats/summaries/class_summary.h"
#include "stats/summaries/past_exams.h"
#include "tests/support/print_to.h"
#include "tests/support/query_rows.h"
#include "tests/support/recording_run.h"
#include "tests/support/test_home.h"

#include <QDir>
#include <QFile>
#include <QSet>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

using namespace Qt::StringLiterals;

namespace {
const QString GradeConnection = QStringLiteral("class_stats_grade");
const QString SysConnection = QStringLiteral("class_stats_sys");

QSqlDatabase openDb(const QString &connection, const QString &file) {
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connection);
    db.setDatabaseName(file);
    EXPECT_TRUE(db.open()) << db.lastError().text().toStdString();
    return db;
}

// Turns a DbError into a test failure that quotes the statement, so set-up code in the
// constructors doesn't throw and the steps after it still run.
void run(const QSqlDatabase &db, const QString &sql, const QVariantList &values = {}) {
    try {
        sql::exec(db, sql, values);
    } catch (const DbError &e) {
        ADD_FAILURE() << e.message().toStdString() << " in " << sql.toStdString();
    }
}

// Lets a DbError through, unlike run; GoogleTest then reports it as a failure of the test that
// asked.
QStringList rows(const QSqlDatabase &db, const QString &sql) {
    QSqlQuery q = sql::exec(db, sql);
    return queryRows(q);
}

// Has no closing parenthesis: a create table that uses it appends its own subject columns, if it
// has them, and then closes the list.
const QString ZcjColumns = QStringLiteral("(kh varchar(20) primary key, xm varchar(10), BZ varchar(50), "
                                          "bjdm varchar(10), zcj float, bjmc integer, njmc integer");

// A program folder with the system database and one grade database open.
class ClassStats : public ::testing::Test {
protected:
    ClassStats() {
        openDb(SysConnection, home.sysdataPath());
        openDb(GradeConnection, home.templatePath());
    }
    // Runs before home is destroyed, so the files are closed while their folder still exists. The
    // handle from database() is a temporary that is gone by the end of its statement, as
    // removeDatabase needs; false keeps it from opening the connection again.
    ~ClassStats() override {
        for (const QString &name : {SysConnection, GradeConnection}) {
            QSqlDatabase::database(name, false).close();
            QSqlDatabase::removeDatabase(name);
        }
    }
    QSqlDatabase grade() const { return QSqlDatabase::database(GradeConnection, false); }
    QSqlDatabase sys() const { return QSqlDatabase::database(SysConnection, false); }

    TestHome home;
};

// ---- class summary ----

const QList<SubjectRef> Subjects = {{QStringLiteral("1"), QStringLiteral("语文")},
                                    {QStringLiteral("2"), QStringLiteral("数学")},
                                    {QStringLiteral("3"), QStringLiteral("英语")}};

class ClassSummary : public ClassStats {
protected:
    ClassSummary() {
        // Subjects 1 and 2 are merged, 3 is not.
        run(grade(), QStringLiteral("create table zcj ") + ZcjColumns +
                         QStringLiteral(", km1_zcj float, km1_njmc integer, km1_bjmc integer, km2_zcj float, "
                                        "km2_njmc integer, km2_bjmc integer)"));
        // The scores are multiples of 1/8, which a double holds exactly, so averages such as
        // 170.125 are true ties for the rounding to hundredths. 06 has the highest total but no
        // class, and 07 has a class but no scores.
        const QList<QVariantList> examinees = {{u"01"_s, u"01"_s, 170.0, 85.0, 85.0},
                                               {u"02"_s, u"01"_s, 170.25, 85.25, 85.0},
                                               {u"03"_s, u"02"_s, 170.5, 85.25, 85.125},
                                               {u"04"_s, u"02"_s, 170.25, 85.5, 85.125},
                                               {u"05"_s, u"03"_s, 170.125, 85.375, 90.0},
                                               {u"06"_s, {}, 200.0, 100.0, 100.0},
                                               {u"07"_s, u"03"_s, QVariant(), QVariant(), QVariant()}};
        for (const QVariantList &e : examinees)
            run(grade(),
                QStringLiteral("insert into zcj (kh, bjdm, zcj, km1_zcj, km2_zcj) values (?, ?, ?, ?, ?)"),
                e);
    }
    // Finds which of the three subjects have columns in zcj, then makes bjzh anew and empty.
    // Filling it is left to the caller and needs the same list, since the columns of bjzh follow
    // it.
    QList<SubjectRef> rebuild() {
        const QList<SubjectRef> merged = mergedSubjects(grade(), Subjects);
        rebuildBjzh(grade(), merged);
        return merged;
    }
};

TEST_F(ClassSummary, GoldenTable) {
    const QList<SubjectRef> merged = rebuild();
    ASSERT_EQ(merged.size(), 2);
    EXPECT_EQ(merged[1].name, QStringLiteral("数学"));
    // Class 01 traced: the totals 170 and 170.25 sum to 340.25, and the average 170.125 becomes
    // 170.12. Class 03 gets the same average, because 07 without a total isn't counted, and both
    // take rank 2 behind class 02.
    ASSERT_TRUE(fillBjzh(grade(), merged));
    // Averages of exactly half a hundredth go to the even hundredth (170.125 → 170.12, 170.375 →
    // 170.38, 85.125 → 85.12, 85.375 → 85.38); equal averages share a rank and the next takes 3 (语文)
    // or 4; a row without a total counts in no average; the examinee without class makes the last
    // row, with 0 everywhere.
    EXPECT_EQ(rows(grade(), QStringLiteral("select * from bjzh order by rowid")),
              (QStringList{u"01|340.25|170.12|2|85.12|3|85|3"_s, u"02|340.75|170.38|1|85.38|1|85.12|2"_s,
                           u"03|170.125|170.12|2|85.38|1|90|1"_s, u"~|0|0|4|0|4|0|4"_s}));
    EXPECT_EQ(rows(grade(), QStringLiteral("select name from pragma_table_info('bjzh')")),
              (QStringList{u"班级代码"_s, u"总成绩"_s, u"平均分"_s, u"名次"_s, u"语文"_s, u"语文名次"_s,
                           u"数学"_s, u"数学名次"_s}));
}

// A class's sum of totals is stored exact to the totals' decimals, as the grid shows it: 85.3 + 90.4
// + 77.1 is 252.8, where adding the doubles gives 252.79999999999998.
TEST_F(ClassSummary, TheSumOfAClassIsExactToTheDecimals) {
    for (const auto &[kh, total] : {std::pair{u"11"_s, 85.3}, {u"12"_s, 90.4}, {u"13"_s, 77.1}})
        run(grade(), QStringLiteral("insert into zcj (kh, bjdm, zcj) values (?, '09', ?)"), {kh, total});
    const QList<SubjectRef> merged = rebuild();
    ASSERT_TRUE(fillBjzh(grade(), merged));
    // EXPECT_EQ compares the doubles exactly, as this test needs; a near comparison would also
    // accept 252.79999999999998.
    EXPECT_EQ(sql::scalar(grade(), QStringLiteral("select \"总成绩\" from bjzh where \"班级代码\" = '09'"))
                  .toDouble(),
              252.8);
}

TEST_F(ClassSummary, FilledOnceUntilTheGradeIsChosenAgain) {
    QList<SubjectRef> merged = rebuild();
    ASSERT_TRUE(fillBjzh(grade(), merged));
    run(grade(), QStringLiteral("insert into zcj (kh, bjdm, zcj) values ('08', '04', 100)"));
    // The false means that bjzh already held rows and was left alone, so class 04 isn't in it. The
    // count is 4 for classes 01 to 03 and the row without class, and 5 once rebuild() has emptied
    // the table and it is filled again.
    EXPECT_FALSE(fillBjzh(grade(), merged));
    EXPECT_EQ(rows(grade(), QStringLiteral("select count(*) from bjzh")), QStringList{u"4"_s});
    merged = rebuild();
    EXPECT_EQ(rows(grade(), QStringLiteral("select count(*) from bjzh")), QStringList{u"0"_s});
    ASSERT_TRUE(fillBjzh(grade(), merged));
    EXPECT_EQ(rows(grade(), QStringLiteral("select count(*) from bjzh")), QStringList{u"5"_s});
}

TEST_F(ClassSummary, NoMergedSubjectRefusesTheTable) {
    try {
        // Subject 3 has no columns in zcj, so the list passed on is empty, which rebuildBjzh
        // answers with an AppError. Reaching FAIL means that it made a table after all.
        rebuildBjzh(grade(), mergedSubjects(grade(), {{QStringLiteral("3"), QStringLiteral("英语")}}));
        FAIL() << "created";
    } catch (const AppError &e) {
        EXPECT_TRUE(e.message().startsWith(SummaryCreateFailed));
    }
}

// ---- absentees ----

class AbsenteeList : public ClassStats {
protected:
    // Absence is the mark 缺考 in qk. 05 is absent in both subjects, 03 in 语文 and 02 in 数学, which
    // makes four absences among three examinees.
    AbsenteeList() {
        for (const char *k : {"cj1", "cj2"})
            run(grade(), QStringLiteral("create table %1 (kh varchar(20) primary key, xm varchar(10), bjdm "
                                        "varchar(10), zcj float, gsbz varchar(4), qk varchar(10))")
                             .arg(QLatin1StringView(k)));
        run(grade(), QStringLiteral("insert into cj1 (kh, xm, bjdm, qk) values ('03', '丙', '02', '缺考'), "
                                    "('01', '甲', '01', null), ('05', '戊', '01', '缺考')"));
        // 05 absent in both; 04 is a row the query window added, without an absence mark.
        run(grade(), QStringLiteral("insert into cj2 (kh, xm, bjdm, qk) values ('05', '戊', '01', '缺考'), "
                                    "('02', '乙', '01', '缺考'), ('04', '丁', '02', null)"));
    }
    // The subjects stand in the order 语文, 数学. A request for one subject drops the first and so
    // asks for 数学. An empty classCode singles out no class.
    AbsenteeRequest request(bool all, const QString &classCode = {}, const QString &n = {}) const {
        AbsenteeRequest r;
        r.subjects = {{QStringLiteral("1"), QStringLiteral("语文")},
                      {QStringLiteral("2"), QStringLiteral("数学")}};
        if (!all)
            r.subjects.removeFirst();
        r.allSubjects = all;
        r.classCode = classCode;
        r.gradeNumber = n;
        r.systemDatabase = home.sysdataPath();
        return r;
    }
    // The result of buildAbsentees also picks the query, because a list with names is sorted
    // differently.
    QStringList shown(AbsenteeResult result) { return rows(grade(), absenteeSelect(result)); }
};

TEST_F(AbsenteeList, OneSubjectListsItsAbsentees) {
    const AbsenteeResult result = buildAbsentees(grade(), request(false));
    EXPECT_EQ(result, AbsenteeResult::Listed);
    EXPECT_EQ(shown(result), (QStringList{u"02|乙|01|数学|缺考"_s, u"05|戊|01|数学|缺考"_s}));
    // The class list comes from the rows of cj2, not from the absentees: 02 is there because of
    // 04, who isn't marked absent.
    EXPECT_EQ(absenteeClasses(grade(), QStringLiteral("2")), (QStringList{u"01"_s, u"02"_s}));
}

TEST_F(AbsenteeList, AllSubjectsInSubjectOrderThenByNameTable) {
    AbsenteeResult result = buildAbsentees(grade(), request(true));
    EXPECT_EQ(shown(result), (QStringList{u"03|丙|02|语文|缺考"_s, u"05|戊|01|语文|缺考"_s,
                                          u"02|乙|01|数学|缺考"_s, u"05|戊|01|数学|缺考"_s}));
    // From here on there is a name table, xmk1 for grade number 1. 05 takes the name 王五, 02 isn't
    // in it and keeps 乙, and 03 drops out because the request is for class 01. The order changes
    // as well: 02 now comes before both rows of 05, where the subject order had put 05's 语文 first.
    run(sys(), QStringLiteral("create table xmk1 (kh varchar(20), ksname varchar(10))"));
    run(sys(), QStringLiteral("insert into xmk1 values ('05', '王五'), ('03', '张三')"));
    result = buildAbsentees(grade(), request(true, QStringLiteral("01"), QStringLiteral("1")));
    EXPECT_EQ(result, AbsenteeResult::ListedWithNames);
    EXPECT_EQ(shown(result),
              (QStringList{u"02|乙|01|数学|缺考"_s, u"05|王五|01|语文|缺考"_s, u"05|王五|01|数学|缺考"_s}));
}

TEST_F(AbsenteeList, TableWithoutAbsenceColumn) {
    run(grade(), QStringLiteral("create table cj3 (kh varchar(20), xm varchar(10), bjdm varchar(10))"));
    AbsenteeRequest r = request(false);
    r.subjects = {{QStringLiteral("3"), QStringLiteral("英语")}};
    // Asked for as the single subject, a table without qk gives its own result. QKWJ still exists,
    // just empty, so reading it doesn't fail.
    EXPECT_EQ(buildAbsentees(grade(), r), AbsenteeResult::NoAbsenceColumn);
    EXPECT_TRUE(rows(grade(), QStringLiteral("select * from QKWJ")).isEmpty());
    // Among all subjects it is skipped without a word.
    r = request(true);
    r.subjects.append({QStringLiteral("3"), QStringLiteral("英语")});
    EXPECT_EQ(buildAbsentees(grade(), r), AbsenteeResult::Listed);
    // Two absences come from cj1 and two from cj2; cj3 adds none.
    EXPECT_EQ(rows(grade(), QStringLiteral("select count(*) from QKWJ")), QStringList{u"4"_s});
}

TEST(AbsenteeTitles, FileNamesAndPrintTitles) {
    // The wording differs between the two functions and between their cases, for example 高一03缺考 in
    // a file name and 高一03班缺考 in the print title, so all eight combinations are spelled out.
    const QString e = QStringLiteral("期中"), g = QStringLiteral("高一");
    const QString s = QStringLiteral("数学"), c = QStringLiteral("03");
    EXPECT_EQ(absenteeFileName(e, g, s, c), QStringLiteral("期中高一科目数学03班缺考考生统计"));
    EXPECT_EQ(absenteeFileName(e, g, AllSubjects, c), QStringLiteral("期中高一03缺考考生统计"));
    EXPECT_EQ(absenteeFileName(e, g, s, AllClasses), QStringLiteral("期中高一科目数学缺考考生统计"));
    EXPECT_EQ(absenteeFileName(e, g, AllSubjects, AllClasses), QStringLiteral("期中高一缺考考生统计"));
    EXPECT_EQ(absenteePrintTitle(e, g, s, c), QStringLiteral("期中高一 科目:数学03 班缺考考生统计"));
    EXPECT_EQ(absenteePrintTitle(e, g, AllSubjects, c), QStringLiteral("期中高一03班缺考考生统计"));
    EXPECT_EQ(absenteePrintTitle(e, g, s, AllClasses), QStringLiteral("期中高一 科目:数学 缺考考生统计"));
    EXPECT_EQ(absenteePrintTitle(e, g, AllSubjects, AllClasses), QStringLiteral("期中高一缺考考生统计"));
}

// ---- past exams ----

// Exams A, B and C of grade 1; B did not merge subject 2; exam number 02 sat only A and C.
class PastExams : public ClassStats {
protected:
    PastExams() {
        addExam(
            QStringLiteral("A"), true,
            {{u"01"_s, u"1"_s, 100.0, 60.0}, {u"02"_s, u"1"_s, 80.0, 50.0}, {u"03"_s, u"2"_s, 90.0, 40.0}});
        addExam(QStringLiteral("B"), false, {{u"01"_s, u"1"_s, 110.0, {}}, {u"03"_s, u"2"_s, 70.0, {}}});
        addExam(QStringLiteral("C"), true, {{u"01"_s, u"1"_s, 120.0, 70.0}, {u"02"_s, u"1"_s, 60.0, 30.0}});
        for (const char *e : {"A", "B", "C"})
            run(sys(), QStringLiteral("insert into BAK (njmc, ksmc) values ('高一', ?)"),
                {QLatin1StringView(e)});
        // The same exam name under another grade. Without a filter on njmc, A would be listed
        // twice for 高一.
        run(sys(), QStringLiteral("insert into BAK (njmc, ksmc) values ('高二', 'A')"));
    }
    // Writes gradedata.db into the exam's GRADE1 folder, where pastExamDatabase finds it.
    // withSubject decides whether zcj has the column km2_zcj and whether cj2 gets rows; cj2 itself
    // is created either way.
    void addExam(const QString &exam, bool withSubject, const QList<QVariantList> &examinees) {
        QDir().mkpath(home.path(exam + QStringLiteral("/GRADE1")));
        const QString connection = QStringLiteral("exam_") + exam;
        {
            // The handle lives in this block so that the connection can be removed after it. The
            // report functions are given the file by its path, not through this connection.
            QSqlDatabase db = openDb(connection, home.path(exam + QStringLiteral("/GRADE1/gradedata.db")));
            run(db, QStringLiteral("create table zcj ") + ZcjColumns +
                        (withSubject ? QStringLiteral(", km2_zcj float)") : QStringLiteral(")")));
            run(db, QStringLiteral("create table cj2 (kh varchar(20) primary key, xm varchar(10), bjdm "
                                   "varchar(10), zcj float, bjmc integer, njmc integer)"));
            // Ranks follow the list, not the scores: in exam A, 02 with 80 gets 2 and 03 with 90
            // gets 3. cj2 stores the class rank as rank + 10 and the grade rank as rank + 20, so a
            // value in the wrong column shows at once. 01 has 1 and 1 in zcj, but 11 and 21 in
            // cj2.
            int rank = 1;
            for (const QVariantList &e : examinees) {
                const QVariantList base = {e[0], QStringLiteral("考生") + e[0].toString(), e[1], e[2], rank,
                                           rank};
                run(db,
                    QStringLiteral(
                        "insert into zcj (kh, xm, bjdm, zcj, bjmc, njmc) values (?, ?, ?, ?, ?, ?)"),
                    base);
                if (withSubject) {
                    run(db, QStringLiteral("update zcj set km2_zcj = ? where kh = ?"), {e[3], e[0]});
                    run(db, QStringLiteral("insert into cj2 values (?, ?, ?, ?, ?, ?)"),
                        {e[0], base[1], e[1], e[3], rank + 10, rank + 20});
                }
                ++rank;
            }
            db.close();
        }
        QSqlDatabase::removeDatabase(connection);
    }
    // Writes a point as label=value or, when it has no value, as label=message, so the messages
    // are compared along with the numbers.
    static QStringList values(const QVector<ChartPoint> &points) {
        QStringList out;
        for (const ChartPoint &p : points)
            out << p.label + QLatin1Char('=') +
                       (p.status == ChartPoint::Status::Value ? QString::number(p.value) : chartMessage(p));
        return out;
    }
    // An empty kmid asks for the total and sets the label to match; with another one the label is
    // 数学, so the tests pass 2 for it.
    ChartRequest chart(const QString &kmid, ChartScope scope, const QString &code = {}) const {
        return {QStringLiteral("1"),
                {QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C")},
                kmid.isEmpty() ? TotalEntry : QStringLiteral("数学"),
                kmid,
                scope,
                code};
    }
};

TEST_F(PastExams, MergedExamsOfTheGrade) {
    EXPECT_EQ(mergedExams(sys(), QStringLiteral("高一")), (QStringList{u"A"_s, u"B"_s, u"C"_s}));
    EXPECT_TRUE(mergedExams(sys(), QStringLiteral("高三")).isEmpty());
    // The exam name becomes a folder name in a path, so .., a slash and a quote are turned down
    // with an empty result instead of a path.
    EXPECT_TRUE(pastExamDatabase(QStringLiteral(".."), QStringLiteral("1")).isEmpty());
    EXPECT_TRUE(pastExamDatabase(QStringLiteral("a/b"), QStringLiteral("1")).isEmpty());
    EXPECT_TRUE(pastExamDatabase(QStringLiteral("a'b"), QStringLiteral("1")).isEmpty());
}

TEST_F(PastExams, ChartValuesPerScope) {
    // For a grade or a class the value is the sum of its examinees' totals. A has 100 + 80 + 90 =
    // 270 in the grade and 100 + 80 = 180 in class 1.
    EXPECT_EQ(values(chartPoints(chart({}, ChartScope::Grade))),
              (QStringList{u"A总成绩=270"_s, u"B总成绩=180"_s, u"C总成绩=180"_s}));
    EXPECT_EQ(values(chartPoints(chart({}, ChartScope::Class, QStringLiteral("1")))),
              (QStringList{u"A总成绩=180"_s, u"B总成绩=110"_s, u"C总成绩=180"_s}));
    // B did not merge 数学: no point for it, and the loop goes on.
    const QVector<ChartPoint> subject = chartPoints(chart(QStringLiteral("2"), ChartScope::Grade));
    EXPECT_EQ(values(subject),
              (QStringList{u"A数学=150"_s, u"B数学="_s + chartMessage(subject[1]), u"C数学=100"_s}));
    EXPECT_EQ(subject[1].status, ChartPoint::Status::SubjectMissing);
    // Exam number 02 is missing from B, and that ends the chart: C has a total of 60 for 02, but
    // no point for it follows. A missing subject, above, lets the loop go on.
    const QVector<ChartPoint> one = chartPoints(chart({}, ChartScope::ExamNumber, QStringLiteral("02")));
    EXPECT_EQ(values(one), (QStringList{u"A总成绩=80"_s, u"B总成绩=无此考号成绩！"_s}));
    EXPECT_EQ(one[0].name, QStringLiteral("考生02"));
}

TEST_F(PastExams, DeletedExamFolderEndsTheChart) {
    ASSERT_TRUE(QDir(home.path(QStringLiteral("B"))).removeRecursively());
    EXPECT_EQ(values(chartPoints(chart({}, ChartScope::Grade))),
              (QStringList{u"A总成绩=270"_s, u"B总成绩=系统未找到 B 的数据!"_s}));
    // SQLite by default makes a file when it opens one that is missing, so this checks that
    // looking for B left none behind.
    EXPECT_FALSE(QFile::exists(home.path(QStringLiteral("B/GRADE1/gradedata.db"))));
}

TEST_F(PastExams, ReportColumnsAndRows) {
    const QVector<ReportExam> exams = {
        {QStringLiteral("A"), pastExamDatabase(QStringLiteral("A"), QStringLiteral("1"))},
        {QStringLiteral("C"), pastExamDatabase(QStringLiteral("C"), QStringLiteral("1"))}};
    const QVector<ReportSubject> subjects = {{QStringLiteral("zcj"), TotalEntry},
                                             {QStringLiteral("cj2"), QStringLiteral("数学")}};
    // The table has to be created with the same exams and subjects that fillReportTable gets,
    // since the column names are built from both.
    createReportTable(sys(), exams, subjects);
    QStringList asked;
    // The callback is asked when a pair of exam and subject can't be read; true goes on with the
    // next, false stops. Nothing is asked here, because A and C hold both tables.
    EXPECT_TRUE(fillReportTable(sys(), exams, subjects, {}, QStringLiteral("高一"), [&](const QString &m) {
        asked << m;
        return true;
    }));
    EXPECT_TRUE(asked.isEmpty());
    EXPECT_EQ(rows(sys(), QStringLiteral("select name from pragma_table_info('LCzcj')")),
              (QStringList{u"考号"_s, u"姓名"_s, u"班级"_s, u"A总成绩成绩"_s, u"A总成绩级名次"_s,
                           u"A总成绩班名次"_s, u"A数学成绩"_s, u"A数学级名次"_s, u"A数学班名次"_s,
                           u"C总成绩成绩"_s, u"C总成绩级名次"_s, u"C总成绩班名次"_s, u"C数学成绩"_s,
                           u"C数学级名次"_s, u"C数学班名次"_s}));
    // In 01's row, 60|21|11 is 数学 of exam A, with the grade rank before the class rank. 03 didn't
    // sit C and keeps NULL in its six columns.
    EXPECT_EQ(rows(sys(), QStringLiteral("select * from LCzcj order by 考号")),
              (QStringList{u"01|考生01|1|100|1|1|60|21|11|120|1|1|70|21|11"_s,
                           u"02|考生02|1|80|2|2|50|22|12|60|2|2|30|22|12"_s,
                           u"03|考生03|2|90|3|3|40|23|13|~|~|~|~|~|~"_s}));
    QStringList titles;
    // true and false ask for the grade rank without the class rank, so 级名次 has a column here and
    // 班名次 has none, though the table stores both.
    for (const ReportColumn &c : reportColumns(exams, subjects, true, false))
        titles << c.upper + QLatin1Char('|') + c.lower;
    EXPECT_EQ(titles, (QStringList{u"|考号"_s, u"|姓名"_s, u"|班级"_s, u"A|总成绩"_s, u"A|总成绩级名次"_s,
                                   u"A|数学"_s, u"A|数学级名次"_s, u"C|总成绩"_s, u"C|总成绩级名次"_s,
                                   u"C|数学"_s, u"C|数学级名次"_s}));
}

TEST_F(PastExams, ReportAsksWhenAnExamCannotBeReadAndStopsOnCancel) {
    const QVector<ReportExam> exams = {
        {QStringLiteral("B"), pastExamDatabase(QStringLiteral("B"), QStringLiteral("1"))},
        {QStringLiteral("C"), pastExamDatabase(QStringLiteral("C"), QStringLiteral("1"))}};
    const QVector<ReportSubject> subjects = {{QStringLiteral("cj9"), QStringLiteral("物理")}};
    createReportTable(sys(), exams, subjects);
    QStringList asked;
    // Neither exam has a table cj9. The answer false stops the fill at B, so there is one question
    // and none about C.
    EXPECT_FALSE(fillReportTable(sys(), exams, subjects, {QStringLiteral("1"), {}}, QStringLiteral("高一"),
                                 [&](const QString &m) {
                                     asked << m;
                                     return false;
                                 }));
    EXPECT_EQ(asked, QStringList{u"不能获取B中高一内物理的考号数据! 是否继续?"_s});
    try {
        // The same exam twice gives the same column names twice, which a table can't have. The
        // paths are left empty, as the failure depends on the names.
        createReportTable(sys(), {{QStringLiteral("A"), {}}, {QStringLiteral("A"), {}}}, subjects);
        FAIL() << "duplicate columns accepted";
    } catch (const AppError &e) {
        EXPECT_TRUE(e.message().startsWith(CreateReportFailed));
    }
}

TEST_F(PastExams, ReportPairReachesTheExamineesThereAfterItsOwnRows) {
    // In A, examinee 02 is in class 2 in the merged table but in class 1 in 数学: within class 1 the
    // total adds only 01, 数学 adds 02, so 02 has no total of A. Exam C then writes 01 and 02.
    {
        QSqlDatabase db =
            openDb(QStringLiteral("exam_A_edit"), home.path(QStringLiteral("A/GRADE1/gradedata.db")));
        // Changes zcj alone; cj2 still has 02 in class 1. The connection is closed and removed
        // before the report reads the file.
        run(db, QStringLiteral("update zcj set bjdm = '2' where kh = '02'"));
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("exam_A_edit"));
    const QVector<ReportExam> exams = {
        {QStringLiteral("A"), pastExamDatabase(QStringLiteral("A"), QStringLiteral("1"))},
        {QStringLiteral("C"), pastExamDatabase(QStringLiteral("C"), QStringLiteral("1"))}};
    const QVector<ReportSubject> subjects = {{QStringLiteral("zcj"), TotalEntry},
                                             {QStringLiteral("cj2"), QStringLiteral("数学")}};
    createReportTable(sys(), exams, subjects);
    EXPECT_TRUE(fillReportTable(sys(), exams, subjects, {QStringLiteral("1"), {}}, QStringLiteral("高一"),
                                [](const QString &) { return true; }));
    EXPECT_EQ(rows(sys(), QStringLiteral("select * from LCzcj order by 考号")),
              (QStringList{QStringLiteral("01|考生01|1|100|1|1|60|21|11|120|1|1|70|21|11"),
                           QStringLiteral("02|考生02|1|~|~|~|50|22|12|60|2|2|30|22|12")}));
}

TEST_F(PastExams, ReportPairThatCannotBeReadIsAskedAndTheOthersAreWritten) {
    const QVector<ReportExam> exams = {
        {QStringLiteral("A"), pastExamDatabase(QStringLiteral("A"), QStringLiteral("1"))},
        {QStringLiteral("C"), pastExamDatabase(QStringLiteral("C"), QStringLiteral("1"))}};
    const QVector<ReportSubject> subjects = {{QStringLiteral("cj9"), QStringLiteral("物理")},
                                             {QStringLiteral("zcj"), TotalEntry}};
    createReportTable(sys(), exams, subjects);
    QStringList asked;
    const auto ask = [&](const QString &m) {
        asked << m;
        return true;
    };
    EXPECT_TRUE(fillReportTable(sys(), exams, subjects, {}, QStringLiteral("高一"), ask));
    // One question for each exam, as 物理 is missing in both. Its columns stay NULL while the totals
    // that follow it are written.
    EXPECT_EQ(asked, (QStringList{QStringLiteral("不能获取A中高一内物理的考号数据! 是否继续?"),
                                  QStringLiteral("不能获取C中高一内物理的考号数据! 是否继续?")}));
    EXPECT_EQ(rows(sys(), QStringLiteral("select * from LCzcj order by 考号")),
              (QStringList{QStringLiteral("01|考生01|1|~|~|~|100|1|1|~|~|~|120|1|1"),
                           QStringLiteral("02|考生02|1|~|~|~|80|2|2|~|~|~|60|2|2"),
                           QStringLiteral("03|考生03|2|~|~|~|90|3|3|~|~|~|~|~|~")}));
    // Cancel on the second exam's question keeps the first exam's rows.
    createReportTable(sys(), exams, subjects);
    asked.clear();
    // Goes on after the first question and stops at the second. 物理 comes before the total in
    // subjects, so C stops before its total is written and that column stays NULL, while A's
    // totals stand.
    EXPECT_FALSE(fillReportTable(sys(), exams, subjects, {}, QStringLiteral("高一"), [&](const QString &m) {
        asked << m;
        return asked.size() < 2;
    }));
    EXPECT_EQ(asked.size(), 2);
    EXPECT_EQ(
        rows(sys(), QStringLiteral("select 考号, \"A总成绩成绩\", \"C总成绩成绩\" from LCzcj order by 考号")),
        (QStringList{QStringLiteral("01|100|~"), QStringLiteral("02|80|~"), QStringLiteral("03|90|~")}));
}

// An exam's grade database with a total table zcj and 数学 (cj2) of the same columns, keyed by exam
// number or, not keyed, with a plain index on it; fill writes each table's rows.
void addTwoTableExam(const QString &folder, bool keyed,
                     const std::function<void(const QSqlDatabase &, const QString &table)> &fill) {
    QDir().mkpath(folder);
    const QString connection = QStringLiteral("two_table_exam");
    {
        QSqlDatabase db = openDb(connection, folder + QStringLiteral("/gradedata.db"));
        for (const QString &table : {u"zcj"_s, u"cj2"_s}) {
            // The column order matters: the fills insert by position (kh, xm, bjdm, zcj, bjmc,
            // njmc). The primary key decides which way the report gathers the examinees; the
            // columns are the same for both kinds.
            run(db, QStringLiteral("create table ") + table +
                        (keyed ? QStringLiteral(" (kh varchar(20) primary key")
                               : QStringLiteral(" (kh varchar(20)")) +
                        QStringLiteral(
                            ", xm varchar(10), bjdm varchar(10), zcj float, bjmc integer, njmc integer)"));
            if (!keyed)
                run(db, QStringLiteral("create index ") + table + QStringLiteral("_kh on ") + table +
                            QStringLiteral(" (kh)"));
            fill(db, table);
        }
        db.close();
    }
    QSqlDatabase::removeDatabase(connection);
}

// Exam numbers of different lengths (byte order is not number order), inserted in reverse, each
// exam holding its own subset of them in each table, with its own names, classes and values: an
// examinee first met in a later subject or exam, and a class that changes between exams.
void addVaryingExam(const QString &folder, bool keyed, int e) {
    addTwoTableExam(folder, keyed, [e](const QSqlDatabase &db, const QString &table) {
        for (int i = 11; i >= 0; --i) {
            // Two different patterns leave the gaps. In exam 1, zcj lacks i = 3, 7 and 11 (numbers
            // 21, 49 and 77) and cj2 lacks 1, 6 and 11 (7, 42 and 77), so 21 and 49 are first met
            // in 数学, and 77 not before exam 2.
            const bool holds = table == u"zcj"_s ? (i + e) % 4 != 0 : (i * e) % 5 != 1;
            if (holds)
                run(db, QStringLiteral("insert into ") + table + QStringLiteral(" values (?, ?, ?, ?, ?, ?)"),
                    {QString::number(i * 7), QStringLiteral("考生%1-%2").arg(i).arg(e),
                     QString::number((i + e) % 3 + 1), i * 10 + e, i + e, i * e});
        }
    });
}

// An exam of `count` examinees in its total and 数学.
void addLargeExam(const QString &folder, bool keyed, int count) {
    addTwoTableExam(folder, keyed, [count](const QSqlDatabase &db, const QString &table) {
        // A recursive query makes the rows in one statement, which is far quicker than count
        // separate inserts. The numbers are padded to six digits, so here byte order is number
        // order.
        run(db,
            QStringLiteral("insert into ") + table +
                QStringLiteral(" with recursive n(i) as (select 1 union all select i + 1 from n where i < ?) "
                               "select printf('%06d', i), '考生' || i, i % 20, i % 150, 1, i from n"),
            {count});
    });
}

TEST_F(PastExams, ReportShowsProgressAndAStopLeavesNoRows) {
    // Nine exams of two subjects go in two groups (eight exams, then one): a stop in the first, and
    // one in the second after the first group was written, leave no rows.
    const QVector<ReportSubject> subjects = {{QStringLiteral("zcj"), TotalEntry},
                                             {QStringLiteral("cj2"), QStringLiteral("数学")}};
    for (const bool keyed : {true, false}) {
        SCOPED_TRACE(keyed ? "keyed" : "not keyed");
        QVector<ReportExam> exams;
        for (int e = 1; e <= 9; ++e) {
            // Both rounds share one program folder, so the keyed exams are named L1 to L9 and the
            // others M1 to M9.
            const QString name = (keyed ? QStringLiteral("L") : QStringLiteral("M")) + QString::number(e);
            addLargeExam(home.path(name + QStringLiteral("/GRADE1")), keyed, 10000);
            exams.append({name, pastExamDatabase(name, QStringLiteral("1"))});
        }
        const auto goOn = [](const QString &) { return true; };
        // Nine exams of two subjects are 18 pairs, and the full range of 1800 comes to 100 for
        // each. The first group's 16 pairs end at 1600, so 300 stops inside that group and 1600
        // stops once it is written.
        for (const int stopAt : {300, 1600}) {
            createReportTable(sys(), exams, subjects);
            RecordingRun stopping;
            stopping.cancelAfterValue(stopAt);
            EXPECT_FALSE(fillReportTable(sys(), exams, subjects, {}, QStringLiteral("高一"), goOn, stopping));
            EXPECT_GE(stopping.values.last(), stopAt);
            EXPECT_LT(stopping.values.last(), stopAt + 200) << "stopped at the first step past " << stopAt;
            // A stop through the progress run also takes back the rows of a group already written,
            // whereas answering no to a question keeps what was written before it.
            EXPECT_EQ(rows(sys(), QStringLiteral("select count(*) from LCzcj")), QStringList{u"0"_s});
        }
        createReportTable(sys(), exams, subjects);
        RecordingRun full;
        EXPECT_TRUE(fillReportTable(sys(), exams, subjects, {}, QStringLiteral("高一"), goOn, full));
        EXPECT_EQ(full.ranges, (QList<std::pair<int, int>>{{0, 1800}}));
        EXPECT_TRUE(std::is_sorted(full.values.cbegin(), full.values.cend()));
        EXPECT_GE(QSet<int>(full.values.cbegin(), full.values.cend()).size(), 6) << "the bar moves";
        EXPECT_EQ(full.values.last(), 1800);
        // count of a column skips NULL, so 10000|10000 shows that the second group's totals
        // reached the rows the first group had made.
        const QString lastTotal = sql::quoteIdent(scoreColumn(exams.last().name, TotalEntry));
        EXPECT_EQ(rows(sys(), QStringLiteral("select count(*), count(%1) from LCzcj").arg(lastTotal)),
                  QStringList{u"10000|10000"_s});
    }
}

TEST_F(PastExams, ReportRowsAreTheSameWhetherEachTableKeysItsExamineesOrNot) {
    // Tables keyed by exam number are gathered by reading their keys; the others by inserting and
    // updating pair by pair. Nine exams of two subjects go in two groups, the second one meeting
    // the rows of the first.
    const QVector<ReportSubject> subjects = {{QStringLiteral("zcj"), TotalEntry},
                                             {QStringLiteral("cj2"), QStringLiteral("数学")}};
    QVector<ReportExam> keyed, plain;
    for (int e = 1; e <= 9; ++e) {
        for (const bool k : {true, false}) {
            const QString name = (k ? QStringLiteral("K") : QStringLiteral("P")) + QString::number(e);
            addVaryingExam(home.path(name + QStringLiteral("/GRADE1")), k, e);
            (k ? keyed : plain).append({name, pastExamDatabase(name, QStringLiteral("1"))});
        }
    }
    // The whole grade, class 2, and exam number 14. Classes change between exams, so under the
    // class scope an examinee can be counted in one exam and left out of another.
    const QList<ReportScope> scopes = {{}, {QStringLiteral("2"), {}}, {{}, QStringLiteral("14")}};
    for (const ReportScope &scope : scopes) {
        for (const qsizetype count : {qsizetype(2), qsizetype(9)}) {
            SCOPED_TRACE((scope.classCode + QLatin1Char('/') + scope.examNumber + QLatin1Char('/') +
                          QString::number(count))
                             .toStdString());
            QStringList filled[2];
            for (const bool k : {true, false}) {
                const QVector<ReportExam> exams = (k ? keyed : plain).mid(0, count);
                createReportTable(sys(), exams, subjects);
                // The callback returns false, so a question would stop the fill and fail this
                // check.
                EXPECT_TRUE(fillReportTable(sys(), exams, subjects, scope, QStringLiteral("高一"),
                                            [](const QString &) { return false; }));
                // rowid is part of the comparison, so both ways must also add the examinees in the
                // same order. Values alone are compared, since the column names differ (K1 and
                // P1).
                filled[k] = rows(sys(), QStringLiteral("select rowid, * from LCzcj order by rowid"));
            }
            EXPECT_EQ(filled[true], filled[false]);
            // Two empty tables would be equal too.
            EXPECT_FALSE(filled[true].isEmpty());
        }
    }
    // What both give: exam 1's totals in byte order, then those first met in its 数学 (21, 49, with
    // that table's name and class and no total of exam 1), then those first met in exam 2 (77).
    createReportTable(sys(), keyed.mid(0, 2), subjects);
    EXPECT_TRUE(fillReportTable(sys(), keyed.mid(0, 2), subjects, {}, QStringLiteral("高一"), {}));
    // The numbers sort as text, so 7 comes after 63 and before 70.
    EXPECT_EQ(rows(sys(), QStringLiteral(
                              "select group_concat(考号, ' ') from (select 考号 from LCzcj order by rowid)")),
              QStringList{u"0 14 28 35 42 56 63 7 70 21 49 77"_s});
    // 21 is i = 3: class (3 + 1) % 3 + 1 = 2 and 数学 3 * 10 + 1 = 31 from exam 1, then the total 32
    // from exam 2. 77 is i = 11, missing from both tables of exam 1, and takes its name, class and
    // total 112 from exam 2.
    EXPECT_EQ(
        rows(sys(), QStringLiteral("select 考号, 姓名, 班级, K1总成绩成绩, K1数学成绩, K2总成绩成绩 from "
                                   "LCzcj where 考号 in ('21', '77') order by rowid")),
        (QStringList{u"21|考生3-1|2|~|31|32"_s, u"77|考生11-2|2|~|~|112"_s}));
}
} // namespace
