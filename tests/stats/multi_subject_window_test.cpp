#include "data/sql.h"
#include "data/tdm.h"
#include "reading/score_tables.h"
#include "stats/multi_statistics_window.h"
#include "stats/multi_subject_window.h"
#include "tests/support/named_child.h"
#include "tests/support/scripted_prompt.h"
#include "tests/support/test_home.h"

#include <QBarSeries>
#include <QBarSet>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTableView>

#include <gtest/gtest.h>

using namespace multisubject;

namespace {

class MultiWindow : public ::testing::Test {
protected:
    void SetUp() override {
        dm = std::make_unique<Tdm>();
        dm->openSystemDatabase();
        sys(QStringLiteral("insert into ksgl (ksID, ksname, ksdate, ksman, TFactive) values (1, '期末', "
                           "'2026-12-01', '', 1)"));
        sys(QStringLiteral("insert into NJZD (NJID, NJName) values ('01', '初一')"));
        sys(QStringLiteral("insert into KMZD (KMID, KMName, TFKM) values (1, '数学', 0), (2, '语文', 0), "
                           "(3, '理综', 1)"));
        window = new TFormDKCLM();
        window->show();
    }
    void TearDown() override {
        delete window;
        dm.reset();
    }
    void sys(const QString &text) const { sql::exec(dm->sysdb(), text); }
    void grade(const QString &text) const { sql::exec(dm->gradedb(), text); }
    template <typename T> T *child(const char *name) { return namedChild<T>(*window, name); }
    void chooseGrade() {
        auto *box = child<QComboBox>("ComboBoxNJ");
        box->setCurrentIndex(0);
        emit box->activated(0);
    }
    // Merged table of three subjects over four examinees; the subjects' own tables.
    void mergedGrade() {
        chooseGrade(); // connects the grade database, which has no merged table yet
        for (int k = 1; k <= 3; ++k) {
            ASSERT_TRUE(CreatCjkTablb(dm->gradedb(), QString::number(k)));
            grade(QStringLiteral(
                      "insert into cj%1 (kh, bjdm, zcj, njmc, bjmc) values ('0101', '01', %2, 1, 1), "
                      "('0102', '01', %3, 2, 2), ('0201', '02', 50, 3, 1)")
                      .arg(k)
                      .arg(90 - k)
                      .arg(60 + k));
        }
        grade(QStringLiteral(
            "create table ZCj (kh varchar(20), xm varchar(10), BZ varchar(50), bjdm varchar(10), "
            "zcj float, bjmc integer, njmc integer, km1_zcj float, km1_njmc integer, km1_bjmc "
            "integer, km2_zcj float, km2_njmc integer, km2_bjmc integer, km3_zcj float, km3_njmc "
            "integer, km3_bjmc integer)"));
        grade(QStringLiteral("insert into ZCj (kh, bjdm, zcj, njmc, bjmc) values ('0101', '01', 1, 1, 1), "
                             "('0102', '01', 1, 1, 1), ('0201', '02', 1, 1, 1)"));
        chooseGrade();
    }

    TestHome home;
    ScriptedPrompt prompt;
    std::unique_ptr<Tdm> dm;
    TFormDKCLM *window = nullptr;
};

TEST_F(MultiWindow, TabRefusedWithoutGradeOrWithABadFilter) {
    child<QTabWidget>("PageControl1")->setCurrentIndex(1);
    EXPECT_EQ(prompt.texts(), QStringList{NoGradeMessage});
    EXPECT_EQ(child<QTabWidget>("PageControl1")->currentIndex(), 0);
    mergedGrade();
    EXPECT_EQ(child<QListWidget>("CheckListBox1")->count(), 3);
    child<QRadioButton>("RadioButton3")->setChecked(true);
    child<QLineEdit>("Edit2")->setText(QStringLiteral("0201"));
    child<QLineEdit>("Edit3")->setText(QStringLiteral("0101"));
    prompt.clear();
    child<QTabWidget>("PageControl1")->setCurrentIndex(1);
    EXPECT_EQ(prompt.texts(), QStringList{BadRangeMessage});
    EXPECT_EQ(child<QTabWidget>("PageControl1")->currentIndex(), 0);
}

// Two of three subjects ticked: zcj2 is built, the grid shows it, and the statistics window counts
// its totals against the summed full marks.
TEST_F(MultiWindow, SubsetBuiltShownAndCounted) {
    mergedGrade();
    child<QListWidget>("CheckListBox1")->item(1)->setCheckState(Qt::Unchecked);
    child<QTabWidget>("PageControl1")->setCurrentIndex(1);
    EXPECT_EQ(window->state().source, Subset);
    const auto *grid = child<QTableView>("DBGridEh1");
    ASSERT_EQ(grid->model()->rowCount(), 3);
    EXPECT_EQ(grid->model()->data(grid->model()->index(0, 4)).toDouble(), 89.0) << "理综 counts in no total";
    EXPECT_TRUE(grid->isColumnHidden(6)) << "rank columns follow 显示年级名次";
    EXPECT_FALSE(child<QProgressBar>("GradProgress1")->isVisible());

    grade(QStringLiteral("insert into csk (kmmc, zfs) values ('数学', '100'), ('理综', '300')"));
    TFormdataTJM stats(dm->gradedb(), window->state(), window->rowCount(), QStringLiteral("期末"));
    namedChild<QPushButton>(stats, "BitBtn1")->click();
    QList<double> bars;
    for (const QBarSet *set : stats.series()->barSets())
        bars << set->at(0);
    // Limits 90, 80, 60 of 100: 89 good, 61 and 50 passing and poor.
    EXPECT_EQ(bars, (QList<double>{0, 1, 2, 1}));
    prompt.setAcceptAll(true); // class 02 has one examinee: go on each time
    namedChild<QPushButton>(stats, "BitBtn8")->click();
    EXPECT_EQ(namedChild<QTableView>(stats, "DBGridEh2")->model()->rowCount(), 3);
}

} // namespace
