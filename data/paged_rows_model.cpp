/*
 * Splits a query in two: open reads the matching rowids once, in order, and page later reads the
 * rows themselves, a block at a time, when value asks for them. A grid row number is an index into
 * m_ids, so the sorting is done once and a page's select needs no order of its own. data goes
 * through value and so through page, whose cache is filled from const methods. open and showNoRows
 * empty the ids, the pages and the page order together, because a page left behind would show rows
 * of the previous query.
 */
#include "data/paged_rows_model.h"

#include "data/sql.h"
#include "platform/numbers.h"

#include <QScopeGuard>
#include <QSet>
#include <QSqlError>
#include <QSqlQuery>

#include <algorithm>

PagedRowsModel::PagedRowsModel(QObject *parent) : QAbstractTableModel(parent) {}

void PagedRowsModel::open(const QSqlDatabase &db, const PagedQuery &query, const QStringList &titles) {
    beginResetModel();
    // Ends the reset on the throwing paths too. m_ids is filled only by the last statement, so a
    // refused query leaves the new titles with no rows under them.
    const auto reset = qScopeGuard([this] { endResetModel(); });
    m_ids.clear();
    m_pages.clear();
    m_pageOrder.clear();
    m_titles = titles;
    m_db = db;
    m_table = query.table;
    // The rowid is selected first, so grid column i is result column i + 1. The text stops after
    // the opening parenthesis; page adds one placeholder per row and closes it.
    m_rowsSql = QStringLiteral("select rowid, ") + query.columns.join(QStringLiteral(", ")) +
                QStringLiteral(" from ") + query.table + QStringLiteral(" where rowid in (");
    QString ids = QStringLiteral("select rowid from ") + query.table;
    if (!query.where.isEmpty())
        ids += QStringLiteral(" where ") + query.where;
    if (!query.order.isEmpty())
        ids += QStringLiteral(" order by ") + query.order;
    QSqlQuery q(db);
    q.setForwardOnly(true);
    if (!q.prepare(ids))
        throw DbError(q.lastError().text());
    for (const QVariant &v : query.values)
        q.addBindValue(v);
    if (!q.exec())
        throw DbError(q.lastError().text());
    QList<qint64> order;
    while (q.next())
        order << q.value(0).toLongLong();
    m_ids = std::move(order);
}

void PagedRowsModel::clear() {
    showNoRows({});
}

void PagedRowsModel::showNoRows(const QStringList &titles) {
    beginResetModel();
    m_ids.clear();
    m_pages.clear();
    m_pageOrder.clear();
    m_titles = titles;
    m_table.clear();
    endResetModel();
}

// The reference is good only until the next call, which may drop that page or make the hash move
// its contents.
const QList<QVariantList> &PagedRowsModel::page(int number) const {
    const auto found = m_pages.constFind(number);
    if (found != m_pages.cend())
        return *found;
    // A hit above does not move its page in m_pageOrder, so the page loaded longest ago goes
    // first, even if it was just used. takeFirst relies on both containers holding the same page
    // numbers.
    if (m_pages.size() >= MaxPages)
        m_pages.remove(m_pageOrder.takeFirst());
    const int first = number * PageRows;
    // The last page is usually short: with 600 rows, page 2 starts at row 512 and holds 88.
    const int count = std::min(PageRows, int(m_ids.size()) - first);
    QList<QVariantList> rows(std::max(0, count));
    if (count > 0) {
        QSqlQuery q(m_db);
        q.setForwardOnly(true);
        // A select with "in" promises no order, so this maps each rowid back to its place in the
        // page.
        QHash<qint64, int> at;
        at.reserve(count);
        if (q.prepare(m_rowsSql + QStringList(count, QStringLiteral("?")).join(QLatin1Char(',')) +
                      QLatin1Char(')'))) {
            for (int i = 0; i < count; ++i) {
                q.addBindValue(m_ids[first + i]);
                at.insert(m_ids[first + i], i);
            }
        }
        // A row removed since opening reads as empty.
        if (q.exec()) {
            // The titles decide how many fields are read, so they must match the query's columns
            // one for one. Reading starts at 1 because column 0 is the rowid.
            const int fields = int(m_titles.size());
            while (q.next()) {
                QVariantList row;
                row.reserve(fields);
                for (int i = 1; i <= fields; ++i)
                    row << q.value(i);
                rows[at.value(q.value(0).toLongLong())] = std::move(row);
            }
        }
    }
    m_pageOrder << number;
    return *m_pages.insert(number, std::move(rows));
}

int PagedRowsModel::heldRows() const {
    int n = 0;
    for (const QList<QVariantList> &p : std::as_const(m_pages))
        n += int(p.size());
    return n;
}

QVariant PagedRowsModel::value(int row, int column) const {
    if (row < 0 || row >= m_ids.size() || column < 0 || column >= m_titles.size())
        return {};
    // Row 300 is row 44 of page 1. A removed row is an empty list, for which value(column) gives
    // an invalid QVariant instead of failing.
    return page(row / PageRows).value(row % PageRows).value(column);
}

int PagedRowsModel::firstRowWith(const QString &field, const QVariant &value) const {
    // Also keeps the select below from being built after showNoRows, when m_table is empty.
    if (m_ids.isEmpty())
        return -1;
    QSqlQuery q = sql::exec(m_db,
                            QStringLiteral("select rowid from ") + m_table + QStringLiteral(" where ") +
                                sql::quoteIdent(field) + QStringLiteral(" = ?"),
                            {value});
    QSet<qint64> matches;
    while (q.next())
        matches.insert(q.value(0).toLongLong());
    if (matches.isEmpty())
        return -1;
    // The select looked at the whole table, without the query's restriction or order. Walking
    // m_ids leaves out matches the grid does not show and finds the first in grid order.
    for (int row = 0; row < m_ids.size(); ++row) {
        if (matches.contains(m_ids[row]))
            return row;
    }
    return -1;
}

int PagedRowsModel::rowCount(const QModelIndex &parent) const {
    // The table is flat: a valid parent is a cell, and cells have no children.
    return parent.isValid() ? 0 : int(m_ids.size());
}

int PagedRowsModel::columnCount(const QModelIndex &parent) const {
    return parent.isValid() ? 0 : int(m_titles.size());
}

QVariant PagedRowsModel::data(const QModelIndex &index, int role) const {
    if (!index.isValid() ||
        (role != Qt::DisplayRole && role != Qt::EditRole && role != Qt::TextAlignmentRole) ||
        index.row() >= m_ids.size() || index.column() >= m_titles.size())
        return {};
    const QVariant v = value(index.row(), index.column());
    // The alignment depends on the value itself, so asking for it can load a page just as asking
    // for the text does.
    return role == Qt::TextAlignmentRole ? numbers::cellAlignment(v) : v;
}

QVariant PagedRowsModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (role != Qt::DisplayRole)
        return {};
    if (orientation == Qt::Vertical)
        return section + 1;
    // A section past the last title gives an empty string.
    return m_titles.value(section);
}

bool PagedRowsModel::setHeaderData(int section, Qt::Orientation orientation, const QVariant &value,
                                   int role) {
    if (orientation != Qt::Horizontal || (role != Qt::EditRole && role != Qt::DisplayRole) || section < 0 ||
        section >= m_titles.size())
        return false;
    m_titles[section] = value.toString();
    emit headerDataChanged(orientation, section, section);
    return true;
}
