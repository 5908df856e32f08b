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
#include <QRegularExpression>
#include <QSet>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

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

mode_t permissions(const QString &file) {
    struct stat st {};
    EXPECT_EQ(::stat(QFile::encodeName(file).constData(), &st), 0) << file.toStdString();
    return st.st_mode & 07777;
}

// Sets the umask for its lifetime.
class UmaskScope {
public:
    explicit UmaskScope(mode_t mask) : m_old(::umask(mask)) {}
    ~UmaskScope() { ::umask(m_old); }
    UmaskScope(const UmaskScope &) = delete;
    UmaskScope &operator=(const UmaskScope &) = delete;

private:
    mode_t m_old;
};

// The exam numbers of the score table cj1 that makeScoreTable writes.
QStringList examNumbers() {
    QStringList out;
    for (int i = 1; i <= 60; ++i)
        out << u"01%1"_s.arg(i, 5, 10, QChar(u'0'));
    return out;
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

    // Adds the score table cj1, keyed by exam number as the program makes it, to file.
    static void makeScoreTable(const QString &file) {
        const Conn c(file, u"score"_s);
        c.exec(u"create table cj1 (kh varchar(20) primary key not null, xm varchar(10), zcj float)"_s);
        sql::Transaction t(c.db());
        for (const QString &kh : examNumbers())
            c.exec(u"insert into cj1 (kh, xm, zcj) values (?, ?, ?)"_s, {kh, u"考生"_s + kh, 80});
        t.commit();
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
    EXPECT_EQ(folderEntries(dir.path()).filter(QRegularExpression(u"^\\."_s)), QStringList())
        << "no staging file stays";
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

// A backup whose primary-key index of cj1 disagrees with its rows: one digit of one exam number
// changed in the index page. The rows and quick_check are fine, a look-up by that exam number
// misses its row. The restored database has the index rebuilt: it passes integrity_check and a
// look-up finds every row.
TEST_F(DatabaseFile, ADamagedIndexIsRebuiltFromTheRows) {
    const QString target = makeDatabase(u"gradedata.db"_s, dbfile::Kind::Grade, u"old"_s, 10, true);
    const QString source = makeDatabase(u"backup.db"_s, dbfile::Kind::Grade, u"new"_s, 10);
    makeScoreTable(source);
    const QString damaged = examNumbers().at(16);
    {
        qint64 root = 0, pageSize = 0;
        {
            const Conn c(source, u"pages"_s);
            root = c.scalar(u"select rootpage from sqlite_master where tbl_name = 'cj1' and type = 'index'"_s)
                       .toLongLong();
            pageSize = c.scalar(u"PRAGMA page_size"_s).toLongLong();
        }
        ASSERT_GT(root, 0);
        QFile f(source);
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        ASSERT_TRUE(f.seek((root - 1) * pageSize));
        QByteArray page = f.read(pageSize);
        const qsizetype at = page.indexOf(damaged.toLatin1());
        ASSERT_GE(at, 0) << "the exam number is in the index page";
        page[at + 5] = '9'; // 0100017 -> 0100097
        ASSERT_TRUE(f.seek((root - 1) * pageSize));
        ASSERT_EQ(f.write(page), pageSize);
    }
    {
        const Conn c(source, u"damaged"_s);
        ASSERT_EQ(c.scalar(u"PRAGMA quick_check"_s).toString(), u"ok"_s);
        ASSERT_NE(c.scalar(u"PRAGMA integrity_check"_s).toString(), u"ok"_s);
        ASSERT_EQ(sql::scalar(c.db(), u"select count(*) from cj1 where kh = ?"_s, {damaged}).toInt(), 0)
            << "the look-up misses the row";
    }
    const QByteArray chosen = bytes(source);

    dbfile::replaceWith(target, source, dbfile::Kind::Grade);

    const Conn c(target, u"restored"_s);
    EXPECT_EQ(c.scalar(u"PRAGMA integrity_check"_s).toString(), u"ok"_s);
    EXPECT_EQ(c.scalar(u"select v from marker"_s).toString(), u"new"_s);
    EXPECT_EQ(c.scalar(u"select count(*) from cj1 not indexed"_s).toInt(), examNumbers().size());
    for (const QString &kh : examNumbers())
        EXPECT_EQ(sql::scalar(c.db(), u"select count(*) from cj1 where kh = ?"_s, {kh}).toInt(), 1)
            << kh.toStdString();
    EXPECT_EQ(bytes(source), chosen) << "the chosen file is only read";
}

// A grade database copied together with its "-wal" (a grade folder copied while the program ran or
// after it was killed): the committed rows that live only in the log are part of it. It is read as
// the pair, not refused as cut short, and nothing is made beside it.
TEST_F(DatabaseFile, ADatabaseCopiedWithItsLogIsReadAsThePair) {
    const QString live = makeDatabase(u"live.db"_s, dbfile::Kind::Grade, u"old"_s, 10, true);
    ASSERT_TRUE(QDir(dir.path()).mkdir(u"copied"_s));
    const QString copied = dir.filePath(u"copied/gradedata.db"_s);
    {
        const Conn c(live, u"writer"_s);
        useGradeJournal(c.db());
        c.exec(u"PRAGMA wal_autocheckpoint=0"_s);
        c.exec(u"update marker set v = 'in the log'"_s);
        sql::Transaction t(c.db());
        for (int i = 11; i <= 300; ++i)
            c.exec(u"insert into bulk(id, v) values (?, ?)"_s, {i, QString(200, u'w')});
        t.commit();
        ASSERT_GT(QFileInfo(live + u"-wal"_s).size(), 0);
        ASSERT_TRUE(QFile::copy(live, copied));
        ASSERT_TRUE(QFile::copy(live + u"-wal"_s, copied + u"-wal"_s));
    }
    const QString folder = dir.filePath(u"copied"_s);
    const QStringList entries = folderEntries(folder);
    ASSERT_EQ(entries, (QStringList{u"gradedata.db"_s, u"gradedata.db-wal"_s}));
    const QByteArray file = bytes(copied), log = bytes(copied + u"-wal"_s);

    const auto problem = dbfile::candidateProblem(copied, dbfile::Kind::Grade);
    EXPECT_FALSE(problem.has_value()) << problem.value_or(QString()).toStdString();
    EXPECT_EQ(folderEntries(folder), entries) << "nothing is made beside the chosen file";

    const QString target = makeDatabase(u"gradedata.db"_s, dbfile::Kind::Grade, u"older"_s, 5, true);
    dbfile::replaceWith(target, copied, dbfile::Kind::Grade);
    EXPECT_EQ(marker(target), u"in the log"_s);
    {
        const Conn c(target, u"restored"_s);
        EXPECT_EQ(c.scalar(u"select count(*) from bulk"_s).toInt(), 300);
        EXPECT_EQ(c.scalar(u"PRAGMA integrity_check"_s).toString(), u"ok"_s);
    }
    EXPECT_EQ(folderEntries(folder), entries);
    EXPECT_EQ(bytes(copied), file);
    EXPECT_EQ(bytes(copied + u"-wal"_s), log);
}

// SQLite restarts a log after a checkpoint by writing the new frames over the old ones from the
// start: the frames of the earlier round stay behind them, with an older salt, and are not part of
// the database. A pair copied then is whole and is read as SQLite reads it.
TEST_F(DatabaseFile, ALogRestartedOverItsEarlierFramesIsReadUpToThem) {
    const QString live = makeDatabase(u"live.db"_s, dbfile::Kind::Grade, u"old"_s, 10, true);
    ASSERT_TRUE(QDir(dir.path()).mkdir(u"copied"_s));
    const QString copied = dir.filePath(u"copied/gradedata.db"_s);
    {
        const Conn c(live, u"writer"_s);
        useGradeJournal(c.db());
        c.exec(u"PRAGMA wal_autocheckpoint=0"_s);
        {
            sql::Transaction t(c.db());
            for (int i = 11; i <= 300; ++i)
                c.exec(u"insert into bulk(id, v) values (?, ?)"_s, {i, QString(200, u'w')});
            t.commit();
        }
        c.exec(u"PRAGMA wal_checkpoint(RESTART)"_s);
        const qint64 before = QFileInfo(live + u"-wal"_s).size();
        c.exec(u"update marker set v = 'after the restart'"_s);
        c.exec(u"insert into bulk(id, v) values (301, 'last')"_s);
        ASSERT_EQ(QFileInfo(live + u"-wal"_s).size(), before) << "the new round is written over the old one";
        ASSERT_TRUE(QFile::copy(live, copied));
        ASSERT_TRUE(QFile::copy(live + u"-wal"_s, copied + u"-wal"_s));
    }
    const auto problem = dbfile::candidateProblem(copied, dbfile::Kind::Grade);
    EXPECT_FALSE(problem.has_value()) << problem.value_or(QString()).toStdString();
    const QString target = makeDatabase(u"gradedata.db"_s, dbfile::Kind::Grade, u"older"_s, 5, true);
    dbfile::replaceWith(target, copied, dbfile::Kind::Grade);
    EXPECT_EQ(marker(target), u"after the restart"_s);
    const Conn c(target, u"restored"_s);
    EXPECT_EQ(c.scalar(u"select count(*) from bulk"_s).toInt(), 301);
}

// Restores that follow each other within a second each keep the database they replaced: a saved
// copy is never replaced by a later one, nor is any file that has the name already.
TEST_F(DatabaseFile, EveryReplacedDatabaseIsKeptUnderANameOfItsOwn) {
    const QString target = makeDatabase(u"gradedata.db"_s, dbfile::Kind::Grade, u"first"_s, 5);
    // Files under the plain saved-copy names of the next seconds, so that every restore below
    // meets a taken name whenever it runs.
    const QDateTime now = QDateTime::currentDateTime();
    QStringList decoys;
    for (int s = 0; s < 10; ++s) {
        decoys << dbfile::savedCopyName(target, now.addSecs(s));
        QFile f(decoys.last());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("not to be replaced");
    }
    QStringList saved;
    for (const QString &next : {u"second"_s, u"third"_s, u"fourth"_s}) {
        const QString source = makeDatabase(u"backup-"_s + next + u".db"_s, dbfile::Kind::Grade, next, 5);
        saved << dbfile::replaceWith(target, source, dbfile::Kind::Grade);
    }
    EXPECT_EQ(marker(target), u"fourth"_s);
    ASSERT_EQ(saved.size(), 3);
    EXPECT_EQ(QSet<QString>(saved.begin(), saved.end()).size(), 3) << saved.join(u' ').toStdString();
    EXPECT_EQ(marker(saved[0]), u"first"_s);
    EXPECT_EQ(marker(saved[1]), u"second"_s);
    EXPECT_EQ(marker(saved[2]), u"third"_s);
    for (const QString &name : saved)
        EXPECT_FALSE(decoys.contains(name)) << name.toStdString();
    for (const QString &decoy : decoys)
        EXPECT_EQ(bytes(decoy), QByteArray("not to be replaced"));
    EXPECT_TRUE(QFileInfo(saved[0]).fileName().endsWith(u"-2.db"_s)) << saved[0].toStdString();
}

// A restored database and a backup are as readable to others as the file they replace; a new
// backup gets what the umask gives a new file, never only its owner's bits.
TEST_F(DatabaseFile, ReplacementsAndCopiesKeepTheTargetsPermissions) {
    const QString source = makeDatabase(u"source.db"_s, dbfile::Kind::Grade, u"new"_s, 5);
    const QString target = makeDatabase(u"gradedata.db"_s, dbfile::Kind::Grade, u"old"_s, 5);
    ASSERT_EQ(::chmod(QFile::encodeName(target).constData(), 0664), 0);
    dbfile::replaceWith(target, source, dbfile::Kind::Grade);
    EXPECT_EQ(permissions(target), mode_t(0664));

    const QString backup = makeDatabase(u"backup.db"_s, dbfile::Kind::Grade, u"old"_s, 5);
    ASSERT_EQ(::chmod(QFile::encodeName(backup).constData(), 0640), 0);
    dbfile::copyFileTo(source, backup);
    EXPECT_EQ(permissions(backup), mode_t(0640));
    EXPECT_EQ(marker(backup), u"new"_s);

    for (const mode_t mask : {mode_t(022), mode_t(002), mode_t(077)}) {
        SCOPED_TRACE(mask);
        const UmaskScope scope(mask);
        const QString fresh = dir.filePath(u"fresh-%1.db"_s.arg(mask));
        dbfile::copyFileTo(source, fresh);
        EXPECT_EQ(permissions(fresh), mode_t(0666 & ~mask));
        QDir(dir.path()).mkdir(u"GRADE%1"_s.arg(mask));
        const QString restored = dir.filePath(u"GRADE%1/gradedata.db"_s.arg(mask));
        dbfile::replaceWith(restored, source, dbfile::Kind::Grade);
        EXPECT_EQ(permissions(restored), mode_t(0666 & ~mask));
    }
}

// Backup names up to the longest a file name can be (255 bytes) are written, checked and restored.
TEST_F(DatabaseFile, NamesOfAnyLegalLengthAreBackedUpAndRestored) {
    const QString source = makeDatabase(u"live.db"_s, dbfile::Kind::Grade, u"live"_s, 20, true);
    const QString target = makeDatabase(u"gradedata.db"_s, dbfile::Kind::Grade, u"old"_s, 5);
    const QStringList names = {QString(237, u'b') + u".db"_s, QString(247, u'b') + u".db"_s,
                               QString(252, u'b') + u".db"_s, QString(84, u'备') + u".db"_s};
    for (const QString &name : names) {
        SCOPED_TRACE(QFile::encodeName(name).size());
        ASSERT_LE(QFile::encodeName(name).size(), 255);
        const QString backup = dir.filePath(name);
        EXPECT_NO_THROW(dbfile::copyFileTo(source, backup));
        EXPECT_EQ(marker(backup), u"live"_s);
        const auto problem = dbfile::candidateProblem(backup, dbfile::Kind::Grade);
        EXPECT_FALSE(problem.has_value()) << problem.value_or(QString()).toStdString();
        EXPECT_NO_THROW(dbfile::replaceWith(target, backup, dbfile::Kind::Grade));
        EXPECT_EQ(marker(target), u"live"_s);
    }
    for (const QString &entry : folderEntries(dir.path()))
        EXPECT_FALSE(entry.startsWith(u'.')) << "no staging file stays: " << entry.toStdString();
}

// What a killed backup left under a staging name goes at the next backup into the folder; the
// staging file of a backup still running (locked by its process) stays.
TEST_F(DatabaseFile, TheNextBackupRemovesTheStagingFilesOfAKilledOne) {
    const QString source = makeDatabase(u"live.db"_s, dbfile::Kind::System, u"live"_s);
    const auto make = [&](const QString &name) {
        QFile f(dir.filePath(name));
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes(source).left(8192));
        return dir.filePath(name);
    };
    make(u".tessarine-Ab12Cd"_s);
    make(u".tessarine-Ab12Cd-journal"_s);
    make(u".tessarine-zzzzzz-journal"_s); // its staging file is gone already
    const QString running = make(u".tessarine-Run001"_s);
    const int fd = ::open(QFile::encodeName(running).constData(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::flock(fd, LOCK_EX | LOCK_NB), 0);
    make(u".tessarine-notes.txt"_s); // not a staging name

    dbfile::copyFileTo(source, dir.filePath(u"backup.db"_s));
    ::close(fd);
    EXPECT_EQ(folderEntries(dir.path()),
              (QStringList{u".tessarine-Run001"_s, u".tessarine-notes.txt"_s, u"backup.db"_s, u"live.db"_s}));
    EXPECT_EQ(marker(dir.filePath(u"backup.db"_s)), u"live"_s);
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
