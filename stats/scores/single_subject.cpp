/*
 * Prepares a subject's score table and builds the conditions that select its rows.
 * completeScoreTable() writes to the database, using the place that classPlace() finds for the
 * class code, and does so in one transaction. The row builders run no SQL: they take a query state
 * by value and return it with new conditions, those with a find or classes going through
 * restricted(), which keeps text and bound values in step. Range bounds should pass rangeRefusal()
 * before rangeRows() is called, as the builder does not check them.
 */
#include "stats/scores/single_subject.h"

#include "data/sql.h"
#include "data/sqlite_statement.h"
#include "data/tables.h"
#include "platform/long_run.h"

#include <QSqlQuery>

namespace {

// "bjdm in (?, ?, ...)" for the codes, their values appended; empty for no codes.
QString classRestriction(const QStringList &classes, QVariantList &values) {
    if (classes.isEmpty())
        return {};
    QStringList marks;
    // One mark and one value are added per code, in the same step, so the number and order of the
    // two cannot drift apart.
    for (const QString &code : classes) {
        marks << QStringLiteral("?");
        values << code;
    }
    return QStringLiteral("bjdm in (") + marks.join(QStringLiteral(", ")) + QLatin1Char(')');
}

// The find's values must come first, as its text does. The find "kh like ?" with value 20_1 and
// classes 01 and 02 gives "kh like ? and bjdm in (?, ?)" with 20_1, 01, 02. The earlier condition
// is replaced, not narrowed. Parts are joined without brackets, so a find with a bare "or" would
// have to bring its own.
SubjectQuery restricted(SubjectQuery query, const QString &find, QVariantList values,
                        const QStringList &classes, SubjectOrder order) {
    QStringList parts;
    if (!find.isEmpty())
        parts << find;
    const QString inClasses = classRestriction(classes, values);
    if (!inClasses.isEmpty())
        parts << inClasses;
    query.where = parts.join(QStringLiteral(" and "));
    query.values = values;
    query.order = order;
    query.classCodes = classes;
    return query;
}

bool isDigits(const QString &text) {
    return sql::isCode(text);
}

} // namespace

// The start is the summed length of the elements before the class element: after one of length 4,
// a class element of length 2 gives start 4. Negative lengths count as 0, so they cannot pull the
// start back.
ClassPlace classPlace(const QVector<TElement> &elements) {
    int start = 0;
    for (const TElement &e : elements) {
        if (e.ysmc == ClassElement)
            return {start, std::max(0, e.khLength)};
        start += std::max(0, e.khLength);
    }
    return {};
}

int completeScoreTable(const QSqlDatabase &gradedb, const QSqlDatabase &sysdb, const QString &kmid,
                       const QString &gradeNumber, const ClassPlace &place) {
    LongRun quiet;
    // Dereferencing relies on this local run never being stopped, the one case in which the other
    // overload returns nothing.
    return *completeScoreTable(gradedb, sysdb, kmid, gradeNumber, place, quiet);
}

namespace {

// SQLite's virtual-machine steps per registered examinee of the two statements, for their progress.
constexpr qint64 CompletingStepsPerName = 40;
// The watch reports up to one less than this; the last step is set only after the commit, so a
// full bar means the data is stored.
constexpr int CompletingSteps = 100;

} // namespace

std::optional<int> completeScoreTable(const QSqlDatabase &gradedb, const QSqlDatabase &sysdb,
                                      const QString &kmid, const QString &gradeNumber,
                                      const ClassPlace &place, LongRun &run) {
    const QString names = tables::names(gradeNumber);
    // Leaves before anything is attached or any progress is shown; a grade without a name table is
    // no error.
    if (!hasTable(sysdb, names))
        return 0;
    run.setRange(0, CompletingSteps);
    run.setValue(0);
    // The highest rowid stands in for a row count and is found without scanning the table. Deleted
    // rows can make it too high, which affects only the progress estimate.
    const qint64 registered =
        sql::scalar(sysdb, QStringLiteral("select max(rowid) from ") + sql::quoteIdent(names)).toLongLong();
    const QString cj = sql::quoteIdent(tables::score(kmid));
    const QString xmk = QStringLiteral("sysdata.") + sql::quoteIdent(names);
    // Attached before the transaction begins: SQLite attaches nothing inside one.
    const sql::Attachment attachment(gradedb, sysdb.databaseName(), QStringLiteral("sysdata"));
    // Locals are destroyed in reverse order, so on an early return or an exception the transaction
    // ends before the attachment does; SQLite cannot detach a database inside an open transaction.
    sql::Transaction transaction(gradedb);
    const sqlitedb::RunWatch watch(sqlitedb::handleOf(gradedb), run, 0, CompletingSteps - 1,
                                   registered * CompletingStepsPerName / sqlitedb::RunWatch::Steps);
    // The class segment as scoring cuts it: NULL when the exam number ends before it.
    const QString classCode = place.isPlaced()
                                  ? QStringLiteral("case when length(x.kh) >= ? then substr(x.kh, ?, ?) end")
                                  : QStringLiteral("null");
    // The three values fill the marks in classCode from left to right. substr() counts from 1,
    // hence start + 1: with start 4 and length 2, the number 20230512 gives class 05. Without a
    // place the SQL holds no marks and the list must stay empty.
    QVariantList values;
    if (place.isPlaced())
        values << place.start << place.start + 1 << place.length;
    int added = 0;
    try {
        QSqlQuery insert =
            sql::exec(gradedb,
                      QStringLiteral("insert into ") + cj +
                          QStringLiteral(" (kh, xm, bjdm, zcj) select x.kh, x.ksname, ") + classCode +
                          QStringLiteral(", 0 from ") + xmk +
                          QStringLiteral(" x where x.kh is not null and not exists (select 1 from ") + cj +
                          QStringLiteral(" c where c.kh = x.kh)"),
                      values);
        // Read before the update runs, because SQLite keeps only the change count of the latest
        // statement.
        added = insert.numRowsAffected();
        insert.finish();
        // Only names that differ are written, so choosing a subject again rewrites nothing.
        sql::exec(gradedb, QStringLiteral("update ") + cj +
                               QStringLiteral(" set xm = (select x.ksname from ") + xmk +
                               QStringLiteral(" x where x.kh = ") + cj +
                               QStringLiteral(".kh) where exists (select 1 from ") + xmk +
                               QStringLiteral(" x where x.kh = ") + cj +
                               QStringLiteral(".kh and x.ksname is not ") + cj + QStringLiteral(".xm)"));
    } catch (const DbError &) {
        // A stop interrupts the statement and the transaction rolls back: the table is as it was.
        if (watch.stopped())
            return std::nullopt;
        throw;
    }
    transaction.commit();
    run.setValue(CompletingSteps);
    return added;
}

QStringList subjectClassCodes(const QSqlDatabase &gradedb, const QString &kmid) {
    // Codes are returned as stored, not trimmed, so they match bjdm exactly when they come back as
    // a class restriction.
    QSqlQuery q = sql::exec(
        gradedb, QStringLiteral("select distinct bjdm from ") + sql::quoteIdent(tables::score(kmid)) +
                     QStringLiteral(" where trim(coalesce(bjdm, '')) <> '' order by bjdm"));
    QStringList codes;
    while (q.next())
        codes << q.value(0).toString();
    return codes;
}

SubjectQuery allRows(SubjectQuery query) {
    query.where.clear();
    query.values.clear();
    query.order = SubjectOrder::ExamNumber;
    return query;
}

SubjectQuery classRows(SubjectQuery query, const QStringList &classes, SubjectOrder order) {
    return restricted(std::move(query), {}, {}, classes, order);
}

QString examNumberLike(const QString &pattern) {
    // Escaping has to come before the replacement; the other way round the new "_" would be
    // escaped too and match only itself. 20*1 becomes 20_1.
    QString like = sql::likeEscape(pattern);
    like.replace(QLatin1Char('*'), QLatin1Char('_'));
    return like;
}

SubjectQuery patternRows(SubjectQuery query, const QString &pattern, const QStringList &classes,
                         SubjectOrder order) {
    // The C++ literal yields a single backslash in the SQL, which must be the character that
    // sql::likeEscape() puts before wildcards.
    return restricted(std::move(query), QStringLiteral("kh like ? escape '\\'"), {examNumberLike(pattern)},
                      classes, order);
}

SubjectQuery rangeRows(SubjectQuery query, const QString &from, const QString &to, const QStringList &classes,
                       SubjectOrder order) {
    const ExamNumberRange range = examNumberRange(from, to);
    return restricted(std::move(query), range.where, range.values, classes, order);
}

std::optional<QString> rangeRefusal(const QString &from, const QString &to) {
    if (from.isEmpty() || to.isEmpty())
        return NoRangeMessage;
    // Both bounds are known to be digits before they are compared. Equal bounds pass and select a
    // single number, while 100 to 99 is refused.
    if (!isDigits(from) || !isDigits(to) || compareExamNumbers(to, from) < 0)
        return BadRangeMessage;
    return std::nullopt;
}

QString exportTitle(const QString &grade, const QString &subject, bool classListEnabled,
                    const QStringList &tickedClasses) {
    QString title = grade + subject;
    // The codes are joined without a separator: classes 01 and 02 end the title with 0102班.
    if (classListEnabled && !tickedClasses.isEmpty())
        title += tickedClasses.join(QString()) + QStringLiteral("班");
    return title;
}
