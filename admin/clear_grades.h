#pragma once

#include "platform/long_run.h"

#include <QString>
#include <QStringList>

class Tdm;

// Emptying the grade databases of the active exam so that its marking can start again: every score,
// answer-key and work table of the chosen grades goes, their cut-off lines and subject settings are
// emptied, and the system database's past-exam comparison table is dropped. Registrations and the
// grade and subject lists stay.
namespace clearing {

// The question asked before anything is dropped, naming the grades.
QString question(const QStringList &grades);
QString doneMessage();

// Tables of a grade database that clearing drops or empties, apart from the subject tables.
const QStringList &droppedTables(); // zcj, zcj2, zcjbzf, bzfdk, bjzh
const QStringList &emptiedTables(); // fsx, csk

// True for the name of a subject's score, subjective-score or answer-key table (cj<k>, cjzgf<k>,
// <k>A, <k>B, any letter case) whatever the subject code <k>.
bool isSubjectTable(const QString &name);

enum class Result { Cleared, NoActiveExam };

// Clears the named grades of the active exam, in the order given, each in one transaction: a grade
// whose name is not in NJZD or whose database does not exist is skipped. Then drops LCzcj from the
// system database. The grade connection is closed before each grade and left on the last grade
// cleared. The run's range is 0 to the number of grades times the number of subjects; its value
// steps once per subject of each grade cleared and ends at the maximum. The clearing cannot be
// stopped halfway. Raises DbError when a statement fails: the grade being cleared is then unchanged,
// grades cleared before stay cleared.
Result clearGrades(Tdm &dm, const QStringList &grades, LongRun &run);

} // namespace clearing
