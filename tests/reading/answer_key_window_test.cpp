#include "reading/answer_key_window.h"

#include "data/sql.h"
#include "data/tdm.h"
#include "platform/app_error.h"
#include "tests/support/choose_item.h"
#include "tests/support/named_child.h"
#include "tests/support/scripted_prompt.h"
#include "tests/support/simulated_reader.h"
#include "tests/support/test_db.h"
#include "tests/support/test_home.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTabWidget>
#include <QTableView>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

using namespace Qt::StringLiterals;

namespace {

// A program folder with an active exam, one grade, three subjects (物理 plain, 理综 combined,
// 化学 plain) and two card types (卡1 plain, 卡6 with the six-digit field and an absence slot).
class AnswerKeyWindow : public ::testing::Test {
protected:
    void SetUp() override {
        dm.openSystemDatabase();
        const QSqlDatabase sys = dm.sysdb();
        sql::exec(sys, u"insert into ksgl (ksID, ksname, TFactive) values (1, '期中', 1)"_s);
        sql::exec(sys, u"insert into NJZD (NJID, NJName) values ('01', '高一')"_s);
        sql::exec(
            sys,
            u"insert into KMZD (KMID, KMName, TFKM) values (0, '物理', 0), (1, '理综', 1), (2, '化学', 0)"_s);
        sql::exec(sys, u"insert into GSWJ (WJID, WJName, WJPath, TF6, qk) values (1, '卡1', 'card1', 0, 0), "
                       "(2, '卡6', 'card6', 1, 1)"_s);
        sql::exec(sys, u"update OMRLX set omrlx = 'scanlink.dll'"_s);
        window = std::make_unique<Tbzda>();
    }
    void TearDown() override { Tbzda::setKeyCardReader({}); }

    template <typename T> T *w(const char *name) { return namedChild<T>(*window, name); }
    void choose(const char *combo, const QString &text) { chooseItem(w<QComboBox>(combo), text); }
    void type(const char *box, const QString &text) { w<QLineEdit>(box)->setText(text); }
    void click(const char *button) { w<QAbstractButton>(button)->click(); }
    QStringList grade(const QString &sql) {
        QStringList out;
        QSqlQuery q = sql::exec(dm.gradedb(), sql);
        while (q.next()) {
            QStringList cols;
            for (int i = 0; i < q.record().count(); ++i)
                cols.append(q.value(i).isNull() ? QStringLiteral("~") : q.value(i).toString());
            out.append(cols.join(u'|'));
        }
        return out;
    }
    // Grade, subject, card type, split of n questions with objective maximum kg.
    void setUpSubject(const QString &subject, const QString &card, const QString &n, const QString &kg) {
        choose("ComboBox1", u"高一"_s);
        choose("ComboBoxkm", subject);
        choose("ComboBoxkp", card);
        type("Editdx", n);
        type("Editkgzf", kg);
        type("Editzgzf", u"0"_s);
        click("BitBtn3");
    }
    void range(const QString &first, const QString &last, const QString &df, const QString &bff = u"0"_s) {
        type("Edit5", first);
        type("Edit6", last);
        type("Edit7", df);
        type("Edit8", bff);
        click("BitBtn4");
    }

    TestHome home;
    Tdm dm;
    ScriptedPrompt prompt;
    std::unique_ptr<Tbzda> window;
};

TEST_F(AnswerKeyWindow, NamedWidgetsAndLists) {
    EXPECT_EQ(window->windowTitle(), u"标准答案录入"_s);
    EXPECT_EQ(w<QComboBox>("ComboBox1")->count(), 1);
    EXPECT_EQ(w<QComboBox>("ComboBoxkm")->count(), 3);
    EXPECT_EQ(w<QComboBox>("ComboBoxduoke")->count(), 2); // the subjects that are no combined paper
    EXPECT_EQ(w<QComboBox>("ComboBox2")->count(), 9);
    EXPECT_TRUE(w<QCheckBox>("CBdaxt")->isChecked());
    EXPECT_FALSE(w<QRadioButton>("B")->isEnabled());
    EXPECT_FALSE(w<QRadioButton>("C")->isEnabled());
    for (const char *name : {"BitBtn1", "BitBtn2", "BitBtn3", "BitBtn4", "BitBtn5", "DBGridEh1", "Editzgf",
                             "Labelzgf", "duokelable", "CheckBox1", "CheckBox2", "PageControl1"})
        EXPECT_NE(window->findChild<QWidget *>(QLatin1String(name)), nullptr) << name;
}

TEST_F(AnswerKeyWindow, PagesNeedGradeSubjectAndCardType) {
    w<QTabWidget>("PageControl1")->setCurrentIndex(1);
    EXPECT_EQ(w<QTabWidget>("PageControl1")->currentIndex(), 0);
    EXPECT_EQ(prompt.last().text, u"请选择完整要录入的年级、科目及答题卡类型！"_s);
    choose("ComboBoxkm", u"物理"_s);
    EXPECT_EQ(prompt.last().text, u"请选择要录入的年级!"_s);
    EXPECT_EQ(w<QComboBox>("ComboBoxkm")->currentIndex(), -1);
}

TEST_F(AnswerKeyWindow, SplitRangesAndKeyCard) {
    setUpSubject(u"物理"_s, u"卡1"_s, u"4"_s, u"8"_s);
    EXPECT_EQ(grade(u"select kmmc, kmid, gswjname, dxts, kgfs, zgfs, zfs, TF from csk"_s),
              QStringList{u"物理|0|卡1|4|8|0|8|0"_s});
    range(u"1"_s, u"2"_s, u"2"_s);
    EXPECT_EQ(w<QLineEdit>("Edit5")->text(), u"3"_s);
    EXPECT_DOUBLE_EQ(window->objectiveSum(), 4.0);
    range(u"3"_s, u"4"_s, u"2"_s, u"1"_s);
    EXPECT_EQ(w<QTabWidget>("PageControl1")->currentIndex(), 2); // the maximum is given out
    EXPECT_EQ(grade(u"select th, df, bff from \"0B\" order by th"_s),
              (QStringList{u"1|2|0"_s, u"2|2|0"_s, u"3|2|1"_s, u"4|2|1"_s}));

    // A key card of paper B goes to key A while the papers share a key.
    ASSERT_TRUE(window->insertdaandbff(QStringLiteral("B") + QString(22, u'0') + u"APL."_s));
    EXPECT_EQ(grade(u"select th, da, DXDX, A, AC, C, CD from \"0A\" order by th"_s),
              (QStringList{u"1|A|单选|2|0|0|0"_s, u"2|AC|多选|0|2|0|0"_s, u"3|CD|多选|0|0|1|2"_s,
                           u"4|.|单选|0|0|0|0"_s}));
    EXPECT_EQ(w<QTableView>("DBGridEh1")->model()->rowCount(), 4);
    EXPECT_EQ(grade(u"select count(*) from \"0B\" where da is not null"_s), QStringList{u"0"_s});
}

TEST_F(AnswerKeyWindow, RangeBeyondTheObjectiveMaximumIsRefused) {
    setUpSubject(u"物理"_s, u"卡1"_s, u"4"_s, u"5"_s);
    range(u"1"_s, u"3"_s, u"2"_s);
    EXPECT_EQ(prompt.last().text, u"分数设置超界,请重新设置!"_s);
    EXPECT_EQ(w<QLineEdit>("Edit5")->text(), u"1"_s);
    EXPECT_EQ(grade(u"select count(*) from \"0A\" where df is not null"_s), QStringList{u"0"_s});
    range(u"1"_s, u"5"_s, u"1"_s);
    EXPECT_EQ(prompt.last().text, u"题号超界,请查证！"_s);
    EXPECT_EQ(prompt.last().icon, Prompt::Icon::Error);
}

// The A/B-equal flag is stored when it changes, so a key typed by hand for paper A alone is used
// for every card.
TEST_F(AnswerKeyWindow, PapersEqualFlagStoredWhenChanged) {
    setUpSubject(u"物理"_s, u"卡1"_s, u"2"_s, u"4"_s);
    click("CBdaxt");
    EXPECT_EQ(grade(u"select TFdaxt from csk"_s), QStringList{u"0"_s});
    EXPECT_TRUE(w<QRadioButton>("B")->isEnabled());
    click("CBdaxt");
    EXPECT_EQ(grade(u"select TFdaxt from csk"_s), QStringList{u"1"_s});
    EXPECT_FALSE(w<QRadioButton>("B")->isEnabled());
}

TEST_F(AnswerKeyWindow, ReadButtonHandsTheCardToTheReadingLoop) {
    setUpSubject(u"化学"_s, u"卡6"_s, u"2"_s, u"4"_s);
    range(u"1"_s, u"2"_s, u"2"_s);
    click("CBdaxt"); // papers differ
    Tbzda::KeyCardRead asked;
    Tbzda::setKeyCardReader([&](Tbzda &form, const Tbzda::KeyCardRead &read) {
        asked = read;
        // Six-digit field and absence slot: the answers start at the 28th character.
        form.insertdaandbff(QStringLiteral("B") + QString(26, u'0') + u"EF"_s);
    });
    click("BitBtn5");
    EXPECT_EQ(asked.omrDllName, u"scanlink.dll"_s);
    EXPECT_TRUE(asked.formatFile.endsWith(u"/formatfile/card6.txt"_s));
    EXPECT_EQ(grade(u"select da from \"2B\" order by th"_s), (QStringList{u"E"_s, u"BC"_s}));
    EXPECT_TRUE(w<QRadioButton>("B")->isChecked());

    ASSERT_FALSE(window->insertdaandbff(QStringLiteral("C") + QString(26, u'0') + u"EF"_s));
    EXPECT_EQ(prompt.last().text, KeyCardBadPaper);
}

TEST_F(AnswerKeyWindow, KeyCardIsNotReadWithoutAPlacedExamNumberElement) {
    setUpSubject(u"化学"_s, u"卡6"_s, u"2"_s, u"4"_s);
    range(u"1"_s, u"2"_s, u"2"_s);
    bool read = false;
    Tbzda::setKeyCardReader([&](Tbzda &, const Tbzda::KeyCardRead &) { read = true; });
    sql::exec(Tdm::instance().sysdb(), u"update KHDY set KHPosition = null"_s);
    click("CBdaxt"); // papers differ
    click("BitBtn5");
    EXPECT_FALSE(read);
    EXPECT_EQ(prompt.last().text, QStringLiteral("请设置考号定义！"));
    EXPECT_EQ(grade(u"select TFdaxt from csk"_s), QStringList{u"0"_s}) << "the flag is still saved";
}

TEST_F(AnswerKeyWindow, CombinedPaperWithSixDigitFieldAsksForTheSubSubject) {
    setUpSubject(u"理综"_s, u"卡6"_s, u"4"_s, u"8"_s);
    EXPECT_FALSE(w<QLineEdit>("Editzgf")->isHidden());
    EXPECT_TRUE(w<QComboBox>("ComboBoxduoke")->isEnabled());
    range(u"1"_s, u"2"_s, u"2"_s);
    EXPECT_EQ(prompt.last().text, u"请选择科目!"_s);
    choose("ComboBoxduoke", u"化学"_s);
    type("Editzgf", u"30"_s);
    click("CheckBox2");
    range(u"1"_s, u"2"_s, u"2"_s);
    EXPECT_EQ(w<QComboBox>("ComboBox2")->currentText(), u"2"_s); // next range gets the next part
    EXPECT_EQ(grade(u"select th, dxkmid, bf, zgf6 from \"1A\" order by th"_s),
              (QStringList{u"1|2|1|30"_s, u"2|2|1|30"_s, u"3|~|~|~"_s, u"4|~|~|~"_s}));
    EXPECT_EQ(grade(u"select TF, TF6 from csk"_s), QStringList{u"1|1"_s});
}

} // namespace

namespace {

// Typing a key by hand: the detailed grid writes each value as typed.
TEST_F(AnswerKeyWindow, DetailedGridIsEditableThePlainOneIsNot) {
    setUpSubject(u"物理"_s, u"卡1"_s, u"2"_s, u"4"_s);
    range(u"1"_s, u"2"_s, u"2"_s);
    QTableView *grid = w<QTableView>("DBGridEh1");
    EXPECT_EQ(grid->editTriggers(), QAbstractItemView::NoEditTriggers);
    click("CheckBox1");
    EXPECT_NE(grid->editTriggers(), QAbstractItemView::NoEditTriggers);
    QAbstractItemModel *model = grid->model();
    int da = -1, ab = -1;
    for (int c = 0; c < model->columnCount(); ++c) {
        const QString title = model->headerData(c, Qt::Horizontal).toString();
        if (title == u"答案"_s)
            da = c;
        if (title == u"AB"_s)
            ab = c;
    }
    ASSERT_GE(da, 0);
    ASSERT_GE(ab, 0);
    EXPECT_EQ(grid->horizontalHeader()->visualIndex(da), 1);
    // Numbers (question, scores, each answer's score) line up on the right; the answer and the
    // settings on the left.
    for (int c = 0; c < model->columnCount(); ++c) {
        if (grid->isColumnHidden(c))
            continue;
        const QString title = model->headerData(c, Qt::Horizontal).toString();
        const bool number = title != u"答案"_s && title != u"单选多选"_s && title != u"部分设置"_s;
        const auto align = Qt::Alignment(model->index(0, c).data(Qt::TextAlignmentRole).toInt());
        EXPECT_EQ(bool(align & Qt::AlignRight), number) << title.toStdString();
    }
    ASSERT_TRUE(model->setData(model->index(1, da), u"AB"_s));
    ASSERT_TRUE(model->setData(model->index(1, ab), 2.0));
    EXPECT_EQ(grade(u"select th, da, AB from \"0A\" order by th"_s), (QStringList{u"1|~|0"_s, u"2|AB|2"_s}));
}

} // namespace

namespace {

// Opened without the data module, the window does not come up; the opener reports the error.
TEST(AnswerKeyWindowAlone, NeedsTheDataModule) {
    TestHome home;
    ASSERT_FALSE(Tdm::exists());
    EXPECT_THROW(Tbzda window, AppError);
}

} // namespace

namespace {

// The read button over the real link library and the simulated reader: one key card is requested,
// its record written as key B, and the run ends after that card.
TEST_F(AnswerKeyWindow, ReadButtonReadsOneKeyCardFromTheReader) {
    home.writeFile(QStringLiteral("formatfile/card1.txt"), "\"B/\"\n\"K 1 03 05 A/\"\n");
    SimulatedReaderLink link;
    omrsim::Simulator &reader = link.reader();

    setUpSubject(u"物理"_s, u"卡1"_s, u"3"_s, u"6"_s);
    range(u"1"_s, u"3"_s, u"2"_s);
    click("CBdaxt"); // papers differ
    // Paper letter, 22 positions of exam number, subject and subjective field, then the answers.
    const std::string card = "B" + std::string(22, '0') + "AHE";
    reader.loadDeck({card, "A" + std::string(22, '0') + "CCC"});
    window->setKeyCardReader({}); // the reading loop itself
    click("BitBtn5");
    ASSERT_TRUE(reader.settle());

    EXPECT_EQ(reader.cardsFed(), 1) << "a key-card run reads one card";
    EXPECT_EQ(grade(u"select da from \"0B\" order by th"_s), (QStringList{u"A"_s, u"AB"_s, u"E"_s}));
    EXPECT_EQ(grade(u"select count(*) from \"0A\" where da is not null"_s), QStringList{u"0"_s});
    EXPECT_TRUE(w<QRadioButton>("B")->isChecked());
    EXPECT_EQ(grade(u"select TFdaxt from csk"_s), QStringList{u"0"_s});
}

} // namespace

namespace {

// Enter walks the score boxes and presses nothing on the way: only Enter on the button at the end
// of a walk saves. (Saving the split empties both keys, so a stray Enter must never do it.)
TEST_F(AnswerKeyWindow, EnterWalksTheScoreBoxesAndSavesOnlyOnTheirButton) {
    choose("ComboBox1", u"高一"_s);
    choose("ComboBoxkm", u"物理"_s);
    choose("ComboBoxkp", u"卡1"_s);
    w<QTabWidget>("PageControl1")->setCurrentIndex(1);
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    type("Editdx", u"2"_s);
    type("Editkgzf", u"4"_s);
    type("Editzgzf", u"0"_s);

    auto enter = [] { QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return); };
    w<QLineEdit>("Editdx")->setFocus();
    enter();
    EXPECT_EQ(QApplication::focusWidget(), w<QLineEdit>("Editkgzf"));
    enter();
    EXPECT_EQ(QApplication::focusWidget(), w<QLineEdit>("Editzgzf"));
    enter();
    EXPECT_EQ(QApplication::focusWidget(), w<QPushButton>("BitBtn3"));
    EXPECT_EQ(grade(u"select dxts from csk"_s), QStringList{u"~"_s}); // nothing saved on the way
    EXPECT_EQ(grade(u"select count(*) from \"0A\""_s), QStringList{u"0"_s});
    enter();
    EXPECT_EQ(grade(u"select dxts, kgfs from csk"_s), QStringList{u"2|4"_s});
    EXPECT_EQ(QApplication::focusWidget(), w<QLineEdit>("Edit5"));

    // Enter in the range boxes moves on without touching the split just saved.
    type("Edit5", u"1"_s);
    type("Edit6", u"2"_s);
    type("Edit7", u"2"_s);
    type("Edit8", u"0"_s);
    sql::exec(dm.gradedb(), u"update \"0A\" set da = 'C'"_s);
    for (const char *next : {"Edit6", "Edit7", "Edit8"}) {
        enter();
        EXPECT_EQ(QApplication::focusWidget(), w<QLineEdit>(next));
    }
    enter();
    EXPECT_EQ(QApplication::focusWidget(), w<QPushButton>("BitBtn4"));
    EXPECT_EQ(grade(u"select count(*) from \"0A\" where da = 'C' and df is null"_s), QStringList{u"2"_s});
    enter();
    EXPECT_EQ(grade(u"select th, da, df from \"0A\" order by th"_s), (QStringList{u"1|C|2"_s, u"2|C|2"_s}));
    EXPECT_TRUE(prompt.shown().isEmpty());
}

} // namespace
