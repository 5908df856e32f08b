#pragma once

#include "data/score_columns.h"

#include <QAbstractTableModel>
#include <QHash>
#include <QList>
#include <QSqlDatabase>
#include <QStringList>
#include <QVariant>

#include <vector>

// The rows of one score table for a grid, in stored order (rowid), read from the database a page
// at a time as the view asks for them. Only the row count and the runs of consecutive rowids are
// held for the whole table, and a few pages of rows, so memory stays flat however large the table
// grows. A card the intake stores is added with rowStored (its row appended, the row it replaced
// removed) without reading the table again. Cells of the editable fields are written back by rowid.
class ScoreGridModel final : public QAbstractTableModel {
    Q_OBJECT
public:
    using Column = FieldTitle;
    static constexpr int PageRows = 128;
    static constexpr int MaxPages = 8;

    explicit ScoreGridModel(QObject *parent = nullptr);

    void setColumns(const QList<Column> &columns);
    // Fields (lower case) a grid cell may be written to.
    void setEditableFields(const QStringList &fields);

    // Shows the table (a digits-only code table name) of the connection; raises DbError.
    void open(const QSqlDatabase &db, const QString &table);
    void close();
    bool isOpen() const { return !m_table.isEmpty(); }
    // Reads the rowids of the table again (after a change made elsewhere); raises DbError.
    void reload();

    // A stored card: its new row, and the row it replaced (-1 for none). Raises DbError.
    void rowStored(qint64 rowid, qint64 replacedRowid = -1);
    // Deletes the row of the grid from the table; raises DbError.
    void deleteRow(int row);
    // Value of the named field in a row of the grid.
    QVariant value(int row, const QString &field) const;

    // Rows held in memory now (a few pages at most).
    int heldRows() const;
    // Pages read from the database since opening.
    int pagesRead() const { return m_pagesRead; }

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role = Qt::EditRole) override;

Q_SIGNALS:
    // A cell the database refused, with its text; the cell keeps its old value.
    void postFailed(const QString &text);
    // Rows the database could not give, with its text. The rows show empty and are asked for again
    // when shown next; the signal comes once until a read succeeds again (or the grid is opened
    // or reloaded), so a view repainting an unreadable stretch does not repeat it. It may come
    // while a view paints: connect it queued when the slot opens a dialog.
    void readFailed(const QString &text);

private:
    // A stretch of consecutive rowids starting at grid row `row`.
    struct Run {
        int row;
        qint64 first;
        int count;
    };
    // The rows of PageRows grid rows, each at its grid row's place (empty where the table no longer
    // holds the row's rowid).
    struct Page {
        QList<QVariantList> rows;
    };
    void readRuns();
    qint64 rowidAt(int row) const;
    int rowOf(qint64 rowid) const; // -1 when not in the grid
    const Page &page(int number) const;
    void dropPagesFrom(int row);
    void removeFromRuns(int row);
    int fieldOfColumn(int column) const;

    QSqlDatabase m_db;
    QString m_table; // quoted
    QStringList m_fields;
    QList<Column> m_columns;
    QList<int> m_columnFields;
    QStringList m_editable;
    std::vector<Run> m_runs;
    int m_rows = 0;
    mutable QHash<int, Page> m_pages;
    mutable QList<int> m_pageOrder; // oldest first
    mutable int m_pagesRead = 0;
    mutable bool m_readFailing = false; // readFailed was signalled and no read has succeeded since
};
