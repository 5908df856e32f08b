/*
 * Typed zgf edits run one way here: flags opens the cell, setData parses the text and hands the
 * result to the store, and a failure at either step leaves as a postFailed message with false
 * returned.
 */
#include "reading/zgf_column_model.h"

#include "platform/app_error.h"
#include "reading/subjective_scores.h"

ZgfColumnModel::ZgfColumnModel(Dataset *dataset, Store store, QObject *parent)
    : DatasetModel(dataset, parent), m_store(std::move(store)) {}

void ZgfColumnModel::setZgfEditable(bool editable) {
    // The flags of existing cells change with this switch, so the reset makes attached views ask
    // for them again; it also drops their selection and current cell.
    beginResetModel();
    m_zgfEditable = editable;
    endResetModel();
}

Qt::ItemFlags ZgfColumnModel::flags(const QModelIndex &index) const {
    Qt::ItemFlags f = QAbstractTableModel::flags(index);
    if (m_zgfEditable && isZgf(index))
        f |= Qt::ItemIsEditable;
    return f;
}

bool ZgfColumnModel::setData(const QModelIndex &index, const QVariant &value, int role) {
    if (role != Qt::EditRole || !index.isValid() || !m_zgfEditable || !isZgf(index))
        return false;
    const std::optional<QVariant> score = parseTypedScore(value.toString());
    if (!score) {
        Q_EMIT postFailed(QStringLiteral("请输入有效的分数！"));
        return false;
    }
    try {
        m_store(index.row(), *score);
    } catch (const AppError &e) {
        Q_EMIT postFailed(e.message());
        return false;
    }
    return true;
}

bool ZgfColumnModel::isZgf(const QModelIndex &index) const {
    // The column is mapped to a dataset field first; a negative result has no field name to look
    // up.
    const int c = datasetColumn(index.column());
    return c >= 0 && dataset()->fieldNames().at(c).compare(QStringLiteral("zgf"), Qt::CaseInsensitive) == 0;
}
