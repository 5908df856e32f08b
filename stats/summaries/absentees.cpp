/*
 * Builds the work table QKWJ of absent examinees and supplies the query, file name and title used
 * to show, export and print it. The build empties or creates the table, lists the subjects one
 * after another from their score tables and commits. A second step outside that transaction
 * replaces names from the grade's name table in the system database, when there is one. The result
 * value tells which step was reached and must be handed to the select builder, because it decides
 * the sort order.
 */
#include "stats/summaries/absentees.h"

#include "data/sql.h"
#include "data/tables.h"

#include <QFileInfo>
#include <QSqlQuery>

namespace {
// True when the choice sets no restriction: either it is empty or it is the given label for all.
bool every(const QString &choice, const QString &all) {
    return choice.isEmpty() || choice == all;
}

// Appends the absentees of one subject; false when its score table cannot be read (no table, or a
// table without the absence column).
bool listSubject(const QSqlDatabase &grade, QSqlQuery &insert, const SubjectRef &subject,
                 const QString &classCode) {
    // Building the table name can itself raise DbError for a subject code. That counts as an
    // unreadable table here, so the caller can skip the subject.
    QString select;
    try {
        select = QStringLiteral("select kh, xm, bjdm, qk from ") +
                 sql::quoteIdent(tables::score(subject.code)) + QStringLiteral(" where qk is not null");
    } catch (const DbError &) {
        return false;
    }
    // The class filter adds its placeholder and its value together, so the loop below binds
    // exactly as many values as the statement has marks.
    QVariantList values;
    if (!classCode.isEmpty()) {
        select += QStringLiteral(" and bjdm = ?");
        values << classCode;
    }
    QSqlQuery rows(grade);
    if (!rows.prepare(select + QStringLiteral(" order by kh")))
        return false;
    for (const QVariant &v : values)
        rows.addBindValue(v);
    if (!rows.exec())
        return false;
    // False is returned only before the first insert, so a refused subject leaves no partial rows.
    // A failing insert raises instead and ends the whole build.
    while (rows.next()) {
        insert.addBindValue(rows.value(0));
        insert.addBindValue(rows.value(1));
        insert.addBindValue(rows.value(2));
        insert.addBindValue(subject.name);
        insert.addBindValue(rows.value(3));
        sql::exec(insert);
    }
    return true;
}
} // namespace

// Takes the codes from every score row, not just the absent ones, so a class without absentees can
// be chosen too.
QStringList absenteeClasses(const QSqlDatabase &grade, const QString &kmid) {
    QSqlQuery q =
        sql::exec(grade, QStringLiteral("select distinct bjdm from ") + sql::quoteIdent(tables::score(kmid)));
    QStringList classes;
    while (q.next())
        classes << q.value(0).toString();
    return classes;
}

AbsenteeResult buildAbsentees(const QSqlDatabase &grade, const AbsenteeRequest &request) {
    // Emptying and refilling belong together: an exception leaves before the commit, so a
    // half-built list is not committed.
    sql::Transaction transaction(grade);
    if (hasTable(grade, QStringLiteral("QKWJ")))
        sql::exec(grade, QStringLiteral("delete from QKWJ"));
    else
        sql::exec(grade, QStringLiteral("Create Table QKWJ(考号 varchar(20),姓名 varchar(10),班级 "
                                        "varchar(10),科目 varchar(10),缺考 varchar(10))"));
    QSqlQuery insert = sql::prepare(
        grade, QStringLiteral("insert into QKWJ (考号, 姓名, 班级, 科目, 缺考) values (?, ?, ?, ?, ?)"));
    for (const SubjectRef &subject : request.subjects) {
        // With one subject a failure is the answer to the request, and the commit keeps QKWJ empty
        // instead of bringing the previous list back. With all subjects the failure is passed over
        // and the loop goes on.
        if (!listSubject(grade, insert, subject, request.classCode) && !request.allSubjects) {
            transaction.commit();
            return AbsenteeResult::NoAbsenceColumn;
        }
    }
    transaction.commit();

    // From here on the list is already stored, so an error while fetching names does not take it
    // away.
    if (request.gradeNumber.isEmpty() || !QFileInfo(request.systemDatabase).isFile())
        return AbsenteeResult::Listed;
    const QString names = tables::names(request.gradeNumber);
    sql::Attachment sys(grade, request.systemDatabase, QStringLiteral("sysnames"));
    // The update would raise on a missing table, so its existence is checked first, ignoring case
    // as SQLite does for table names.
    if (sql::scalar(grade,
                    QStringLiteral("select count(*) from sysnames.sqlite_master where type = 'table' "
                                   "and lower(name) = lower(?)"),
                    {names})
            .toInt() == 0)
        return AbsenteeResult::Listed;
    const QString table = QStringLiteral("sysnames.") + sql::quoteIdent(names);
    // The where clause limits the update to numbers found in the name table. Without it the
    // subquery would give NULL for the others and wipe the names copied from their score rows.
    sql::exec(grade, QStringLiteral("update QKWJ set 姓名 = (select x.ksname from ") + table +
                         QStringLiteral(" x where x.kh = QKWJ.考号) where 考号 in (select kh from ") + table +
                         QLatin1Char(')'));
    return AbsenteeResult::ListedWithNames;
}

// Order by rowid repeats the insert order: subjects as requested, and kh within each subject.
QString absenteeSelect(AbsenteeResult result) {
    return result == AbsenteeResult::ListedWithNames ? QStringLiteral("select * from QKWJ order by 考号")
                                                     : QStringLiteral("select * from QKWJ order by rowid");
}

// With exam E, grade G, subject S and class 3 this gives "EG科目S3班缺考考生统计"; with every subject it is
// "EG3缺考考生统计".
QString absenteeFileName(const QString &exam, const QString &grade, const QString &subject,
                         const QString &classCode) {
    const bool allSubjects = every(subject, AllSubjects);
    const bool allClasses = every(classCode, AllClasses);
    QString tail;
    if (!allClasses && !allSubjects)
        tail = QStringLiteral("科目") + subject + classCode + QStringLiteral("班缺考考生统计");
    else if (!allClasses)
        tail = classCode + QStringLiteral("缺考考生统计");
    else if (!allSubjects)
        tail = QStringLiteral("科目") + subject + QStringLiteral("缺考考生统计");
    else
        tail = QStringLiteral("缺考考生统计");
    return exam + grade + tail;
}

// Makes the same four-way choice as the file name but with spaces and a colon: the same E, G, S
// and 3 give "EG 科目:S3 班缺考考生统计".
QString absenteePrintTitle(const QString &exam, const QString &grade, const QString &subject,
                           const QString &classCode) {
    const bool allSubjects = every(subject, AllSubjects);
    const bool allClasses = every(classCode, AllClasses);
    QString tail;
    if (!allClasses && !allSubjects)
        tail = grade + QStringLiteral(" 科目:") + subject + classCode + QStringLiteral(" 班缺考考生统计");
    else if (!allClasses)
        tail = grade + classCode + QStringLiteral("班缺考考生统计");
    else if (!allSubjects)
        tail = grade + QStringLiteral(" 科目:") + subject + QStringLiteral(" 缺考考生统计");
    else
        tail = grade + QStringLiteral("缺考考生统计");
    return exam + tail;
}
