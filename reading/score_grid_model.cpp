/*
 * Feeds a score table to a grid without holding all of it. Grid rows map to rowids through runs of
 * consecutive rowids, and the values are read a page at a time when asked for, with a limited
 * number of pages kept. Storing or deleting a row adjusts the runs and drops the pages from that
 * row on, so runs, m_rows and pages must change together between the model's begin and end calls.
 * Field names are kept in lower case, so lookups ignore case.
 */
#include "reading/score_grid_model.h"

#include "data/sql.h"
#include "platform/app_error.h"
#include "platform/numbers.h"

#include <QScopeGuard>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>

#include <algorithm>

ScoreGridModel::ScoreGridModel(QObject *parent) : QAbstractTableModel(parent) {}

void ScoreGridModel::setColumns(const QList<Column> &columns) {
    beginResetModel();
    m_columns = columns;
    m_columnFields.clear();
    // A column whose field the table lacks gets -1 and shows empty cells. Before a table is open
    // that is all of them; open works the indexes out again.
    for (const Column &c : columns)
        m_columnFields << int(m_fields.indexOf(c.field.toLower()));
    endResetModel();
}

void ScoreGridModel::setEditableFields(const QStringList &fields) {
    m_editable.clear();
    for (const QString &f : fields)
        m_editable << f.toLower();
}

void ScoreGridModel::open(const QSqlDatabase &db, const QString &table) {
    beginResetModel();
    // The guard ends the reset even when a statement below throws; views would otherwise stay in
    // the middle of a reset.
    const auto reset = qScopeGuard([this] { endResetModel(); });
    m_db = db;
    m_table.clear();
    m_fields.clear();
    m_runs.clear();
    m_rows = 0;
    m_pages.clear();
    m_pageOrder.clear();
    m_pagesRead = 0;
    m_readFailing = false;
    const QString quoted = sql::quoteIdent(table);
    // Asks for no rows, just the column names in the order that select * returns them, which page
    // relies on.
    const QSqlRecord record =
        sql::exec(db, QStringLiteral("select * from ") + quoted + QStringLiteral(" limit 0")).record();
    for (int i = 0; i < record.count(); ++i)
        m_fields << record.fieldName(i).toLower();
    m_columnFields.clear();
    for (const Column &c : std::as_const(m_columns))
        m_columnFields << int(m_fields.indexOf(c.field.toLower()));
    // Set after the columns are known: if reading them throws, the name stays empty.
    m_table = quoted;
    readRuns();
}

void ScoreGridModel::close() {
    beginResetModel();
    m_table.clear();
    m_runs.clear();
    m_rows = 0;
    m_pages.clear();
    m_pageOrder.clear();
    endResetModel();
}

void ScoreGridModel::reload() {
    if (!isOpen())
        return;
    beginResetModel();
    const auto reset = qScopeGuard([this] { endResetModel(); });
    m_pages.clear();
    m_pageOrder.clear();
    // Lets a read failure after the reload be signalled anew.
    m_readFailing = false;
    readRuns();
}

void ScoreGridModel::readRuns() {
    m_runs.clear();
    m_rows = 0;
    QSqlQuery q = sql::exec(m_db, QStringLiteral("select count(*), min(rowid), max(rowid) from ") + m_table);
    if (!q.next())
        return;
    const qint64 count = q.value(0).toLongLong();
    if (count == 0)
        return;
    const qint64 first = q.value(1).toLongLong();
    const qint64 last = q.value(2).toLongLong();
    // Rowids are unique, so a span as long as the count has no gaps: 500 rows from 1 to 500 make
    // one run.
    if (last - first + 1 == count) {
        // No gaps: one run, without reading the rowids.
        m_runs.push_back({0, first, int(count)});
        m_rows = int(count);
        return;
    }
    QSqlQuery ids(m_db);
    ids.setForwardOnly(true);
    if (!ids.exec(QStringLiteral("select rowid from ") + m_table + QStringLiteral(" order by rowid")))
        throw DbError(ids.lastError().text());
    while (ids.next()) {
        const qint64 id = ids.value(0).toLongLong();
        // A rowid that follows on extends the last run, any other starts one. Rowids 1, 2, 3, 7, 8
        // give the runs {0, 1, 3} and {3, 7, 2}, each holding grid row, first rowid and count.
        if (!m_runs.empty() && m_runs.back().first + m_runs.back().count == id)
            ++m_runs.back().count;
        else
            m_runs.push_back({m_rows, id, 1});
        ++m_rows;
    }
}

// Finds the last run that starts at or before the row. With the runs {0, 1, 3} and {3, 7, 2}, row
// 4 is one into the second and gives 8; row 5 lies past its end and gives -1, as does a negative
// row.
qint64 ScoreGridModel::rowidAt(int row) const {
    const auto it = std::upper_bound(m_runs.begin(), m_runs.end(), row,
                                     [](int r, const Run &run) { return r < run.row; });
    if (it == m_runs.begin())
        return -1;
    const Run &run = *std::prev(it);
    return row - run.row < run.count ? run.first + (row - run.row) : -1;
}

// The inverse of rowidAt, relying on the runs being in rowid order too. With those same runs rowid
// 8 gives row 4, and rowid 5, in the gap, gives -1.
int ScoreGridModel::rowOf(qint64 rowid) const {
    const auto it = std::upper_bound(m_runs.begin(), m_runs.end(), rowid,
                                     [](qint64 id, const Run &run) { return id < run.first; });
    if (it == m_runs.begin())
        return -1;
    const Run &run = *std::prev(it);
    return rowid - run.first < run.count ? run.row + int(rowid - run.first) : -1;
}

// The reference holds until the next call, which may remove the page to make room.
const ScoreGridModel::Page &ScoreGridModel::page(int number) const {
    const auto found = m_pages.constFind(number);
    if (found != m_pages.cend())
        return *found;
    Page p;
    const int firstRow = number * PageRows;
    // The last page may be shorter than PageRows.
    const int lastRow = std::min(m_rows, firstRow + PageRows) - 1;
    const qint64 start = rowidAt(firstRow);
    if (start >= 0) {
        // Each row read goes to the grid row of its rowid, so that a row the table no longer holds
        // (deleted by another window, or by this one just before it leaves the grid) leaves its own
        // row empty instead of moving every later row of the page up by one.
        QSqlQuery q(m_db);
        q.setForwardOnly(true);
        const bool read = q.prepare(QStringLiteral("select rowid, * from ") + m_table +
                                    QStringLiteral(" where rowid between ? and ? order by rowid"));
        if (read) {
            q.addBindValue(start);
            q.addBindValue(rowidAt(lastRow));
        }
        if (read && q.exec()) {
            const int fields = q.record().count();
            // Sized for the grid's rows before reading, so that a row not found stays an empty
            // list in its place.
            p.rows.resize(lastRow - firstRow + 1);
            while (q.next()) {
                const int row = rowOf(q.value(0).toLongLong());
                if (row < firstRow || row > lastRow)
                    continue; // stored by another window into a gap between the grid's rowids
                QVariantList &values = p.rows[row - firstRow];
                values.reserve(fields - 1);
                // Column 0 is the added rowid; leaving it out lines the values up with m_fields.
                for (int i = 1; i < fields; ++i)
                    values << q.value(i);
            }
        }
        // Checked after the loop as well, because an error part way through ends next() just as
        // the last row does.
        if (!read || q.lastError().isValid()) {
            // Not kept: the rows are asked for again when next shown.
            if (!m_readFailing) {
                m_readFailing = true;
                Q_EMIT const_cast<ScoreGridModel *>(this)->readFailed(q.lastError().text());
            }
            static const Page unread;
            // The shared empty page has no rows, so value returns null for its cells.
            return unread;
        }
        ++m_pagesRead;
        m_readFailing = false;
    }
    // The page read longest ago goes first, however recently it was used.
    if (m_pages.size() >= MaxPages)
        m_pages.remove(m_pageOrder.takeFirst());
    m_pageOrder << number;
    return *m_pages.insert(number, p);
}

void ScoreGridModel::dropPagesFrom(int row) {
    // The page holding the row goes too, as its later rows shift or its length changes. Pages
    // before it stay valid.
    const int from = row / PageRows;
    for (auto it = m_pages.begin(); it != m_pages.end();) {
        if (it.key() >= from) {
            m_pageOrder.removeOne(it.key());
            it = m_pages.erase(it);
        } else {
            ++it;
        }
    }
}

// Callers put this between beginRemoveRows and endRemoveRows. A row outside the runs changes
// nothing.
void ScoreGridModel::removeFromRuns(int row) {
    auto it = std::upper_bound(m_runs.begin(), m_runs.end(), row,
                               [](int r, const Run &run) { return r < run.row; });
    if (it == m_runs.begin())
        return;
    --it;
    const int offset = row - it->row;
    if (offset >= it->count)
        return;
    if (offset == 0) {
        // The run now starts one rowid later but at the same grid row, because the rows below move
        // up.
        ++it->first;
        --it->count;
    } else if (offset == it->count - 1) {
        --it->count;
    } else {
        // Split: the tail starts one rowid past the removed one, one grid row up.
        const Run tail{row, it->first + offset + 1, it->count - offset - 1};
        it->count = offset;
        // Inserting may move the runs in memory, so the iterator is taken from the result.
        it = m_runs.insert(std::next(it), tail);
        for (auto later = std::next(it); later != m_runs.end(); ++later)
            --later->row;
        --m_rows;
        return;
    }
    // A run of one row takes the first branch above and ends up empty. It is erased after the
    // later runs have moved up, since erasing invalidates the iterators to them.
    const bool empty = it->count == 0;
    auto later = std::next(it);
    for (auto r = later; r != m_runs.end(); ++r)
        --r->row;
    if (empty)
        m_runs.erase(it);
    --m_rows;
}

void ScoreGridModel::rowStored(qint64 rowid, qint64 replacedRowid) {
    if (!isOpen())
        return;
    // The replaced row leaves first, so a card stored again under the same rowid is not mistaken
    // below for a row the grid already has.
    if (replacedRowid >= 0) {
        const int old = rowOf(replacedRowid);
        if (old >= 0) {
            beginRemoveRows({}, old, old);
            removeFromRuns(old);
            dropPagesFrom(old);
            endRemoveRows();
        }
    }
    if (rowOf(rowid) >= 0)
        return;
    // A new row's rowid is past every stored one; anything else is read again in full.
    if (!m_runs.empty() && rowid < m_runs.back().first + m_runs.back().count) {
        reload();
        return;
    }
    beginInsertRows({}, m_rows, m_rows);
    if (!m_runs.empty() && m_runs.back().first + m_runs.back().count == rowid)
        ++m_runs.back().count;
    else
        m_runs.push_back({m_rows, rowid, 1});
    // A partly filled last page was sized for the old row count, so it must be read again to show
    // the new row.
    dropPagesFrom(m_rows);
    ++m_rows;
    endInsertRows();
}

void ScoreGridModel::deleteRow(int row) {
    const qint64 rowid = rowidAt(row);
    if (rowid < 0)
        return;
    // The table comes first: if the delete throws, the grid still shows the row.
    sql::exec(m_db, QStringLiteral("delete from ") + m_table + QStringLiteral(" where rowid = ?"), {rowid});
    beginRemoveRows({}, row, row);
    removeFromRuns(row);
    dropPagesFrom(row);
    endRemoveRows();
}

QVariant ScoreGridModel::value(int row, const QString &field) const {
    const int f = int(m_fields.indexOf(field.toLower()));
    if (row < 0 || row >= m_rows || f < 0)
        return {};
    const Page &p = page(row / PageRows);
    const int offset = row % PageRows;
    // A row that is gone has an empty list, for which value(f) gives a null QVariant.
    return offset < p.rows.size() ? p.rows[offset].value(f) : QVariant();
}

int ScoreGridModel::heldRows() const {
    int n = 0;
    for (const Page &p : std::as_const(m_pages))
        n += int(p.rows.size());
    return n;
}

int ScoreGridModel::fieldOfColumn(int column) const {
    return column >= 0 && column < m_columnFields.size() ? m_columnFields[column] : -1;
}

int ScoreGridModel::rowCount(const QModelIndex &parent) const {
    return parent.isValid() ? 0 : m_rows;
}

int ScoreGridModel::columnCount(const QModelIndex &parent) const {
    return parent.isValid() ? 0 : int(m_columns.size());
}

QVariant ScoreGridModel::data(const QModelIndex &index, int role) const {
    if (!index.isValid() ||
        (role != Qt::DisplayRole && role != Qt::EditRole && role != Qt::TextAlignmentRole))
        return {};
    const int f = fieldOfColumn(index.column());
    const QVariant v = f < 0 ? QVariant() : value(index.row(), m_fields[f]);
    // The alignment depends on the value, so asking for it may read a page as well.
    return role == Qt::TextAlignmentRole ? numbers::cellAlignment(v) : v;
}

QVariant ScoreGridModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (role != Qt::DisplayRole)
        return {};
    if (orientation == Qt::Vertical)
        return section + 1;
    return section < m_columns.size() ? QVariant(m_columns[section].title) : QVariant();
}

Qt::ItemFlags ScoreGridModel::flags(const QModelIndex &index) const {
    Qt::ItemFlags f = QAbstractTableModel::flags(index);
    const int field = fieldOfColumn(index.column());
    if (field >= 0 && m_editable.contains(m_fields[field]))
        f |= Qt::ItemIsEditable;
    return f;
}

bool ScoreGridModel::setData(const QModelIndex &index, const QVariant &value, int role) {
    if (role != Qt::EditRole || !index.isValid() || !(flags(index) & Qt::ItemIsEditable))
        return false;
    const qint64 rowid = rowidAt(index.row());
    if (rowid < 0)
        return false;
    try {
        sql::exec(m_db,
                  QStringLiteral("update ") + m_table + QStringLiteral(" set ") +
                      sql::quoteIdent(m_fields[fieldOfColumn(index.column())]) +
                      QStringLiteral(" = ? where rowid = ?"),
                  {value, rowid});
    } catch (const AppError &e) {
        // A failed update reaches the user through the signal, and the false tells the view that
        // the edit was not taken.
        Q_EMIT postFailed(e.message());
        return false;
    }
    // The page is read again when shown, with the value as the table stored it.
    const int number = index.row() / PageRows;
    // Removed from the order list along with the page, so that the two keep naming the same pages.
    if (m_pages.remove(number))
        m_pageOrder.removeOne(number);
    // The whole row is announced, since its other cells will be read again too.
    Q_EMIT dataChanged(this->index(index.row(), 0), this->index(index.row(), columnCount() - 1));
    return true;
}
