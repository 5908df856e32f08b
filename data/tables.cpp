/*
 * Derives table names from codes and looks tables up in SQLite's own catalogue. The name functions
 * leave joining and checking the code to sql::codeTable; hasTable only reads, through sql::scalar.
 */
#include "data/tables.h"

#include "data/sql.h"

namespace tables {

QString score(const QString &kmid) {
    return sql::codeTable(QStringLiteral("cj"), kmid);
}

QString subjective(const QString &kmid) {
    return sql::codeTable(QStringLiteral("cjzgf"), kmid);
}

QString key(const QString &kmid, QChar paper) {
    // Case counts here: 'a' raises just as 'C' does.
    if (paper != QLatin1Char('A') && paper != QLatin1Char('B'))
        throw DbError(QStringLiteral("无效的试卷类型: ") + paper);
    return sql::codeTable(QString(), kmid, QString(paper));
}

QString names(const QString &gradeNumber) {
    return sql::codeTable(QStringLiteral("xmk"), gradeNumber);
}

} // namespace tables

bool hasTable(const QSqlDatabase &db, const QString &name, const QString &schema) {
    if (!db.isOpen())
        return false;
    // sqlite_master does not list temporary tables, so without a schema both catalogues are
    // searched as one; an attached database is asked through its own.
    const QString master = schema.isEmpty()
                               ? QStringLiteral("(select type, name from sqlite_master union all "
                                                "select type, name from sqlite_temp_master)")
                               : sql::quoteIdent(schema) + QStringLiteral(".sqlite_master");
    return sql::scalar(db,
                       QStringLiteral("select count(*) from ") + master +
                           QStringLiteral(" where type in ('table','view') and name = ? collate nocase"),
                       {name})
               .toInt() > 0;
}
