#pragma once

#include "data/dataset.h"

#include <QAbstractTableModel>
#include <QList>
#include <QSet>

// A grid over a dataset that edits the way a database grid does: typing into a row puts the
// dataset into editing on that row and keeps the typed values in its buffer (shown in the grid)
// until the row is posted, by moving to another row or by the window's save; an appended row is
// shown as the last row until it is posted. Yes/no fields are shown as check boxes; an emptied text
// cell is stored as null.
class RecordGridModel : public QAbstractTableModel {
    Q_OBJECT
public:
    struct Column {
        QString field;
        QString title;
        bool check = false;    // a yes/no field shown as a check box
        bool readOnly = false; // never editable (codes the save renumbers)
    };

    explicit RecordGridModel(Dataset *dataset, QObject *parent = nullptr);

    void setColumns(const QList<Column> &columns);
    const QList<Column> &columns() const { return m_columns; }
    void setEditable(bool editable);
    bool editable() const { return m_editable; }
    Dataset *dataset() const { return m_dataset; }

    // Grid row of the dataset's pending row (being edited or appended), or -1.
    int pendingRow() const;
    // Posts the pending row. False when the check before posting refused it (it stays pending);
    // raises DbError when the database refuses it (it stays pending with what was typed).
    bool postPending();
    // Appends a row with the given values (posting a pending row first); false when that post
    // was refused.
    bool appendRow(const QList<std::pair<QString, QVariant>> &values);
    void cancelPending();
    // Deletes grid row r; a pending new row is only dropped. Raises DbError when the database refuses.
    void removeRow(int row);
    // Makes grid row r the dataset's current row.
    void setCurrent(int row);

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role = Qt::EditRole) override;

Q_SIGNALS:
    // The database refused a post started by editing another row; text is the database's.
    void postFailed(const QString &text);

private:
    void reset();
    QVariant fieldValue(int row, const QString &field) const;

    Dataset *m_dataset;
    QList<Column> m_columns;
    bool m_editable = false;
};
