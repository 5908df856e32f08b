// The subjective-score grids' model: only zgf is typed into, only while editing is on, and a typed
// score reaches the store only when it is a score.
#include "subjective_fixture.h"
#include "tests/support/test_db.h"

#include "data/dataset.h"
#include "platform/app_error.h"
#include "reading/zgf_column_model.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// The members are built in declaration order and the constructor body runs last, so the tester and
// the spy already watch the model when the dataset opens and the columns are set. scores is
// declared before model, which is given its address, and so outlives it.
class ZgfModel : public ::testing::Test {
protected:
    ZgfModel() {
        subjective_fixture::addScoreRows(grade.db(), u"1"_s,
                                         {u"0101001|01|40|~|40"_s, u"0101002|01|50|7|57"_s});
        scores.open();
        model.setColumns({{u"kh"_s, u"考号"_s}, {u"zgf"_s, u"主观分"_s}});
    }

    TemplateGradeDb grade;
    // Ordering by kh fixes the rows the tests address: 0101001 is row 0 and 0101002 is row 1.
    Dataset scores{u"ZGFDL"_s, grade.db().connectionName(), u"select * from cj1 order by kh"_s};
    QList<std::pair<int, QVariant>> stored;
    ZgfColumnModel model{&scores, [this](int row, const QVariant &zgf) { stored.append({row, zgf}); }};
    // Fatal mode aborts the run at the first breach of the Qt item model contract, so the tests
    // need no checks of their own for it.
    QAbstractItemModelTester tester{&model, QAbstractItemModelTester::FailureReportingMode::Fatal};
    QSignalSpy failures{&model, &DatasetModel::postFailed};
};

TEST_F(ZgfModel, OnlyTheSubjectiveScoreIsEditableAndOnlyWhileEditingIsOn) {
    const QModelIndex kh = model.index(0, 0);
    const QModelIndex zgf = model.index(0, 1);
    EXPECT_FALSE(model.flags(zgf) & Qt::ItemIsEditable);
    EXPECT_FALSE(model.setData(zgf, u"12"_s));

    model.setZgfEditable(true);
    EXPECT_TRUE(model.zgfEditable());
    EXPECT_TRUE(model.flags(zgf) & Qt::ItemIsEditable);
    EXPECT_FALSE(model.flags(kh) & Qt::ItemIsEditable);
    EXPECT_FALSE(model.setData(kh, u"0101009"_s));
    EXPECT_FALSE(model.setData(zgf, u"12"_s, Qt::DisplayRole));
    // The writes refused so far, to a locked cell, another column or another role, neither reach
    // the store nor emit postFailed.
    EXPECT_TRUE(stored.isEmpty());
    EXPECT_EQ(failures.count(), 0);
}

TEST_F(ZgfModel, ATypedScoreReachesTheStoreWithItsRow) {
    model.setZgfEditable(true);
    EXPECT_TRUE(model.setData(model.index(1, 1), u"7.5"_s));
    EXPECT_TRUE(model.setData(model.index(0, 1), QString()));
    ASSERT_EQ(stored.size(), 2);
    EXPECT_EQ(stored[0].first, 1);
    EXPECT_DOUBLE_EQ(stored[0].second.toDouble(), 7.5);
    EXPECT_EQ(stored[1].first, 0);
    EXPECT_TRUE(stored[1].second.isNull()); // an emptied cell is no score
    EXPECT_EQ(failures.count(), 0);
}

TEST_F(ZgfModel, TextThatIsNoScoreIsRefusedWithAMessage) {
    model.setZgfEditable(true);
    for (const QString &typed : {u"-3"_s, u"abc"_s, u"1.2.3"_s}) {
        EXPECT_FALSE(model.setData(model.index(0, 1), typed)) << typed.toStdString();
    }
    EXPECT_TRUE(stored.isEmpty());
    // Each refused text emits postFailed once, with the message as its first argument.
    ASSERT_EQ(failures.count(), 3);
    EXPECT_EQ(failures.at(0).at(0).toString(), u"请输入有效的分数！"_s);
}

TEST_F(ZgfModel, AScoreTheStoreRefusesIsReportedAndNotTaken) {
    // This store refuses by throwing AppError; setData has to turn that into false and a
    // postFailed signal carrying the exception's text. The index below is (0, 0) because zgf is
    // the only column here.
    ZgfColumnModel refusing(&scores, [](int, const QVariant &) { throw AppError(u"不能保存"_s); });
    QAbstractItemModelTester refusingTester(&refusing, QAbstractItemModelTester::FailureReportingMode::Fatal);
    QSignalSpy refused(&refusing, &DatasetModel::postFailed);
    refusing.setColumns({{u"zgf"_s, u"主观分"_s}});
    refusing.setZgfEditable(true);
    EXPECT_FALSE(refusing.setData(refusing.index(0, 0), u"12"_s));
    ASSERT_EQ(refused.count(), 1);
    EXPECT_EQ(refused.at(0).at(0).toString(), u"不能保存"_s);
}

} // namespace
