/*
 * Fills a system database and one grade's database with a small consistent set of rows, and finds
 * the widget through which a control is seen. The system rows come first, then the grade's folder
 * and database file, and the grade is connected before its own tables are filled. Both databases
 * are reached through the one Tdm passed in.
 */
#include "tests/support/screen_world.h"

#include "data/data_functions.h"
#include "data/sql.h"
#include "data/tdm.h"
#include "tests/support/test_db.h"

#include <QDir>
#include <QScrollArea>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

void buildScreenWorld(Tdm &dm) {
    dm.openSystemDatabase();
    const QSqlDatabase sys = dm.sysdb();
    sql::exec(sys, u"insert into ksgl (ksID, ksname, TFactive) values (1, '期中', 1), (2, '月考一', 0), "
                   "(3, '月考二', 0)"_s);
    sql::exec(sys, u"insert into NJZD (NJID, NJName) values ('01', '高一')"_s);
    sql::exec(sys, u"insert into KMZD (KMID, KMName, TFKM) values (0, '数学', 0), (1, '语文', 0)"_s);
    sql::exec(sys, u"insert into GSWJ (WJID, WJName, WJPath, TF6, qk) values (1, '标准卡', 'mark', 0, 1)"_s);
    // A failed ASSERT leaves only this function, so the caller goes on with a world built up to
    // that point.
    ASSERT_TRUE(CreateXMKTable(u"1"_s));
    sql::exec(sys, u"insert into xmk1 (kh, ksname) values ('0101001', '王小明'), ('0101002', '李华')"_s);
    const QString folder = gradeFolder(u"期中"_s, u"1"_s);
    ASSERT_TRUE(QDir().mkpath(folder));
    copyGradeTemplate(folder);
    // The folder and the copied template have to be in place before this call, and gradedb() is
    // read only once it reports Connected.
    ASSERT_EQ(Adoinit(u"高一"_s), AdoinitResult::Connected);
    const QSqlDatabase grade = dm.gradedb();
    sql::exec(grade, u"create table cj0 (kh varchar(20) primary key not null, xm varchar(10), bjdm "
                     "varchar(10), kgf float, zgf float, zcj float, bjmc integer, njmc integer, da "
                     "varchar(255), gsbz varchar(4), zgfzc varchar(20), qk varchar(10))"_s);
    // The kh and xm values repeat those put into xmk1, and zcj is kgf plus zgf (20 + 25 = 45, 19 +
    // 22 = 41); keep both true when changing rows.
    sql::exec(grade, u"insert into cj0 (kh, xm, bjdm, kgf, zgf, zcj, bjmc, njmc, da, gsbz) values "
                     "('0101001', '王小明', '01', 20, 25, 45, 1, 1, 'ABCD', 'A卷'), "
                     "('0101002', '李华', '01', 19, 22, 41, 2, 2, 'ABCA', 'A卷')"_s);
    sql::exec(grade, u"insert into FSX (KMMC, YUXU, LIHA, JIGE) values ('数学', 45, 40, 30)"_s);
}

// The walk starts at the parent, so a scroll area passed in is not answered with its own viewport.
// With nested areas the nearest one wins.
const QWidget *reachedThrough(const QWidget *control) {
    for (const QWidget *w = control->parentWidget(); w; w = w->parentWidget()) {
        if (auto *area = qobject_cast<const QScrollArea *>(w))
            return area->viewport();
    }
    return control;
}
