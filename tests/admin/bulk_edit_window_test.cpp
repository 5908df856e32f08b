// The bulk edit window over the rows the processing window shows: the pass runs with its progress
// bar showing the rows done, and the bar is gone afterwards however the pass ended.
#include "registration_fixture.h"

#include "admin/bulk_edit_dialog.h"
#include "admin/registration_processing.h"
#include "data/tdm.h"
#include "tests/support/named_child.h"
#include "tests/support/scripted_prompt.h"

#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>

#include <gtest/gtest.h>

using namespace registration_fixture;
using namespace Qt::StringLiterals;

namespace {

class BulkEditWindow : public ::testing::Test {
protected:
    void SetUp() override {
        for (const auto &[kh, name] :
             {std::pair{u"21"_s, u"张三"_s}, {u"22"_s, u"李四"_s}, {u"31"_s, u"王五"_s}})
            insertRow(u"xmk1"_s, named(kh, name));
        const BoundQuery q = patternQuery(xmkBaseSql(u"1"_s), u"2*"_s);
        world.dm().xmk->setSql(q.sql, q.values);
        world.dm().xmk->open();
        bar = namedChild<QProgressBar>(dialog, "ProgressBar1");
        // What the bar shows at each step of the pass.
        QObject::connect(bar, &QProgressBar::valueChanged, bar, [this](int value) {
            seen << std::tuple{value, bar->maximum(), bar->isVisible()};
        });
        dialog.show();
    }
    // Inserts text before the first character of every exam number shown.
    void insertBeforeExamNumbers(const QString &text) {
        namedChild<QRadioButton>(dialog, "RadioButton3")->click();
        namedChild<QLineEdit>(dialog, "Edit9")->setText(u"1"_s);
        namedChild<QLineEdit>(dialog, "Edit10")->setText(text);
        prompt.answer(Prompt::Ok);
        namedChild<QPushButton>(dialog, "Button1")->click();
    }

    World world;
    ScriptedPrompt prompt;
    TFormzfxg dialog;
    QProgressBar *bar = nullptr;
    QList<std::tuple<int, int, bool>> seen;
};

TEST_F(BulkEditWindow, TheBarCountsTheRowsShownWhileThePassRuns) {
    insertBeforeExamNumbers(u"0"_s);
    EXPECT_EQ(prompt.texts(), (QStringList{u"您确定要更新数据吗？"_s, u"数据更新完成！"_s}));
    EXPECT_EQ(seen, (QList<std::tuple<int, int, bool>>{{0, 2, true}, {1, 2, true}, {2, 2, true}}));
    EXPECT_FALSE(bar->isVisible());
    QStringList kh;
    for (const Row &r : tableRows(u"xmk1"_s))
        kh << r.kh;
    EXPECT_EQ(kh, (QStringList{u"021"_s, u"022"_s, u"31"_s}));
}

// Return at the question answers its default, Cancel: no exam number changes.
TEST_F(BulkEditWindow, ReturnAtTheQuestionChangesNothing) {
    const QList<Row> before = tableRows(u"xmk1"_s);
    namedChild<QRadioButton>(dialog, "RadioButton3")->click();
    namedChild<QLineEdit>(dialog, "Edit9")->setText(u"1"_s);
    namedChild<QLineEdit>(dialog, "Edit10")->setText(u"0"_s);
    prompt.answer(ScriptedPrompt::PressReturn{});
    namedChild<QPushButton>(dialog, "Button1")->click();
    ASSERT_EQ(prompt.texts(), QStringList{u"您确定要更新数据吗？"_s});
    EXPECT_EQ(prompt.last().defaultButton, Prompt::Cancel);
    EXPECT_EQ(tableRows(u"xmk1"_s), before);
    EXPECT_TRUE(seen.isEmpty());
}

TEST_F(BulkEditWindow, ARefusedPassHidesTheBarAndSaysWhy) {
    insertRow(u"xmk1"_s, named(u"922"_s, u"赵六"_s)); // what the second row would become
    insertBeforeExamNumbers(u"9"_s);
    ASSERT_EQ(prompt.texts().size(), 2);
    EXPECT_TRUE(prompt.texts()[1].startsWith(u"不能正确插入字符！\n第2行（考号22）"_s))
        << prompt.texts()[1].toStdString();
    EXPECT_FALSE(seen.isEmpty());
    EXPECT_FALSE(bar->isVisible());
    QStringList kh;
    for (const Row &r : tableRows(u"xmk1"_s))
        kh << r.kh;
    EXPECT_EQ(kh, (QStringList{u"21"_s, u"22"_s, u"31"_s, u"922"_s}));
}

} // namespace
