#include "data/database_file.h"

#include "data/sql.h"
#include "data/tables.h"
#include "platform/app_error.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryFile>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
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

// A file name of our own in the folder of target, for a copy that takes target's name when whole.
// The file is made empty, which VACUUM INTO accepts as its destination.
class StagingFile {
public:
    explicit StagingFile(const QString &target) {
        const QFileInfo info(target);
        QTemporaryFile file(info.absolutePath() + u"/."_s + info.fileName() + u".XXXXXX"_s);
        file.setAutoRemove(false);
        if (!file.open())
            throw AppError(u"不能在“%1”中写入文件：%2"_s.arg(info.absolutePath(), file.errorString()));
        m_path = file.fileName();
    }
    ~StagingFile() {
        if (!m_path.isEmpty())
            QFile::remove(m_path);
    }
    StagingFile(const StagingFile &) = delete;
    StagingFile &operator=(const StagingFile &) = delete;

    const QString &path() const { return m_path; }
    // The file now lives under another name: nothing to remove.
    void release() { m_path.clear(); }

private:
    QString m_path;
};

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
    StagingFile staging(target);
    vacuumInto(db, staging.path());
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
    const QFileInfo info(file);
    if (!info.isFile())
        return u"文件“%1”不存在。"_s.arg(file);
    const Scratch scratch(file, true);
    const auto notDatabase = [&](const QString &why) {
        return u"文件“%1”不是有效的数据库：%2"_s.arg(file, why);
    };
    if (!scratch.error().isEmpty())
        return notDatabase(scratch.error());
    QSqlQuery q(scratch.db());
    if (!q.exec(u"PRAGMA quick_check"_s))
        return notDatabase(q.lastError().text());
    QStringList faults;
    while (q.next())
        faults << q.value(0).toString();
    q.finish();
    if (faults != QStringList{u"ok"_s})
        return notDatabase(faults.mid(0, 3).join(u"; "_s));
    // A file cut short after its last page in use can still pass the check above.
    try {
        const qint64 pages = sql::scalar(scratch.db(), u"PRAGMA page_count"_s).toLongLong();
        const qint64 pageSize = sql::scalar(scratch.db(), u"PRAGMA page_size"_s).toLongLong();
        if (info.size() < pages * pageSize)
            return notDatabase(u"文件不完整"_s);
        QStringList missing;
        for (const QString &table : requiredTables(kind)) {
            if (!hasTable(scratch.db(), table))
                missing << table;
        }
        if (!missing.isEmpty())
            return u"文件“%1”不是%2（缺少表 %3）。"_s.arg(
                file, kind == Kind::System ? u"系统数据库"_s : u"年级数据库"_s, missing.join(u", "_s));
    } catch (const DbError &e) {
        return notDatabase(e.message());
    }
    return std::nullopt;
}

QString savedCopyName(const QString &target, const QDateTime &when) {
    const QFileInfo info(target);
    return info.absolutePath() + u'/' + info.completeBaseName() + u"-恢复前-"_s +
           when.toString(u"yyyyMMdd-HHmmss"_s) + u'.' + info.suffix();
}

QString replaceWith(const QString &target, const QString &source, Kind kind) {
    if (const auto problem = candidateProblem(source, kind))
        throw AppError(*problem);
    if (!QFileInfo(QFileInfo(target).absolutePath()).isDir())
        throw AppError(u"文件夹“%1”不存在"_s.arg(QFileInfo(target).absolutePath()));

    // Copies of a restore that was cut short never had the real name: they are only in the way.
    const QFileInfo targetInfo(target);
    QDir folder = targetInfo.absoluteDir();
    const QStringList stale = folder.entryList({u"."_s + targetInfo.fileName() + u".??????"_s},
                                               QDir::Files | QDir::Hidden | QDir::System);
    for (const QString &name : stale)
        folder.remove(name);

    // The copy is rebuilt from the chosen file and checked again where it lies, so what takes the
    // real name is exactly what was checked, whatever happens to the chosen file meanwhile.
    StagingFile staging(target);
    {
        const Scratch from(source, true);
        if (!from.error().isEmpty())
            throw DbError(source + u": "_s + from.error());
        vacuumInto(from.db(), staging.path());
    }
    syncFile(staging.path());
    if (const auto problem = candidateProblem(staging.path(), kind))
        throw AppError(*problem);
    step("staged");

    const bool existed = QFileInfo::exists(target);
    if (existed) {
        settle(target);
        checkNoLog(target);
    }
    step("settled");

    QString saved;
    if (existed) {
        saved = savedCopyName(target, QDateTime::currentDateTime());
        QFile::remove(saved);
        // A second name for the same file keeps it whole without copying a byte; a file system
        // without links gets a copy.
        if (::link(QFile::encodeName(target).constData(), QFile::encodeName(saved).constData()) != 0) {
            if (!QFile::copy(target, saved)) {
                QFile::remove(saved);
                throw AppError(u"不能保存被替换的数据库“%1”：%2"_s.arg(saved, systemError()));
            }
            syncFile(saved);
        }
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
        const QVariant result = check.error().isEmpty() ? sql::scalar(check.db(), u"PRAGMA quick_check"_s)
                                                        : QVariant(check.error());
        if (result.toString() != u"ok"_s)
            throw AppError(u"压缩后的数据库有错：%1"_s.arg(result.toString()));
    }
    step("copied");

    renameOver(temp, file);
    removeTemp.path.clear();
    step("replaced");
}

} // namespace dbfile
