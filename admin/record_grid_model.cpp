/*
 * Presents a dataset as an editable table without keeping row data of its own: stored rows are
 * read from the dataset's cells, the pending row from its edit buffer. The pending row follows
 * from the dataset's state each time it is asked for, so the model and the dataset cannot disagree
 * about it. Typing into another row posts the pending one first and then starts editing there.
 * Changes to the set of rows are wrapped in a model reset so that views read everything again.
 */
#include "admin/record_grid_model.h"

#include "data/sql.h"
#include "platform/numbers.h"

RecordGridModel::RecordGridModel(Dataset *dataset, QObject *parent)
    : QAbstractTableModel(parent), m_dataset(dataset) {
    // Changes made to the dataset from outside the model reach the views through this signal.
    connect(dataset, &Dataset::rowsChanged, this, &RecordGridModel::reset);
}

void RecordGridModel::reset() {
    beginResetModel();
    endResetModel();
}

void RecordGridModel::setColumns(const QList<Column> &columns) {
    beginResetModel();
    m_columns = columns;
    endResetModel();
}

// Flags depend on m_editable, so the whole grid is announced as changed. An empty grid has no
// valid corner indexes and is left out.
void RecordGridModel::setEditable(bool editable) {
    m_editable = editable;
    if (rowCount() > 0 && columnCount() > 0)
        Q_EMIT dataChanged(index(0, 0), index(rowCount() - 1, columnCount() - 1));
}

int RecordGridModel::pendingRow() const {
    switch (m_dataset->state()) {
    case Dataset::State::Edit:
        return m_dataset->currentRow();
    case Dataset::State::Insert:
        // The appended row sits just past the stored ones: with 5 stored rows, 0 to 4, it is row
        // 5.
        return m_dataset->rowCount();
    default:
        return -1;
    }
}

bool RecordGridModel::postPending() {
    if (pendingRow() < 0)
        return true;
    m_dataset->post(); // raises DbError, leaving the row pending
    // post() can also return with the row still pending, so the state is read again instead of
    // taking the return as success.
    const bool posted = pendingRow() < 0;
    reset();
    return posted;
}

bool RecordGridModel::appendRow(const QList<std::pair<QString, QVariant>> &values) {
    if (!postPending())
        return false;
    // The reset encloses append() because the Insert state makes rowCount() grow by one.
    beginResetModel();
    m_dataset->append();
    for (const auto &[field, value] : values)
        m_dataset->setValue(field, value);
    endResetModel();
    return true;
}

void RecordGridModel::cancelPending() {
    beginResetModel();
    m_dataset->cancel();
    endResetModel();
}

void RecordGridModel::removeRow(int row) {
    if (m_dataset->state() == Dataset::State::Insert && row == m_dataset->rowCount()) {
        cancelPending();
        return;
    }
    // Typed changes are dropped, not posted, before a stored row is deleted, even if they belong
    // to a different row.
    cancelPending();
    if (row < 0 || row >= m_dataset->rowCount())
        return;
    m_dataset->setCurrentRow(row);
    m_dataset->remove(); // emits rowsChanged
}

// Ignored while a row is pending: in the Edit state pendingRow() is the current row, so moving it
// would attach the typed values to the wrong row.
void RecordGridModel::setCurrent(int row) {
    if (row >= 0 && row < m_dataset->rowCount() && pendingRow() < 0)
        m_dataset->setCurrentRow(row);
}

int RecordGridModel::rowCount(const QModelIndex &parent) const {
    if (parent.isValid() || !m_dataset->isOpen())
        return 0;
    return m_dataset->rowCount() + (m_dataset->state() == Dataset::State::Insert ? 1 : 0);
}

int RecordGridModel::columnCount(const QModelIndex &parent) const {
    return parent.isValid() ? 0 : int(m_columns.size());
}

QVariant RecordGridModel::fieldValue(int row, const QString &field) const {
    // Values typed but not yet posted are only in the buffer; cell() gives the stored ones.
    if (row == pendingRow())
        return m_dataset->value(field);
    const int c = m_dataset->fieldIndex(field);
    return c < 0 ? QVariant() : m_dataset->cell(row, c);
}

QVariant RecordGridModel::data(const QModelIndex &index, int role) const {
    if (!index.isValid() || index.column() >= m_columns.size())
        return {};
    const Column &col = m_columns[index.column()];
    const QVariant v = fieldValue(index.row(), col.field);
    // A check column answers no other role, so no number is drawn beside the box. Null counts as
    // unchecked.
    if (col.check) {
        if (role == Qt::CheckStateRole)
            return v.toInt() != 0 ? Qt::Checked : Qt::Unchecked;
        return {};
    }
    if (role == Qt::DisplayRole || role == Qt::EditRole)
        return v;
    if (role == Qt::TextAlignmentRole)
        return numbers::cellAlignment(v);
    return {};
}

QVariant RecordGridModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (role != Qt::DisplayRole)
        return {};
    if (orientation == Qt::Vertical)
        return section + 1;
    return section < m_columns.size() ? QVariant(m_columns[section].title) : QVariant();
}

Qt::ItemFlags RecordGridModel::flags(const QModelIndex &index) const {
    Qt::ItemFlags f = QAbstractTableModel::flags(index);
    if (!index.isValid() || index.column() >= m_columns.size())
        return f;
    const Column &col = m_columns[index.column()];
    const bool writable = m_editable && !col.readOnly && !m_dataset->updateTable().isEmpty();
    // A yes/no box is always drawn; it can be toggled only while the grid is writable.
    if (writable)
        f |= col.check ? Qt::ItemIsUserCheckable : Qt::ItemIsEditable;
    return f;
}

bool RecordGridModel::setData(const QModelIndex &index, const QVariant &value, int role) {
    if (!index.isValid() || index.column() >= m_columns.size() || !m_editable)
        return false;
    const Column &col = m_columns[index.column()];
    if (col.readOnly)
        return false;
    QVariant v = value;
    if (col.check) {
        if (role != Qt::CheckStateRole)
            return false;
        // Qt::Checked has the value 2, but the field stores 1 or 0.
        v = value.toInt() == Qt::Checked ? 1 : 0;
    } else if (role != Qt::EditRole) {
        return false;
    } else if (value.typeId() == QMetaType::QString && value.toString().isEmpty()) {
        v = QVariant();
    }
    const int row = index.row();
    if (row != pendingRow()) {
        // Leaving the pending row for another one posts it first, as a database grid does.
        try {
            if (!postPending())
                return false;
        } catch (const AppError &e) {
            // The caller is usually a view's editor, which only understands true or false, so the
            // message travels by signal.
            Q_EMIT postFailed(e.message());
            return false;
        }
        // edit() works on the current row, so the row has to be selected first.
        m_dataset->setCurrentRow(row);
        m_dataset->edit();
    }
    m_dataset->setValue(col.field, v);
    Q_EMIT dataChanged(this->index(row, 0), this->index(row, columnCount() - 1));
    return true;
}
