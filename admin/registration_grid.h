#pragma once

#include <QAbstractTableModel>
#include <QList>
#include <QString>

class Dataset;

// The hand-maintenance grid over the name table's dataset. A typed row stays in the dataset's
// buffer (and on screen) until it is posted: by typing into another row, or by the window's save.
// An appended row is shown last until it is posted. A refused post keeps what was typed, so the
// user can put it right.
class RegistrationGridModel final : public QAbstractTableModel {
    Q_OBJECT
public:
    struct Column {
        QString field;
        QString title;
    };

    explicit RegistrationGridModel(Dataset *dataset, QObject *parent = nullptr);

    void setColumns(const QList<Column> &columns);
    void setEditable(bool editable);
    bool editable() const { return m_editable; }
    Dataset *dataset() const { return m_dataset; }

    // Grid row of the pending row (being edited or appended), or -1.
    int pendingRow() const;
    // Posts the pending row; raises (AppError, DbError) when it is refused, keeping it pending.
    void postPending();
    // Posts a pending row, then appends an empty one. Raises when that post is refused.
    void appendRow();
    void cancelPending();
    // Deletes grid row r (a pending new row is dropped). Raises DbError when the database refuses.
    void removeRow(int row);

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role = Qt::EditRole) override;

Q_SIGNALS:
    // A post that typing into another row started was refused; text says why.
    void postFailed(const QString &text);

private:
    void reset();

    Dataset *m_dataset;
    QList<Column> m_columns;
    bool m_editable = false;
};
