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

QStringList filesIn(const QString &dir) {
    return QDir(dir).entryList(QDir::Files | QDir::NoDotAndDotDot);
}

TEST(TdmOpen, MissingSystemDatabaseFailsAndCreatesNothing) {
    TestHome home(false);
    Tdm dm;
    EXPECT_THROW(dm.openSystemDatabase(), DbError);
    EXPECT_TRUE(filesIn(home.path(QStringLiteral("sysdata"))).isEmpty());
}

TEST(TdmOpen, GarbageSystemDatabaseFailsAndCreatesNothing) {
    TestHome home(false);
    home.writeFile(QStringLiteral("sysdata/sysdata.db"), QByteArray(4096, 'x'));
    Tdm dm;
    EXPECT_THROW(dm.openSystemDatabase(), DbError);
    EXPECT_EQ(filesIn(home.path(QStringLiteral("sysdata"))), QStringList{QStringLiteral("sysdata.db")});
}

TEST(TdmOpen, DatabaseWithoutTheSystemTablesIsRefused) {
    TestHome home(false);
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
    EXPECT_THROW(dm->csk->open(), DbError);
}

TEST_F(DataTest, AdoinitCreatesTheGradeFolderOnceAndReusesIt) {
    addExam(1, QStringLiteral("期末考试"), true);
    addGrade(QStringLiteral("01"), QStringLiteral("初一"));
    ASSERT_EQ(Adoinit(QStringLiteral("初一")), AdoinitResult::Connected);
    const QString file = home.path(QStringLiteral("期末考试/GRADE1/gradedata.db"));
    ASSERT_TRUE(QFileInfo::exists(file));
    EXPECT_TRUE(QFileInfo(file).permissions() & QFile::WriteOwner);
    EXPECT_TRUE(dm->gradeConnected());
    EXPECT_TRUE(TableExists(QStringLiteral("CSK")));

    sql::exec(dm->gradedb(), QStringLiteral("CREATE TABLE cj0(kh TEXT)"));
    ASSERT_EQ(Adoinit(QStringLiteral("初一")), AdoinitResult::Connected);
    EXPECT_TRUE(TableExists(QStringLiteral("CJ0"))) << "the second call must reuse the copy";
}

TEST_F(DataTest, AdoinitWithoutActiveExamKeepsTheOldConnection) {
    addExam(1, QStringLiteral("期中"), true);
    addGrade(QStringLiteral("01"), QStringLiteral("初一"));
    ASSERT_EQ(Adoinit(QStringLiteral("初一")), AdoinitResult::Connected);
    sql::exec(dm->sysdb(), QStringLiteral("UPDATE ksgl SET TFactive = 0"));
    dm->KSGL->close();

    QComboBox combo;
    combo.addItem(QStringLiteral("初一"));
    combo.setCurrentIndex(0);
    EXPECT_FALSE(Adoinit(&combo));
    EXPECT_EQ(prompt.texts(), QStringList{noActiveExamMessage()});
    EXPECT_EQ(prompt.last().icon, Prompt::Icon::Information);
    EXPECT_EQ(combo.currentIndex(), -1);
    EXPECT_TRUE(dm->gradeConnected());
    EXPECT_NO_THROW(dm->csk->open());
}

TEST_F(DataTest, AdoinitKeepsTrailingBlankOfTheExamName) {
    addExam(1, QStringLiteral("月考 "), true);
    addGrade(QStringLiteral("03"), QStringLiteral("初三"));
    ASSERT_EQ(Adoinit(QStringLiteral("初三")), AdoinitResult::Connected);
    EXPECT_TRUE(QFileInfo::exists(home.path(QStringLiteral("月考 /GRADE3/gradedata.db"))));
}

TEST_F(DataTest, AdoinitForAnUnknownGradeFailsAndLeavesNoConnection) {
    addExam(1, QStringLiteral("期中"), true);
    EXPECT_THROW(Adoinit(QStringLiteral("没有这个年级")), DbError);
    EXPECT_FALSE(dm->gradeConnected());
}

TEST_F(DataTest, AdoinitReportsAFolderItCannotCreate) {
    addExam(1, QStringLiteral("期中"), true);
    addGrade(QStringLiteral("01"), QStringLiteral("初一"));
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
    QFile::remove(home.templatePath());
    try {
        Adoinit(QStringLiteral("初一"));
        FAIL() << "expected an error";
    } catch (const AppError &e) {
        EXPECT_EQ(e.message(), QStringLiteral("不能创建年级库！"));
    }
    EXPECT_FALSE(dm->gradeConnected());
}

TEST_F(DataTest, GetComboNJIDGivesTheCodeWithoutLeadingZeros) {
    addGrade(QStringLiteral("01"), QStringLiteral("初一"));
    addGrade(QStringLiteral("12"), QStringLiteral("高三"));
    EXPECT_EQ(GetComboNJID(QStringLiteral("初一")), QStringLiteral("1"));
    EXPECT_EQ(GetComboNJID(QStringLiteral("高三")), QStringLiteral("12"));
    EXPECT_EQ(GetComboNJID(QStringLiteral("高四")), QString());
}

TEST_F(DataTest, CreateXMKTableMakesTableAndUniqueIndex) {
    ASSERT_TRUE(CreateXMKTable(QStringLiteral("3")));
    EXPECT_TRUE(SysTableExists(QStringLiteral("XMK3")));
    EXPECT_EQ(
        sysScalar(QStringLiteral("SELECT count(*) FROM sqlite_master WHERE type='index' AND name='xmk3_kh'"))
            .toInt(),
        1);
    sql::exec(dm->sysdb(), QStringLiteral("INSERT INTO xmk3(kh, ksname) VALUES ('0101001', '张三')"));
    EXPECT_THROW(sql::exec(dm->sysdb(), QStringLiteral("INSERT INTO xmk3(kh) VALUES ('0101001')")), DbError);
    // An existing table is left as it is.
    ASSERT_TRUE(CreateXMKTable(QStringLiteral("3")));
    EXPECT_EQ(sysScalar(QStringLiteral("SELECT count(*) FROM xmk3")).toInt(), 1);
}

TEST_F(DataTest, CreateXMKTableRefusesWhatIsNoCode) {
    for (const QString &bad :
         {QString(), QStringLiteral("1;drop table ksgl"), QStringLiteral("1 "), QStringLiteral("a")}) {
        EXPECT_FALSE(CreateXMKTable(bad)) << bad.toStdString();
    }
    EXPECT_TRUE(SysTableExists(QStringLiteral("ksgl")));
}

TEST_F(DataTest, ActiveExamIsTheFirstActiveByNumber) {
    EXPECT_EQ(GetActiveKSName(), QString());
    dm->KSGL->close();
    addExam(2, QStringLiteral("第二次"), true);
    addExam(1, QStringLiteral("第一次"), true);
    addExam(3, QStringLiteral("第三次"), false);
    EXPECT_EQ(GetActiveKSName(), QStringLiteral("第一次"));
    EXPECT_EQ(GetActiveName(), GetActiveKSName());
}

} // namespace
