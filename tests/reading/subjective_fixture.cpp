#include "subjective_fixture.h"

#include "data/data_functions.h"
#include "data/sql.h"
#include "reading/score_tables.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>

#include <gtest/gtest.h>

namespace subjective_fixture {

namespace {
QSqlQuery run(const QSqlDatabase &db, const QString &sql, const QVariantList &values) {
    QSqlQuery q(db);
    EXPECT_TRUE(q.prepare(sql)) << sql.toStdString() << ": " << q.lastError().text().toStdString();
    for (const QVariant &v : values)
        q.addBindValue(v);
    EXPECT_TRUE(q.exec()) << sql.toStdString() << ": " << q.lastError().text().toStdString();
    return q;
}

QVariant field(const QString &text) {
    return text == QStringLiteral("~") ? QVariant() : QVariant(text);
}
} // namespace

FileDb::FileDb(const QString &file) {
    static int counter = 0;
    m_connection = QStringLiteral("subjective_fixture_%1").arg(++counter);
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_connection);
    db.setDatabaseName(file);
    EXPECT_TRUE(db.open()) << db.lastError().text().toStdString();
}

FileDb::~FileDb() {
    QSqlDatabase::database(m_connection, false).close();
    QSqlDatabase::removeDatabase(m_connection);
}

QSqlDatabase FileDb::db() const {
    return QSqlDatabase::database(m_connection, false);
}

void FileDb::exec(const QString &sql, const QVariantList &values) const {
    run(db(), sql, values);
}

QStringList FileDb::rows(const QString &sql, const QVariantList &values) const {
    QSqlQuery q = run(db(), sql, values);
    QStringList out;
    while (q.next()) {
        QStringList cols;
        for (int i = 0; i < q.record().count(); ++i)
            cols << (q.value(i).isNull() ? QStringLiteral("~") : q.value(i).toString());
        out << cols.join(QLatin1Char('|'));
    }
    return out;
}

QString scoreCard(const QString &base, const QStringList &seats) {
    return QStringLiteral("1") + base.rightJustified(18, QLatin1Char('.')) + seats.join(QString()) +
           QStringLiteral("...");
}

void addScoreRows(const QSqlDatabase &db, const QString &kmid, const QStringList &rows) {
    ASSERT_TRUE(CreatCjkTablb(db, kmid));
    for (const QString &row : rows) {
        const QStringList f = row.split(QLatin1Char('|'));
        ASSERT_GE(f.size(), 5) << row.toStdString();
        const bool absent = f.size() > 5 && f[5] == QStringLiteral("缺考");
        run(db,
            QStringLiteral("insert into cj") + kmid +
                QStringLiteral(" (kh, bjdm, kgf, zgf, zcj, gsbz, qk) values (?, ?, ?, ?, ?, ?, ?)"),
            {f[0], field(f[1]), field(f[2]), field(f[3]), field(f[4]),
             absent ? QVariant(QStringLiteral("缺考")) : QVariant(QStringLiteral("A卷")),
             absent ? QVariant(QStringLiteral("缺考")) : QVariant()});
    }
}

WindowWorld::WindowWorld() {
    dm = std::make_unique<Tdm>();
    dm->openSystemDatabase();
    const QSqlDatabase sys = dm->sysdb();
    run(sys, QStringLiteral("delete from ksgl"), {});
    run(sys,
        QStringLiteral("insert into ksgl (ksID, ksname, ksdate, ksman, TFactive) values (1, '期中考试', "
                       "'2026-11-01', '', 1)"),
        {});
    run(sys, QStringLiteral("delete from NJZD"), {});
    run(sys, QStringLiteral("insert into NJZD (NJID, NJName) values ('01', '一年级')"), {});
    run(sys, QStringLiteral("delete from KMZD"), {});
    run(sys,
        QStringLiteral(
            "insert into KMZD (KMID, KMName, TFKM) values (0, '语文', 0), (1, '数学', 0), (2, '英语', 0)"),
        {});
}

WindowWorld::~WindowWorld() {
    dm.reset();
}

QSqlDatabase WindowWorld::grade() {
    if (!dm->gradeConnected()) {
        EXPECT_EQ(Adoinit(QStringLiteral("一年级")), AdoinitResult::Connected);
    }
    return dm->gradedb();
}

namespace {
QStringList rowsOf(const QSqlDatabase &db, const QString &sql, const QVariantList &values) {
    QSqlQuery q = run(db, sql, values);
    QStringList out;
    while (q.next()) {
        QStringList cols;
        for (int i = 0; i < q.record().count(); ++i)
            cols << (q.value(i).isNull() ? QStringLiteral("~") : q.value(i).toString());
        out << cols.join(QLatin1Char('|'));
    }
    return out;
}
} // namespace

QStringList WindowWorld::gradeRows(const QString &sql, const QVariantList &values) {
    return rowsOf(grade(), sql, values);
}

QStringList WindowWorld::sysRows(const QString &sql, const QVariantList &values) {
    return rowsOf(dm->sysdb(), sql, values);
}

} // namespace subjective_fixture
