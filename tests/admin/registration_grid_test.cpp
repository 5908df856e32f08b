// The name-table grid model: pending rows shown until posted, refused posts kept, and the model
// contract checked by Qt's model tester throughout.
#include "registration_fixture.h"

#include "admin/record_grid_model.h"
#include "admin/registration.h"
#include "data/tdm.h"
#include "platform/app_error.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace registration_fixture;

namespace {

// Puts the model over the xmk dataset with the hand-entry check attached, but without a window.
// World is declared first because the model takes its dataset from it, and the tester comes last
// because it watches the model.
class RegistrationGridTest : public ::testing::Test {
protected:
    void SetUp() override {
        insertRow(QStringLiteral("xmk1"), named(QStringLiteral("01010001"), QStringLiteral("甲")));
        xmk().setSql(QStringLiteral("select * from xmk1 order by kh"));
        // The hook returns true whenever checkHandRow returns, so a refusal has to arrive as an
        // exception. The model passes its text on through postFailed.
        xmk().setBeforePost([](Dataset &row) {
            checkHandRow(row, Tdm::instance().sysdb(), QStringLiteral("xmk1"));
            return true;
        });
        xmk().open();
        model.setColumns({{QStringLiteral("kh"), QStringLiteral("考号")},
                          {QStringLiteral("ksname"), QStringLiteral("姓名")}});
        model.setEditable(true);
    }
    Dataset &xmk() { return *world.dm().xmk; }
    bool type(int row, int column, const QString &text) {
        return model.setData(model.index(row, column), text);
    }

    World world;
    RecordGridModel model{world.dm().xmk};
    QAbstractItemModelTester tester{&model, QAbstractItemModelTester::FailureReportingMode::Fatal};
};

TEST_F(RegistrationGridTest, AnAppendedRowIsShownLastUntilPosted) {
    ASSERT_TRUE(model.appendRow({}));
    EXPECT_EQ(model.rowCount(), 2);
    // Row 0 is stored, so the appended row is row 1. pendingRow() goes back to -1 once it is
    // posted.
    EXPECT_EQ(model.pendingRow(), 1);
    ASSERT_TRUE(type(1, 0, QStringLiteral("01010002")));
    ASSERT_TRUE(type(1, 1, QStringLiteral("乙")));
    EXPECT_EQ(model.index(1, 1).data().toString(), QStringLiteral("乙"));
    EXPECT_EQ(tableRows(QStringLiteral("xmk1")).size(), 1) << "nothing written before the post";
    EXPECT_TRUE(model.postPending());
    EXPECT_EQ(model.pendingRow(), -1);
    EXPECT_EQ(tableRows(QStringLiteral("xmk1")).size(), 2);
    EXPECT_EQ(model.index(1, 0).data().toString(), QStringLiteral("01010002"));
}

TEST_F(RegistrationGridTest, TypingIntoAnotherRowPostsOrReportsThePendingOne) {
    ASSERT_TRUE(model.appendRow({}));
    // Accepted while typing; the repeat comes to light when the row is posted.
    ASSERT_TRUE(type(1, 0, QStringLiteral("01010001"))); // a repeat
    QSignalSpy failed(&model, &RecordGridModel::postFailed);
    // Typing into row 0 forces the post of row 1. Its refusal blocks the new text, so row 0 keeps
    // 甲 and row 1 stays pending.
    EXPECT_FALSE(type(0, 1, QStringLiteral("丙")));
    ASSERT_EQ(failed.size(), 1);
    EXPECT_EQ(failed[0][0].toString(), QStringLiteral("姓名库中已有考号“01010001”，此行未保存！"));
    EXPECT_EQ(model.pendingRow(), 1);
    EXPECT_EQ(model.index(0, 1).data().toString(), QStringLiteral("甲"));

    ASSERT_TRUE(type(1, 0, QStringLiteral("01010003")));
    // The corrected row is posted now, which makes two rows in the table, but 丙 is itself pending
    // until the next post.
    EXPECT_TRUE(type(0, 1, QStringLiteral("丙")));
    EXPECT_EQ(tableRows(QStringLiteral("xmk1")).size(), 2);
    EXPECT_TRUE(model.postPending());
    EXPECT_EQ(tableRows(QStringLiteral("xmk1")).value(0).ksname, QStringLiteral("丙"));
}

TEST_F(RegistrationGridTest, CancelAndRemove) {
    // This edits a stored row, so cancelling brings back the old name and keeps the row.
    ASSERT_TRUE(type(0, 1, QStringLiteral("改")));
    model.cancelPending();
    EXPECT_EQ(model.index(0, 1).data().toString(), QStringLiteral("甲"));
    ASSERT_TRUE(model.appendRow({}));
    // The row was never posted, so removing it discards the pending entry and leaves the stored
    // row in place.
    model.removeRow(1); // the new row only
    EXPECT_EQ(model.rowCount(), 1);
    // This row is stored, so removing it deletes it from the table too, without a separate post.
    model.removeRow(0);
    EXPECT_EQ(model.rowCount(), 0);
    EXPECT_TRUE(tableRows(QStringLiteral("xmk1")).isEmpty());
}

TEST_F(RegistrationGridTest, ReadOnlyUntilEditable) {
    model.setEditable(false);
    EXPECT_FALSE(model.flags(model.index(0, 0)).testFlag(Qt::ItemIsEditable));
    EXPECT_FALSE(type(0, 1, QStringLiteral("改")));
    // A refused edit must not leave a pending row behind.
    EXPECT_EQ(model.pendingRow(), -1);
}

} // namespace
