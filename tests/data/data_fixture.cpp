/*
 * Adds exam and grade rows to the system database and reads single values back, through the data
 * module's sysdb() connection.
 */
#include "data_fixture.h"

#include "data/sql.h"

// Every exam gets the same date, so ksdate cannot tell them apart.
void DataTest::addExam(int id, const QString &name, bool active) {
    sql::exec(dm->sysdb(),
              QStringLiteral("INSERT INTO ksgl(ksID, ksname, ksdate, ksman, TFactive) VALUES (?,?,?,?,?)"),
              {id, name, QStringLiteral("2026-12-01"), QString(), active ? 1 : 0});
}

void DataTest::addGrade(const QString &code, const QString &name) {
    sql::exec(dm->sysdb(), QStringLiteral("INSERT INTO NJZD(NJID, NJName) VALUES (?,?)"), {code, name});
}

QVariant DataTest::sysScalar(const QString &sql, const QVariantList &values) {
    return sql::scalar(dm->sysdb(), sql, values);
}
