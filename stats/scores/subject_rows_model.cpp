/*
 * Feeds a table view with the rows of one query while holding few of them in memory. open() stores
 * the ordered rowids, and each cell is then found by position: the row number selects a page,
 * page() reads that page's records by rowid and caches it, and value() picks the field. The list
 * of rowids alone fixes the number and order of rows, so searches and counts never need a page.
 * open() must succeed before anything is shown; close() or a failed open() leaves an empty list,
 * for which value() gives an invalid QVariant.
 */
#include "stats/scores/subject_rows_model.h"

#include "data/sql.h"
#include "platform/numbers.h"

#include <QScopeGuard>
#include <QSet>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>

#include <algorithm>

SubjectRowsModel::SubjectRowsModel(QObject *parent) : QAbstractTableModel(parent) {}

void SubjectRowsModel::open(const QSqlDatabase &db, const SubjectQuery &query) {
    beginResetModel();
    // The guard ends the reset on a throw as well, so views never stay in a half-finished reset.
    // By then the old rows are cleared and m_open is false.
    const auto reset = qScopeGuard([this] { endResetModel(); });
    m_open = false;
    m_ids.clear();
    m_pages.clear();
    m_pageOrder.clear();
    m_fields.clear();
    m_columnFields.clear();
    m_db = db;
    m_table = sql::quoteIdent(query.table());

    // With limit 0 the statement gives the field names without reading a row.
    const QSqlRecord record =
        sql::exec(db, QStringLiteral("select * from ") + m_table + QStringLiteral(" limit 0")).record();
    for (int i = 0; i < record.count(); ++i)
        m_fields << record.fieldName(i).toLower();
    // A grid column whose field the table lacks gets -1 here, and data() shows it empty.
    for (const FieldTitle &c : subjectColumns())
        m_columnFields << int(m_fields.indexOf(c.field));

    QSqlQuery ids(db);
    ids.setForwardOnly(true);
    if (!ids.prepare(query.sqlOn(query.table(), QStringLiteral("rowid"))))
        throw DbError(ids.lastError().text());
    for (const QVariant &v : query.values)
        ids.addBindValue(v);
    if (!ids.exec())
        throw DbError(ids.lastError().text());
    QList<qint64> order;
    while (ids.next())
        order << ids.value(0).toLongLong();
    m_ids = std::move(order);
    m_open = true;
}

void SubjectRowsModel::close() {
    beginResetModel();
    m_open = false;
    m_ids.clear();
    m_pages.clear();
    m_pageOrder.clear();
    endResetModel();
}

const SubjectRowsModel::Page &SubjectRowsModel::page(int number) const {
    const auto found = m_pages.constFind(number);
    if (found != m_pages.cend())
        return *found;
    // The page read first is dropped first, however recently it was used. Dropping or inserting
    // may invalidate an earlier returned reference, so callers must take their value before asking
    // for another page.
    if (m_pages.size() >= MaxPages)
        m_pages.remove(m_pageOrder.takeFirst());
    const int first = number * PageRows;
    // The last page may be short: with 300 rows, page 2 starts at 256 and holds 44.
    const int count = std::min(PageRows, int(m_ids.size()) - first);
    Page p;
    if (count > 0) {
        QStringList marks(count, QStringLiteral("?"));
        QSqlQuery q(m_db);
        q.setForwardOnly(true);
        q.prepare(QStringLiteral("select rowid, * from ") + m_table + QStringLiteral(" where rowid in (") +
                  marks.join(QLatin1Char(',')) + QLatin1Char(')'));
        // SQL promises no order for "in (...)", so each rowid's place in the page is noted and its
        // record put back there.
        QHash<qint64, int> at;
        for (int i = 0; i < count; ++i) {
            q.addBindValue(m_ids[first + i]);
            at.insert(m_ids[first + i], i);
        }
        p.rows.resize(count);
        // A row removed since opening reads as empty; the query is run again on the next change.
        if (q.exec()) {
            const int fields = q.record().count();
            while (q.next()) {
                QVariantList row;
                row.reserve(fields - 1);
                // Column 0 is the added rowid; skipping it makes the list line up with m_fields.
                for (int i = 1; i < fields; ++i)
                    row << q.value(i);
                p.rows[at.value(q.value(0).toLongLong())] = row;
            }
        }
    }
    m_pageOrder << number;
    return *m_pages.insert(number, p);
}

QVariant SubjectRowsModel::value(int row, const QString &field) const {
    const int f = int(m_fields.indexOf(field.toLower()));
    if (row < 0 || row >= m_ids.size() || f < 0)
        return {};
    // Row 299 is row 43 of page 2.
    const Page &p = page(row / PageRows);
    return p.rows.value(row % PageRows).value(f);
}

// The search covers the whole table, so matches may lie outside the query's restriction. Walking
// m_ids skips those and returns the first match in the shown order, without loading pages.
int SubjectRowsModel::firstRowOf(const QString &field, const QString &text) const {
    if (!m_open)
        return -1;
    QSqlQuery q = sql::exec(m_db,
                            QStringLiteral("select rowid from ") + m_table + QStringLiteral(" where ") +
                                sql::quoteIdent(field) + QStringLiteral(" = ?"),
                            {text});
    QSet<qint64> matches;
    while (q.next())
        matches.insert(q.value(0).toLongLong());
    if (matches.isEmpty())
        return -1;
    for (int row = 0; row < m_ids.size(); ++row) {
        if (matches.contains(m_ids[row]))
            return row;
    }
    return -1;
}

int SubjectRowsModel::rowOfExamNumber(const QString &kh) const {
    return firstRowOf(QStringLiteral("kh"), kh);
}

int SubjectRowsModel::firstRowOfName(const QString &xm) const {
    return firstRowOf(QStringLiteral("xm"), xm);
}

int SubjectRowsModel::heldRows() const {
    int n = 0;
    for (const Page &p : std::as_const(m_pages))
        n += int(p.rows.size());
    return n;
}

int SubjectRowsModel::rowCount(const QModelIndex &parent) const {
    return parent.isValid() ? 0 : int(m_ids.size());
}

int SubjectRowsModel::columnCount(const QModelIndex &parent) const {
    return parent.isValid() ? 0 : int(subjectColumns().size());
}

QVariant SubjectRowsModel::data(const QModelIndex &index, int role) const {
    if (!index.isValid() || (role != Qt::DisplayRole && role != Qt::TextAlignmentRole) ||
        index.column() >= m_columnFields.size())
        return {};
    const int f = m_columnFields[index.column()];
    const QVariant v = f < 0 ? QVariant() : value(index.row(), m_fields[f]);
    return role == Qt::TextAlignmentRole ? numbers::cellAlignment(v) : v;
}

QVariant SubjectRowsModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (role != Qt::DisplayRole)
        return {};
    if (orientation == Qt::Vertical)
        return section + 1;
    return section < subjectColumns().size() ? QVariant(subjectColumns()[section].title) : QVariant();
}
