#pragma once

#include <QSqlQueryModel>

// The model of a read-only grid over a query: a plain SQL query model whose numbers are aligned to
// the right, as grids and their printouts show numbers. The values are the query's own.
class SqlGridModel final : public QSqlQueryModel {
public:
    using QSqlQueryModel::QSqlQueryModel;

    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
};
