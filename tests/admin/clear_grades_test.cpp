// Clearing the score databases: what is asked first, which tables go, which stay, and that a grade
// is cleared whole or not at all.
#include "admin/clear_grades.h"
#include "admin/clear_grades_window.h"

#include "admin_fixture.h"
#include "data/data_functions.h"
#include "data/sql.h"
#include "data/tables.h"
#include "tests/support/recording_run.h"

#include <QApplication>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QSqlQuery>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// Exam 期末 active with three subjects, grades 高一 and 高二 with databases full of marking tables,
// and 高三 never opened.
class ClearGrades : public AdminWorld {
protected:
    ClearGrades() {
        addExam(1, u"期末"_s, true);
        exec(u"insert into NJZD (NJID, NJName) values ('01', '高一'), ('02', '高二'), ('03', '高三')"_s);
        exec(u"insert into KMZD (KMID, KMName) values (0, '语文'), (1, '数学'), (2, '英语')"_s);
        exec(u"create table xmk1 (kh text primary key, ksname text)"_s);
        exec(u"insert into xmk1 values ('0101', '张三'), ('0102', '李四')"_s);
        exec(u"create table LCzcj (kh text)"_s);
        for (int n : {1, 2}) {
            files << addGradeDatabase(u"期末"_s, n);
            fill(files.last());
        }
    }

    // Every table a marked grade holds, and the tables of subject 5 that a longer subject list
    // left behind.
    static void fill(const QString &file) {
        const QSqlDatabase db = openDatabaseFile(u"fill"_s, file);
        for (const QString &t : {u"zcj"_s, u"zcj2"_s, u"zcjbzf"_s, u"bzfdk"_s, u"bjzh"_s, u"bf"_s, u"bfsz"_s,
                                 u"FSD"_s, u"QKWJ"_s, u"cj1_old"_s, u"cjx"_s})
            sql::exec(db, u"create table "_s + sql::quoteIdent(t) + u" (kh text)"_s);
        for (const QString &k : {u"0"_s, u"1"_s, u"2"_s, u"5"_s}) {
            for (const QString &t :
                 {tables::score(k), tables::subjective(k), tables::key(k, u'A'), tables::key(k, u'B')})
                sql::exec(db, u"create table "_s + sql::quoteIdent(t) + u" (kh text)"_s);
        }
        for (const QString &t : {u"bf"_s, u"bfsz"_s, u"FSD"_s, u"QKWJ"_s})
            sql::exec(db, u"insert into "_s + t + u" values ('kept')"_s);
        sql::exec(db, u"insert into csk (kmmc, kmid) values ('语文', '0')"_s);
        sql::exec(db, u"insert into FSX (KMMC, YUXU) values ('语文', 90)"_s);
        sql::exec(db, u"insert into ZDL (ID) values (1)"_s);
        QSqlDatabase::database(u"fill"_s, false).close();
        QSqlDatabase::removeDatabase(u"fill"_s);
    }

    // The tables of a grade database with their row counts, "name:rows", sorted by name.
    static QStringList contents(const QString &file) {
        QStringList out;
        {
            const QSqlDatabase db = openDatabaseFile(u"look"_s, file);
            QSqlQuery q =
                sql::exec(db, u"select name from sqlite_master where type = 'table' order by name"_s);
            while (q.next()) {
                const QString t = q.value(0).toString();
                out << t + u':' + sql::scalar(db, u"select count(*) from "_s + sql::quoteIdent(t)).toString();
            }
            QSqlDatabase::database(u"look"_s, false).close();
        }
        QSqlDatabase::removeDatabase(u"look"_s);
        return out;
    }

    QStringList files;
};

const QStringList kCleared = {u"FSD:1"_s,  u"FSX:0"_s,     u"QKWJ:1"_s, u"ZDL:1"_s, u"bf:1"_s,
                              u"bfsz:1"_s, u"cj1_old:0"_s, u"cjx:0"_s,  u"csk:0"_s};

TEST_F(ClearGrades, SubjectTablesAreKnownByTheirShape) {
    for (const QString &name : {u"cj0"_s, u"CJ12"_s, u"cjzgf3"_s, u"0A"_s, u"11b"_s, u"cj07"_s})
        EXPECT_TRUE(clearing::isSubjectTable(name)) << name.toStdString();
    for (const QString &name :
         {u"cj"_s, u"cjx"_s, u"cj1_old"_s, u"A"_s, u"0C"_s, u"zcj"_s, u"xmk1"_s, u"cjzgf"_s})
        EXPECT_FALSE(clearing::isSubjectTable(name)) << name.toStdString();
}

TEST_F(ClearGrades, ClearingLeavesExactlyTheTablesKeptAndTheRegistrations) {
    RecordingRun run;
    ASSERT_EQ(clearing::clearGrades(*dm, {u"高一"_s, u"高三"_s, u"高二"_s}, run), clearing::Result::Cleared);
    for (const QString &file : files)
        EXPECT_EQ(contents(file), kCleared) << file.toStdString();
    EXPECT_FALSE(hasTable(sysdb(), u"LCzcj"_s));
    EXPECT_EQ(scalar(u"select count(*) from xmk1"_s).toInt(), 2);
    EXPECT_EQ(scalar(u"select count(*) from KMZD"_s).toInt(), 3);
    EXPECT_EQ(scalar(u"select count(*) from NJZD"_s).toInt(), 3);
    EXPECT_FALSE(QFileInfo::exists(home.path(u"期末/GRADE3"_s))) << "no database is created";
    // Three grades of three subjects; the grade without a database takes no steps, the end fills the bar.
    EXPECT_EQ(run.ranges, (QList<std::pair<int, int>>{{0, 9}}));
    EXPECT_EQ(run.values, (QList<int>{0, 1, 2, 3, 4, 5, 6, 9}));
    EXPECT_EQ(dm->gradeFile(), QFileInfo(files[1]).absoluteFilePath()) << "left on the last grade cleared";
}

// A statement that fails ends the clearing: the grade it was clearing is untouched, the grades
// before stay cleared.
TEST_F(ClearGrades, AGradeIsClearedWholeOrNotAtAll) {
    {
        // A view under a work table's name cannot be dropped as a table: the tables dropped before
        // it in the same grade must come back.
        const QSqlDatabase db = openDatabaseFile(u"spoil"_s, files[1]);
        sql::exec(db, u"drop table bjzh"_s);
        sql::exec(db, u"create view bjzh as select 1 as kh"_s);
        QSqlDatabase::database(u"spoil"_s, false).close();
        QSqlDatabase::removeDatabase(u"spoil"_s);
    }
    const QStringList spoiled = contents(files[1]);
    LongRun run;
    EXPECT_THROW(clearing::clearGrades(*dm, {u"高一"_s, u"高二"_s}, run), DbError);
    dm->disconnectGradeDatabase();
    EXPECT_EQ(contents(files[0]), kCleared);
    EXPECT_EQ(contents(files[1]), spoiled);
    EXPECT_TRUE(hasTable(sysdb(), u"LCzcj"_s)) << "the clearing ended before the system table";
}

class ClearGradesWindow : public ClearGrades {
protected:
    TFormQCCJ window;
    QListWidget *list() { return window.findChild<QListWidget *>(u"ListBox1"_s); }
    void clickClear() { window.findChild<QPushButton *>(u"BitBtn3"_s)->click(); }
};

TEST_F(ClearGradesWindow, ListsTheGradesWithTheFirstSelected) {
    EXPECT_EQ(window.windowTitle(), u"清除成绩库"_s);
    ASSERT_EQ(list()->count(), 3);
    EXPECT_EQ(list()->item(0)->text(), u"高一"_s);
    EXPECT_EQ(list()->selectedItems().size(), 1);
    EXPECT_TRUE(list()->item(0)->isSelected());
    EXPECT_TRUE(window.findChild<QProgressBar *>(u"GradProgress1"_s)->isHidden());
    window.findChild<QPushButton *>(u"BitBtn2"_s)->click();
    EXPECT_EQ(list()->selectedItems().size(), 3);
}

// One click on the pre-selected first grade asks first; Cancel changes nothing.
TEST_F(ClearGradesWindow, AsksFirstAndCancelChangesNothing) {
    const QStringList before = contents(files[0]);
    prompt.answer(Prompt::Cancel);
    clickClear();
    ASSERT_EQ(prompt.shown().size(), 1);
    EXPECT_EQ(prompt.last().icon, Prompt::Icon::Question);
    EXPECT_EQ(prompt.last().buttons, Prompt::Buttons(Prompt::Ok | Prompt::Cancel));
    EXPECT_TRUE(prompt.last().text.contains(u"高一"_s));
    EXPECT_FALSE(prompt.last().text.contains(u"高二"_s));
    EXPECT_EQ(contents(files[0]), before);
    EXPECT_TRUE(hasTable(sysdb(), u"LCzcj"_s));
}

TEST_F(ClearGradesWindow, OkClearsTheSelectedGradesOnly) {
    const QStringList second = contents(files[1]);
    prompt.answer(Prompt::Ok);
    clickClear();
    EXPECT_EQ(prompt.last().text, u"成绩清除完毕！"_s);
    EXPECT_EQ(contents(files[0]), kCleared);
    EXPECT_EQ(contents(files[1]), second);
    EXPECT_FALSE(hasTable(sysdb(), u"LCzcj"_s));
    EXPECT_TRUE(window.findChild<QProgressBar *>(u"GradProgress1"_s)->isHidden());
    EXPECT_TRUE(window.isEnabled());
}

TEST_F(ClearGradesWindow, WithNoGradeSelectedOnlyTheComparisonTableGoes) {
    list()->clearSelection();
    const QStringList first = contents(files[0]);
    prompt.answer(Prompt::Ok);
    clickClear();
    EXPECT_EQ(prompt.texts().size(), 2);
    EXPECT_EQ(prompt.last().text, u"成绩清除完毕！"_s);
    EXPECT_EQ(contents(files[0]), first);
    EXPECT_FALSE(hasTable(sysdb(), u"LCzcj"_s));
}

// A user who only presses keys: Return, Tab, Return on "全选", Tab, Return on "清除(&C)", Return at
// the question. Return at the question answers Cancel, the question's default: nothing is cleared.
TEST_F(ClearGradesWindow, ReturnThroughTheWindowClearsNothing) {
    const QStringList first = contents(files[0]), second = contents(files[1]);
    prompt.setReturnAll(true);
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    QStringList focusPath;
    for (const Qt::Key key : {Qt::Key_Return, Qt::Key_Tab, Qt::Key_Return, Qt::Key_Tab, Qt::Key_Return}) {
        QWidget *focus = QApplication::focusWidget();
        ASSERT_NE(focus, nullptr);
        if (key == Qt::Key_Return)
            focusPath << focus->objectName();
        QTest::keyClick(focus, key);
    }
    EXPECT_EQ(focusPath, (QStringList{u"ListBox1"_s, u"BitBtn2"_s, u"BitBtn3"_s}));
    EXPECT_EQ(list()->selectedItems().size(), 3) << "Return pressed \"全选\"";
    ASSERT_EQ(prompt.shown().size(), 1) << "Return pressed \"清除(&C)\"";
    EXPECT_EQ(prompt.last().defaultButton, Prompt::Cancel);
    EXPECT_TRUE(window.isVisible());
    EXPECT_EQ(contents(files[0]), first);
    EXPECT_EQ(contents(files[1]), second);
    EXPECT_TRUE(hasTable(sysdb(), u"LCzcj"_s));
}

TEST_F(ClearGradesWindow, NoActiveExamIsSaidBeforeAnyQuestion) {
    exec(u"update ksgl set TFactive = 0"_s);
    dm->KSGL->close();
    clickClear();
    EXPECT_EQ(prompt.texts(), QStringList{noActiveExamMessage()});
    EXPECT_TRUE(hasTable(sysdb(), u"LCzcj"_s));
}

} // namespace
