/*
 * Exercises the row cursor of Dataset, and the table model laid over it, against database tables
 * reached through dm. A test opens a dataset, moves to or edits its current row, then checks
 * either the dataset itself or the table through a separate query. Changes follow one order:
 * append or edit, setValue, then post. Where a test replaces the SQL or installs a check before
 * posting, it does so ahead of open.
 */
#include "data_fixture.h"

#include "data/data_functions.h"
#include "data/sql.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>

namespace {

using DatasetTest = DataTest;

TEST_F(DatasetTest, LocateAndReadFieldsIgnoringCase) {
    Dataset &d = *dm->KHDY;
    d.open();
    // locate leaves the cursor on the matching row, and the reads below depend on that. The field
    // is spelled in lower case here and in two other casings below, so the name lookup has to
    // ignore case.
    ASSERT_TRUE(d.locate(QStringLiteral("ysmc"), QStringLiteral("顺序号")));
    EXPECT_EQ(d.value(QStringLiteral("KHLENGTH")).toInt(), 3);
    EXPECT_EQ(d.value(QStringLiteral("khid")).toInt(), 3);
    EXPECT_FALSE(d.locate(QStringLiteral("ysmc"), QStringLiteral("不存在")));
    // An unknown field name must raise an error, not read as an empty value that a caller could
    // mistake for data.
    EXPECT_THROW(d.value(QStringLiteral("nosuchfield")), DbError);
}

TEST_F(DatasetTest, ScrollingStopsAtBothEnds) {
    Dataset &d = *dm->KHDY;
    d.open();
    QList<int> ids;
    for (d.first(); !d.eof(); d.next())
        ids << d.value(QStringLiteral("khID")).toInt();
    EXPECT_EQ(ids, (QList<int>{1, 2, 3, 4, 5}));
    // The loop has run past the end, so last puts the cursor back on a row, the one with id 5, and
    // one step back gives 4.
    d.last();
    d.prior();
    EXPECT_EQ(d.value(QStringLiteral("khID")).toInt(), 4);
}

TEST_F(DatasetTest, EditAppendAndDeleteAreWrittenBack) {
    Dataset &d = *dm->NJZD;
    d.open();
    d.append();
    d.setValue(QStringLiteral("NJID"), QStringLiteral("01"));
    d.setValue(QStringLiteral("NJName"), QStringLiteral("初一"));
    d.post();
    d.append();
    d.setValue(QStringLiteral("NJID"), QStringLiteral("02"));
    d.setValue(QStringLiteral("NJName"), QStringLiteral("初二"));
    d.post();
    ASSERT_TRUE(d.locate(QStringLiteral("NJID"), QStringLiteral("01")));
    d.edit();
    d.setValue(QStringLiteral("NJName"), QStringLiteral("七年级"));
    d.post();
    ASSERT_TRUE(d.locate(QStringLiteral("NJID"), QStringLiteral("02")));
    // Unlike the edits above, a removal needs no post. Row 02 goes and the renamed row 01 is the
    // one left.
    d.remove();

    // Opened afresh before checking, so that the result does not rest on the cursor and edit state
    // left by the steps above.
    d.open();
    ASSERT_EQ(d.rowCount(), 1);
    EXPECT_EQ(d.text(QStringLiteral("NJName")), QStringLiteral("七年级"));
}

TEST_F(DatasetTest, BoundValuesAreNeverSqlText) {
    // One row has to exist, or the zero count below would prove nothing. Pasted between quotes,
    // the value would turn the condition into NJName = 'x' or '1'='1', which is true for this row
    // and would give a count of 1.
    addGrade(QStringLiteral("01"), QStringLiteral("初一"));
    Dataset &d = *dm->NJZD;
    d.setSql(QStringLiteral("select * from NJZD where NJName = ?"), {QStringLiteral("x' or '1'='1")});
    d.open();
    EXPECT_EQ(d.rowCount(), 0);
}

TEST_F(DatasetTest, RefusedPostKeepsTheTypedRowAndSaysWhy) {
    ASSERT_TRUE(CreateXMKTable(QStringLiteral("1")));
    sql::exec(dm->sysdb(), QStringLiteral("INSERT INTO xmk1(kh, ksname) VALUES ('0101001', '张三')"));
    Dataset &d = *dm->xmk;
    d.setSql(QStringLiteral("select * from xmk1"));
    d.open();
    d.append();
    // The same kh as the row inserted above, which is what makes the database refuse the post.
    d.setValue(QStringLiteral("kh"), QStringLiteral("0101001"));
    d.setValue(QStringLiteral("ksname"), QStringLiteral("李四"));
    EXPECT_THROW(d.post(), DbError);
    // The dataset stays in Insert with the typed name intact, so the user can correct the key and
    // post again without retyping.
    EXPECT_EQ(d.state(), Dataset::State::Insert);
    EXPECT_EQ(d.text(QStringLiteral("ksname")), QStringLiteral("李四"));
    EXPECT_EQ(queryValue(sysdb(), QStringLiteral("SELECT count(*) FROM xmk1")).toInt(), 1);
}

TEST_F(DatasetTest, CheckBeforePostCancelsSilently) {
    Dataset &d = *dm->NJZD;
    // Returning false stops the post. NJName is never set in this test, so the check fails, and
    // post returns without throwing, in contrast to a refusal by the database.
    d.setBeforePost([](Dataset &ds) { return !ds.text(QStringLiteral("NJName")).isEmpty(); });
    d.open();
    d.append();
    d.setValue(QStringLiteral("NJID"), QStringLiteral("01"));
    d.post();
    EXPECT_EQ(d.state(), Dataset::State::Insert);
    EXPECT_EQ(queryValue(sysdb(), QStringLiteral("SELECT count(*) FROM NJZD")).toInt(), 0);
}

TEST_F(DatasetTest, AppendAfterARefusedRowKeepsThatRow) {
    Dataset &d = *dm->NJZD;
    d.setBeforePost([](Dataset &ds) { return !ds.text(QStringLiteral("NJName")).isEmpty(); });
    d.open();
    d.append();
    d.setValue(QStringLiteral("NJID"), QStringLiteral("07"));
    // A second append while a row is still pending must not discard it. The check refuses that
    // row, so the dataset stays on it: NJID still reads 07, where a new row would have it empty.
    d.append();
    EXPECT_EQ(d.state(), Dataset::State::Insert);
    EXPECT_EQ(d.text(QStringLiteral("NJID")), QStringLiteral("07"));
}

TEST_F(DatasetTest, JoinedQueriesAreReadOnly) {
    Dataset &d = *dm->CreateSYSTable;
    d.setSql(QStringLiteral("select a.ksname, b.njmc from ksgl a, BAK b"));
    d.open();
    // With two tables in the query there is no single table to write to. The update table is then
    // empty, and append throws at once instead of failing later at post.
    EXPECT_TRUE(d.updateTable().isEmpty());
    EXPECT_THROW(d.append(), DbError);
}

TEST_F(DatasetTest, ModelShowsChosenColumnsAndWritesEdits) {
    addGrade(QStringLiteral("01"), QStringLiteral("初一"));
    Dataset &d = *dm->NJZD;
    DatasetModel model(&d);
    // Attached before open so that it also watches the model change from no rows to one. In
    // Warning mode its findings are logged and do not fail the test.
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Warning);
    model.setColumns({{QStringLiteral("NJID"), QStringLiteral("年级代码")},
                      {QStringLiteral("NJName"), QStringLiteral("年级名称")}});
    model.setEditable(true);
    d.open();
    ASSERT_EQ(model.rowCount(), 1);
    EXPECT_EQ(model.headerData(1, Qt::Horizontal).toString(), QStringLiteral("年级名称"));
    // No post follows: setData alone has to carry the edit through to the table, which the query
    // below reads directly.
    ASSERT_TRUE(model.setData(model.index(0, 1), QStringLiteral("七年级")));
    EXPECT_EQ(queryValue(sysdb(), QStringLiteral("SELECT NJName FROM NJZD")).toString(),
              QStringLiteral("七年级"));
}

TEST_F(DatasetTest, ModelReportsARefusedEdit) {
    ASSERT_TRUE(CreateXMKTable(QStringLiteral("1")));
    sql::exec(dm->sysdb(), QStringLiteral("INSERT INTO xmk1(kh) VALUES ('1'), ('2')"));
    Dataset &d = *dm->xmk;
    // The ordering fixes '2' at row 1, so changing it to '1' below collides with row 0.
    d.setSql(QStringLiteral("select * from xmk1 order by kh"));
    DatasetModel model(&d);
    model.setEditable(true);
    d.open();
    QSignalSpy failed(&model, &DatasetModel::postFailed);
    EXPECT_FALSE(model.setData(model.index(1, 0), QStringLiteral("1")));
    EXPECT_EQ(failed.count(), 1);
    // A refused cell edit falls back to the stored value, whereas a refused post on the dataset
    // keeps what was typed.
    EXPECT_EQ(model.data(model.index(1, 0)).toString(), QStringLiteral("2"));
}

} // namespace
