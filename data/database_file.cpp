#include "data/database_file.h"

#include "data/sql.h"
#include "data/tables.h"
#include "data/write_ahead_log.h"
#include "platform/app_error.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace dbfile {

namespace {

std::atomic<StepHook> g_hook{nullptr};

void step(const char *name) {
    if (const StepHook hook = g_hook.load())
        hook(name);
}

QString systemError() {
    return QString::fromLocal8Bit(::strerror(errno));
}

QString inUseMessage(const QString &file) {
    return u"数据库“%1”正被其他程序使用，请关闭它后再试。"_s.arg(file);
}

// A connection of its own to one database file, closed and removed when it goes.
class Scratch {
public:
    Scratch(const QString &file, bool readOnly) {
        static std::atomic<int> counter{0};
        m_name = u"dbfile-scratch-"_s + QString::number(++counter);
        QSqlDatabase db = QSqlDatabase::addDatabase(u"QSQLITE"_s, m_name);
        db.setDatabaseName(file);
        db.setConnectOptions(readOnly ? u"QSQLITE_OPEN_READONLY;QSQLITE_BUSY_TIMEOUT=5000"_s
                                      : u"QSQLITE_BUSY_TIMEOUT=5000"_s);
        if (!db.open())
            m_error = db.lastError().text();
    }
    ~Scratch() {
        QSqlDatabase::database(m_name, false).close();
        QSqlDatabase::removeDatabase(m_name);
    }
    Scratch(const Scratch &) = delete;
    Scratch &operator=(const Scratch &) = delete;

    QSqlDatabase db() const { return QSqlDatabase::database(m_name, false); }
    const QString &error() const { return m_error; }

private:
    QString m_name;
    QString m_error;
};

void syncPath(const QString &path, int flags) {
    const int fd = ::open(QFile::encodeName(path).constData(), flags | O_CLOEXEC);
    if (fd < 0)
        throw AppError(path + u": "_s + systemError());
    const int rc = ::fsync(fd);
    const int saved = errno;
    ::close(fd);
    // A directory on a file system that cannot sync one answers EINVAL: nothing more can be done.
    if (rc != 0 && saved != EINVAL) {
        errno = saved;
        throw AppError(path + u": "_s + systemError());
    }
}

void syncFile(const QString &file) {
    syncPath(file, O_RDONLY);
}

void syncFolderOf(const QString &file) {
    syncPath(QFileInfo(file).absolutePath(), O_RDONLY | O_DIRECTORY);
}

// Gives from the name to, replacing what was there in one step.
void renameOver(const QString &from, const QString &to) {
    if (::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) != 0)
        throw AppError(u"不能将“%1”改名为“%2”：%3"_s.arg(from, to, systemError()));
    syncFolderOf(to);
}

// Staging files are named ".tessarine-" and six random characters, whatever the target's name, so
// the name fits wherever the target's does, and SQLite can add its "-journal" to it.
const QString kStagingPrefix = u".tessarine-"_s;
constexpr int kStagingRandom = 6;

QString stagingPattern() {
    return kStagingPrefix + QString(kStagingRandom, u'?');
}

// The permission bits a replacement of target gets: target's own when it exists, else none (the
// file keeps what its creation under the umask gave it).
std::optional<mode_t> permissionsOf(const QString &target) {
    struct stat st {};
    if (::stat(QFile::encodeName(target).constData(), &st) != 0)
        return std::nullopt;
    return st.st_mode & 07777;
}

// A file of our own in the folder of target, for a copy that takes target's name when whole. The
// file is made empty (VACUUM INTO accepts that as its destination) with the permissions a new file
// gets under the umask, and stays locked (flock) while it is ours, so that removeStaleStaging can
// tell the leftovers of a killed run from the file of a run still going on.
class StagingFile {
public:
    explicit StagingFile(const QString &target) {
        const QString folder = QFileInfo(target).absolutePath();
        static const QString letters = u"abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789"_s;
        for (int attempt = 0; attempt < 100 && m_fd < 0; ++attempt) {
            QString name = kStagingPrefix;
            for (int i = 0; i < kStagingRandom; ++i)
                name += letters.at(int(QRandomGenerator::global()->bounded(quint32(letters.size()))));
            const QString path = folder + u'/' + name;
            m_fd = ::open(QFile::encodeName(path).constData(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
            if (m_fd >= 0)
                m_path = path;
            else if (errno != EEXIST)
                break;
        }
        if (m_fd < 0)
            throw AppError(u"不能在“%1”中写入文件：%2"_s.arg(folder, systemError()));
        ::flock(m_fd, LOCK_EX | LOCK_NB);
    }
    ~StagingFile() {
        if (!m_path.isEmpty())
            QFile::remove(m_path);
        if (m_fd >= 0)
            ::close(m_fd);
    }
    StagingFile(const StagingFile &) = delete;
    StagingFile &operator=(const StagingFile &) = delete;

    const QString &path() const { return m_path; }
    // Gives the finished copy the permissions of target (when it exists), so that a replacement
    // stays as readable to others as what it replaces.
    void takePermissionsOf(const QString &target) {
        if (const auto mode = permissionsOf(target); mode && ::fchmod(m_fd, *mode) != 0)
            throw AppError(m_path + u": "_s + systemError());
    }
    // The file now lives under another name: nothing to remove.
    void release() { m_path.clear(); }

private:
    QString m_path;
    int m_fd = -1;
};

// Removes from folder what killed runs left under staging names: a staging file that no process
// holds locked, with what SQLite made beside it. A run still going on keeps its file locked.
void removeStaleStaging(const QString &folder) {
    QDir dir(folder);
    const QStringList names = dir.entryList({stagingPattern(), stagingPattern() + u"-*"_s},
                                            QDir::Files | QDir::Hidden | QDir::System);
    for (const QString &name : names) {
        const qsizetype baseLength = kStagingPrefix.size() + kStagingRandom;
        if (name.size() != baseLength) {
            // Beside a staging file that is gone already.
            if (!QFileInfo::exists(dir.filePath(name.left(baseLength))))
                dir.remove(name);
            continue;
        }
        const QByteArray path = QFile::encodeName(dir.filePath(name));
        const int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC);
        if (fd < 0)
            continue;
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
            for (const QString &side : names.filter(name + u'-'))
                dir.remove(side);
            ::unlink(path.constData());
        }
        ::close(fd);
    }
}

void vacuumInto(const QSqlDatabase &db, const QString &file) {
    QSqlQuery q(db);
    if (!q.prepare(u"VACUUM INTO ?"_s))
        throw DbError(q.lastError().text());
    q.addBindValue(QFileInfo(file).absoluteFilePath());
    if (!q.exec())
        throw DbError(q.lastError().text());
}

// Leaves the database of file in the rollback journal with no log beside it, so the one file holds
// every committed row and a file put in its place cannot meet a log that belongs to the old one.
// Raises when another connection still holds the database in write-ahead mode. A file that is no
// database (the damage a restore repairs) has nothing to settle; checkNoLog still guards it.
void settle(const QString &file) {
    const Scratch scratch(file, false);
    if (!scratch.error().isEmpty())
        return;
    QSqlQuery q(scratch.db());
    if (!q.exec(u"PRAGMA journal_mode=DELETE"_s) || !q.next())
        return;
    if (q.value(0).toString().compare(u"delete"_s, Qt::CaseInsensitive) != 0)
        throw AppError(inUseMessage(file));
}

// After settle no log may remain: one left means another process still writes the database.
void checkNoLog(const QString &file) {
    for (const QString &suffix : {u"-wal"_s, u"-journal"_s}) {
        const QFileInfo log(file + suffix);
        if (log.exists() && log.size() > 0)
            throw AppError(inUseMessage(file));
    }
}

// Gives the database in target a second name beside it (savedCopyName, with the first number not
// yet taken), so that it outlives its replacement; returns that name. A link keeps it whole without
// copying a byte; a file system without links gets a copy. An existing file is never replaced.
QString keepReplaced(const QString &target) {
    const QDateTime now = QDateTime::currentDateTime();
    const QByteArray from = QFile::encodeName(target);
    for (int number = 1; number <= 1000; ++number) {
        const QString saved = savedCopyName(target, now, number);
        const QByteArray to = QFile::encodeName(saved);
        if (::link(from.constData(), to.constData()) == 0)
            return saved;
        if (errno == EEXIST)
            continue;
        // No link: copy, and fail rather than replace a file that took the name meanwhile.
        if (QFileInfo::exists(saved))
            continue;
        if (!QFile::copy(target, saved))
            throw AppError(u"不能保存被替换的数据库“%1”：%2"_s.arg(saved, systemError()));
        syncFile(saved);
        return saved;
    }
    throw AppError(u"不能保存被替换的数据库“%1”：名称都已被占用"_s.arg(savedCopyName(target, now, 1)));
}

QString notDatabase(const QString &file, const QString &why) {
    return u"文件“%1”不是有效的数据库：%2"_s.arg(file, why);
}

// What PRAGMA integrity_check says of the open database: empty when it finds nothing wrong. Unlike
// quick_check it also compares every index with its table.
QString integrityFaults(const QSqlDatabase &db) {
    QSqlQuery q(db);
    if (!q.exec(u"PRAGMA integrity_check"_s))
        return q.lastError().text();
    QStringList faults;
    while (q.next())
        faults << q.value(0).toString();
    return faults == QStringList{u"ok"_s} ? QString() : faults.mid(0, 3).join(u"; "_s);
}

// Why the database in path (shown to the user as file) cannot stand for a database of the kind:
// damaged, shorter than its own header says, or lacking a table of the kind.
std::optional<QString> problemOf(const QSqlDatabase &db, const QString &path, const QString &file,
                                 Kind kind) {
    if (const QString faults = integrityFaults(db); !faults.isEmpty())
        return notDatabase(file, faults);
    try {
        // A file cut short after its last page in use can still pass the check above.
        const qint64 pages = sql::scalar(db, u"PRAGMA page_count"_s).toLongLong();
        const qint64 pageSize = sql::scalar(db, u"PRAGMA page_size"_s).toLongLong();
        if (QFileInfo(path).size() < pages * pageSize)
            return notDatabase(file, u"文件不完整"_s);
        QStringList missing;
        for (const QString &table : requiredTables(kind)) {
            if (!hasTable(db, table))
                missing << table;
        }
        if (!missing.isEmpty())
            return u"文件“%1”不是%2（缺少表 %3）。"_s.arg(
                file, kind == Kind::System ? u"系统数据库"_s : u"年级数据库"_s, missing.join(u", "_s));
    } catch (const DbError &e) {
        return notDatabase(file, e.message());
    }
    return std::nullopt;
}

QString incompleteLog(const QString &file, const QString &why) {
    return u"文件“%1”与它的日志文件“%2”不完整：日志%3。日志中已提交的数据不能全部读出，"
           u"用它恢复会丢失数据。请用本系统的“数据库备份”把原来的数据库备份成一个文件，再恢复那个文件。"_s
               .arg(file, file + u"-wal"_s, why);
}

// A database file chosen from outside, read through a private copy: the file with the log or
// journal that lies beside it (a database copied with its "-wal" holds committed rows only in the
// log), brought into one file and with its indexes rebuilt from its tables, so that an index that
// disagrees with its rows is not carried over. Nothing is created beside the chosen file, and a
// name of any legal length can be read.
class Candidate {
public:
    Candidate(const QString &file, Kind kind) {
        if (!QFileInfo(file).isFile()) {
            m_problem = u"文件“%1”不存在。"_s.arg(file);
            return;
        }
        if (!m_dir.isValid()) {
            m_problem = u"不能建立临时文件夹：%1"_s.arg(m_dir.errorString());
            return;
        }
        m_path = m_dir.filePath(u"candidate.db"_s);
        for (const QString &suffix : {QString(), u"-wal"_s, u"-journal"_s}) {
            if (!QFileInfo::exists(file + suffix))
                continue;
            if (!QFile::copy(file + suffix, m_path + suffix)) {
                m_problem = u"不能读取文件“%1”：%2"_s.arg(file + suffix, systemError());
                return;
            }
            QFile::setPermissions(m_path + suffix, QFile::ReadOwner | QFile::WriteOwner);
        }
        // SQLite would read a damaged log up to its damage and drop the rest without a word: the
        // copy of the log is checked whole first, so that what is read is what was checked.
        if (const auto problem = wal::problem(m_path + u"-wal"_s)) {
            m_problem = incompleteLog(file, *problem);
            return;
        }
        const Scratch scratch(m_path, false);
        if (!scratch.error().isEmpty()) {
            m_problem = notDatabase(file, scratch.error());
            return;
        }
        QSqlQuery q(scratch.db());
        // The log is checkpointed into the file and a hot journal rolled back; then the indexes are
        // rebuilt. A file that is no database fails here or in the check.
        if (!q.exec(u"PRAGMA journal_mode=DELETE"_s) || !q.exec(u"REINDEX"_s)) {
            m_problem = notDatabase(file, q.lastError().text());
            return;
        }
        q.finish();
        m_problem = problemOf(scratch.db(), m_path, file, kind);
    }

    const std::optional<QString> &problem() const { return m_problem; }
    // The private copy, for reading only.
    const QString &path() const { return m_path; }

private:
    QTemporaryDir m_dir;
    QString m_path;
    std::optional<QString> m_problem;
};

} // namespace

void setStepHook(StepHook hook) {
    g_hook.store(hook);
}

const QStringList &requiredTables(Kind kind) {
    static const QStringList system = {u"ksgl"_s, u"NJZD"_s,  u"KMZD"_s, u"KHDY"_s,
                                       u"GSWJ"_s, u"OMRLX"_s, u"BAK"_s};
    static const QStringList grade = {u"csk"_s, u"FSX"_s, u"ZDL"_s};
    return kind == Kind::System ? system : grade;
}

void copyTo(const QSqlDatabase &db, const QString &target) {
    if (!db.isOpen())
        throw AppError(u"数据库没有打开"_s);
    if (!QFileInfo(QFileInfo(target).absolutePath()).isDir())
        throw AppError(u"文件夹“%1”不存在"_s.arg(QFileInfo(target).absolutePath()));
    removeStaleStaging(QFileInfo(target).absolutePath());
    StagingFile staging(target);
    vacuumInto(db, staging.path());
    step("copied");
    staging.takePermissionsOf(target);
    syncFile(staging.path());
    renameOver(staging.path(), target);
    staging.release();
}

void copyFileTo(const QString &source, const QString &target) {
    if (!QFileInfo(source).isFile())
        throw AppError(u"文件不存在: "_s + source);
    const Scratch scratch(source, true);
    if (!scratch.error().isEmpty())
        throw DbError(source + u": "_s + scratch.error());
    copyTo(scratch.db(), target);
}

std::optional<QString> candidateProblem(const QString &file, Kind kind) {
    const Candidate candidate(file, kind);
    return candidate.problem();
}

QString savedCopyName(const QString &target, const QDateTime &when, int number) {
    const QFileInfo info(target);
    const QString counter = number > 1 ? u'-' + QString::number(number) : QString();
    return info.absolutePath() + u'/' + info.completeBaseName() + u"-恢复前-"_s +
           when.toString(u"yyyyMMdd-HHmmss"_s) + counter + u'.' + info.suffix();
}

QString replaceWith(const QString &target, const QString &source, Kind kind) {
    const Candidate candidate(source, kind);
    if (candidate.problem())
        throw AppError(*candidate.problem());
    const QString folder = QFileInfo(target).absolutePath();
    if (!QFileInfo(folder).isDir())
        throw AppError(u"文件夹“%1”不存在"_s.arg(folder));
    // Copies of a run that was cut short never had the real name: they are only in the way.
    removeStaleStaging(folder);

    // The copy is rebuilt from the checked private copy and checked again where it lies, so what
    // takes the real name is exactly what was checked, whatever happens to the chosen file meanwhile.
    StagingFile staging(target);
    {
        const Scratch from(candidate.path(), true);
        if (!from.error().isEmpty())
            throw DbError(source + u": "_s + from.error());
        vacuumInto(from.db(), staging.path());
    }
    syncFile(staging.path());
    {
        const Scratch check(staging.path(), true);
        const auto problem = check.error().isEmpty() ? problemOf(check.db(), staging.path(), source, kind)
                                                     : notDatabase(source, check.error());
        if (problem)
            throw AppError(*problem);
    }
    staging.takePermissionsOf(target);
    step("staged");

    const bool existed = QFileInfo::exists(target);
    if (existed) {
        settle(target);
        checkNoLog(target);
    }
    step("settled");

    QString saved;
    if (existed) {
        saved = keepReplaced(target);
        syncFolderOf(saved);
    }
    step("saved");

    renameOver(staging.path(), target);
    staging.release();
    step("replaced");
    return saved;
}

QString compactTempPath(const QString &file) {
    return QFileInfo(file).absolutePath() + u"/Temp.db"_s;
}

void compact(const QString &file) {
    if (!QFileInfo(file).isFile())
        throw AppError(u"文件不存在: "_s + file);
    const QString temp = compactTempPath(file);
    // What an earlier run left behind was never the database: the database kept its name throughout.
    for (const QString &stale : {temp, temp + u"-journal"_s, temp + u"-wal"_s, temp + u"-shm"_s}) {
        if (QFileInfo::exists(stale) && !QFile::remove(stale))
            throw AppError(u"不能删除临时文件“%1”"_s.arg(stale));
    }
    step("cleaned");

    struct RemoveTemp {
        QString path;
        ~RemoveTemp() {
            if (!path.isEmpty())
                QFile::remove(path);
        }
    } removeTemp{temp};
    settle(file);
    checkNoLog(file);
    {
        const Scratch live(file, false);
        if (!live.error().isEmpty())
            throw DbError(file + u": "_s + live.error());
        vacuumInto(live.db(), temp);
    }
    syncFile(temp);
    {
        const Scratch check(temp, true);
        const QString faults = check.error().isEmpty() ? integrityFaults(check.db()) : check.error();
        if (!faults.isEmpty())
            throw AppError(u"压缩后的数据库有错：%1"_s.arg(faults));
    }
    step("copied");

    renameOver(temp, file);
    removeTemp.path.clear();
    step("replaced");
}

} // namespace dbfile
