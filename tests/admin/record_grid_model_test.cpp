/*
 * Drives a grid model through the item-model interface and compares two views after the steps that
 * matter: what the model shows and what the KMZD table holds. The tests start from the same two
 * rows and three columns. Edits gather in one pending row, which reaches the table when it is
 * posted or when typing moves to another row. Qt's model tester is attached from construction and
 * aborts on a broken model contract, so a wrong row signal fails even a test that does not look
 * for it.
 */
#include "admin/record_grid_model.h"

#include "admin_fixture.h"
#include "data/sql.h"

#include <QAbstractItemModelTester>

namespace {

class GridModel : public AdminWorld {
protected:
    void SetUp() override {
        exec(QStringLiteral("INSERT INTO KMZD (KMID, KMName, TFKM) VALUES (0,'语文',0),(1,'数学',0)"));
        dm->KMZD->open();
        model.setColumns({{QStringLiteral("KMID"), QStringLiteral("科目代码"), false, true},
                          {QStringLiteral("KMName"), QStringLiteral("科目名称")},
                          {QStringLiteral("TFKM"), QStringLiteral("是否多科"), true}});
        model.setEditable(true);
    }
    RecordGridModel model{dm->KMZD};
    QAbstractItemModelTester tester{&model, QAbstractItemModelTester::FailureReportingMode::Fatal};
    QString stored() {
        // Reads by SQL, past the model, so pending edits do not show. Code, name and flag are
        // joined per row and rows by a comma: 0, 语文, 0 becomes "0语文0".
        return scalar(QStringLiteral("SELECT group_concat(KMID || KMName || TFKM) FROM KMZD")).toString();
    }
};

TEST_F(GridModel, TypedValuesStayPendingUntilPosted) {
    EXPECT_EQ(model.headerData(1, Qt::Horizontal).toString(), QStringLiteral("科目名称"));
    EXPECT_TRUE(model.setData(model.index(0, 1), QStringLiteral("国文")));
    EXPECT_EQ(model.data(model.index(0, 1)).toString(), QStringLiteral("国文"));
    EXPECT_EQ(stored(), QStringLiteral("0语文0,1数学0"));
    // Typing into another row posts the first.
    EXPECT_TRUE(model.setData(model.index(1, 2), Qt::Checked, Qt::CheckStateRole));
    EXPECT_EQ(stored(), QStringLiteral("0国文0,1数学0"));
    // The tick on row 1 is itself still pending, so its flag goes from 0 to 1 with this post.
    EXPECT_TRUE(model.postPending());
    EXPECT_EQ(stored(), QStringLiteral("0国文0,1数学1"));
    EXPECT_FALSE(model.setData(model.index(0, 0), 7)); // codes are never typed
}

TEST_F(GridModel, AppendedRowIsShownAndCancelled) {
    ASSERT_TRUE(model.appendRow({{QStringLiteral("KMID"), 2}, {QStringLiteral("TFKM"), 0}}));
    EXPECT_EQ(model.rowCount(), 3);
    EXPECT_EQ(model.pendingRow(), 2);
    EXPECT_EQ(model.data(model.index(2, 0)).toInt(), 2);
    model.cancelPending();
    EXPECT_EQ(model.rowCount(), 2);
    EXPECT_EQ(stored(), QStringLiteral("0语文0,1数学0"));
}

TEST_F(GridModel, RefusedPostKeepsTheRowAndSaysWhy) {
    exec(QStringLiteral(
        "CREATE TRIGGER refuse BEFORE UPDATE ON KMZD BEGIN SELECT RAISE(ABORT, 'no writes'); END"));
    ASSERT_TRUE(model.setData(model.index(0, 1), QStringLiteral("国文")));
    QStringList failures;
    QObject::connect(&model, &RecordGridModel::postFailed, [&](const QString &t) { failures << t; });
    // Typing into row 1 first has to post row 0, which the trigger aborts, so the new text is
    // refused and row 0 stays pending.
    EXPECT_FALSE(model.setData(model.index(1, 1), QStringLiteral("算术")));
    ASSERT_EQ(failures.size(), 1);
    EXPECT_TRUE(failures[0].contains(QStringLiteral("no writes")));
    EXPECT_EQ(model.pendingRow(), 0);
    EXPECT_EQ(model.data(model.index(0, 1)).toString(), QStringLiteral("国文"));
    // Posting directly throws, whereas the post forced by typing above reported through the
    // signal.
    EXPECT_THROW(model.postPending(), DbError);
    EXPECT_EQ(model.data(model.index(0, 1)).toString(), QStringLiteral("国文"));
}

TEST_F(GridModel, CheckBoxesToggleOnlyWhileEditable) {
    EXPECT_TRUE(model.flags(model.index(0, 2)) & Qt::ItemIsUserCheckable);
    model.setEditable(false);
    EXPECT_FALSE(model.flags(model.index(0, 2)) & Qt::ItemIsUserCheckable);
    EXPECT_FALSE(model.setData(model.index(0, 2), Qt::Checked, Qt::CheckStateRole));
    EXPECT_EQ(model.data(model.index(0, 2), Qt::CheckStateRole).toInt(), Qt::Unchecked);
}

} // namespace
