/*
 * Checks opening the system database, connecting a grade's own database, and looking up grades,
 * subjects and the active exam. The TdmOpen tests set up their own home folder and Tdm; the others
 * use the DataTest fixture and add the rows they need. Adoinit turns the active exam's name and
 * the grade's number into <exam>/GRADE<number>/gradedata.db, copies the template there the first
 * time and reuses the file later. Tests that change ksgl by SQL close dm->KSGL before the next
 * lookup, so that it is opened again on the changed rows.
 */
#include "data_fixture.h"

#include "data/data_functions.h"
#include "data/data_ui.h"
#include "data/sql.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlQuery>

namespace {

// A folder that does not exist gives an empty list too, and QDir leaves hidden files out unless
// asked for them.
QStringList filesIn(const QString &dir) {
    return QDir(dir).entryList(QDir::Files | QDir::NoDotAndDotDot);
}

TEST(TdmOpen, MissingSystemDatabaseFailsAndCreatesNothing) {
    TestHome home(false);
    Tdm dm;
    EXPECT_THROW(dm.openSystemDatabase(), DbError);
    // SQLite by default creates a missing file when it opens one. A sysdata.db found here would
    // mean that the open went ahead without the file.
    EXPECT_TRUE(filesIn(home.path(QStringLiteral("sysdata"))).isEmpty());
}

TEST(TdmOpen, GarbageSystemDatabaseFailsAndCreatesNothing) {
    TestHome home(false);
    // SQLite looks at a file's content only when it first reads from it, so merely opening this
    // one would succeed. The refusal has to come from an actual read.
    home.writeFile(QStringLiteral("sysdata/sysdata.db"), QByteArray(4096, 'x'));
    Tdm dm;
    EXPECT_THROW(dm.openSystemDatabase(), DbError);
    EXPECT_EQ(filesIn(home.path(QStringLiteral("sysdata"))), QStringList{QStringLiteral("sysdata.db")});
}

TEST(TdmOpen, DatabaseWithoutTheSystemTablesIsRefused) {
    TestHome home(false);
    // This is a sound database of the wrong kind, so it can be told apart only by looking for the
    // system tables.
    QFile::copy(TestHome::shippedGradedata(), home.sysdataPath());
    Tdm dm;
    EXPECT_THROW(dm.openSystemDatabase(), DbError);
}

TEST_F(DataTest, ShippedDatasetsOpenOnTheSystemDatabase) {
    for (Dataset *d : {dm->KHDY, dm->NJZD, dm->KMZD, dm->GSWJ, dm->Omrlx, dm->BAK}) {
        ASSERT_NO_THROW(d->open()) << d->name().toStdString();
    }
    EXPECT_EQ(dm->KHDY->rowCount(), 5);
    EXPECT_EQ(dm->Omrlx->rowCount(), 1);
    EXPECT_EQ(dm->datasets().size(), 41); // forty queries and the command
}

TEST_F(DataTest, GradeDatasetsNeedAConnectedGrade) {
    // No grade has been connected by Adoinit at this point, so csk has no database to open on.
    EXPECT_THROW(dm->csk->open(), DbError);
}

TEST_F(DataTest, AdoinitCreatesTheGradeFolderOnceAndReusesIt) {
    addExam(1, QStringLiteral("期末考试"), true);
    addGrade(QStringLiteral("01"), QStringLiteral("初一"));
    ASSERT_EQ(Adoinit(QStringLiteral("初一")), AdoinitResult::Connected);
    // The code "01" gives the folder GRADE1: the number is used, without the leading zero.
    const QString file = home.path(QStringLiteral("期末考试/GRADE1/gradedata.db"));
    ASSERT_TRUE(QFileInfo::exists(file));
    // QFile::copy carries over the permissions of its source, so a read-only template would give a
    // read-only copy. The grade database must be writable in either case.
    EXPECT_TRUE(QFileInfo(file).permissions() & QFile::WriteOwner);
    EXPECT_TRUE(dm->gradeConnected());
    EXPECT_TRUE(TableExists(QStringLiteral("CSK")));

    // This table serves as a mark: a second copy of the template over the file would wipe it out.
    sql::exec(dm->gradedb(), QStringLiteral("CREATE TABLE cj0(kh TEXT)"));
    ASSERT_EQ(Adoinit(QStringLiteral("初一")), AdoinitResult::Connected);
    EXPECT_TRUE(TableExists(QStringLiteral("CJ0"))) << "the second call must reuse the copy";
}

TEST_F(DataTest, AdoinitWithoutActiveExamKeepsTheOldConnection) {
    addExam(1, QStringLiteral("期中"), true);
    addGrade(QStringLiteral("01"), QStringLiteral("初一"));
    ASSERT_EQ(Adoinit(QStringLiteral("初一")), AdoinitResult::Connected);
    // No exam is active after this. The grade connected above has to survive the failed call.
    sql::exec(dm->sysdb(), QStringLiteral("UPDATE ksgl SET TFactive = 0"));
    dm->KSGL->close();

    QComboBox combo;
    combo.addItem(QStringLiteral("初一"));
    combo.setCurrentIndex(0);
    // Called with the combo box, Adoinit tells the user through the prompt and returns false
    // instead of throwing, and it clears the selection.
    EXPECT_FALSE(Adoinit(&combo));
    EXPECT_EQ(prompt.texts(), QStringList{noActiveExamMessage()});
    EXPECT_EQ(prompt.last().icon, Prompt::Icon::Information);
    EXPECT_EQ(combo.currentIndex(), -1);
    EXPECT_TRUE(dm->gradeConnected());
    // Opening a dataset shows that the old connection still works, beyond what the flag says.
    EXPECT_NO_THROW(dm->csk->open());
}

TEST_F(DataTest, AdoinitKeepsTrailingBlankOfTheExamName) {
    addExam(1, QStringLiteral("月考 "), true);
    addGrade(QStringLiteral("03"), QStringLiteral("初三"));
    ASSERT_EQ(Adoinit(QStringLiteral("初三")), AdoinitResult::Connected);
    // The blank is part of the folder name. Trimming it would lead to a different folder from the
    // one the exam's name stands for.
    EXPECT_TRUE(QFileInfo::exists(home.path(QStringLiteral("月考 /GRADE3/gradedata.db"))));
}

TEST_F(DataTest, AdoinitForAnUnknownGradeFailsAndLeavesNoConnection) {
    addExam(1, QStringLiteral("期中"), true);
    // An unknown grade throws, unlike a missing active exam, which only brings up a message.
    EXPECT_THROW(Adoinit(QStringLiteral("没有这个年级")), DbError);
    EXPECT_FALSE(dm->gradeConnected());
}

TEST_F(DataTest, AdoinitReportsAFolderItCannotCreate) {
    addExam(1, QStringLiteral("期中"), true);
    addGrade(QStringLiteral("01"), QStringLiteral("初一"));
    // A folder cannot be made where a file of that name stands. This forces the failure whatever
    // rights the tests run with.
    home.writeFile(QStringLiteral("期中"), "a file where the exam folder belongs");
    try {
        Adoinit(QStringLiteral("初一"));
        FAIL() << "expected an error";
    } catch (const AppError &e) {
        EXPECT_EQ(e.message(), QStringLiteral("不能创建年级文件夹！"));
    }
}

TEST_F(DataTest, AdoinitReportsATemplateItCannotCopy) {
    addExam(1, QStringLiteral("期中"), true);
    addGrade(QStringLiteral("01"), QStringLiteral("初一"));
    // The folder can still be made without the template, so the failure comes one step later, at
    // the copy, and has its own message.
    QFile::remove(home.templatePath());
    try {
        Adoinit(QStringLiteral("初一"));
        FAIL() << "expected an error";
    } catch (const AppError &e) {
        EXPECT_EQ(e.message(), QStringLiteral("不能创建年级库！"));
    }
    EXPECT_FALSE(dm->gradeConnected());
}

// A grade opened before has its folder; a database missing there or emptied held data, and is
// reported instead of being replaced by an empty copy of the template.
TEST_F(DataTest, AdoinitReportsAMissingOrEmptyGradeDatabase) {
    addExam(1, QStringLiteral("期中"), true);
    addGrade(QStringLiteral("01"), QStringLiteral("初一"));
    ASSERT_EQ(Adoinit(QStringLiteral("初一")), AdoinitResult::Connected);
    const QString file = home.path(QStringLiteral("期中/GRADE1/gradedata.db"));
    // Disconnecting first matters: an open connection would still hold the file that is removed
    // next.
    dm->disconnectGradeDatabase();

    ASSERT_TRUE(QFile::remove(file));
    try {
        Adoinit(QStringLiteral("初一"));
        FAIL() << "expected an error";
    } catch (const AppError &e) {
        EXPECT_TRUE(e.message().contains(file)) << e.message().toStdString();
        EXPECT_TRUE(e.message().contains(QStringLiteral("不存在"))) << e.message().toStdString();
    }
    // The failed call must not have put a new copy in place of the lost file.
    EXPECT_FALSE(QFileInfo::exists(file));
    EXPECT_FALSE(dm->gradeConnected());

    // SQLite takes a file of 0 bytes for a valid, empty database, so opening it would raise no
    // error. The size has to be checked separately.
    home.writeFile(QStringLiteral("期中/GRADE1/gradedata.db"), QByteArray());
    try {
        Adoinit(QStringLiteral("初一"));
        FAIL() << "expected an error";
    } catch (const AppError &e) {
        EXPECT_TRUE(e.message().contains(QStringLiteral("0字节"))) << e.message().toStdString();
    }
    EXPECT_EQ(QFileInfo(file).size(), 0);
    EXPECT_FALSE(dm->gradeConnected());
}

// The active exam's name becomes a path only when exam creation would accept it.
TEST_F(DataTest, AdoinitRefusesAnActiveExamNameThatBreaksTheNameRule) {
    addGrade(QStringLiteral("01"), QStringLiteral("初一"));
    addExam(1, QStringLiteral("正常"), true);
    ASSERT_EQ(Adoinit(QStringLiteral("初一")), AdoinitResult::Connected);
    // Used as paths, these names would lead out of the exam's place: ".." puts GRADE1 beside the
    // home folder, "a/../../b" resolves to a folder b beside it, and "sysdata" mixes the grade
    // with the program's own data.
    const struct {
        QString name;
        QString rule;
    } cases[] = {
        {QStringLiteral(".."), QStringLiteral("考试名称不能是“.”或“..”！")},
        {QStringLiteral("sysdata"), QStringLiteral("考试名称不能与程序的文件夹“sysdata”同名！")},
        {QStringLiteral("a/../../b"), QStringLiteral("文件不能包含下列字符之一:\n    \\ / : * ? \" < > |")},
    };
    for (const auto &c : cases) {
        sql::exec(dm->sysdb(), QStringLiteral("UPDATE ksgl SET ksname = ?"), {c.name});
        dm->KSGL->close();
        try {
            Adoinit(QStringLiteral("初一"));
            ADD_FAILURE() << "accepted " << c.name.toStdString();
        } catch (const AppError &e) {
            // Only the end is compared, so the message may say something before the rule.
            EXPECT_TRUE(e.message().endsWith(c.rule)) << e.message().toStdString();
        }
        // A grade was connected before the first case, so a refused name drops the connection.
        // With no active exam at all the connection is kept.
        EXPECT_FALSE(dm->gradeConnected());
    }
    EXPECT_FALSE(QFileInfo::exists(home.path(QStringLiteral("GRADE1"))));
    EXPECT_FALSE(QFileInfo::exists(home.path(QStringLiteral("sysdata/GRADE1"))));

    // New names are limited in length; an exam made before the limit stays usable.
    sql::exec(dm->sysdb(), QStringLiteral("UPDATE ksgl SET ksname = ?"), {QString(51, QLatin1Char('x'))});
    dm->KSGL->close();
    EXPECT_EQ(Adoinit(QStringLiteral("初一")), AdoinitResult::Connected);
}

TEST_F(DataTest, AdoinitAfterAFailedCopyTriesAgain) {
    addExam(1, QStringLiteral("期中"), true);
    addGrade(QStringLiteral("01"), QStringLiteral("初一"));
    const QString templ = home.templatePath();
    ASSERT_TRUE(QFile::rename(templ, templ + QStringLiteral(".away")));
    EXPECT_THROW(Adoinit(QStringLiteral("初一")), AppError);
    // The folder must not be left behind. A grade folder without its database counts as lost data
    // and is reported, so the next attempt would fail even with the template back.
    EXPECT_FALSE(QFileInfo::exists(home.path(QStringLiteral("期中/GRADE1"))));
    ASSERT_TRUE(QFile::rename(templ + QStringLiteral(".away"), templ));
    EXPECT_EQ(Adoinit(QStringLiteral("初一")), AdoinitResult::Connected);
}

TEST_F(DataTest, GetComboNJIDGivesTheCodeWithoutLeadingZeros) {
    addGrade(QStringLiteral("01"), QStringLiteral("初一"));
    addGrade(QStringLiteral("12"), QStringLiteral("高三"));
    EXPECT_EQ(GetComboNJID(QStringLiteral("初一")), QStringLiteral("1"));
    EXPECT_EQ(GetComboNJID(QStringLiteral("高三")), QStringLiteral("12"));
    // An unknown grade gives an empty string here, not an exception.
    EXPECT_EQ(GetComboNJID(QStringLiteral("高四")), QString());
}

TEST_F(DataTest, FindGradeGivesCodeAndNumberOfOneRow) {
    // The blanks around the code are removed but its zero is kept: " 02 " gives the code "02", the
    // number 2 and the number text "2".
    addGrade(QStringLiteral(" 02 "), QStringLiteral("初二"));
    addGrade(QStringLiteral("12"), QStringLiteral("高三"));
    const std::optional<GradeRef> grade = findGrade(QStringLiteral("初二"));
    ASSERT_TRUE(grade);
    EXPECT_EQ(grade->name, QStringLiteral("初二"));
    EXPECT_EQ(grade->code, QStringLiteral("02"));
    EXPECT_EQ(grade->number, 2);
    EXPECT_EQ(grade->numberText(), QStringLiteral("2"));
    EXPECT_EQ(findGrade(QStringLiteral("高三"))->code, QStringLiteral("12"));
    EXPECT_FALSE(findGrade(QStringLiteral("高四")));
}

// The grade lists show names trimmed: a name stored with blanks is found by what the list shows.
TEST_F(DataTest, FindGradeComparesTrimmedNames) {
    addGrade(QStringLiteral("03"), QStringLiteral("初三  "));
    // Both the stored and the given name are trimmed, so blanks on either side make no difference.
    for (const QString &name : {QStringLiteral("初三"), QStringLiteral("初三  "), QStringLiteral(" 初三")}) {
        const std::optional<GradeRef> grade = findGrade(name);
        ASSERT_TRUE(grade) << name.toStdString();
        EXPECT_EQ(grade->number, 3);
    }
    EXPECT_FALSE(findGrade(QString()));
}

TEST_F(DataTest, SubjectListReadsEverySubjectTrimmedInStoredOrder) {
    // Stored order, not code order; codes and names trimmed; the combined-paper flag kept.
    runQuery(sysdb(), QStringLiteral("insert into KMZD (KMID, KMName, TFKM) values (5, ' 语文 ', 0), "
                                     "(2, '理综', 1), (3, '数学', null)"));
    // The null flag of the third subject reads as false.
    const QList<SubjectRef> expected{{QStringLiteral("5"), QStringLiteral("语文"), false},
                                     {QStringLiteral("2"), QStringLiteral("理综"), true},
                                     {QStringLiteral("3"), QStringLiteral("数学"), false}};
    EXPECT_EQ(subjectList(sysdb()), expected);
}

TEST_F(DataTest, FindSubjectComparesTrimmedNamesAndTakesTheFirstInStoredOrder) {
    // Two rows are called 数学 once trimmed. Code 3 was stored first and wins, although 1 is the
    // lower code.
    runQuery(sysdb(), QStringLiteral("insert into KMZD (KMID, KMName, TFKM) values (3, '数学  ', 0), "
                                     "(4, '语文', 1), (1, '数学', 0)"));
    const struct {
        const char *name;
        const char *code; // nullptr: no subject
    } cases[] = {{"数学", "3"}, {" 语文 ", "4"}, {"语文", "4"}, {"英语", nullptr}, {"", nullptr}};
    const QList<SubjectRef> list = subjectList(sysdb());
    for (const auto &c : cases) {
        const QString name = QString::fromUtf8(c.name);
        // Both forms must agree: the one that reads the database and the one that searches a list
        // already read.
        for (const std::optional<SubjectRef> &found : {findSubject(sysdb(), name), findSubject(list, name)}) {
            ASSERT_EQ(found.has_value(), c.code != nullptr) << c.name;
            if (found) {
                EXPECT_EQ(found->code, QString::fromLatin1(c.code)) << c.name;
            }
        }
    }
    const std::optional<SubjectRef> combined = findSubject(sysdb(), QStringLiteral("语文"));
    ASSERT_TRUE(combined);
    EXPECT_EQ(combined->name, QStringLiteral("语文"));
    EXPECT_TRUE(combined->combined);
}

TEST_F(DataTest, CreateXMKTableMakesTableAndUniqueIndex) {
    ASSERT_TRUE(CreateXMKTable(QStringLiteral("3")));
    EXPECT_TRUE(SysTableExists(QStringLiteral("XMK3")));
    EXPECT_EQ(
        queryValue(sysdb(),
                   QStringLiteral("SELECT count(*) FROM sqlite_master WHERE type='index' AND name='xmk3_kh'"))
            .toInt(),
        1);
    sql::exec(dm->sysdb(), QStringLiteral("INSERT INTO xmk3(kh, ksname) VALUES ('0101001', '张三')"));
    // The same kh a second time is refused by the unique index, not merely by a check in the
    // program.
    EXPECT_THROW(sql::exec(dm->sysdb(), QStringLiteral("INSERT INTO xmk3(kh) VALUES ('0101001')")), DbError);
    // An existing table is left as it is.
    ASSERT_TRUE(CreateXMKTable(QStringLiteral("3")));
    // The row inserted above is still there, so the second call neither emptied nor rebuilt the
    // table.
    EXPECT_EQ(queryValue(sysdb(), QStringLiteral("SELECT count(*) FROM xmk3")).toInt(), 1);
}

TEST_F(DataTest, CreateXMKTableRefusesWhatIsNoCode) {
    for (const QString &bad :
         {QString(), QStringLiteral("1;drop table ksgl"), QStringLiteral("1 "), QStringLiteral("a")}) {
        // A bad code gives false here, whereas tables::names throws DbError for one.
        EXPECT_FALSE(CreateXMKTable(bad)) << bad.toStdString();
    }
    // ksgl is named in the second bad code; it would be gone had that text been run as SQL.
    EXPECT_TRUE(SysTableExists(QStringLiteral("ksgl")));
}

TEST_F(DataTest, ActiveExamIsTheFirstActiveByNumber) {
    EXPECT_EQ(GetActiveKSName(), QString());
    // The lookup above may have left the dataset open from before the exams were added, so it is
    // closed to be read anew.
    dm->KSGL->close();
    // Exam 2 is added before exam 1, so taking the first row stored would give the wrong name.
    addExam(2, QStringLiteral("第二次"), true);
    addExam(1, QStringLiteral("第一次"), true);
    addExam(3, QStringLiteral("第三次"), false);
    EXPECT_EQ(GetActiveKSName(), QStringLiteral("第一次"));
    EXPECT_EQ(GetActiveName(), GetActiveKSName());
}

} // namespace
