#pragma once

#include "data/database_file.h"

#include <QString>

#include <optional>

class Tdm;

// Backing up, restoring and compacting the system database or a grade database of the active exam,
// with the data module's connections closed and reopened around every replacement.
namespace backup {

enum class Page { Backup, Restore, Compact };

// What the user chose on a page: the system database, or the grade of that name (empty: none).
struct Choice {
    bool system = false;
    QString grade;
};

// The database a command works on, or the message that ends it.
struct Target {
    dbfile::Kind kind = dbfile::Kind::System;
    QString file;                   // the database file
    QString gradeName;              // empty for the system database
    std::optional<QString> refusal; // set: show it and do nothing more
    bool plainRefusal = false;      // shown without icon
};

// Messages of the window.
QString backupDone();
QString backupFailed(const QString &reason);
QString restoreQuestion();
QString restoreDone(const QString &savedCopy);
QString restoreRefused(const QString &reason);
QString compactQuestion();
QString compactDone();
QString compactFailed(const QString &reason);

// The file name the save dialog proposes: "TessarineSysDataBackup.db", or the grade name followed
// by "Backup.db".
QString proposedBackupName(const Choice &choice);

// Finds the database of the choice for a page. For a grade: a grade must be chosen and an exam be
// active; the grade connection is closed. Backup and compaction refuse a grade whose database does
// not exist ("无此年级数据！"); restore refuses a grade name that is not in NJZD. Nothing is created.
Target prepare(Tdm &dm, Page page, const Choice &choice);

// Writes a consistent copy of the target's database to file (the system connection stays open).
// Raises AppError with the reason when the copy fails; file is then left as it was.
void backupTo(Tdm &dm, const Target &target, const QString &file);

// Puts the database in chosen in place of the target's after checking that it is a database of
// the target's kind. The grade's folder is created when missing ("不能创建年级文件夹！"). Closes the
// connection that holds the target first; the system connection is open again afterwards, on the
// restored database or, when anything failed, on the previous one. Returns the name under which
// the replaced database was kept (empty when there was none). Raises AppError with the reason.
QString restore(Tdm &dm, const Target &target, const QString &chosen);

// Compacts the target's database in place; the system connection is open again afterwards.
// Raises AppError with the reason; the database is then unchanged.
void compact(Tdm &dm, const Target &target);

} // namespace backup
