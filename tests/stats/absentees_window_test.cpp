/*
 * Drives the absentee list window through its widgets against small databases and checks what it
 * shows, exports and prints. The fixture writes the exam, grade, subjects and score tables before
 * it builds the window, and a scripted prompt records messages and gives queued answers in place
 * of the dialogs. A choice of grade, then subject, then class leads to the result page; the order
 * matters because an earlier choice resets or refills the later lists. The grid is compared as
 * rows of cells joined by "|".
 */
#include "data/sql.h"
#include "data/tdm.h"
#include "stats/summaries/absentees_window.h"
#include "tests/support/choose_item.h"
#include "tests/support/named_child.h"
#include "tests/support/preview_pdf.h"
#include "tests/support/print_to.h"
#include "tests/support/query_rows.h"
#include "tests/support/scripted_prompt.h"
#include "tests/support/test_db.h"
#include "tests/support/test_world.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGroupBox>
#include <QPushButton>
#include <QSqlDatabase>
#include <QTabWidget>
#include <QTableView>

#include <gtest/gtest.h>

#include <memory>

using namespace Qt::StringLiterals;

namespace {

// Exam 期中 is active; grade 高一 (code 1) has the score tables of 语文 and 数学 with absence marks,
// 英语's table has no absence column and 物理 has no table.
class AbsenteesWindow : public ::testing::Test, protected TestWorld {
protected:
    // The window is built last, over data that already exists; the inner block ends the life of
    // the grade's TestDb before that.
    void SetUp() override {
        const QSqlDatabase sys = dm->sysdb();
        sql::exec(sys, u"INSERT INTO ksgl(ksID, ksname, ksdate, ksman, TFactive) VALUES (1,'期中',"
                       "'2026-11-01','',1)"_s);
        sql::exec(sys, u"INSERT INTO NJZD(NJID, NJName) VALUES (1,'高一')"_s);
        sql::exec(sys,
                  u"INSERT INTO KMZD(KMID, KMName) VALUES (1,'语文'),(2,'数学'),(3,'英语'),(4,'物理')"_s);
        {
            const TestDb grade(addGradeDatabase(u"期中"_s, 1));
            for (const QString &t : {u"cj1"_s, u"cj2"_s})
                sql::exec(grade.db(),
                          u"create table "_s + t +
                              u" (kh varchar(20) primary key, xm varchar(10), bjdm varchar(10), zcj float, "
                              "gsbz varchar(4), qk varchar(10))"_s);
            // Only 05 counts as an absentee of class 01 in this table: 03 is marked but belongs to
            // class 02, and 01 has a null mark.
            sql::exec(grade.db(), u"insert into cj1 (kh, xm, bjdm, qk) values ('03', '丙', '02', '缺考'), "
                                  "('01', '甲', '01', null), ('05', '戊', '01', '缺考')"_s);
            // 04 is a row the query window added: no absence mark.
            sql::exec(grade.db(), u"insert into cj2 (kh, xm, bjdm, qk) values ('05', '戊', '01', '缺考'), "
                                  "('02', '乙', '01', '缺考'), ('04', '丁', '02', null)"_s);
            sql::exec(grade.db(), u"create table cj3 (kh varchar(20), xm varchar(10), bjdm varchar(10))"_s);
            sql::exec(grade.db(), u"insert into cj3 values ('01', '甲', '01')"_s);
        }
        window = std::make_unique<TFormQKWJ>();
    }
    // The window goes first, while the prompt and the test world are still alive.
    void TearDown() override { window.reset(); }
    template <typename T> T *child(const char *name) { return namedChild<T>(*window, name); }
    void choose(const char *combo, const QString &text) { chooseItem(child<QComboBox>(combo), text); }
    QStringList items(const char *combo) {
        auto *box = child<QComboBox>(combo);
        QStringList out;
        for (int i = 0; i < box->count(); ++i)
            out << box->itemText(i);
        return out;
    }
    // Opens the result page from the choice page.
    void showResult() {
        auto *tabs = child<QTabWidget>("PageControl1");
        // QTabWidget signals currentChanged only when the index changes, so going back to page 0
        // first makes every call load the result again, even when page 1 is already open.
        tabs->setCurrentIndex(0);
        tabs->setCurrentIndex(1);
    }
    QStringList gridRows() { return modelRows(*child<QTableView>("DBGridEh1")->model()); }

    ScriptedPrompt prompt;
    std::unique_ptr<TFormQKWJ> window;
};

TEST_F(AbsenteesWindow, ChoicesAndTheirRefusals) {
    EXPECT_EQ(items("ComboBoxkm"), (QStringList{u"语文"_s, u"数学"_s, u"英语"_s, u"物理"_s, AllSubjects}));
    choose("ComboBoxkm", u"数学"_s);
    EXPECT_EQ(prompt.texts(), QStringList{u"请选择要统计的年级！"_s});
    EXPECT_EQ(child<QComboBox>("ComboBoxkm")->currentIndex(), -1);
    prompt.clear();
    child<QTabWidget>("PageControl1")->setCurrentIndex(1);
    EXPECT_EQ(prompt.texts(), QStringList{u"请选择完整要统计的单位！"_s});
    EXPECT_EQ(child<QTabWidget>("PageControl1")->currentIndex(), 0);

    prompt.clear();
    choose("ComboBoxnj", u"高一"_s);
    EXPECT_EQ(child<QComboBox>("ComboBoxkm")->currentText(), AllSubjects);
    EXPECT_EQ(items("ComboBoxbj"), QStringList{AllClasses});
    choose("ComboBoxkm", u"数学"_s);
    // The classes are the distinct bjdm values of the subject's score table, here 01 and 02 from
    // the three rows of cj2, after the entry for every class.
    EXPECT_EQ(items("ComboBoxbj"), (QStringList{AllClasses, u"01"_s, u"02"_s}));
    // Choosing the grade again leaves the single entry for every class.
    choose("ComboBoxnj", u"高一"_s);
    EXPECT_EQ(items("ComboBoxbj"), QStringList{AllClasses});
    // 物理 has code 4 and there is no cj4, so the choice itself is refused and the box is left
    // without a selection.
    choose("ComboBoxkm", u"物理"_s);
    EXPECT_EQ(prompt.texts(), QStringList{u"无该科目成绩数据！"_s});
    EXPECT_EQ(child<QComboBox>("ComboBoxkm")->currentIndex(), -1);

    // A score table without the absence column: said, and the list stays empty.
    prompt.clear();
    // cj3 exists, so this choice passes; the absent qk column is reported only when the result
    // page opens, and that page stays open, unlike after an incomplete choice.
    choose("ComboBoxkm", u"英语"_s);
    showResult();
    EXPECT_EQ(prompt.texts(), QStringList{NoAbsenceColumnMessage});
    EXPECT_EQ(child<QTabWidget>("PageControl1")->currentIndex(), 1);
    EXPECT_TRUE(gridRows().isEmpty());
}

TEST_F(AbsenteesWindow, EachListInItsFrame) {
    const std::pair<const char *, QString> frames[] = {
        {"ComboBoxnj", u" 年级选择 "_s}, {"ComboBoxkm", u" 科目选择 "_s}, {"ComboBoxbj", u" 班级选择 "_s}};
    for (const auto &[combo, title] : frames) {
        auto *group = qobject_cast<QGroupBox *>(child<QComboBox>(combo)->parentWidget());
        ASSERT_NE(group, nullptr) << combo;
        EXPECT_EQ(group->title(), title) << combo;
    }
}

TEST_F(AbsenteesWindow, ListsOneSubjectThenEverySubjectOfTheChosenClass) {
    choose("ComboBoxnj", u"高一"_s);
    choose("ComboBoxkm", u"数学"_s);
    choose("ComboBoxbj", u"01"_s);
    showResult();
    // cj2 was filled with 05, 02 and 04 in that order; 04 has no mark and is in class 02, so 02
    // and 05 remain, sorted by number.
    EXPECT_EQ(gridRows(), (QStringList{u"02|乙|01|数学|缺考"_s, u"05|戊|01|数学|缺考"_s}));
    // Every subject keeps the class chosen under one subject; without a name table the rows stay in
    // subject order.
    choose("ComboBoxkm", AllSubjects);
    EXPECT_EQ(child<QComboBox>("ComboBoxbj")->currentText(), u"01"_s);
    showResult();
    EXPECT_EQ(gridRows(),
              (QStringList{u"05|戊|01|语文|缺考"_s, u"02|乙|01|数学|缺考"_s, u"05|戊|01|数学|缺考"_s}));
    // With the grade's name table the names come from it and the rows go by exam number.
    sql::exec(dm->sysdb(), u"create table xmk1 (kh varchar(20), ksname varchar(10))"_s);
    // Only 05 has a name here, so 02 keeps 乙 from its score table, while 05 becomes 王五 under both
    // subjects.
    sql::exec(dm->sysdb(), u"insert into xmk1 values ('05', '王五')"_s);
    showResult();
    EXPECT_EQ(gridRows(),
              (QStringList{u"02|乙|01|数学|缺考"_s, u"05|王五|01|语文|缺考"_s, u"05|王五|01|数学|缺考"_s}));
    EXPECT_TRUE(prompt.texts().isEmpty());
}

TEST_F(AbsenteesWindow, ExportsAndPrintsUnderTheChoiceNames) {
    choose("ComboBoxnj", u"高一"_s);
    choose("ComboBoxkm", u"数学"_s);
    choose("ComboBoxbj", u"01"_s);
    showResult();
    // The answers are queued before the click, in the order they are used: name and filter for the
    // save dialog, then Ok for the message after it. The name has no suffix, yet the file ends up
    // as absent.txt.
    prompt.answer(QStringList{u"absent"_s, u"文本文件(*.txt)"_s}).answer(Prompt::Ok);
    child<QPushButton>("BitBtn2")->click();
    ASSERT_EQ(prompt.shown().size(), 2);
    EXPECT_EQ(prompt.shown()[0].kind, u"save"_s);
    EXPECT_EQ(prompt.shown()[0].arguments,
              QStringList{home.path(u"Export/期中高一科目数学01班缺考考生统计"_s)});
    EXPECT_EQ(prompt.last().text, u"数据导出成功！\n"_s + home.path(u"Export/absent.txt"_s));
    QFile exported(home.path(u"Export/absent.txt"_s));
    ASSERT_TRUE(exported.open(QIODevice::ReadOnly));
    // The first three bytes, the length of a UTF-8 byte order mark, are dropped, since they would
    // spoil the comparison with the heading.
    const QStringList lines = QString::fromUtf8(exported.readAll().mid(3)).split(u"\r\n"_s);
    EXPECT_EQ(lines.mid(0, 3), (QStringList{u"考号\t姓名\t班级\t科目\t缺考"_s, u"02\t乙\t01\t数学\t缺考"_s,
                                            u"05\t戊\t01\t数学\t缺考"_s}));

    const QString pdf = home.path(u"absent.pdf"_s);
    // The click is handed over as a function, so that the helper can run it itself and save the
    // resulting preview.
    ASSERT_FALSE(savePreviewAsPdf([this] { child<QPushButton>("BitBtn3")->click(); }, prompt, pdf).isEmpty());
    ASSERT_GT(QFileInfo(pdf).size(), 0);
    const QString text = pdfText(pdf);
    EXPECT_TRUE(text.contains(u"期中高一 科目:数学01 班缺考考生统计"_s)) << text.toStdString();
    EXPECT_TRUE(text.contains(u"戊"_s)) << text.toStdString();
}

} // namespace
