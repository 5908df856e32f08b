#pragma once

#include <QAbstractTableModel>
#include <QHash>
#include <QList>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <QVariant>

// What a paged grid shows: the rows of one table that a restriction selects, in an order, with
// the columns of a select list (expressions of the table's columns).
struct PagedQuery {
    QString table;       // quoted
    QStringList columns; // select-list expressions, one per grid column
    QString where;       // restriction with ? placeholders, or empty
    QVariantList values; // in placeholder order
    QString order;       // order clause without "order by", or empty
};

// The rows of a query for a grid. Opening reads only the rowids of the rows, in order; the rows
// themselves are read a page at a time as the view (or an export or a printout) asks for them, and
// only a few pages are held, so a table of hundreds of thousands of rows shows its first screen at
// once and no window holds the whole table. Read-only (the edit role gives the stored value, as
// the display role does); header titles may be set.
class PagedRowsModel final : public QAbstractTableModel {
    Q_OBJECT
public:
    static constexpr int PageRows = 256;
    static constexpr int MaxPages = 8;

    explicit PagedRowsModel(QObject *parent = nullptr);

    // Runs the query on the connection with these column titles; raises DbError (and then shows no
    // rows).
    void open(const QSqlDatabase &db, const PagedQuery &query, const QStringList &titles);
    void clear();
    // No rows under these column titles: a grid keeps its column settings (hidden columns, widths)
    // while nothing is open.
    void showNoRows(const QStringList &titles);

    // Rows held in memory now (a few pages at most).
    int heldRows() const;

    // The value in a column of a row, or an invalid QVariant outside the rows.
    QVariant value(int row, int column) const;
    // The first row, in the query's order, whose field (a column of the table, named bare) equals
    // value, or -1 when none of the rows has it. Raises DbError.
    int firstRowWith(const QString &field, const QVariant &value) const;

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    bool setHeaderData(int section, Qt::Orientation orientation, const QVariant &value,
                       int role = Qt::EditRole) override;

private:
    const QList<QVariantList> &page(int number) const;

    QSqlDatabase m_db;
    QString m_table;   // quoted
    QString m_rowsSql; // the select of a page's rows by rowid, without the rowid list
    QStringList m_titles;
    QList<qint64> m_ids; // rowids in the query's order
    mutable QHash<int, QList<QVariantList>> m_pages;
    mutable QList<int> m_pageOrder; // oldest first
};
