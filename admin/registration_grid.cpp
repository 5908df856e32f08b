/*
 * Presents a Dataset as an editable table in which at most one row is pending. Stored rows are
 * read from the dataset's cells and the pending one from its edit buffer, so pendingRow decides
 * where data() looks and whether setData must post first. Changes in the dataset come back through
 * rowsChanged and reset the whole model.
 */
#include "admin/registration_grid.h"

#include "data/dataset.h"
#include "platform/app_error.h"

RegistrationGridModel::RegistrationGridModel(Dataset *dataset, QObject *parent)
    : QAbstractTableModel(parent), m_dataset(dataset) {
    connect(dataset, &Dataset::rowsChanged, this, &RegistrationGridModel::reset);
}

// Also called directly after steps that alter the pending row, so the view is refreshed whether or
// not the dataset signals it.
void RegistrationGridModel::reset() {
    beginResetModel();
    endResetModel();
}

void RegistrationGridModel::setColumns(const QList<Column> &columns) {
    beginResetModel();
    m_columns = columns;
    endResetModel();
}

void RegistrationGridModel::setEditable(bool editable) {
    m_editable = editable;
    reset();
}

// An appended row has no stored position yet, so it takes the index after the last one: with 5
// stored rows (0 to 4) it is row 5.
int RegistrationGridModel::pendingRow() const {
    switch (m_dataset->state()) {
    case Dataset::State::Edit:
        return m_dataset->currentRow();
    case Dataset::State::Insert:
        return m_dataset->rowCount();
    default:
        return -1;
    }
}

void RegistrationGridModel::postPending() {
    if (pendingRow() < 0)
        return;
    m_dataset->post(); // emits rowsChanged on success
    // A post can end without an exception and still leave the row pending; this turns that case
    // into an error too.
    if (pendingRow() >= 0)
        throw AppError(QStringLiteral("此行未能保存"));
}

void RegistrationGridModel::appendRow() {
    // Throws before append is reached, so a refused row is not replaced by the empty one.
    postPending();
    m_dataset->append();
    reset();
}

void RegistrationGridModel::cancelPending() {
    m_dataset->cancel();
    reset();
}

// A new row exists only in the buffer, so cancelling is enough. Otherwise pending changes, even
// those of another row, are discarded before the cursor moves and the stored row is deleted. An
// index out of range deletes nothing.
void RegistrationGridModel::removeRow(int row) {
    if (m_dataset->state() == Dataset::State::Insert && row == m_dataset->rowCount()) {
        cancelPending();
        return;
    }
    m_dataset->cancel();
    if (row < 0 || row >= m_dataset->rowCount())
        return;
    m_dataset->setCurrentRow(row);
    m_dataset->remove();
}

int RegistrationGridModel::rowCount(const QModelIndex &parent) const {
    if (parent.isValid() || !m_dataset->isOpen())
        return 0;
    return m_dataset->rowCount() + (m_dataset->state() == Dataset::State::Insert ? 1 : 0);
}

int RegistrationGridModel::columnCount(const QModelIndex &parent) const {
    return parent.isValid() ? 0 : int(m_columns.size());
}

QVariant RegistrationGridModel::data(const QModelIndex &index, int role) const {
    if (!index.isValid() || index.column() >= m_columns.size() ||
        (role != Qt::DisplayRole && role != Qt::EditRole))
        return {};
    const QString &field = m_columns.at(index.column()).field;
    // pendingRow is -1 when nothing is pending, which no valid index equals.
    if (index.row() == pendingRow())
        return m_dataset->value(field);
    return m_dataset->cell(index.row(), m_dataset->fieldIndex(field));
}

QVariant RegistrationGridModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (role != Qt::DisplayRole)
        return {};
    if (orientation == Qt::Vertical)
        return section + 1;
    return section < m_columns.size() ? QVariant(m_columns.at(section).title) : QVariant();
}

Qt::ItemFlags RegistrationGridModel::flags(const QModelIndex &index) const {
    Qt::ItemFlags f = QAbstractTableModel::flags(index);
    if (m_editable && index.isValid())
        f |= Qt::ItemIsEditable;
    return f;
}

// Typing in row 4 while row 2 is pending posts row 2 first. If that is refused, the new text is
// dropped and row 2 stays pending.
bool RegistrationGridModel::setData(const QModelIndex &index, const QVariant &value, int role) {
    if (role != Qt::EditRole || !index.isValid() || !m_editable || index.column() >= m_columns.size())
        return false;
    const int row = index.row();
    const int pending = pendingRow();
    if (pending >= 0 && pending != row) {
        // Moving on to another row posts the one typed so far, as a database grid does.
        try {
            postPending();
        } catch (const AppError &e) {
            Q_EMIT postFailed(e.message());
            return false;
        }
    }
    if (pendingRow() < 0) {
        // Checked after the post, which may have changed the number of rows.
        if (row >= m_dataset->rowCount())
            return false;
        m_dataset->setCurrentRow(row);
    }
    const QString text = value.toString();
    // An emptied cell is stored as null, not as an empty string.
    m_dataset->setValue(m_columns.at(index.column()).field, text.isEmpty() ? QVariant() : QVariant(text));
    Q_EMIT dataChanged(this->index(row, 0), this->index(row, columnCount() - 1));
    return true;
}
