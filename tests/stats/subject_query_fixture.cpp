#include "tests/stats/subject_query_fixture.h"

#include "data/sql.h"
#include "reading/score_tables.h"
#include "tests/support/query_rows.h"

#include <QSqlError>
#include <QSqlQuery>

#include <gtest/gtest.h>

namespace {
const QString SysConnection = QStringLiteral("subject_sys");
const QString GradeConnection = QStringLiteral("subject_grade");

QSqlDatabase openFile(const QString &connection, const QString &file) {
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connection);
    db.setDatabaseName(file);
    EXPECT_TRUE(db.open()) << db.lastError().text().toStdString();
    return db;
}

void run(const QSqlDatabase &db, const QString &sql, const QVariantList &values) {
    try {
        sql::exec(db, sql, values);
    } catch (const DbError &e) {
        ADD_FAILURE() << e.message().toStdString() << " in " << sql.toStdString();
    }
}
} // namespace

SubjectDbs::SubjectDbs() {
    openFile(SysConnection, m_home.sysdataPath());
    const QSqlDatabase grade = openFile(GradeConnection, m_home.templatePath());
    EXPECT_TRUE(CreatCjkTablb(grade, QStringLiteral("1")));
}

SubjectDbs::~SubjectDbs() {
    for (const QString &name : {SysConnection, GradeConnection}) {
        QSqlDatabase::database(name, false).close();
        QSqlDatabase::removeDatabase(name);
    }
}

QSqlDatabase SubjectDbs::sys() const {
    return QSqlDatabase::database(SysConnection, false);
}

QSqlDatabase SubjectDbs::grade() const {
    return QSqlDatabase::database(GradeConnection, false);
}

void SubjectDbs::exec(const QString &sql, const QVariantList &values) const {
    run(grade(), sql, values);
}

void SubjectDbs::execSys(const QString &sql, const QVariantList &values) const {
    run(sys(), sql, values);
}

void SubjectDbs::addScore(const QString &kh, const QVariant &bjdm, const QVariant &zcj, const QVariant &njmc,
                          const QVariant &bjmc, const QString &xm) const {
    exec(QStringLiteral("insert into cj1 (kh, xm, bjdm, zcj, njmc, bjmc) values (?, ?, ?, ?, ?, ?)"),
         {kh, xm.isEmpty() ? QVariant() : QVariant(xm), bjdm, zcj, njmc, bjmc});
}

QStringList SubjectDbs::examNumbers(const SubjectQuery &query) const {
    SubjectRowsModel model;
    model.open(grade(), query);
    QStringList out;
    for (int r = 0; r < model.rowCount(); ++r)
        out << model.value(r, QStringLiteral("kh")).toString();
    return out;
}

QStringList SubjectDbs::rows(const QString &sql, const QVariantList &values) const {
    QSqlQuery q = sql::exec(grade(), sql, values);
    return queryRows(q);
}

SubjectQuery SubjectDbs::subjectOne() {
    SubjectQuery query;
    query.kmid = QStringLiteral("1");
    query.grade = QStringLiteral("初一");
    query.subject = QStringLiteral("数学");
    return query;
}
