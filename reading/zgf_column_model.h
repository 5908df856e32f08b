#pragma once

#include "data/dataset.h"

#include <functional>

// A grid model over a dataset in which only the column zgf can be edited, and only while editing
// is switched on. A typed score is checked and handed to a store function; a score that is no
// score, or that the store refuses, is reported through postFailed and changes nothing.
class ZgfColumnModel final : public DatasetModel {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ZgfColumnModel)
public:
    // Stores the score typed into a row: a number, or NULL for an empty cell. Raises AppError to
    // refuse it.
    using Store = std::function<void(int row, const QVariant &zgf)>;

    ZgfColumnModel(Dataset *dataset, Store store, QObject *parent = nullptr);

    void setZgfEditable(bool editable);
    bool zgfEditable() const { return m_zgfEditable; }

    Qt::ItemFlags flags(const QModelIndex &index) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role = Qt::EditRole) override;

private:
    bool isZgf(const QModelIndex &index) const;

    Store m_store;
    bool m_zgfEditable = false;
};
