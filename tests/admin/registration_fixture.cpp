/*
 * Sets up the data the registration tests run on: a test home, an open system database with two
 * grades, and an eight-digit exam number. The row helpers read and write name tables by plain SQL,
 * so tests can compare the table itself with what a window or model shows. They reach the database
 * through Tdm::instance(), so a World must exist before they are called.
 */
#include "registration_fixture.h"

#include "data/data_functions.h"
#include "data/sql.h"
#include "data/tdm.h"
#include "tests/support/test_home.h"

#include <QSqlQuery>

#include <cstdlib>

namespace registration_fixture {

QString Card::record() const {
    // Fields are joined without separators, so each must keep its width: 1 + 18 + 4 × 1 + 16 + 6 +
    // 11 = 56 characters.
    return QStringLiteral("A") + field + sex + nationality + political + category + name + birth + phone;
}

Card cardFor(const QString &kh) {
    Card c;
    // An eight-digit number gets 18 - 8 = 10 leading zeros.
    c.field = QString(18 - kh.size(), QLatin1Char('0')) + kh;
    return c;
}

QList<Row> tableRows(const QString &table) {
    QSqlQuery q = sql::exec(Tdm::instance().sysdb(),
                            QStringLiteral("SELECT kh, ksname, BZ, xb, mz, zzmm, kslb, csny, lxdh FROM ") +
                                table + QStringLiteral(" ORDER BY kh"));
    QList<Row> rows;
    while (q.next()) {
        Row r;
        // Same order as the columns in the SELECT; change both together, and the count of nine
        // below.
        QString *fields[] = {&r.kh, &r.ksname, &r.BZ, &r.xb, &r.mz, &r.zzmm, &r.kslb, &r.csny, &r.lxdh};
        for (int i = 0; i < 9; ++i)
            *fields[i] = q.value(i).toString();
        rows << r;
    }
    return rows;
}

void insertRow(const QString &table, const Row &r) {
    sql::exec(
        Tdm::instance().sysdb(),
        QStringLiteral("INSERT INTO ") + table +
            QStringLiteral(" (kh, ksname, BZ, xb, mz, zzmm, kslb, csny, lxdh) VALUES (?,?,?,?,?,?,?,?,?)"),
        {r.kh, r.ksname, r.BZ, r.xb, r.mz, r.zzmm, r.kslb, r.csny, r.lxdh});
}

Row named(const QString &kh, const QString &ksname, const QString &bz) {
    Row r;
    r.kh = kh;
    r.ksname = ksname;
    r.BZ = bz;
    return r;
}

World::World() : m_home(std::make_unique<TestHome>()), m_dm(std::make_unique<Tdm>()) {
    m_dm->openSystemDatabase();
    const QSqlDatabase db = m_dm->sysdb();
    sql::exec(db, QStringLiteral("DELETE FROM NJZD"));
    sql::exec(db, QStringLiteral("INSERT INTO NJZD (NJID, NJName) VALUES ('01', '初一'), ('02', '初二')"));
    // Clears all positions first, so just the three elements set next take part: 2 + 2 + 4 = 8
    // digits.
    sql::exec(db, QStringLiteral("UPDATE KHDY SET KHPosition = NULL"));
    sql::exec(db, QStringLiteral("UPDATE KHDY SET KHLength = 2, KHPosition = 0 WHERE khID = 1"));
    sql::exec(db, QStringLiteral("UPDATE KHDY SET KHLength = 2, KHPosition = 1 WHERE khID = 2"));
    sql::exec(db, QStringLiteral("UPDATE KHDY SET KHLength = 4, KHPosition = 2 WHERE khID = 3"));
    CreateXMKTable(QStringLiteral("1"));
}

// Defined here because the header only forward-declares the types its unique_ptr members delete.
World::~World() = default;

} // namespace registration_fixture
