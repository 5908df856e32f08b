/*
 * Runs a query into an in-memory snapshot, lets callers scroll and edit it, and offers the same
 * rows to Qt views. setSql decides whether the text can be written back, open fills m_fields,
 * m_rows and m_rowIds, and the cursor calls then work on those lists without touching the
 * database. Edits gather in m_buffer while m_state is Edit or Insert; post sends them to the table
 * first and to the snapshot only afterwards. m_rows and m_rowIds run in parallel, so any change to
 * one needs the same change to the other. The model holds no rows of its own: it reads cells from
 * the dataset, resets on rowsChanged and writes through setCell.
 */
#include "data/dataset.h"

#include "data/sql.h"
#include "platform/numbers.h"

#include <QRegularExpression>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>

namespace {
const QString kRowId = QStringLiteral("__rowid__");

// Null matches only null, so searching for an empty text does not find null fields. Other values
// are compared as text: the number 5 matches the text "5".
bool sameValue(const QVariant &a, const QVariant &b, Qt::CaseSensitivity cs) {
    if (a.isNull() || b.isNull())
        return a.isNull() && b.isNull();
    return a.toString().compare(b.toString(), cs) == 0;
}
} // namespace

Dataset::Dataset(const QString &name, const QString &connectionName, const QString &sql, QObject *parent)
    : QObject(parent), m_connection(connectionName) {
    setObjectName(name);
    setSql(sql);
}

// The order matters: close drops rows that belong to the old text, and detectTable reads m_sql, so
// it runs after the assignment.
void Dataset::setSql(const QString &sql, const QVariantList &values) {
    close();
    m_sql = sql;
    m_values = values;
    detectTable();
}

// Leaves m_table empty for a read-only query; edit, append and remove test that. The \1 demands
// the same quote after the name as before it. "select * from T where a = 1" gives T, while a comma
// anywhere, even in "order by a, b", makes the query read-only.
void Dataset::detectTable() {
    // Only "select * from <table> [where/order ...]" can be written back row by row.
    static const QRegularExpression single(
        QStringLiteral(R"(^\s*select\s+\*\s+from\s+("?)([A-Za-z_][A-Za-z0-9_]*)\1(\s|;|$))"),
        QRegularExpression::CaseInsensitiveOption);
    const auto m = single.match(m_sql);
    m_table = m.hasMatch() && !m_sql.contains(QLatin1String(" join "), Qt::CaseInsensitive) &&
                      !m_sql.contains(QLatin1Char(','), Qt::CaseInsensitive)
                  ? m.captured(2)
                  : QString();
}

QSqlDatabase Dataset::database() const {
    // The false keeps Qt from opening a closed connection as a side effect; open and execSql test
    // isOpen and raise instead.
    return QSqlDatabase::database(m_connection, false);
}

// The state turns to Browse only after the rows are read, so a failed prepare or exec leaves the
// dataset closed and empty.
void Dataset::open() {
    close();
    QSqlDatabase db = database();
    if (!db.isOpen())
        throw DbError(QStringLiteral("数据库未连接: ") + m_connection);
    QString text = m_sql;
    if (!m_table.isEmpty()) {
        static const QRegularExpression star(QStringLiteral(R"(^\s*select\s+\*)"),
                                             QRegularExpression::CaseInsensitiveOption);
        // "select * from T where a = 1" is run as "select rowid AS __rowid__, * from T where a =
        // 1". m_sql itself keeps the caller's text.
        text.replace(star, QStringLiteral("select rowid AS ") + kRowId + QStringLiteral(", *"));
    }
    QSqlQuery q(db);
    q.setForwardOnly(true);
    if (!q.prepare(text))
        throw DbError(q.lastError().text());
    for (const QVariant &v : std::as_const(m_values))
        q.addBindValue(v);
    if (!q.exec())
        throw DbError(q.lastError().text());
    const QSqlRecord rec = q.record();
    // With a table, column 0 is the added rowid and is kept out of m_fields and m_rows, so field
    // indexes match the caller's query.
    const int first = m_table.isEmpty() ? 0 : 1;
    for (int i = first; i < rec.count(); ++i)
        m_fields << rec.fieldName(i);
    while (q.next()) {
        QVariantList row;
        row.reserve(rec.count() - first);
        for (int i = first; i < rec.count(); ++i)
            row << q.value(i);
        m_rows << row;
        // The -1 only keeps the lists equally long for read-only queries; the editing calls refuse
        // those before a rowid is used.
        m_rowIds << (first ? q.value(0).toLongLong() : -1);
    }
    m_state = State::Browse;
    m_current = m_rows.isEmpty() ? -1 : 0;
    m_bof = true;
    m_eof = m_rows.isEmpty();
    Q_EMIT opened();
    Q_EMIT rowsChanged();
}

void Dataset::close() {
    const bool wasOpen = isOpen();
    m_state = State::Inactive;
    m_fields.clear();
    m_rows.clear();
    m_rowIds.clear();
    m_buffer.clear();
    m_current = -1;
    m_eof = m_bof = true;
    // The members are already cleared here, so slots see an empty dataset. Closing one that is not
    // open emits nothing, which lets open and setSql call this freely.
    if (wasOpen) {
        Q_EMIT closed();
        Q_EMIT rowsChanged();
    }
}

void Dataset::execSql() {
    close();
    QSqlDatabase db = database();
    if (!db.isOpen())
        throw DbError(QStringLiteral("数据库未连接: ") + m_connection);
    sql::exec(db, m_sql, m_values);
}

void Dataset::requireOpen() const {
    if (!isOpen())
        throw DbError(QStringLiteral("数据集未打开: ") + objectName());
}

int Dataset::fieldIndex(const QString &field) const {
    for (int i = 0; i < m_fields.size(); ++i) {
        if (m_fields[i].compare(field, Qt::CaseInsensitive) == 0)
            return i;
    }
    return -1;
}

QVariant Dataset::value(const QString &field) const {
    requireOpen();
    const int i = fieldIndex(field);
    if (i < 0)
        throw DbError(objectName() + QStringLiteral(": 字段 '") + field + QStringLiteral("' 未找到"));
    // While editing, the typed values are returned, so a check set with setBeforePost sees what is
    // about to be written.
    if (m_state == State::Edit || m_state == State::Insert)
        return m_buffer.value(i);
    if (m_current < 0 || m_current >= m_rows.size())
        return {};
    return m_rows[m_current].value(i);
}

// Reads the snapshot, not m_buffer, so values not yet posted do not show here. A row or column out
// of range gives an invalid value.
QVariant Dataset::cell(int row, int column) const {
    if (row < 0 || row >= m_rows.size())
        return {};
    return m_rows[row].value(column);
}

void Dataset::setCurrentRow(int row) {
    if (m_rows.isEmpty())
        return;
    // Out-of-range rows are clamped: with 5 rows, 9 becomes 4 and -1 becomes 0. Both end flags are
    // cleared even on the first or last row.
    m_current = qBound(0, row, int(m_rows.size()) - 1);
    m_bof = m_eof = false;
    Q_EMIT currentChanged(m_current);
}

void Dataset::first() {
    requireOpen();
    if (m_rows.isEmpty())
        return;
    m_current = 0;
    m_bof = true;
    m_eof = false;
    Q_EMIT currentChanged(m_current);
}

void Dataset::last() {
    requireOpen();
    if (m_rows.isEmpty())
        return;
    m_current = int(m_rows.size()) - 1;
    m_eof = true;
    m_bof = false;
    Q_EMIT currentChanged(m_current);
}

// Reaching the last row does not set eof; one more call does, without moving. With 3 rows, a loop
// of "while not eof" visits 0, 1 and 2, and the third call ends it.
void Dataset::next() {
    requireOpen();
    if (m_current + 1 < m_rows.size()) {
        ++m_current;
        m_bof = false;
        Q_EMIT currentChanged(m_current);
    } else {
        m_eof = true;
    }
}

// Mirrors next: bof is set by a call made on row 0, not by arriving there.
void Dataset::prior() {
    requireOpen();
    if (m_current > 0) {
        --m_current;
        m_eof = false;
        Q_EMIT currentChanged(m_current);
    } else {
        m_bof = true;
    }
}

bool Dataset::locate(const QString &field, const QVariant &value, Qt::CaseSensitivity cs) {
    requireOpen();
    const int i = fieldIndex(field);
    if (i < 0)
        throw DbError(objectName() + QStringLiteral(": 字段 '") + field + QStringLiteral("' 未找到"));
    // The search starts at row 0 whatever the current row is, and a miss leaves the cursor where
    // it was.
    for (int r = 0; r < m_rows.size(); ++r) {
        if (sameValue(m_rows[r].value(i), value, cs)) {
            setCurrentRow(r);
            return true;
        }
    }
    return false;
}

void Dataset::edit() {
    requireOpen();
    // A second call during editing must not reload m_buffer, or it would overwrite the values
    // typed so far.
    if (m_state != State::Browse)
        return;
    if (m_table.isEmpty())
        throw DbError(objectName() + QStringLiteral(": 数据集只读"));
    if (m_current < 0)
        throw DbError(objectName() + QStringLiteral(": 没有当前记录"));
    m_buffer = m_rows[m_current];
    m_state = State::Edit;
}

void Dataset::append() {
    requireOpen();
    if (m_table.isEmpty())
        throw DbError(objectName() + QStringLiteral(": 数据集只读"));
    if (m_state != State::Browse) {
        post();
        // A row the check before posting refused stays in editing; a new row must not replace it.
        if (m_state != State::Browse)
            return;
    }
    // One null per field, so setValue can assign by index and post can bind a value for every
    // column.
    m_buffer = QVariantList(m_fields.size());
    m_state = State::Insert;
}

void Dataset::setValue(const QString &field, const QVariant &value) {
    // Setting a field while browsing starts the edit by itself, and so raises for a read-only
    // query or when there is no current row.
    if (m_state == State::Browse)
        edit();
    if (m_state != State::Edit && m_state != State::Insert)
        throw DbError(objectName() + QStringLiteral(": 数据集不在编辑状态"));
    const int i = fieldIndex(field);
    if (i < 0)
        throw DbError(objectName() + QStringLiteral(": 字段 '") + field + QStringLiteral("' 未找到"));
    m_buffer[i] = value;
}

void Dataset::post() {
    if (m_state != State::Edit && m_state != State::Insert)
        return;
    // A refusal returns before anything is written, leaving state and buffer untouched; append and
    // setCell recognise it by the state not being Browse.
    if (m_beforePost && !m_beforePost(*this))
        return;
    QSqlDatabase db = database();
    const QString table = sql::quoteIdent(m_table);
    QStringList names;
    for (const QString &f : std::as_const(m_fields))
        names << sql::quoteIdent(f);
    if (m_state == State::Edit) {
        QStringList sets;
        for (const QString &n : std::as_const(names))
            sets << n + QStringLiteral(" = ?");
        QVariantList values = m_buffer;
        // The placeholders are filled in order: one value per field as in m_fields, then the rowid
        // for the WHERE. Two fields therefore bind three values.
        values << m_rowIds[m_current];
        sql::exec(db,
                  QStringLiteral("UPDATE ") + table + QStringLiteral(" SET ") + sets.join(QLatin1Char(',')) +
                      QStringLiteral(" WHERE rowid = ?"),
                  values);
        // Reached only when the UPDATE did not raise, so the snapshot never takes values the
        // database refused.
        m_rows[m_current] = m_buffer;
    } else {
        QStringList marks;
        for (int i = 0; i < names.size(); ++i)
            marks << QStringLiteral("?");
        QSqlQuery q = sql::exec(db,
                                QStringLiteral("INSERT INTO ") + table + QLatin1Char('(') +
                                    names.join(QLatin1Char(',')) + QStringLiteral(") VALUES (") +
                                    marks.join(QLatin1Char(',')) + QLatin1Char(')'),
                                m_buffer);
        // The new row goes to the end of the snapshot, whatever order or filter the query has, and
        // becomes current. It holds the values as bound; ones the database fills in show after the
        // next open.
        m_rows << m_buffer;
        m_rowIds << q.lastInsertId().toLongLong();
        m_current = int(m_rows.size()) - 1;
        m_bof = m_eof = false;
    }
    m_buffer.clear();
    m_state = State::Browse;
    Q_EMIT rowsChanged();
}

void Dataset::cancel() {
    if (m_state == State::Edit || m_state == State::Insert) {
        m_buffer.clear();
        m_state = State::Browse;
    }
}

// A row being inserted is not in the table yet, so dropping the buffer is enough. During an edit,
// the typed values are discarded and the stored row is deleted.
void Dataset::remove() {
    requireOpen();
    if (m_state == State::Insert) {
        cancel();
        return;
    }
    cancel();
    if (m_table.isEmpty())
        throw DbError(objectName() + QStringLiteral(": 数据集只读"));
    if (m_current < 0)
        return;
    sql::exec(database(),
              QStringLiteral("DELETE FROM ") + sql::quoteIdent(m_table) + QStringLiteral(" WHERE rowid = ?"),
              {m_rowIds[m_current]});
    m_rows.removeAt(m_current);
    m_rowIds.removeAt(m_current);
    // The index now points at the row that followed. Deleting row 2 of 3 steps back to 1, and
    // deleting the sole row gives -1, meaning no current row.
    if (m_current >= m_rows.size())
        m_current = int(m_rows.size()) - 1;
    m_eof = m_rows.isEmpty();
    Q_EMIT rowsChanged();
}

// Drops any edit in progress, then posts one cell. Unlike a plain post, a failure does not leave
// the row in editing: the old value stays and the caller gets the exception.
void Dataset::setCell(int row, int column, const QVariant &value) {
    requireOpen();
    cancel();
    setCurrentRow(row);
    edit();
    m_buffer[column] = value;
    try {
        post();
    } catch (...) {
        cancel();
        throw;
    }
    if (m_state != State::Browse) // the check before posting refused it
        cancel();
}

// --- DatasetModel ---

DatasetModel::DatasetModel(Dataset *dataset, QObject *parent)
    : QAbstractTableModel(parent), m_dataset(dataset) {
    connect(dataset, &Dataset::rowsChanged, this, &DatasetModel::reload);
}

void DatasetModel::reload() {
    // A cell this model writes itself changes one row only; a reset would lose the view's current cell.
    if (m_writing)
        return;
    beginResetModel();
    endResetModel();
}

void DatasetModel::setColumns(const QList<Column> &columns) {
    beginResetModel();
    m_columns = columns;
    endResetModel();
}

// A chosen column whose field the dataset lacks, as while it is closed, gives -1; data then shows
// an empty cell and setData refuses the write.
int DatasetModel::datasetColumn(int c) const {
    if (m_columns.isEmpty())
        return c < m_dataset->fieldCount() ? c : -1;
    if (c < 0 || c >= m_columns.size())
        return -1;
    return m_dataset->fieldIndex(m_columns[c].field);
}

// A table has no child rows, so a valid parent must report none.
int DatasetModel::rowCount(const QModelIndex &parent) const {
    return parent.isValid() ? 0 : m_dataset->rowCount();
}

int DatasetModel::columnCount(const QModelIndex &parent) const {
    if (parent.isValid())
        return 0;
    return m_columns.isEmpty() ? m_dataset->fieldCount() : int(m_columns.size());
}

QVariant DatasetModel::data(const QModelIndex &index, int role) const {
    if (!index.isValid() ||
        (role != Qt::DisplayRole && role != Qt::EditRole && role != Qt::TextAlignmentRole))
        return {};
    const int c = datasetColumn(index.column());
    const QVariant value = c < 0 ? QVariant() : m_dataset->cell(index.row(), c);
    return role == Qt::TextAlignmentRole ? numbers::cellAlignment(value) : value;
}

QVariant DatasetModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (role == Qt::ToolTipRole && orientation == Qt::Horizontal && m_titleHints.contains(section))
        return m_titleHints.value(section);
    if (role != Qt::DisplayRole)
        return {};
    // Row headers count from 1, while rows are indexed from 0.
    if (orientation == Qt::Vertical)
        return section + 1;
    if (!m_columns.isEmpty())
        return section < m_columns.size() ? QVariant(m_columns[section].title) : QVariant();
    return m_dataset->fieldNames().value(section);
}

Qt::ItemFlags DatasetModel::flags(const QModelIndex &index) const {
    Qt::ItemFlags f = QAbstractTableModel::flags(index);
    // Both conditions are needed: the grid must be set editable and the query must have a table to
    // write back to.
    if (m_editable && !m_dataset->updateTable().isEmpty())
        f |= Qt::ItemIsEditable;
    return f;
}

bool DatasetModel::setData(const QModelIndex &index, const QVariant &value, int role) {
    if (role != Qt::EditRole || !index.isValid())
        return false;
    const int c = datasetColumn(index.column());
    if (c < 0)
        return false;
    // setCell emits rowsChanged when its post succeeds, and the flag makes reload ignore it. It is
    // cleared on failure too, or later changes to the dataset would no longer reset the model.
    m_writing = true;
    try {
        m_dataset->setCell(index.row(), c, value);
    } catch (const AppError &e) {
        m_writing = false;
        Q_EMIT postFailed(e.message());
        return false;
    }
    m_writing = false;
    // Stands in for the suppressed reset: views refresh this row and keep their current cell.
    Q_EMIT dataChanged(this->index(index.row(), 0), this->index(index.row(), columnCount() - 1));
    return true;
}
