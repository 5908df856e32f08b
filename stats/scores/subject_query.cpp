/*
 * Builds the SQL text for one subject's score table from the query's state. The full, derived and
 * paged forms share one restriction and one order clause, so they select the same rows in the same
 * sequence. Placeholders stay as "?" in the text, and the caller binds the values.
 */
#include "stats/scores/subject_query.h"

#include "data/sql.h"
#include "data/tables.h"

QString SubjectQuery::orderClause() const {
    // SQLite sorts NULL before every value in ascending order, so unranked rows come first.
    switch (order) {
    case SubjectOrder::GradeRank:
        return QStringLiteral("njmc, kh");
    case SubjectOrder::ClassRank:
        return QStringLiteral("bjdm, bjmc, kh");
    case SubjectOrder::ExamNumber:
        break;
    }
    return QStringLiteral("kh");
}

QString SubjectQuery::sql() const {
    return sqlOn(tables::score(kmid));
}

// With where "bjdm = ?" and order GradeRank this gives select * from the quoted table, then where
// bjdm = ? order by njmc, kh. Only the table name is quoted; columns goes in as written, so it
// must already be valid SQL.
QString SubjectQuery::sqlOn(const QString &otherTable, const QString &columns) const {
    QString text =
        QStringLiteral("select ") + columns + QStringLiteral(" from ") + sql::quoteIdent(otherTable);
    if (!where.isEmpty())
        text += QStringLiteral(" where ") + where;
    return text + QStringLiteral(" order by ") + orderClause();
}

QString SubjectQuery::derived() const {
    return QLatin1Char('(') + sql() + QLatin1Char(')');
}

PagedQuery SubjectQuery::paged() const {
    QStringList columns;
    for (const FieldTitle &c : subjectColumns())
        columns << sql::quoteIdent(c.field);
    return {sql::quoteIdent(tables::score(kmid)), columns, where, values, orderClause()};
}

QString SubjectQuery::classLabel() const {
    return classListEnabled ? classCodes.join(QLatin1Char(' ')) : QString();
}

const QList<FieldTitle> &subjectColumns() {
    using enum ScoreColumn;
    static const QList<FieldTitle> columns =
        scoreColumns({ExamNumber, Name, Class, Objective, Subjective, Score, GradeRank, ClassRank});
    return columns;
}

QStringList subjectColumnTitles() {
    return titlesOf(subjectColumns());
}

// The index counts grid columns before the user moves any of them.
int subjectColumnOf(const QString &field) {
    const QList<FieldTitle> &columns = subjectColumns();
    for (int i = 0; i < columns.size(); ++i) {
        if (columns[i].field == field)
            return i;
    }
    return -1;
}
