/*
 * Summarises the merged table zcj per class into bjzh: sums, averages and ranks, for the totals
 * and for each merged subject. The caller first finds the merged subjects, then rebuilds bjzh with
 * them and finally fills it. The same subject list must go to both of the last two steps, because
 * the column names are formed from it each time. Filling reads zcj once, computes all classes in
 * memory and only then writes, since a rank depends on every class.
 */
#include "stats/summaries/class_summary.h"

#include "data/sql.h"
#include "data/tables.h"
#include "platform/numbers.h"
#include "reading/ranks.h"

#include <QHash>
#include <QSqlQuery>
#include <QSqlRecord>

#include <span>

namespace {
// Creating and filling bjzh both use these names, so a change here reaches both statements.
const QString ClassColumn = QStringLiteral("班级代码");
const QString SumColumn = QStringLiteral("总成绩");
const QString AverageColumn = QStringLiteral("平均分");
const QString RankColumn = QStringLiteral("名次");
const QString RankSuffix = QStringLiteral("名次");

// The values of one class: the totals and each merged subject's scores, empty values left out.
struct ClassValues {
    QList<double> totals;
    QVector<QList<double>> subjects;
};

// For 80, 85.5 and 90 the mean 85.1666... becomes 85.17. An empty text from roundedMean turns into
// 0.0, so a class without scores still has a number to rank.
double roundedAverage(const QList<double> &values) {
    const QString mean = numbers::roundedMean(values, 2);
    return mean.isEmpty() ? 0.0 : mean.toDouble();
}
} // namespace

// Subject "2" gives "km2_zcj". The lookup of merged subjects and the reading of zcj both rely on
// this form.
QString mergedColumn(const QString &kmid) {
    return QStringLiteral("km") + kmid + QStringLiteral("_zcj");
}

QList<SubjectRef> mergedSubjects(const QSqlDatabase &grade, const QList<SubjectRef> &subjects) {
    // The condition 0 returns no rows, but the result still describes its columns, so the names
    // are read without touching any scores.
    QSqlQuery q = sql::exec(grade, QStringLiteral("select * from zcj where 0"));
    const QSqlRecord record = q.record();
    QStringList columns;
    for (int i = 0; i < record.count(); ++i)
        columns << record.fieldName(i);
    QList<SubjectRef> merged;
    for (const SubjectRef &s : subjects) {
        if (columns.contains(mergedColumn(s.code), Qt::CaseSensitive))
            merged.append(s);
    }
    return merged;
}

// SQLite sorts NULL first. The expression "bjdm is null" is 0 for real codes and 1 for NULL, which
// moves the missing code to the end.
QVariantList summaryClasses(const QSqlDatabase &grade) {
    QSqlQuery q =
        sql::exec(grade, QStringLiteral("select distinct bjdm from zcj order by bjdm is null, bjdm"));
    QVariantList classes;
    while (q.next())
        classes << q.value(0);
    return classes;
}

// Deletes the former summary, so fillBjzh must follow before there is anything to show.
void rebuildBjzh(const QSqlDatabase &grade, const QList<SubjectRef> &merged) {
    if (merged.isEmpty())
        throw AppError(SummaryCreateFailed);
    QString columns;
    for (const SubjectRef &s : merged) {
        // Each subject adds two columns after the four fixed ones: 数学 becomes 数学 double and 数学名次
        // integer. Two subjects of the same name would repeat a column, which the database
        // refuses, and the error arrives as SummaryCreateFailed.
        columns += QLatin1Char(',') + sql::quoteIdent(s.name) + QStringLiteral(" double,") +
                   sql::quoteIdent(s.name + RankSuffix) + QStringLiteral(" integer");
    }
    try {
        // SQLite includes dropping and creating tables in a transaction, so both steps are
        // committed together.
        sql::Transaction transaction(grade);
        sql::exec(grade, QStringLiteral("drop table if exists bjzh"));
        sql::exec(grade, QStringLiteral("create table bjzh (") + sql::quoteIdent(ClassColumn) +
                             QStringLiteral(" varchar(10),") + sql::quoteIdent(SumColumn) +
                             QStringLiteral(" float,") + sql::quoteIdent(AverageColumn) +
                             QStringLiteral(" float,") + sql::quoteIdent(RankColumn) +
                             QStringLiteral(" integer") + columns + QLatin1Char(')'));
        transaction.commit();
    } catch (const DbError &e) {
        throw AppError(SummaryCreateFailed + QLatin1Char('\n') + e.message());
    }
}

// Expects bjzh to exist with the columns of this same subject list. Rows already present end the
// call before zcj is read.
bool fillBjzh(const QSqlDatabase &grade, const QList<SubjectRef> &merged) {
    if (sql::scalar(grade, QStringLiteral("select count(*) from bjzh")).toInt() > 0)
        return false;
    const QVariantList classes = summaryClasses(grade);

    // One read of zcj, grouped by class code in memory. Rows without a class code belong to no
    // class: the class of a missing code is compared by equality and so meets no row.
    QString select = QStringLiteral("select bjdm, zcj");
    for (const SubjectRef &s : merged)
        select += QLatin1Char(',') + sql::quoteIdent(mergedColumn(s.code));
    QSqlQuery q = sql::exec(grade, select + QStringLiteral(" from zcj where bjdm is not null"));
    QHash<QString, ClassValues> byClass;
    while (q.next()) {
        ClassValues &values = byClass[q.value(0).toString()];
        // A class seen for the first time has no subject lists yet. On its later rows the resize
        // changes nothing.
        values.subjects.resize(merged.size());
        // Empty values are left out rather than counted as 0: totals 90, NULL and 70 average 80
        // over two values.
        if (!q.isNull(1))
            values.totals << q.value(1).toDouble();
        for (int k = 0; k < merged.size(); ++k) {
            // Columns 0 and 1 are bjdm and zcj, so subject k stands in column k + 2.
            if (!q.isNull(k + 2))
                values.subjects[k] << q.value(k + 2).toDouble();
        }
    }

    const qsizetype n = classes.size();
    // All values start at 0, and a class that is skipped below keeps these zeros in its row.
    QVector<double> sums(n), averages(n);
    QVector<QVector<double>> subjectAverages(merged.size(), QVector<double>(n));
    for (qsizetype c = 0; c < n; ++c) {
        // As a string a NULL code would equal an empty code, so without this skip the missing
        // class could take over the rows of a class whose code is empty text.
        if (classes[c].isNull())
            continue;
        const ClassValues values = byClass.value(classes[c].toString());
        // Exact to the totals' decimals, as the grid shows them.
        sums[c] = numbers::exactSum(std::span<const double>(values.totals.constData(), values.totals.size()));
        averages[c] = roundedAverage(values.totals);
        // A class not found in the hash comes back without subject lists; the second bound stops
        // the loop before it reads past them.
        for (int k = 0; k < merged.size() && k < values.subjects.size(); ++k)
            subjectAverages[k][c] = roundedAverage(values.subjects[k]);
    }
    // Equal averages share a rank and the next one is skipped, as in 1, 2, 2, 4. The rounded
    // values are compared, so 85.171 and 85.174 tie at 85.17.
    const QVector<int> ranks = competitionRanks(averages);
    QVector<QVector<int>> subjectRanks;
    for (const QVector<double> &column : subjectAverages)
        subjectRanks << competitionRanks(column);

    QString columns = sql::quoteIdent(ClassColumn) + QLatin1Char(',') + sql::quoteIdent(SumColumn) +
                      QLatin1Char(',') + sql::quoteIdent(AverageColumn) + QLatin1Char(',') +
                      sql::quoteIdent(RankColumn);
    // Four marks plus two per subject, so three subjects need ten. Columns, marks and the bindings
    // below must keep the same order.
    QString marks = QStringLiteral("?,?,?,?");
    for (const SubjectRef &s : merged) {
        columns += QLatin1Char(',') + sql::quoteIdent(s.name) + QLatin1Char(',') +
                   sql::quoteIdent(s.name + RankSuffix);
        marks += QStringLiteral(",?,?");
    }
    sql::Transaction transaction(grade);
    QSqlQuery insert = sql::prepare(grade, QStringLiteral("insert into bjzh (") + columns +
                                               QStringLiteral(") values (") + marks + QLatin1Char(')'));
    for (qsizetype c = 0; c < n; ++c) {
        // The class without a code gets its row too, with a null string bound in place of the
        // code.
        insert.addBindValue(classes[c].isNull() ? QVariant(QString()) : classes[c]);
        insert.addBindValue(sums[c]);
        insert.addBindValue(averages[c]);
        insert.addBindValue(ranks[c]);
        for (int k = 0; k < merged.size(); ++k) {
            insert.addBindValue(subjectAverages[k][c]);
            insert.addBindValue(subjectRanks[k][c]);
        }
        try {
            sql::exec(insert);
        } catch (const DbError &e) {
            // Leaving here skips the commit, so the rows inserted so far are not committed.
            throw AppError(SummaryRankFailed + QLatin1Char('\n') + e.message());
        }
    }
    transaction.commit();
    return true;
}
