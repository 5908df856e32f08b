#pragma once

#include <QDateTime>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>

#include <optional>

// Whole database files: copying one while it is in use, putting a copy back in its place, and
// compacting one in place. Every replacement is written to a file of its own in the target's folder
// and takes the real name with one rename, so a crash at any moment leaves the old database or the
// new one, whole, under the real name. Failures raise AppError with the reason.
namespace dbfile {

enum class Kind { System, Grade };

// The tables every database of a kind holds; a file lacking one is not a database of that kind.
const QStringList &requiredTables(Kind kind);

// Writes a consistent copy of the database open on db to target, replacing a file of that name only
// once the copy is complete and synced. The copy keeps the permission bits of the file it replaces
// (a new file gets those of the umask). It is staged under a short hidden name in target's folder;
// what a killed copy left there under such a name is removed by the next copy or replacement into
// that folder. The connection stays usable; rows committed by others while
// the copy runs are either all in it or not at all.
void copyTo(const QSqlDatabase &db, const QString &target);
// The same for a database file that the caller does not hold open.
void copyFileTo(const QString &source, const QString &target);

// Why file cannot be put in place of a database of the kind: it is missing, no database, damaged
// (PRAGMA integrity_check once its indexes are rebuilt, or shorter than its own header says) or
// lacks a table of the kind, or the "-wal" beside it does not hold its committed frames whole
// (wal::problem). nullopt when it can. The file is read as a private copy together with the "-wal"
// or "-journal" beside it; nothing is written beside it.
std::optional<QString> candidateProblem(const QString &file, Kind kind);

// Puts a copy of the database in source in place of target after checking it (candidateProblem):
// the copy has its indexes rebuilt from its tables and passes integrity_check. The caller closes
// its own connections to target first; a database still in use elsewhere is refused. The replaced
// database stays beside target under a name savedCopyName gives that no file had; that name is
// returned (empty when target did not exist). The copy keeps target's permission bits. target's
// folder must exist. Nothing under target's name changes when this raises.
QString replaceWith(const QString &target, const QString &source, Kind kind);
// Where replaceWith keeps the database that it replaces at the given moment: number 1 is the
// plain name, later numbers (for a name already taken) end in "-2", "-3", ...
QString savedCopyName(const QString &target, const QDateTime &when, int number = 1);

// Rewrites file without its free space: the compacted copy is written to compactTempPath(file),
// checked, synced, and renamed over file. A stale temporary file of an earlier run is removed
// first. The caller closes its connections to file first.
void compact(const QString &file);
QString compactTempPath(const QString &file);

// Called with the name of each step of replaceWith ("staged", "settled", "saved", "replaced"), of
// copyTo ("copied") and of compact ("cleaned", "copied", "replaced") once the step is done: lets a test stop
// the process between two steps. None by default.
using StepHook = void (*)(const char *step);
void setStepHook(StepHook hook);

} // namespace dbfile
