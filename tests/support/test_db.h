#pragma once

#include "tests/support/print_to.h"

#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <QVariant>
#include <QVariantList>
#include <memory>

// A database file open under a connection of its own, for a test's set-up and checks. A statement
// the database refuses fails the test and names the statement. Closed (and the connection removed)
// when it goes.
class TestDb {
public:
    explicit TestDb(const QString &file);
    ~TestDb();
    TestDb(const TestDb &) = delete;
    TestDb &operator=(const TestDb &) = delete;

    QSqlDatabase db() const;
    // Runs a statement with bound values.
    void exec(const QString &sql, const QVariantList &values = {}) const;
    // The first column of the first row (invalid when no row).
    QVariant value(const QString &sql, const QVariantList &values = {}) const;
    // Every row of a query as queryRows gives it: columns joined by "|", NULL as "~".
    QStringList rows(const QString &sql, const QVariantList &values = {}) const;

private:
    QString m_connection;
};

// A copy of the shipped grade database template in folder; returns the copy's path.
QString copyGradeTemplate(const QString &folder);

namespace test_db_detail {
// A temporary folder made before the database that lives in it and removed after it is closed.
struct Folder {
    QTemporaryDir dir;
};
} // namespace test_db_detail

// A fresh copy of the shipped grade database template in a temporary folder, open as a TestDb.
class TemplateGradeDb : private test_db_detail::Folder, public TestDb {
public:
    TemplateGradeDb() : TestDb(copyGradeTemplate(dir.path())) {}
    QString folder() const { return dir.path(); }
};
