/*
 * Rewrites the display text of chosen columns on its way from the source model to the view.
 * setDecimals fills m_decimals and announces the change; data looks the column up on each request,
 * so no formatted text is stored.
 */
#include "platform/ui/fixed_decimals_model.h"

#include "platform/numbers.h"

FixedDecimalsModel::FixedDecimalsModel(QObject *parent) : QIdentityProxyModel(parent) {}

void FixedDecimalsModel::setDecimals(int column, int decimals) {
    if (decimals < 0)
        m_decimals.remove(column);
    else
        m_decimals.insert(column, decimals);
    // An empty model has no corner cells to announce; the setting still counts for rows added
    // later.
    if (rowCount() > 0 && column < columnCount())
        emit dataChanged(index(0, column), index(rowCount() - 1, column), {Qt::DisplayRole});
}

void FixedDecimalsModel::clearDecimals() {
    // The keys are copied because setDecimals removes from the hash during the loop.
    const QList<int> columns = m_decimals.keys();
    for (const int column : columns)
        setDecimals(column, -1);
}

QVariant FixedDecimalsModel::data(const QModelIndex &index, int role) const {
    if (role == Qt::TextAlignmentRole && index.isValid()) {
        const QVariant aligned = QIdentityProxyModel::data(index, role);
        return aligned.isValid() ? aligned
                                 : numbers::cellAlignment(QIdentityProxyModel::data(index, Qt::EditRole));
    }
    const QVariant value = QIdentityProxyModel::data(index, role);
    if (role != Qt::DisplayRole || !index.isValid())
        return value;
    const auto decimals = m_decimals.constFind(mapToSource(index).column());
    if (decimals == m_decimals.constEnd() || value.isNull() || !value.isValid())
        return value;
    bool ok = false;
    const double number = value.toDouble(&ok);
    // Text such as "007" converts too, but stays as stored instead of becoming "7.00".
    if (!ok || value.metaType().id() == QMetaType::QString)
        return value;
    return QString::number(number, 'f', *decimals);
}
