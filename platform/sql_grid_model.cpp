/*
 * Answers alignment requests from the cell's display value; every other role passes straight to
 * the query model.
 */
#include "platform/sql_grid_model.h"

#include "platform/numbers.h"

QVariant SqlGridModel::data(const QModelIndex &index, int role) const {
    if (role == Qt::TextAlignmentRole)
        return numbers::cellAlignment(QSqlQueryModel::data(index, Qt::DisplayRole));
    return QSqlQueryModel::data(index, role);
}
