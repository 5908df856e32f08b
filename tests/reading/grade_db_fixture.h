#pragma once

#include <QSqlDatabase>
#include <QString>
#include <QTemporaryDir>
#include <QVariant>
#include <QVariantList>

#include <ostream>

// A fresh copy of the shipped grade database template in a temporary folder, open under a
// connection of its own. Closed and removed when it goes.
class TempGradeDb {
public:
    TempGradeDb();
    ~TempGradeDb();
    TempGradeDb(const TempGradeDb &) = delete;
    TempGradeDb &operator=(const TempGradeDb &) = delete;

    QSqlDatabase db() const;
    // Runs a statement with bound values; fails the test when the database refuses it.
    void exec(const QString &sql, const QVariantList &values = {}) const;
    // The first column of the first row (invalid when no row).
    QVariant value(const QString &sql, const QVariantList &values = {}) const;
    // Every row of a query, columns joined by "|" (NULL as "~"), rows in query order.
    QStringList rows(const QString &sql, const QVariantList &values = {}) const;

private:
    QTemporaryDir m_dir;
    QString m_connection;
};

// Readable failure output for texts.
inline void PrintTo(const QString &text, std::ostream *os) {
    *os << '"' << text.toStdString() << '"';
}
