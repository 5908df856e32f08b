#pragma once

// A grade at district scale for the benchmarks of the multi-subject work: score tables of several
// subjects with missing rows, empty scores, empty ranks and a few rows without a class code, and
// the name table of grade 1 (keyed by exam number, as the program creates it) for most examinees.

#include "data/sql.h"
#include "reading/score_tables.h"

#include <QSqlDatabase>
#include <QString>

namespace bench {

// Fills the score tables cj1 .. cj<subjects> of db with about n examinees each, and the name table
// xmk1 of sys; one transaction for the scores.
inline void fillDistrictGrade(const QSqlDatabase &db, const QSqlDatabase &sys, int n, int subjects) {
    sql::Transaction t(db);
    for (int k = 1; k <= subjects; ++k) {
        CreatCjkTablb(db, QString::number(k));
        // Whole numbers only are written into the statement.
        QString text = QStringLiteral(
            "with recursive s(i) as (select 0 union all select i + 1 from s where i < LAST) insert into cjK "
            "(kh, xm, bjdm, zcj, njmc, bjmc) select printf('2026%08d', i), '考生' || i, case when i % 997 = "
            "5 "
            "then '' else printf('%02d', i % 60 + 1) end, case when (i * K) % 211 = 0 then null else "
            "((i * 7919 + K * 104729) % 301) * 0.5 end, case when i % 503 = 0 then null else (i * 13) % N + "
            "1 "
            "end, case when i % 509 = 0 then null else i % 60 + 1 end from s where (i + K) % 97 <> 0");
        text.replace(QStringLiteral("LAST"), QString::number(n - 1))
            .replace(QStringLiteral("N"), QString::number(n))
            .replace(QStringLiteral("K"), QString::number(k));
        sql::exec(db, text);
    }
    t.commit();
    sql::exec(
        sys,
        QStringLiteral(
            "create table xmk1 (kh varchar(20) primary key not null, ksname varchar(20), BZ varchar(50))"));
    sql::exec(sys,
              QStringLiteral("with recursive s(i) as (select 0 union all select i + 1 from s where i < ?) "
                             "insert into xmk1 select printf('2026%08d', i), '姓名' || i, "
                             "case when i % 7 = 0 then '借读' end from s where i % 10 <> 3"),
              {n - 1});
}

} // namespace bench
