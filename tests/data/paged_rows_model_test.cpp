/*
 * Checks a read-only table model that pages through a query's rows, using a throwaway SQLite file
 * filled with generated data. The fixture builds the table. The tests then open the model with a
 * table, field expressions, a filter with bound values and an ordering, and compare what it shows
 * with the same query run directly. They also cover finding rows by value, emptying the model and
 * a query that fails.
 */
#include "data/paged_rows_model.h"
#include "data/sql.h"

#include <QSqlDatabase>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// 2,000 rows in scattered rowid order: the grid shows them filtered and ordered as the query says,
// every value read through the model, while only a few pages are held.
class Paged : public ::testing::Test {
protected:
    void SetUp() override {
        db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("pagedtest"));
        db.setDatabaseName(dir.filePath(QStringLiteral("t.db")));
        ASSERT_TRUE(db.open());
        sql::exec(db, QStringLiteral("create table t (kh text, bjdm text, zcj float)"));
        // i runs from 0 to 1999. As 7919 and 2000 share no factor, every kh is distinct yet
        // scattered: i = 1 gives K1919 and i = 2 gives K1838. bjdm splits the rows into five
        // groups of 400. zcj takes only 101 values, so it has many ties, and queries need kh as a
        // second sort key for a definite order.
        sql::exec(db, QStringLiteral(
                          "with recursive n(i) as (select 0 union all select i + 1 from n where i < 1999) "
                          "insert into t select printf('K%04d', (i * 7919) % 2000), printf('%02d', i % 5), "
                          "(i * 37) % 101 from n"));
    }
    void TearDown() override {
        db.close();
        // Qt wants no QSqlDatabase handle left on a connection when it is removed, so the member
        // is reset first. The name is then free for the next test's SetUp.
        db = QSqlDatabase();
        QSqlDatabase::removeDatabase(QStringLiteral("pagedtest"));
    }
    // Reads every cell through the model in row order, so pages have to be loaded and dropped
    // along the way. Cells are joined with a bar, in the same form as expected builds.
    QStringList shown(const PagedRowsModel &m) const {
        QStringList out;
        for (int r = 0; r < m.rowCount(); ++r) {
            QStringList cells;
            for (int c = 0; c < m.columnCount(); ++c)
                cells << m.data(m.index(r, c)).toString();
            out << cells.join(u'|');
        }
        return out;
    }
    // Runs the SQL directly, without the model, as the reference for shown. It reads exactly two
    // columns, so the query must select at least two.
    QStringList expected(const QString &sql, const QVariantList &values) const {
        QStringList out;
        QSqlQuery q = sql::exec(db, sql, values);
        while (q.next())
            out << QStringList{q.value(0).toString(), q.value(1).toString()}.join(u'|');
        return out;
    }
    // Declared before db so that it is destroyed after it: the directory is deleted only once the
    // handle to the file inside is gone.
    QTemporaryDir dir;
    QSqlDatabase db;
};

TEST_F(Paged, RowsInQueryOrderThroughTheFilterWithFewPagesHeld) {
    PagedRowsModel model;
    model.open(db,
               {QStringLiteral("t"),
                {QStringLiteral("kh"), QStringLiteral("zcj * 2")},
                QStringLiteral("bjdm in (?, ?)"),
                {QStringLiteral("01"), QStringLiteral("03")},
                QStringLiteral("zcj desc, kh")},
               {QStringLiteral("考号"), QStringLiteral("成绩")});
    // Two of the five bjdm groups with 400 rows each.
    EXPECT_EQ(model.rowCount(), 800);
    EXPECT_EQ(model.headerData(1, Qt::Horizontal).toString(), QStringLiteral("成绩"));
    EXPECT_EQ(shown(model),
              expected(QStringLiteral("select kh, zcj * 2 from t where bjdm in (?, ?) order by zcj desc, kh"),
                       {QStringLiteral("01"), QStringLiteral("03")}));
    // Checked after shown has walked all 800 rows, when a model that never dropped pages would
    // hold the most.
    EXPECT_LE(model.heldRows(), PagedRowsModel::MaxPages * PagedRowsModel::PageRows);
    EXPECT_TRUE(model.setHeaderData(0, Qt::Horizontal, QStringLiteral("号")));
    EXPECT_EQ(model.headerData(0, Qt::Horizontal).toString(), QStringLiteral("号"));
    model.clear();
    EXPECT_EQ(model.rowCount(), 0);
    EXPECT_EQ(model.heldRows(), 0);
}

// Nothing open keeps the columns and their titles (so a grid keeps its column settings); a row is found by
// a field's value among the query's rows only, in the query's order.
TEST_F(Paged, NoRowsKeepsTheColumnsAndRowsAreFoundInTheQuerysOrder) {
    PagedRowsModel model;
    model.open(db,
               {QStringLiteral("t"),
                {QStringLiteral("kh"), QStringLiteral("zcj")},
                QStringLiteral("bjdm = ?"),
                {QStringLiteral("02")},
                QStringLiteral("zcj desc, kh")},
               {QStringLiteral("考号"), QStringLiteral("成绩")});
    ASSERT_GT(model.rowCount(), 2);
    const QString second = model.value(1, 0).toString();
    EXPECT_EQ(model.firstRowWith(QStringLiteral("kh"), second), 1);
    // The last row is found by its own position, which works as a check because kh is unique.
    EXPECT_EQ(model.firstRowWith(QStringLiteral("kh"), model.value(model.rowCount() - 1, 0)),
              model.rowCount() - 1);
    // This kh is in the table but outside the filter, so a search that ignored the query's
    // condition would find it.
    const QVariant other = sql::scalar(db, QStringLiteral("select kh from t where bjdm <> '02' limit 1"));
    EXPECT_EQ(model.firstRowWith(QStringLiteral("kh"), other), -1);
    // Rows and columns count from 0, so rowCount() and column 2 are each one past the end. Both
    // give an invalid value, not an error.
    EXPECT_FALSE(model.value(model.rowCount(), 0).isValid());
    EXPECT_FALSE(model.value(0, 2).isValid());

    model.showNoRows({QStringLiteral("考号"), QStringLiteral("成绩")});
    EXPECT_EQ(model.rowCount(), 0);
    EXPECT_EQ(model.columnCount(), 2);
    EXPECT_EQ(model.heldRows(), 0);
    EXPECT_EQ(model.headerData(1, Qt::Horizontal).toString(), QStringLiteral("成绩"));
    // The same value was found at row 1 above; with no rows shown it must not be found, although
    // it is still in the table.
    EXPECT_EQ(model.firstRowWith(QStringLiteral("kh"), second), -1);
}

TEST_F(Paged, ABadQueryRaisesAndShowsNothing) {
    PagedRowsModel model;
    // The condition names a column that t lacks, so the error must surface from open itself, and
    // the model must be left with no rows.
    EXPECT_THROW(
        model.open(db, {QStringLiteral("t"), {QStringLiteral("kh")}, QStringLiteral("nosuch = 1"), {}, {}},
                   {QStringLiteral("考号")}),
        DbError);
    EXPECT_EQ(model.rowCount(), 0);
}

} // namespace
