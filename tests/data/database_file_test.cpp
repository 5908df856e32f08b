// Whole database files: a copy taken while the database is written, a checked replacement, and
// compaction, each judged by what lies under the real name afterwards.
#include "data/database_file.h"

#include "data/sql.h"
#include "data/tdm.h"
#include "tests/support/full_device.h"
#include "tests/support/test_home.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using namespace Qt::StringLiterals;

namespace {

// A connection for the test's own reading and writing, closed when it goes.
class Conn {
public:
    explicit Conn(const QString &file, const QString &name = u"test-conn"_s) : m_name(name) {
        QSqlDatabase db = QSqlDatabase::addDatabase(u"QSQLITE"_s, m_name);
        db.setDatabaseName(file);
        db.setConnectOptions(u"QSQLITE_BUSY_TIMEOUT=5000"_s);
        EXPECT_TRUE(db.open()) << db.lastError().text().toStdString();
    }
    ~Conn() {
        QSqlDatabase::database(m_name, false).close();
        QSqlDatabase::removeDatabase(m_name);
    }
    Conn(const Conn &) = delete;
    Conn &operator=(const Conn &) = delete;
    QSqlDatabase db() const { return QSqlDatabase::database(m_name, false); }
    QVariant scalar(const QString &sqlText) const { return sql::scalar(db(), sqlText); }
    void exec(const QString &sqlText, const QVariantList &values = {}) const {
        sql::exec(db(), sqlText, values);
    }

private:
    QString m_name;
};

QString quickCheck(const QString &file) {
    const Conn c(file, u"check"_s);
    return c.scalar(u"PRAGMA quick_check"_s).toString();
}

QString marker(const QString &file) {
    const Conn c(file, u"marker"_s);
    return c.scalar(u"select v from marker"_s).toString();
}

QByteArray bytes(const QString &file) {
    QFile f(file);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

QStringList folderEntries(const QString &folder) {
    return QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
}

class DatabaseFile : public ::testing::Test {
protected:
    // A database of the kind holding a marker row and some bulk, in the rollback journal or in
    // write-ahead mode as the program keeps grade databases.
    QString makeDatabase(const QString &name, dbfile::Kind kind, const QString &mark, int rows = 200,
                         bool wal = false) const {
        const QString file = dir.filePath(name);
        QFile::remove(file);
        EXPECT_TRUE(QFile::copy(
            kind == dbfile::Kind::System ? TestHome::shippedSysdata() : TestHome::shippedGradedata(), file));
        QFile::setPermissions(file, QFile::ReadOwner | QFile::WriteOwner);
        const Conn c(file, u"make"_s);
        if (wal)
            useGradeJournal(c.db());
        c.exec(u"create table marker(v text)"_s);
        c.exec(u"insert into marker values (?)"_s, {mark});
        c.exec(u"create table bulk(id integer primary key, v text)"_s);
        sql::Transaction t(c.db());
        for (int i = 1; i <= rows; ++i)
            c.exec(u"insert into bulk(id, v) values (?, ?)"_s, {i, QString(200, QChar(u'a' + i % 26))});
        t.commit();
        return file;
    }

    QTemporaryDir dir;
};

// A copy taken while another thread commits row after row holds a whole prefix of them: every row
// committed before the copy began and no half of anything, in both journal modes.
class CopyWhileWritten : public DatabaseFile, public ::testing::WithParamInterface<bool> {};

TEST_P(CopyWhileWritten, HoldsEveryCommittedRowAndPassesTheCheck) {
    const bool wal = GetParam();
    const QString source = makeDatabase(u"live.db"_s, dbfile::Kind::Grade, u"live"_s, 0, wal);
    const QString target = dir.filePath(u"copy.db"_s);

    std::atomic<int> committed{0};
    std::atomic<bool> stop{false};
    std::atomic<bool> failed{false};
    std::thread writer([&] {
        try {
            const Conn c(source, u"writer"_s);
            for (int i = 1; !stop.load(); ++i) {
                c.exec(u"insert into bulk(id, v) values (?, ?)"_s, {i, QString(300, u'x')});
                committed.store(i);
                // A writer of this program commits now and then, not in a loop that never lets a
                // reader of the rollback journal in.
                QThread::usleep(500);
            }
        } catch (const AppError &) {
            failed.store(true);
        }
    });
    struct Join {
        std::atomic<bool> &stop;
        std::thread &thread;
        ~Join() {
            stop.store(true);
            if (thread.joinable())
                thread.join();
        }
    } join{stop, writer};
    while (committed.load() < 200 && !failed.load())
        QThread::msleep(5);

    // The program's own connection stays open on the database during the copy, as the system
    // connection does.
    const Conn program(source, u"program"_s);
    if (wal)
        useGradeJournal(program.db());
    const int before = committed.load();
    dbfile::copyTo(program.db(), target);
    stop.store(true);
    writer.join();
    EXPECT_FALSE(failed.load()) << "the writer was blocked";

    EXPECT_EQ(quickCheck(target), u"ok"_s);
    const Conn copy(target, u"copy"_s);
    const int rows = copy.scalar(u"select count(*) from bulk"_s).toInt();
    EXPECT_GE(rows, before);
    EXPECT_EQ(copy.scalar(u"select max(id) from bulk"_s).toInt(), rows) << "a whole prefix of the rows";
    EXPECT_EQ(copy.scalar(u"select v from marker"_s).toString(), u"live"_s);
    EXPECT_FALSE(QFileInfo::exists(target + u"-wal"_s));
    EXPECT_EQ(folderEntries(dir.path()).filter(u".copy.db."_s), QStringList()) << "no staging file stays";
}

INSTANTIATE_TEST_SUITE_P(Journal, CopyWhileWritten, ::testing::Values(false, true),
                         [](const auto &c) { return c.param ? "WriteAheadLog" : "RollbackJournal"; });

TEST_F(DatabaseFile, CopyLeavesOutAnUncommittedTransaction) {
    const QString source = makeDatabase(u"live.db"_s, dbfile::Kind::System, u"live"_s, 10);
    const Conn writer(source, u"writer"_s);
    writer.exec(u"begin"_s);
    writer.exec(u"insert into bulk(id, v) values (1000, 'uncommitted')"_s);
    dbfile::copyFileTo(source, dir.filePath(u"copy.db"_s));
    writer.exec(u"rollback"_s);
    const Conn copy(dir.filePath(u"copy.db"_s), u"copy"_s);
    EXPECT_EQ(copy.scalar(u"select count(*) from bulk"_s).toInt(), 10);
}

TEST_F(DatabaseFile, CopyReplacesAnExistingBackupWhole) {
    const QString source = makeDatabase(u"live.db"_s, dbfile::Kind::System, u"new"_s);
    const QString target = makeDatabase(u"old-backup.db"_s, dbfile::Kind::System, u"old"_s);
    dbfile::copyFileTo(source, target);
    EXPECT_EQ(marker(target), u"new"_s);
}

// A copy that cannot be written raises and leaves whatever had the name as it was.
TEST_F(DatabaseFile, CopyToAPlaceThatCannotBeWrittenRaises) {
    const QString source = makeDatabase(u"live.db"_s, dbfile::Kind::System, u"live"_s);
    QDir(dir.path()).mkdir(u"folder.db"_s);
    const QString targets[] = {
        dir.filePath(u"missing/copy.db"_s), // no such folder
        dir.filePath(u"live.db/copy.db"_s), // a file where the folder should be
        dir.filePath(u"folder.db"_s),       // a folder under the name
        u"/proc/tessarine-copy.db"_s,       // a file system that takes no files
    };
    for (const QString &target : targets) {
        SCOPED_TRACE(target.toStdString());
        EXPECT_THROW(dbfile::copyFileTo(source, target), AppError);
    }
    EXPECT_TRUE(QFileInfo(dir.filePath(u"folder.db"_s)).isDir());
    EXPECT_EQ(folderEntries(dir.path()), QStringList{u"live.db"_s});
}

// On a full device the copy fails, the earlier backup under the name is untouched and no partial
// file is left.
TEST_F(DatabaseFile, CopyOnAFullDeviceFailsAndKeepsTheEarlierBackup) {
    const QString source = makeDatabase(u"live.db"_s, dbfile::Kind::System, u"new"_s, 400);
    const QString target = makeDatabase(u"backup.db"_s, dbfile::Kind::System, u"old"_s, 10);
    const QByteArray before = bytes(target);
    const qint64 limit = QFileInfo(source).size() / 2;
    const FullDeviceOutcome outcome = saveOnFullDevice(
        [&] {
            dbfile::copyFileTo(source, target);
            return true;
        },
        limit);
    EXPECT_EQ(outcome, FullDeviceOutcome::ReportedFailure);
    EXPECT_EQ(bytes(target), before);
    EXPECT_EQ(folderEntries(dir.path()), (QStringList{u"backup.db"_s, u"live.db"_s}));
}

// Files that are no database of the kind: each refused before anything is touched.
TEST_F(DatabaseFile, ReplacementRefusesWhatIsNoDatabaseOfTheKind) {
    const QString target = makeDatabase(u"sysdata.db"_s, dbfile::Kind::System, u"live"_s);
    const QByteArray live = bytes(target);

    QFile text(dir.filePath(u"notes.db"_s));
    ASSERT_TRUE(text.open(QIODevice::WriteOnly));
    text.write("This is a text file, not a database at all.\n");
    text.close();
    QFile empty(dir.filePath(u"empty.db"_s));
    ASSERT_TRUE(empty.open(QIODevice::WriteOnly));
    empty.close();
    const QString grade = makeDatabase(u"grade.db"_s, dbfile::Kind::Grade, u"grade"_s);
    const QString cut = makeDatabase(u"cut.db"_s, dbfile::Kind::System, u"cut"_s, 400);
    ASSERT_TRUE(QFile::resize(cut, QFileInfo(cut).size() / 2));
    const QString cutEnd = makeDatabase(u"cutend.db"_s, dbfile::Kind::System, u"cut"_s, 400);
    ASSERT_TRUE(QFile::resize(cutEnd, QFileInfo(cutEnd).size() - 4096));

    struct Case {
        const char *name;
        QString file;
        const char *says;
    };
    const Case cases[] = {
        {"text file", text.fileName(), "不是有效的数据库"},
        {"empty file", empty.fileName(), "不是系统数据库"},
        {"grade database", grade, "不是系统数据库"},
        {"cut in half", cut, "不是有效的数据库"},
        {"last page cut", cutEnd, "不是有效的数据库"},
        {"missing", dir.filePath(u"none.db"_s), "不存在"},
    };
    const QStringList entries = folderEntries(dir.path());
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(dbfile::candidateProblem(c.file, dbfile::Kind::System).has_value());
        EXPECT_TRUE(
            dbfile::candidateProblem(c.file, dbfile::Kind::System)->contains(QString::fromUtf8(c.says)))
            << dbfile::candidateProblem(c.file, dbfile::Kind::System)->toStdString();
        EXPECT_THROW(dbfile::replaceWith(target, c.file, dbfile::Kind::System), AppError);
        EXPECT_EQ(bytes(target), live);
        EXPECT_EQ(folderEntries(dir.path()), entries);
    }
    // The system database is no grade database either.
    EXPECT_TRUE(dbfile::candidateProblem(target, dbfile::Kind::Grade).has_value());
}

TEST_F(DatabaseFile, ReplacementPutsTheCopyInPlaceAndKeepsTheReplacedDatabase) {
    const QString target = makeDatabase(u"gradedata.db"_s, dbfile::Kind::Grade, u"old"_s, 50, true);
    const QString source = makeDatabase(u"backup.db"_s, dbfile::Kind::Grade, u"new"_s, 70, true);
    const QString saved = dbfile::replaceWith(target, source, dbfile::Kind::Grade);
    EXPECT_EQ(marker(target), u"new"_s);
    EXPECT_EQ(quickCheck(target), u"ok"_s);
    ASSERT_FALSE(saved.isEmpty());
    EXPECT_TRUE(QFileInfo(saved).fileName().startsWith(u"gradedata-恢复前-"_s)) << saved.toStdString();
    EXPECT_EQ(QFileInfo(saved).absolutePath(), QFileInfo(target).absolutePath());
    EXPECT_EQ(marker(saved), u"old"_s);
    {
        const Conn c(saved, u"saved"_s);
        EXPECT_EQ(c.scalar(u"select count(*) from bulk"_s).toInt(), 50);
    }
    EXPECT_EQ(marker(source), u"new"_s) << "the chosen file is only read";
    EXPECT_EQ(folderEntries(dir.path()).size(), 3) << folderEntries(dir.path()).join(u' ').toStdString();
}

TEST_F(DatabaseFile, ReplacementIntoAnEmptyPlaceKeepsNothing) {
    const QString source = makeDatabase(u"backup.db"_s, dbfile::Kind::Grade, u"new"_s);
    QDir(dir.path()).mkdir(u"GRADE1"_s);
    const QString target = dir.filePath(u"GRADE1/gradedata.db"_s);
    EXPECT_EQ(dbfile::replaceWith(target, source, dbfile::Kind::Grade), QString());
    EXPECT_EQ(marker(target), u"new"_s);
    EXPECT_EQ(folderEntries(dir.filePath(u"GRADE1"_s)), QStringList{u"gradedata.db"_s});
}

// A database that another connection holds in write-ahead mode could lose that connection's
// commits under the new file: it is refused.
TEST_F(DatabaseFile, ReplacementRefusesADatabaseStillInUse) {
    const QString target = makeDatabase(u"gradedata.db"_s, dbfile::Kind::Grade, u"old"_s, 10, true);
    const QString source = makeDatabase(u"backup.db"_s, dbfile::Kind::Grade, u"new"_s);
    const Conn other(target, u"other"_s);
    useGradeJournal(other.db());
    other.exec(u"update marker set v = 'old, still written'"_s);
    try {
        dbfile::replaceWith(target, source, dbfile::Kind::Grade);
        FAIL() << "replaced a database in use";
    } catch (const AppError &e) {
        EXPECT_TRUE(e.message().contains(u"正被其他程序使用"_s)) << e.message().toStdString();
    }
    EXPECT_EQ(other.scalar(u"select v from marker"_s).toString(), u"old, still written"_s);
}

TEST_F(DatabaseFile, CompactionShrinksAndKeepsEveryRow) {
    const QString file = makeDatabase(u"gradedata.db"_s, dbfile::Kind::Grade, u"kept"_s, 2000, true);
    {
        const Conn c(file, u"thin"_s);
        c.exec(u"delete from bulk where id % 10 <> 0"_s);
    }
    const qint64 before = QFileInfo(file).size();
    dbfile::compact(file);
    EXPECT_LT(QFileInfo(file).size(), before / 2);
    EXPECT_EQ(quickCheck(file), u"ok"_s);
    const Conn c(file, u"after"_s);
    EXPECT_EQ(c.scalar(u"select count(*) from bulk"_s).toInt(), 200);
    EXPECT_EQ(c.scalar(u"select sum(id) from bulk"_s).toInt(), 201000);
    EXPECT_EQ(c.scalar(u"select v from marker"_s).toString(), u"kept"_s);
    EXPECT_EQ(folderEntries(dir.path()), QStringList{u"gradedata.db"_s});
}

// What an interrupted compaction left under the temporary name does not stop the next one.
TEST_F(DatabaseFile, AStaleTemporaryFileDoesNotBlockCompaction) {
    const QString file = makeDatabase(u"sysdata.db"_s, dbfile::Kind::System, u"kept"_s);
    const QString temp = dbfile::compactTempPath(file);
    EXPECT_EQ(temp, dir.filePath(u"Temp.db"_s));
    for (const QByteArray &stale : {QByteArray("half a database"), bytes(file)}) {
        QFile f(temp);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(stale);
        f.close();
        dbfile::compact(file);
        EXPECT_EQ(marker(file), u"kept"_s);
        EXPECT_FALSE(QFileInfo::exists(temp));
    }
}

TEST_F(DatabaseFile, CompactionOfADamagedDatabaseFailsAndLeavesIt) {
    const QString file = dir.filePath(u"sysdata.db"_s);
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(QByteArray(8192, 'x'));
    f.close();
    EXPECT_THROW(dbfile::compact(file), AppError);
    EXPECT_EQ(bytes(file), QByteArray(8192, 'x'));
    EXPECT_FALSE(QFileInfo::exists(dbfile::compactTempPath(file)));
}

} // namespace
