// A restore or a compaction killed between two of its steps: the real name holds the old database or
// the new one, whole, and the program opens it. The work runs in a child process
// (database_file_child) that stops at the named step; the test kills it there with SIGKILL.
#include "data/database_file.h"

#include "data/sql.h"
#include "data/tdm.h"
#include "tests/support/test_home.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <ostream>

#include <sys/wait.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

constexpr int kRows = 500;

// Runs body on a connection of its own to file.
template <typename F> void withConnection(const QString &file, F body) {
    const QString name = u"kill-test"_s;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(u"QSQLITE"_s, name);
        db.setDatabaseName(file);
        ASSERT_TRUE(db.open()) << db.lastError().text().toStdString();
        body(db);
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
}

// A grade database whose marker says "older" in the file itself, with kRows rows of which most
// were deleted again (free pages for a compaction to drop).
QString makeGrade(const QString &file, const QString &mark) {
    EXPECT_TRUE(QFile::copy(TestHome::shippedGradedata(), file));
    QFile::setPermissions(file, QFile::ReadOwner | QFile::WriteOwner);
    withConnection(file, [&](const QSqlDatabase &db) {
        useGradeJournal(db);
        sql::exec(db, u"create table marker(v text)"_s);
        sql::exec(db, u"insert into marker values (?)"_s, {mark});
        sql::exec(db, u"create table bulk(id integer primary key, v text)"_s);
        sql::Transaction t(db);
        for (int i = 1; i <= kRows * 4; ++i)
            sql::exec(db, u"insert into bulk(id, v) values (?, ?)"_s, {i, QString(300, u'z')});
        sql::exec(db, u"delete from bulk where id > ?"_s, {kRows});
        t.commit();
    });
    return file;
}

// Leaves the last commit of the database only in its write-ahead log, as a program that was killed
// after committing leaves it: a child commits the marker "old" and ends without closing.
void commitToLogOnly(const QString &file) {
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        int code = 1;
        try {
            QSqlDatabase db = QSqlDatabase::addDatabase(u"QSQLITE"_s, u"crashing"_s);
            db.setDatabaseName(file);
            if (db.open()) {
                useGradeJournal(db);
                sql::exec(db, u"PRAGMA wal_autocheckpoint=0"_s);
                sql::exec(db, u"update marker set v = 'old'"_s);
                code = 0;
            }
        } catch (...) {
        }
        ::_exit(code);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    ASSERT_GT(QFileInfo(file + u"-wal"_s).size(), 0) << "the commit is in the log";
}

struct Found {
    QString check;
    QString marker;
    int rows = -1;
    int freePages = -1;
};

// What the program finds under the name: opened as the data module opens a grade database.
Found inspect(const QString &file) {
    Found out;
    {
        const QSqlDatabase db = openDatabaseFile(u"inspect"_s, file);
        useGradeJournal(db);
        out.check = sql::scalar(db, u"PRAGMA quick_check"_s).toString();
        out.marker = sql::scalar(db, u"select v from marker"_s).toString();
        out.rows = sql::scalar(db, u"select count(*) from bulk"_s).toInt();
        out.freePages = sql::scalar(db, u"PRAGMA freelist_count"_s).toInt();
        QSqlDatabase::database(u"inspect"_s, false).close();
    }
    QSqlDatabase::removeDatabase(u"inspect"_s);
    return out;
}

// Runs the child up to the step and kills it there.
void killAt(const QString &operation, const QString &target, const QString &source, const QString &step) {
    QProcess child;
    child.start(QStringLiteral(DATABASE_FILE_CHILD), {operation, target, source, step});
    ASSERT_TRUE(child.waitForStarted(10000));
    QByteArray output;
    while (!output.contains('\n') && child.state() == QProcess::Running) {
        child.waitForReadyRead(1000);
        output += child.readAllStandardOutput();
    }
    ASSERT_EQ(output, step.toLatin1() + '\n')
        << "the child ended before the step: " << child.readAllStandardError().toStdString();
    child.kill();
    ASSERT_TRUE(child.waitForFinished(10000));
    EXPECT_EQ(child.exitStatus(), QProcess::CrashExit);
}

struct KillCase {
    const char *operation;
    const char *step;
    bool newDatabase; // the new database has taken the name by then
};

void PrintTo(const KillCase &c, std::ostream *out) {
    *out << c.operation << " killed after " << c.step;
}

class KilledBetweenSteps : public ::testing::TestWithParam<KillCase> {};

TEST_P(KilledBetweenSteps, TheRealNameHoldsTheOldOrTheNewDatabaseWhole) {
    const KillCase c = GetParam();
    QTemporaryDir dir;
    QDir(dir.path()).mkdir(u"GRADE1"_s);
    const QString target = makeGrade(dir.filePath(u"GRADE1/gradedata.db"_s), u"older"_s);
    commitToLogOnly(target);
    const bool restore = qstrcmp(c.operation, "restore") == 0;
    QString source = u"-"_s;
    if (restore) {
        source = makeGrade(dir.filePath(u"backup.db"_s), u"new"_s);
        withConnection(source,
                       [](const QSqlDatabase &db) { sql::exec(db, u"delete from bulk where id > 100"_s); });
    }

    killAt(QString::fromLatin1(c.operation), target, source, QString::fromLatin1(c.step));

    const Found found = inspect(target);
    EXPECT_EQ(found.check, u"ok"_s);
    if (restore) {
        EXPECT_EQ(found.marker, c.newDatabase ? u"new"_s : u"old"_s);
        EXPECT_EQ(found.rows, c.newDatabase ? 100 : kRows);
    } else {
        EXPECT_EQ(found.marker, u"old"_s) << "the commit in the log is kept";
        EXPECT_EQ(found.rows, kRows);
        if (c.newDatabase)
            EXPECT_EQ(found.freePages, 0);
        else
            EXPECT_GT(found.freePages, 0);
    }

    // The program goes on: what the killed run left behind does not stop the next run.
    if (restore)
        dbfile::replaceWith(target, source, dbfile::Kind::Grade);
    else
        dbfile::compact(target);
    QStringList left = QDir(QFileInfo(target).absolutePath()).entryList(QDir::Files | QDir::Hidden);
    left.removeOne(u"gradedata.db"_s);
    for (const QString &saved : left.filter(u"gradedata-恢复前-"_s))
        left.removeOne(saved);
    EXPECT_EQ(left, QStringList()) << "nothing of the killed run is left";
    const Found after = inspect(target);
    EXPECT_EQ(after.check, u"ok"_s);
    EXPECT_EQ(after.marker, restore ? u"new"_s : u"old"_s);
    EXPECT_EQ(after.freePages, 0);
}

// A backup killed once its copy is written but before it took the backup's name leaves a staging
// file in the user's folder; the next backup into that folder removes it and leaves the earlier
// backup under its name until the new one replaces it.
TEST(KilledBackup, TheNextBackupClearsWhatItLeft) {
    QTemporaryDir dir;
    const QString live = makeGrade(dir.filePath(u"gradedata.db"_s), u"older"_s);
    QDir(dir.path()).mkdir(u"backups"_s);
    const QString backup = dir.filePath(u"backups/gradeBackup.db"_s);
    killAt(u"backup"_s, backup, live, u"copied"_s);
    const QStringList left = QDir(dir.filePath(u"backups"_s)).entryList(QDir::Files | QDir::Hidden);
    ASSERT_FALSE(left.isEmpty()) << "the killed backup left its staging file";
    EXPECT_FALSE(left.contains(u"gradeBackup.db"_s));

    dbfile::copyFileTo(live, backup);
    EXPECT_EQ(QDir(dir.filePath(u"backups"_s)).entryList(QDir::Files | QDir::Hidden),
              QStringList{u"gradeBackup.db"_s});
    const Found found = inspect(backup);
    EXPECT_EQ(found.check, u"ok"_s);
    EXPECT_EQ(found.marker, u"older"_s);
}

INSTANTIATE_TEST_SUITE_P(
    Steps, KilledBetweenSteps,
    ::testing::Values(KillCase{"restore", "staged", false}, KillCase{"restore", "settled", false},
                      KillCase{"restore", "saved", false}, KillCase{"restore", "replaced", true},
                      KillCase{"compact", "cleaned", false}, KillCase{"compact", "copied", false},
                      KillCase{"compact", "replaced", true}),
    [](const auto &c) { return std::string(c.param.operation) + "_" + c.param.step; });

} // namespace
