/*
 * Gives a test its own named SQLite connection and passes statements on to the shared query
 * helpers. Only the connection's name is stored, and each call looks the handle up again.
 */
#include "tests/support/test_db.h"

#include "tests/support/query_rows.h"
#include "tests/support/test_home.h"

#include <QFile>
#include <QSqlError>

#include <gtest/gtest.h>

TestDb::TestDb(const QString &file) {
    static int counter = 0;
    // Connection names are shared by the whole process, so the counter keeps two open databases
    // from replacing each other.
    m_connection = QStringLiteral("test_db_%1").arg(++counter);
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_connection);
    db.setDatabaseName(file);
    EXPECT_TRUE(db.open()) << file.toStdString() << ": " << db.lastError().text().toStdString();
}

TestDb::~TestDb() {
    QSqlDatabase::database(m_connection, false).close();
    // Queries and handles obtained from db() have to be gone by now, as Qt expects a removed
    // connection to be unused.
    QSqlDatabase::removeDatabase(m_connection);
}

QSqlDatabase TestDb::db() const {
    return QSqlDatabase::database(m_connection, false);
}

void TestDb::exec(const QString &sql, const QVariantList &values) const {
    runQuery(db(), sql, values);
}

QVariant TestDb::value(const QString &sql, const QVariantList &values) const {
    return queryValue(db(), sql, values);
}

QStringList TestDb::rows(const QString &sql, const QVariantList &values) const {
    return queryRows(db(), sql, values);
}

QString copyGradeTemplate(const QString &folder) {
    const QString file = folder + QStringLiteral("/gradedata.db");
    // QFile::copy does not overwrite, so the folder must not already hold a gradedata.db.
    EXPECT_TRUE(QFile::copy(TestHome::shippedGradedata(), file)) << file.toStdString();
    // The copy takes over the template's permissions, which may be read-only.
    QFile::setPermissions(file, QFile::ReadOwner | QFile::WriteOwner);
    return file;
}
