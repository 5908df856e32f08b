#pragma once

#include "stats/scores/subject_query.h"

#include <QAbstractTableModel>
#include <QHash>
#include <QList>
#include <QSqlDatabase>
#include <QStringList>
#include <QVariant>

// The rows of a single-subject query for its grid, in the query's order. Opening reads only the
// rowids of the rows, in order; the rows themselves are read a page at a time as the view (or an
// export or a printout) asks for them, and only a few pages are held, so a subject of tens of
// thousands of examinees shows its first screen at once. Read-only. Columns are subjectColumns().
class SubjectRowsModel final : public QAbstractTableModel {
    Q_OBJECT
public:
    static constexpr int PageRows = 128;
    static constexpr int MaxPages = 8;

    explicit SubjectRowsModel(QObject *parent = nullptr);

    // Runs the query on the connection; raises DbError (and then shows no rows).
    void open(const QSqlDatabase &db, const SubjectQuery &query);
    void close();
    bool isOpen() const { return m_open; }

    // Value of any field of the score table in a row, or an invalid QVariant outside the rows.
    QVariant value(int row, const QString &field) const;
    // Row of the examinee with exactly this exam number (resp. the first row with exactly this
    // name), or -1 when none is among the rows. Raises DbError.
    int rowOfExamNumber(const QString &kh) const;
    int firstRowOfName(const QString &xm) const;

    // Rows held in memory now (a few pages at most).
    int heldRows() const;

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

private:
    struct Page {
        QList<QVariantList> rows;
    };
    const Page &page(int number) const;
    int firstRowOf(const QString &field, const QString &text) const;

    QSqlDatabase m_db;
    QString m_table; // quoted
    QStringList m_fields;
    QList<int> m_columnFields;
    QList<qint64> m_ids; // rowids in the query's order
    bool m_open = false;
    mutable QHash<int, Page> m_pages;
    mutable QList<int> m_pageOrder; // oldest first
};
