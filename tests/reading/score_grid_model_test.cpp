// The marking grid's model over a real score table: rows read a page at a time, cards taken in
// without reading the table again, rows deleted and cells written by rowid.
#include "marking_fixture.h"

#include "data/sql.h"
#include "reading/score_grid_model.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

using namespace marking_fixture;

class GridModel : public ::testing::Test {
protected:
    void SetUp() override {
        world.subject(u"1"_s); // creates the score table cj1
        model.setColumns({{u"kh"_s, u"考号"_s}, {u"zgf"_s, u"主观分"_s}, {u"da"_s, u"答案"_s}});
        model.setEditableFields({u"kh"_s, u"zgf"_s});
    }
    // Rows numbered from `first` (exam numbers 1000000 + n), in one statement.
    void addRows(int first, int count) {
        sql::exec(world.gradedb(),
                  u"with recursive n(i) as (select ? union all select i + 1 from n where i < ?) "
                  "insert into cj1 (kh, zgf, da) select 1000000 + i, i % 30, 'ABCD' from n"_s,
                  {first, first + count - 1});
    }
    qint64 insert(const QString &kh) {
        return sql::exec(world.gradedb(), u"insert into cj1 (kh, zgf) values (?, 5)"_s, {kh})
            .lastInsertId()
            .toLongLong();
    }
    QStringList shown(const ScoreGridModel &m) const {
        QStringList out;
        for (int r = 0; r < m.rowCount(); ++r)
            out << m.index(r, 0).data().toString();
        return out;
    }
    QStringList table() const { return world.rows(u"select kh from cj1 order by rowid"_s); }

    World world;
    ScoreGridModel model;
};

TEST_F(GridModel, ALargeTableIsReadAPageAtATime) {
    addRows(1, 20000);
    model.open(world.gradedb(), u"cj1"_s);
    EXPECT_EQ(model.rowCount(), 20000);
    EXPECT_EQ(model.heldRows(), 0) << "opening reads no rows";
    for (int row : {0, 19999, 10000, 127, 128, 5000, 15000, 300, 17000, 9000, 12000})
        EXPECT_EQ(model.index(row, 0).data().toString(), QString::number(1000000 + row + 1)) << row;
    EXPECT_EQ(model.index(10000, 1).data().toInt(), 10001 % 30);
    EXPECT_LE(model.heldRows(), ScoreGridModel::MaxPages * ScoreGridModel::PageRows);
    EXPECT_EQ(model.columnCount(), 3);
    EXPECT_EQ(model.headerData(2, Qt::Horizontal).toString(), QStringLiteral("答案"));
    EXPECT_EQ(model.headerData(4, Qt::Vertical).toInt(), 5);
}

// Rows deleted elsewhere leave gaps in the rowids: each grid row still shows its own stored row.
TEST_F(GridModel, GapsInTheRowidsKeepTheStoredOrder) {
    addRows(1, 600);
    sql::exec(world.gradedb(), u"delete from cj1 where rowid in (1, 2, 130, 131, 132, 400, 600)"_s);
    sql::exec(world.gradedb(), u"delete from cj1 where rowid between 250 and 299"_s);
    model.open(world.gradedb(), u"cj1"_s);
    EXPECT_EQ(shown(model), table());
}

TEST_F(GridModel, AStoredCardIsAppendedWithoutReadingTheTableAgain) {
    addRows(1, 1000);
    model.open(world.gradedb(), u"cj1"_s);
    (void)model.index(999, 0).data(); // the last page is shown
    QSignalSpy reset(&model, &QAbstractItemModel::modelAboutToBeReset);
    QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
    for (const QString &kh : {u"2000001"_s, u"2000002"_s})
        model.rowStored(insert(kh));
    EXPECT_EQ(reset.count(), 0);
    ASSERT_EQ(inserted.count(), 2);
    EXPECT_EQ(inserted[1][1].toInt(), 1001);
    EXPECT_EQ(model.rowCount(), 1002);
    EXPECT_EQ(model.index(1001, 0).data().toString(), QStringLiteral("2000002"));
    EXPECT_EQ(model.index(1000, 0).data().toString(), QStringLiteral("2000001"));
    // The same row again changes nothing.
    model.rowStored(world.rows(u"select max(rowid) from cj1"_s).first().toLongLong());
    EXPECT_EQ(model.rowCount(), 1002);
}

// A repeated exam number's card replaces its row: the grid drops that one row and shows the new one
// last, as the table holds them, without a reset.
TEST_F(GridModel, AReplacedRowIsDroppedAndItsCardShownLast) {
    addRows(1, 300);
    model.open(world.gradedb(), u"cj1"_s);
    (void)model.index(150, 0).data();
    QSignalSpy reset(&model, &QAbstractItemModel::modelAboutToBeReset);
    QSignalSpy removed(&model, &QAbstractItemModel::rowsRemoved);
    const qint64 old = world.rows(u"select rowid from cj1 where kh = '1000151'"_s).first().toLongLong();
    sql::exec(world.gradedb(), u"delete from cj1 where kh = '1000151'"_s);
    model.rowStored(insert(u"1000151"_s), old);
    EXPECT_EQ(reset.count(), 0);
    ASSERT_EQ(removed.count(), 1);
    EXPECT_EQ(removed[0][1].toInt(), 150);
    EXPECT_EQ(model.rowCount(), 300);
    EXPECT_EQ(model.index(150, 0).data().toString(), QStringLiteral("1000152"));
    EXPECT_EQ(model.index(299, 0).data().toString(), QStringLiteral("1000151"));
    EXPECT_EQ(model.index(299, 1).data().toInt(), 5);
    EXPECT_EQ(shown(model), table());
}

TEST_F(GridModel, DeletingRowsAnywhereKeepsTheGridOnTheTable) {
    addRows(1, 400);
    model.open(world.gradedb(), u"cj1"_s);
    // The first, a middle one (splitting a run), the last, the first of a later run, a page edge.
    for (int row : {0, 200, 397, 200, 127, 127, 0}) {
        model.deleteRow(row);
        ASSERT_EQ(shown(model), table()) << row;
    }
    EXPECT_EQ(model.rowCount(), 393);
    model.rowStored(insert(u"3000000"_s));
    EXPECT_EQ(shown(model), table());
    ScoreGridModel fresh;
    fresh.setColumns({{u"kh"_s, u"考号"_s}});
    fresh.open(world.gradedb(), u"cj1"_s);
    EXPECT_EQ(shown(fresh), table());
}

TEST_F(GridModel, CellsAreWrittenByRowidAndARefusedWriteIsReported) {
    addRows(1, 3);
    model.open(world.gradedb(), u"cj1"_s);
    QSignalSpy failed(&model, &ScoreGridModel::postFailed);
    EXPECT_TRUE(model.setData(model.index(1, 1), QStringLiteral("17")));
    EXPECT_EQ(world.rows(u"select kh, zgf from cj1 where zgf = 17"_s), QStringList{u"1000002|17"_s});
    EXPECT_EQ(model.index(1, 1).data().toInt(), 17);
    EXPECT_FALSE(model.flags(model.index(1, 2)) & Qt::ItemIsEditable) << "答案";
    EXPECT_FALSE(model.setData(model.index(1, 2), QStringLiteral("AAAA")));

    // A repeated exam number is refused by the key: the row keeps its number.
    EXPECT_FALSE(model.setData(model.index(2, 0), QStringLiteral("1000001")));
    EXPECT_EQ(failed.count(), 1);
    EXPECT_EQ(model.index(2, 0).data().toString(), QStringLiteral("1000003"));
    EXPECT_EQ(table(), (QStringList{u"1000001"_s, u"1000002"_s, u"1000003"_s}));
}

// A row another window deletes leaves its own grid row empty until the grid is read again: every
// later row keeps showing its own stored row, so a cell the clerk edits is the row it shows.
TEST_F(GridModel, ARowDeletedElsewhereLeavesItsOwnRowEmpty) {
    addRows(1, 300);
    model.open(world.gradedb(), u"cj1"_s);
    sql::exec(world.gradedb(), u"delete from cj1 where kh = '1000101'"_s);
    EXPECT_EQ(model.index(99, 0).data().toString(), QStringLiteral("1000100"));
    EXPECT_FALSE(model.index(100, 0).data().isValid());
    EXPECT_EQ(model.index(101, 0).data().toString(), QStringLiteral("1000102"));
    EXPECT_EQ(model.index(299, 0).data().toString(), QStringLiteral("1000300"));
    EXPECT_TRUE(model.setData(model.index(101, 1), QStringLiteral("29")));
    EXPECT_EQ(world.rows(u"select kh from cj1 where zgf = 29 and kh > '1000100' and kh < '1000110'"_s),
              QStringList{u"1000102"_s});
}

// Every change the marking grid makes to its rows keeps Qt's model contract (the tester aborts the
// run at the first breach: a row count that disagrees with its signals, an index of the wrong
// model, a parent that is not invalid), and the grid ends on the table.
TEST_F(GridModel, KeepsQtsModelContractThroughEveryChange) {
    addRows(1, 400);
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    model.open(world.gradedb(), u"cj1"_s);
    for (int row : {0, 399, 200, 127, 128})
        (void)model.index(row, 0).data();
    for (int row : {0, 200, 396, 127})
        model.deleteRow(row);
    model.rowStored(insert(u"2000001"_s));
    const qint64 old = world.rows(u"select rowid from cj1 where kh = '1000151'"_s).first().toLongLong();
    sql::exec(world.gradedb(), u"delete from cj1 where kh = '1000151'"_s);
    model.rowStored(insert(u"1000151"_s), old);
    EXPECT_TRUE(model.setData(model.index(3, 1), QStringLiteral("17")));
    EXPECT_FALSE(model.setData(model.index(4, 0), QStringLiteral("1000010"))) << "a repeated exam number";
    EXPECT_EQ(shown(model), table());
    addRows(5000, 300);
    model.reload();
    EXPECT_EQ(shown(model), table());
    model.close();
    EXPECT_EQ(model.rowCount(), 0);
}

TEST_F(GridModel, ReloadTakesInChangesMadeElsewhere) {
    model.open(world.gradedb(), u"cj1"_s);
    EXPECT_EQ(model.rowCount(), 0);
    addRows(1, 5);
    model.reload();
    EXPECT_EQ(shown(model), table());
    model.close();
    EXPECT_EQ(model.rowCount(), 0);
}

} // namespace

namespace {

// A page the database cannot give shows empty and is not kept: the rows come back once the table
// can be read again. The failure is signalled once, not at every cell a view asks for.
TEST_F(GridModel, AFailedPageReadIsReportedOnceAndNotKept) {
    addRows(1, 300);
    model.open(world.gradedb(), u"cj1"_s);
    QSignalSpy failed(&model, &ScoreGridModel::readFailed);
    sql::exec(world.gradedb(), u"alter table cj1 rename to cj1_away"_s);
    for (int row : {0, 1, 200, 0})
        EXPECT_FALSE(model.index(row, 0).data().isValid()) << row;
    ASSERT_EQ(failed.count(), 1);
    EXPECT_TRUE(failed[0][0].toString().contains(QStringLiteral("cj1")))
        << failed[0][0].toString().toStdString();
    EXPECT_EQ(model.heldRows(), 0);

    sql::exec(world.gradedb(), u"alter table cj1_away rename to cj1"_s);
    EXPECT_EQ(model.index(0, 0).data().toString(), QStringLiteral("1000001"));
    EXPECT_EQ(model.index(200, 0).data().toString(), QStringLiteral("1000201"));
    EXPECT_EQ(failed.count(), 1);

    // After a good read, a new failure is reported again.
    sql::exec(world.gradedb(), u"alter table cj1 rename to cj1_away"_s);
    EXPECT_FALSE(model.index(299, 0).data().isValid());
    EXPECT_EQ(failed.count(), 2);
}

} // namespace
