/*
 * Gives each fixture object its own SQLite file and named Qt connection, which the query helpers
 * look up again by name on each call. Failures are reported through non-fatal EXPECT checks, so a
 * helper still runs on and returns after one.
 */
#include "grade_db_fixture.h"

#include "tests/support/test_home.h"

#include <QFile>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>

#include <gtest/gtest.h>

TempGradeDb::TempGradeDb() {
    // Names run test_grade_1, test_grade_2 and so on, because addDatabase with a name already in
    // use would replace that connection.
    static int counter = 0;
    m_connection = QStringLiteral("test_grade_%1").arg(++counter);
    const QString file = m_dir.path() + QStringLiteral("/gradedata.db");
    EXPECT_TRUE(QFile::copy(TestHome::shippedGradedata(), file));
    // QFile::copy carries over the source's permissions, so a read-only template would otherwise
    // give a database that refuses writes.
    QFile::setPermissions(file, QFile::ReadOwner | QFile::WriteOwner);
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_connection);
    db.setDatabaseName(file);
    EXPECT_TRUE(db.open()) << db.lastError().text().toStdString();
}

TempGradeDb::~TempGradeDb() {
    // The temporary handle dies with this statement; removeDatabase warns if handles or queries
    // still use the connection.
    QSqlDatabase::database(m_connection, false).close();
    QSqlDatabase::removeDatabase(m_connection);
}

QSqlDatabase TempGradeDb::db() const {
    return QSqlDatabase::database(m_connection, false);
}

void TempGradeDb::exec(const QString &sql, const QVariantList &values) const {
    QSqlQuery q(db());
    EXPECT_TRUE(q.prepare(sql)) << sql.toStdString() << ": " << q.lastError().text().toStdString();
    for (const QVariant &v : values)
        q.addBindValue(v);
    EXPECT_TRUE(q.exec()) << sql.toStdString() << ": " << q.lastError().text().toStdString();
}

QVariant TempGradeDb::value(const QString &sql, const QVariantList &values) const {
    QSqlQuery q(db());
    EXPECT_TRUE(q.prepare(sql)) << sql.toStdString() << ": " << q.lastError().text().toStdString();
    for (const QVariant &v : values)
        q.addBindValue(v);
    EXPECT_TRUE(q.exec()) << sql.toStdString() << ": " << q.lastError().text().toStdString();
    // No row gives an invalid QVariant, while a NULL column gives a valid one that is null.
    return q.next() ? q.value(0) : QVariant();
}

QStringList TempGradeDb::rows(const QString &sql, const QVariantList &values) const {
    QSqlQuery q(db());
    EXPECT_TRUE(q.prepare(sql)) << sql.toStdString() << ": " << q.lastError().text().toStdString();
    for (const QVariant &v : values)
        q.addBindValue(v);
    EXPECT_TRUE(q.exec()) << sql.toStdString() << ": " << q.lastError().text().toStdString();
    QStringList out;
    while (q.next()) {
        QStringList cols;
        // The values 1, NULL, A become "1|~|A"; an empty text stays empty, distinct from NULL.
        for (int i = 0; i < q.record().count(); ++i)
            cols.append(q.value(i).isNull() ? QStringLiteral("~") : q.value(i).toString());
        out.append(cols.join(QLatin1Char('|')));
    }
    return out;
}
