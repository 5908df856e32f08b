#pragma once

#include "data/field_title.h"

#include <QAbstractTableModel>
#include <QObject>
#include <QSqlDatabase>
#include <QStringList>
#include <QVariant>
#include <QVariantList>

#include <functional>

// A query with a current row, the way windows borrow the data module's shared datasets: set the SQL
// (values typed by the user as bound values), open, scroll, locate, read fields by name, edit,
// append, post and delete. Opening takes a snapshot of the rows. A single-table "select * from T ..."
// also fetches each row's rowid, so edits, appends and deletes are written back to T by rowid; any
// other query is read-only.
class Dataset : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(Dataset)
public:
    enum class State { Inactive, Browse, Edit, Insert };

    Dataset(const QString &name, const QString &connectionName, const QString &sql = {},
            QObject *parent = nullptr);

    QString name() const { return objectName(); }
    const QString &connectionName() const { return m_connection; }

    // Replaces the SQL text and bound values; closes the dataset.
    void setSql(const QString &sql, const QVariantList &values = {});
    const QString &sql() const { return m_sql; }
    const QVariantList &boundValues() const { return m_values; }

    // Runs the query and takes its rows; raises DbError. Emits opened().
    void open();
    void close();
    // Runs the SQL as a statement without rows (the command datasets); raises DbError.
    void execSql();
    bool isOpen() const { return m_state != State::Inactive; }
    State state() const { return m_state; }

    // Table that edits are written back to; empty for read-only queries.
    const QString &updateTable() const { return m_table; }

    // Fields.
    int rowCount() const { return int(m_rows.size()); }
    int fieldCount() const { return int(m_fields.size()); }
    const QStringList &fieldNames() const { return m_fields; }
    int fieldIndex(const QString &field) const; // case-insensitive; -1 when missing
    // Value of a field in the current row (or the row being edited or inserted). Raises DbError
    // for an unknown field, as reading a missing field always was an error.
    QVariant value(const QString &field) const;
    QString text(const QString &field) const { return value(field).toString(); }
    QVariant cell(int row, int column) const;

    // Cursor.
    int currentRow() const { return m_current; }
    void setCurrentRow(int row);
    void first();
    void last();
    void next();
    void prior();
    bool eof() const { return m_rows.isEmpty() || m_eof; }
    bool bof() const { return m_rows.isEmpty() || m_bof; }
    // Moves to the first row whose field equals value (texts compared as text); false when none.
    bool locate(const QString &field, const QVariant &value, Qt::CaseSensitivity cs = Qt::CaseSensitive);

    // Editing. post() raises DbError when the database refuses the row; the dataset then stays in
    // its editing state with the typed values, so nothing typed is lost.
    void edit();
    // Starts a new row; a row in editing is posted first, and when the check before posting
    // refuses it, it stays in editing and no new row is started.
    void append();
    void setValue(const QString &field, const QVariant &value);
    void post();
    void cancel();
    void remove();
    // Writes one cell of a row at once (a grid edit): edit, set, post.
    void setCell(int row, int column, const QVariant &value);

    // Checks run before a row is posted; returning false cancels the post silently, leaving the row
    // in its editing state.
    void setBeforePost(std::function<bool(Dataset &)> check) { m_beforePost = std::move(check); }

Q_SIGNALS:
    void opened();
    void closed();
    // Rows were added, removed or changed (after a post or delete) or the cursor moved.
    void rowsChanged();
    void currentChanged(int row);

private:
    QSqlDatabase database() const;
    void requireOpen() const;
    void detectTable();

    QString m_connection;
    QString m_sql;
    QVariantList m_values;
    QString m_table;
    State m_state = State::Inactive;
    QStringList m_fields;
    QList<QVariantList> m_rows;
    QList<qint64> m_rowIds;
    QVariantList m_buffer; // row being edited or inserted
    int m_current = -1;
    bool m_eof = true;
    bool m_bof = true;
    std::function<bool(Dataset &)> m_beforePost;
};

// A table model over a dataset for grids: the columns are the dataset's fields, or a chosen list with
// header titles. Editable grids write each cell through the dataset; a refused write emits
// postFailed with the database's text and keeps the old value.
class DatasetModel : public QAbstractTableModel {
    Q_OBJECT
public:
    using Column = FieldTitle;

    explicit DatasetModel(Dataset *dataset, QObject *parent = nullptr);

    void setColumns(const QList<Column> &columns);
    // The hint shown over the title of view column c (its tool tip).
    void setTitleHint(int c, const QString &hint) { m_titleHints.insert(c, hint); }
    void setEditable(bool editable) { m_editable = editable; }
    Dataset *dataset() const { return m_dataset; }
    // Dataset column shown in view column c, or -1.
    int datasetColumn(int c) const;

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role = Qt::EditRole) override;

Q_SIGNALS:
    void postFailed(const QString &text);

private:
    void reload();

    Dataset *m_dataset;
    QList<Column> m_columns;
    QHash<int, QString> m_titleHints;
    bool m_editable = false;
    bool m_writing = false;
};
