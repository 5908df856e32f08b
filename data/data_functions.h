#pragma once

#include <QList>
#include <QSqlDatabase>
#include <QString>

#include <optional>

// The data layer's free functions, working on the running data module alone.

enum class AdoinitResult {
    Connected,    // ADOConnection2 is connected to the chosen grade of the active exam
    NoActiveExam, // nothing was changed; the caller shows the message below and clears its choice
};

// Message shown when a grade is chosen while no exam is active.
QString noActiveExamMessage();

// Points ADOConnection2 at the grade database of the grade named gradeName in the active exam,
// copying the template there when the grade's folder does not exist yet. Raises AppError (and
// ADOConnection2 then stays disconnected) when the active exam's name breaks the rule of exam
// names, when the folder or the copy cannot be made ("不能创建年级文件夹！", "不能创建年级库！"), and
// when the folder exists but its database is missing or empty (0 bytes): that database held the
// grade's data, which a fresh copy of the template would silently replace. Raises DbError when
// the database cannot be opened.
AdoinitResult Adoinit(const QString &gradeName);

// Folder of grade n of exam e: program folder + e + "/GRADE" + n.
QString gradeFolder(const QString &examName, const QString &gradeNumber);
// The grade database in a grade's folder: folder + "/gradedata.db".
QString gradeDatabaseIn(const QString &gradeFolder);
// The grade database of grade n of exam e: gradeDatabaseIn(gradeFolder(e, n)).
QString gradeDatabasePath(const QString &examName, const QString &gradeNumber);

// True when the grade (resp. system) database has a table or view of that name, ignoring case.
bool TableExists(const QString &name);
bool SysTableExists(const QString &name);

// A grade as its name chooses it, read in one look-up: the code as stored and the number that names
// the grade's folder and name table.
struct GradeRef {
    QString name;   // NJName
    QString code;   // NJID as stored, trimmed: "01"
    int number = 0; // the code's integer value: 1 for "01"

    // The number as decimal text ("1"): the n of the folder "GRADE" + n and the name table "xmk" + n.
    QString numberText() const { return QString::number(number); }
};

// The first grade (in code order) named gradeName, names compared trimmed (as the grade lists show
// them); nothing when no grade has that name.
std::optional<GradeRef> findGrade(const QString &gradeName);

// A subject of the subject list (KMZD), read in one look-up.
struct SubjectRef {
    QString code;          // KMID as text, trimmed: "0"; its score table is tables::score(code)
    QString name;          // KMName, trimmed, as the subject lists show it
    bool combined = false; // TFKM: a combined paper whose parts are subjects of their own; shown and
                           // merged, but never counted in a total
    friend bool operator==(const SubjectRef &, const SubjectRef &) = default;
};

// Every subject of KMZD in its stored order (the order of the data module's subject dataset).
// Raises DbError.
QList<SubjectRef> subjectList(const QSqlDatabase &sysdb);

// The first subject (in stored order) whose trimmed name is the trimmed text name; nothing when no
// subject has that name. Raises DbError.
std::optional<SubjectRef> findSubject(const QSqlDatabase &sysdb, const QString &name);

// The same look-up in a list already read.
std::optional<SubjectRef> findSubject(const QList<SubjectRef> &subjects, const QString &name);

// The grade code of the grade named gradeName, as the decimal text of its integer value ("1" for
// "01"); empty text when no grade has that name.
QString GetComboNJID(const QString &gradeName);

// Creates the name table "xmk" + n with its unique index when missing. True when it exists
// afterwards; false when n is no code or creating failed.
bool CreateXMKTable(const QString &n);

// Name of the active exam, empty when none is active. GetActiveName is the same operation.
QString GetActiveKSName();
inline QString GetActiveName() {
    return GetActiveKSName();
}
