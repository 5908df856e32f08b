// The grade-merge window: the subject list of the chosen grade and the merge button.
#include "subjective_fixture.h"

#include "data/sql.h"
#include "reading/grade_merge_window.h"
#include "tests/support/choose_item.h"

#include <QComboBox>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>

#include <gtest/gtest.h>

#include <memory>

using namespace Qt::StringLiterals;

using subjective_fixture::addScoreRows;
using subjective_fixture::WindowWorld;

namespace {

// Drives the window through its own controls, found by object name, and checks the message boxes,
// the progress bar and the two databases behind it. The control pointers belong to the window and
// are valid as long as it lives; world is declared before the window, so it outlives it.
class MergeWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        // One examinee sat both subjects and two sat one each, so the merged table must fill the
        // gaps with 0.
        addScoreRows(world.grade(), QStringLiteral("0"), {u"0101001|01|80|0|80"_s, u"0102001|02|90|0|90"_s});
        addScoreRows(world.grade(), QStringLiteral("2"), {u"0101001|01|60|0|60"_s, u"0102002|02|70|0|70"_s});
        window = std::make_unique<TFormCJHC>();
        grades = window->findChild<QComboBox *>(QStringLiteral("ComboBox1"));
        subjects = window->findChild<QListWidget *>(QStringLiteral("CheckListBox1"));
        merge = window->findChild<QPushButton *>(QStringLiteral("BitBtn2"));
        ASSERT_TRUE(grades && subjects && merge);
    }
    void chooseGrade() { chooseItem(grades, 0); }
    // Gives each listed subject's text with + if ticked and - if not, in list order.
    QStringList listed() const {
        QStringList out;
        for (int i = 0; i < subjects->count(); ++i)
            out << subjects->item(i)->text() +
                       (subjects->item(i)->checkState() == Qt::Checked ? u"+"_s : u"-"_s);
        return out;
    }

    WindowWorld world;
    std::unique_ptr<TFormCJHC> window;
    QComboBox *grades = nullptr;
    QListWidget *subjects = nullptr;
    QPushButton *merge = nullptr;
};

TEST_F(MergeWindowTest, MergesTheTickedSubjectsAndRegistersTheMerge) {
    EXPECT_EQ(window->windowTitle(), QStringLiteral("成绩合成"));
    EXPECT_EQ(grades->count(), 1);
    EXPECT_EQ(grades->currentIndex(), -1);
    // No grade is chosen yet, so the click must end in the request to choose one. Clearing the
    // prompt later keeps this box out of the check on the merge itself.
    merge->click();
    EXPECT_EQ(world.prompt.texts(), (QStringList{QStringLiteral("请选择您要合成的年级！")}));

    chooseGrade();
    // Only subjects with a score table are offered, all ticked.
    EXPECT_EQ(listed(), (QStringList{u"语文+"_s, u"英语+"_s}));
    world.prompt.clear();
    merge->click();
    EXPECT_EQ(world.prompt.texts(), (QStringList{QStringLiteral("成绩合成完毕！")}));
    EXPECT_EQ(world.prompt.last().icon, Prompt::Icon::Information);
    auto *progress = window->findChild<QProgressBar *>(QStringLiteral("GradProgress1"));
    EXPECT_EQ(progress->value(), progress->maximum());
    EXPECT_EQ(progress->maximum(), 2 * 3 + 5);
    // The totals are 80+60=140, 90+0=90 and 0+70=70, which rank 1, 2 and 3.
    EXPECT_EQ(
        world.gradeRows(QStringLiteral("select kh, bjdm, zcj, njmc, km0_zcj, km2_zcj from zcj order by kh")),
        (QStringList{u"0101001|01|140|1|80|60"_s, u"0102001|02|90|2|90|0"_s, u"0102002|02|70|3|0|70"_s}));
    EXPECT_EQ(world.sysRows(QStringLiteral("select njmc, ksmc, bak from BAK")),
              (QStringList{QStringLiteral("一年级|期中考试|") + world.dm->gradeConnectionString()}));
    EXPECT_TRUE(world.dm->gradeConnectionString().endsWith(QStringLiteral("期中考试/GRADE1/gradedata.db")));
}

TEST_F(MergeWindowTest, NothingTickedKeepsThePreviousTotals) {
    chooseGrade();
    // This first merge creates the totals that the refused one must leave alone. It also fills the
    // progress bar, so the 0 expected at the end shows that the bar was put back.
    merge->click();
    const QStringList before = world.gradeRows(QStringLiteral("select * from zcj order by kh"));
    for (int i = 0; i < subjects->count(); ++i)
        subjects->item(i)->setCheckState(Qt::Unchecked);
    world.prompt.clear();
    merge->click();
    EXPECT_EQ(world.prompt.texts(), (QStringList{QStringLiteral("无单科成绩数据不能合成总成绩！")}));
    EXPECT_EQ(world.prompt.last().icon, Prompt::Icon::Information);
    EXPECT_EQ(window->findChild<QProgressBar *>(QStringLiteral("GradProgress1"))->value(), 0);
    EXPECT_EQ(world.gradeRows(QStringLiteral("select * from zcj order by kh")), before);
}

} // namespace
