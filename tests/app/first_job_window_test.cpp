// The README's first job walked through the windows word for word: each step opens its window
// through the main window's menu item and finds every page, box, button and grid column by the text
// the README quotes, so a README that names a control the windows do not show fails here. The cards
// come from the simulated reader in the order examples/start-reader gives them.
#include "app/main_window.h"
#include "data/sql.h"
#include "data/tdm.h"
#include "tests/support/choose_item.h"
#include "tests/support/print_to.h"
#include "tests/support/query_rows.h"
#include "tests/support/scripted_prompt.h"
#include "tests/support/simulated_reader.h"
#include "tests/support/test_home.h"
#include "tests/support/typing.h"
#include "tests/support/when_modal.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QRadioButton>
#include <QStyleOption>
#include <QTabWidget>
#include <QTableView>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <utility>

using namespace Qt::StringLiterals;

namespace {

const QString kExamples = QStringLiteral(TESS_EXAMPLES_DIR "/");

// The visible control of the window that shows text: a button by its caption (a tool button by
// its caption or hint), a check box or radio button by its caption. Fails the test when none does.
template <typename T = QAbstractButton> T *shown(QWidget *window, const QString &text) {
    for (T *control : window->findChildren<T *>()) {
        if (control->isVisible() && (control->text() == text || control->toolTip() == text))
            return control;
    }
    ADD_FAILURE() << "no control shows \"" << text.toStdString() << "\"";
    return nullptr;
}

void press(QWidget *window, const QString &text) {
    QAbstractButton *button = shown(window, text);
    ASSERT_NE(button, nullptr);
    ASSERT_TRUE(button->isEnabled()) << text.toStdString();
    button->click();
}

// Shows the page of the window's tabs titled text.
void page(QWidget *window, const QString &text) {
    for (QTabWidget *tabs : window->findChildren<QTabWidget *>()) {
        for (int i = 0; i < tabs->count(); ++i) {
            if (tabs->tabText(i) == text) {
                tabs->setCurrentIndex(i);
                ASSERT_EQ(tabs->currentIndex(), i) << "page \"" << text.toStdString() << "\" refused";
                return;
            }
        }
    }
    ADD_FAILURE() << "no page \"" << text.toStdString() << "\"";
}

// The widget of type T that a label or group box titled text names: the label's buddy, the widget
// beside the label in its layout, or the one inside the group box.
template <typename T> T *field(QWidget *window, const QString &text) {
    for (QGroupBox *box : window->findChildren<QGroupBox *>()) {
        if (box->title() == text && box->isVisible()) {
            if (T *inside = box->findChild<T *>())
                return inside;
        }
    }
    for (QLabel *label : window->findChildren<QLabel *>()) {
        if (label->text() != text || !label->isVisible())
            continue;
        if (T *buddy = qobject_cast<T *>(label->buddy()))
            return buddy;
        // The next widget of the same type to the right of the label, on its line.
        const QPoint at = label->mapTo(window, QPoint(label->width(), label->height() / 2));
        T *nearest = nullptr;
        int best = 0;
        for (T *candidate : window->findChildren<T *>()) {
            if (!candidate->isVisible())
                continue;
            const QRect r(candidate->mapTo(window, QPoint(0, 0)), candidate->size());
            if (at.y() < r.top() || at.y() > r.bottom() || r.left() < at.x() - 2)
                continue;
            if (!nearest || r.left() < best) {
                nearest = candidate;
                best = r.left();
            }
        }
        if (nearest)
            return nearest;
    }
    ADD_FAILURE() << "no box named \"" << text.toStdString() << "\"";
    return nullptr;
}

void choose(QWidget *window, const QString &box, const QString &item) {
    auto *combo = field<QComboBox>(window, box);
    ASSERT_NE(combo, nullptr);
    chooseItem(combo, item);
}

void fill(QWidget *window, const QString &box, const QString &text) {
    auto *edit = field<QLineEdit>(window, box);
    ASSERT_NE(edit, nullptr);
    edit->setText(text);
}

// The column of the grid titled title.
int column(const QTableView *grid, const QString &title) {
    const QAbstractItemModel *model = grid->model();
    for (int c = 0; c < model->columnCount(); ++c) {
        if (model->headerData(c, Qt::Horizontal).toString().trimmed() == title && !grid->isColumnHidden(c))
            return c;
    }
    ADD_FAILURE() << "no column \"" << title.toStdString() << "\"";
    return -1;
}

// The visible grid of the window.
QTableView *grid(QWidget *window) {
    for (QTableView *view : window->findChildren<QTableView *>()) {
        if (view->isVisible())
            return view;
    }
    ADD_FAILURE() << "no grid shown";
    return nullptr;
}

// Types into the cell that has the cursor, which must be in the column titled title; Tab moves on
// to the next cell when asked.
void typeInto(QTableView *view, const QString &title, const QString &text, bool tab = false) {
    ASSERT_EQ(view->currentIndex().column(), column(view, title)) << title.toStdString();
    QWidget *cell = typeAtCursor(text);
    ASSERT_NE(cell, nullptr);
    ASSERT_TRUE(view->isAncestorOf(cell)) << "the cursor is not in the grid";
    if (tab)
        QTest::keyClick(cell, Qt::Key_Tab);
}

// Chooses item in the window's visible combo box that offers it.
void chooseOffered(QWidget *window, const QString &item) {
    for (QComboBox *combo : window->findChildren<QComboBox *>()) {
        if (combo->isVisible() && combo->findText(item) >= 0) {
            chooseItem(combo, item);
            return;
        }
    }
    ADD_FAILURE() << "no box offers \"" << item.toStdString() << "\"";
}

// The row of the grid whose column title holds value.
int rowOf(const QTableView *view, const QString &title, const QString &value) {
    const int c = column(view, title);
    for (int r = 0; r < view->model()->rowCount(); ++r) {
        if (view->model()->index(r, c).data().toString().trimmed() == value)
            return r;
    }
    ADD_FAILURE() << "no row with " << title.toStdString() << " " << value.toStdString();
    return -1;
}

// Keys pressed where the keyboard focus is, as a user presses them.
void key(Qt::Key k, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QWidget *focus = QApplication::focusWidget();
    ASSERT_NE(focus, nullptr) << "nothing has the keyboard focus";
    QTest::keyClick(focus, k, modifiers);
}

// The caption or hint of the button that has the keyboard focus, or an empty text.
QString focusedButton() {
    auto *button = qobject_cast<QAbstractButton *>(QApplication::focusWidget());
    if (!button)
        return {};
    return button->text().isEmpty() ? button->toolTip() : button->text();
}

// Presses Tab until the button showing text has the focus (at most once round the window).
void tabTo(const QString &text) {
    for (int i = 0; i < 40 && focusedButton() != text; ++i)
        key(Qt::Key_Tab);
    ASSERT_EQ(focusedButton(), text) << "Tab never reaches \"" << text.toStdString() << "\"";
}

// Presses Ctrl+Tab until the page titled text is shown.
void pageByKeys(QWidget *window, const QString &text) {
    auto *tabs = window->findChild<QTabWidget *>();
    ASSERT_NE(tabs, nullptr);
    for (int i = 0; i < 8 && tabs->tabText(tabs->currentIndex()) != text; ++i)
        key(Qt::Key_Tab, Qt::ControlModifier);
    ASSERT_EQ(tabs->tabText(tabs->currentIndex()), text);
}

// Whether the control with the keyboard focus is drawn with its focus mark.
bool focusShows() {
    QWidget *focus = QApplication::focusWidget();
    if (!focus)
        return false;
    QStyleOption option;
    option.initFrom(focus);
    return option.state.testFlag(QStyle::State_HasFocus) &&
           option.state.testFlag(QStyle::State_KeyboardFocusChange);
}

class FirstJobWindows : public ::testing::Test {
protected:
    void SetUp() override {
        for (const QString &name : QDir(kExamples + u"formatfile"_s).entryList(QDir::Files))
            ASSERT_TRUE(QFile::copy(kExamples + u"formatfile/"_s + name, home.path(u"formatfile/"_s + name)));
        loadFirstJobDeck(link.reader(), kExamples);

        dm.openSystemDatabase();
        main = std::make_unique<Tmain>();
        main->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(main.get()));
    }
    void TearDown() override { main.reset(); }

    // Opens the window of the main window's menu item and does the step in it, then closes it.
    void step(const char *item, const std::function<void(QWidget *)> &work) {
        QAction *action = main->command(QString::fromLatin1(item));
        ASSERT_NE(action, nullptr) << item;
        ASSERT_TRUE(action->isEnabled()) << item;
        inWindow([action] { action->trigger(); }, work, item);
    }

    // The same, the window opened from the keyboard as the README says: Alt and the menu's letter,
    // then the item's letter in the menu.
    void stepByKeys(Qt::Key menu, Qt::Key item, const std::function<void(QWidget *)> &work) {
        main->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(main.get()));
        const auto open = [&] {
            QTest::keyClick(main.get(), menu, Qt::AltModifier);
            QWidget *shown = QApplication::activePopupWidget();
            ASSERT_NE(shown, nullptr) << "no menu opened";
            QTest::keyClick(shown, item);
        };
        inWindow(open, work, "the menu item");
    }

    // Does the work in the window that opening shows, then closes it; fails when no window opened.
    void inWindow(const std::function<void()> &opening, const std::function<void(QWidget *)> &work,
                  const char *what) {
        bool done = false;
        whenModal([&](QWidget *window) {
            window->activateWindow();
            EXPECT_TRUE(QTest::qWaitForWindowActive(window));
            work(window);
            done = true;
            window->close();
        });
        opening();
        EXPECT_TRUE(done) << what;
    }

    QStringList rows(const QSqlDatabase &db, const QString &text) {
        QSqlQuery q = sql::exec(db, text);
        return queryRows(q);
    }

    TestHome home;
    ScriptedPrompt prompt;
    SimulatedReaderLink link;
    Tdm dm;
    std::unique_ptr<Tmain> main;
};

TEST_F(FirstJobWindows, TheReadmeStepsGiveItsTotals) {
    // 3. "系统设置(&C)" → "选择机型(&M)  Alt+M": choose "KV-&S10/12        (全自动串口型)", "确定".
    ASSERT_EQ(main->command(u"M1"_s)->text(), u"选择机型(&M)  Alt+M"_s);
    step("M1", [](QWidget *w) {
        QRadioButton *model = shown<QRadioButton>(w, u"KV-&S10/12        (全自动串口型)"_s);
        ASSERT_NE(model, nullptr);
        model->click();
        press(w, u"确定"_s);
    });
    ASSERT_TRUE(prompt.shown().isEmpty()) << prompt.texts().join(u'|').toStdString();

    // 4. "考试管理(&G)  Alt+G": "新建(&N)", "考试名称：" 期中考试, "新建完成后自动至激活状态" ticked, "确定".
    ASSERT_EQ(main->command(u"G1"_s)->text(), u"考试管理(&G)  Alt+G"_s);
    step("G1", [](QWidget *w) {
        whenModal([](QWidget *created) {
            fill(created, u"考试名称："_s, u"期中考试"_s);
            QCheckBox *active = shown<QCheckBox>(created, u"新建完成后自动至激活状态"_s);
            ASSERT_NE(active, nullptr);
            EXPECT_TRUE(active->isChecked());
            press(created, u"确定"_s);
        });
        press(w, u"新建(&N)"_s);
    });
    ASSERT_TRUE(prompt.shown().isEmpty()) << prompt.texts().join(u'|').toStdString();
    EXPECT_EQ(rows(dm.sysdb(), u"select ksname, TFactive from ksgl"_s), QStringList{u"期中考试|1"_s});

    // 5. "基本信息(&H)  Alt+H". The "    考号元素    " page already places the elements. On each page
    // below press "编辑", "增加", type, "保存".
    ASSERT_EQ(main->command(u"H1"_s)->text(), u"基本信息(&H)  Alt+H"_s);
    step("H1", [](QWidget *w) {
        page(w, u"    考号元素    "_s);
        page(w, u"    年级信息     "_s);
        press(w, u"编辑"_s);
        press(w, u"增加"_s);
        typeInto(grid(w), u"年级名称"_s, u"初一"_s);
        press(w, u"保存"_s);
        QTableView *grades = grid(w);
        ASSERT_NE(grades, nullptr);
        EXPECT_EQ(grades->model()->index(0, column(grades, u"年级编号"_s)).data().toString(), u"01"_s);

        page(w, u"     科目信息    "_s);
        press(w, u"编辑"_s);
        press(w, u"增加"_s);
        QTableView *subjects = grid(w);
        ASSERT_NE(subjects, nullptr);
        typeInto(subjects, u"科目名称"_s, u"数学"_s);
        EXPECT_NE(subjects->model()->index(0, column(subjects, u"是否多科"_s)).data(Qt::CheckStateRole),
                  QVariant(Qt::Checked));
        press(w, u"保存"_s);

        page(w, u"    格式文件    "_s);
        press(w, u"编辑"_s);
        press(w, u"增加"_s);
        QTableView *cards = grid(w);
        ASSERT_NE(cards, nullptr);
        typeInto(cards, u"类型名称"_s, u"标准卡"_s, true);
        typeInto(cards, u"类型定义"_s, u"mark"_s);
        const QModelIndex absence = cards->model()->index(0, column(cards, u"有无缺考位"_s));
        cards->setCurrentIndex(absence);
        EXPECT_TRUE(cards->model()->setData(absence, Qt::Checked, Qt::CheckStateRole));
        press(w, u"保存"_s);
    });
    ASSERT_TRUE(prompt.shown().isEmpty()) << prompt.texts().join(u'|').toStdString();
    EXPECT_EQ(rows(dm.sysdb(), u"select NJID, NJName from NJZD"_s), QStringList{u"01|初一"_s});
    EXPECT_EQ(rows(dm.sysdb(), u"select KMID, KMName, TFKM from KMZD"_s), QStringList{u"0|数学|0"_s});
    EXPECT_EQ(rows(dm.sysdb(), u"select WJName, WJPath, qk from GSWJ"_s), QStringList{u"标准卡|mark|1"_s});

    // 6. "报名信息(&R)" → "报名信息录入(&B)": choose 初一, "读卡(&R)...". Five examinees are stored
    // ("读卡总数：" 5).
    ASSERT_EQ(main->command(u"N2"_s)->text(), u"报名信息录入(&B)"_s);
    prompt.setAcceptAll(true);
    step("N2", [](QWidget *w) {
        chooseOffered(w, u"初一"_s);
        press(w, u"读卡(&R)..."_s);
        auto *total = field<QLineEdit>(w, u"读卡总数："_s);
        ASSERT_NE(total, nullptr);
        EXPECT_EQ(total->text(), u"5"_s);
    });
    EXPECT_EQ(rows(dm.sysdb(), u"select kh, ksname from xmk1 order by kh"_s),
              (QStringList{u"0101001|王小明"_s, u"0101002|李华"_s, u"0101003|张伟"_s, u"0102001|刘芳"_s,
                           u"0102002|陈静"_s}));
    QStringList before = prompt.texts();

    // 7. "阅卷录入(&F)" → "标答录入(&D)  Alt+D" (keys Alt+F, D).
    ASSERT_EQ(main->command(u"N3"_s)->text(), u"标答录入(&D)  Alt+D"_s);
    stepByKeys(Qt::Key_F, Qt::Key_D, [](QWidget *w) {
        ASSERT_EQ(w->windowTitle(), u"标准答案录入"_s);
        page(w, u" 常规设置 "_s);
        choose(w, u" 选择年级 "_s, u"初一"_s);
        choose(w, u" 选择科目 "_s, u"数学"_s);
        choose(w, u" 选择卡片 "_s, u"标准卡"_s);
        page(w, u" 分数设置 "_s);
        fill(w, u"试题总数"_s, u"10"_s);
        fill(w, u"客观总分"_s, u"20"_s);
        fill(w, u"主观总分"_s, u"30"_s);
        press(w, u"保存分题(&I)"_s);
        fill(w, u"起始题号"_s, u"1"_s);
        fill(w, u"终止题号"_s, u"10"_s);
        fill(w, u"每题得分"_s, u"2"_s);
        fill(w, u"部分得分"_s, u"1"_s);
        press(w, u"保存分数(&S)"_s);
        page(w, u" 录入答案 "_s);
        QCheckBox *same = shown<QCheckBox>(w, u"A、B卷答案相同"_s);
        ASSERT_NE(same, nullptr);
        same->click();
        EXPECT_FALSE(same->isChecked());
        press(w, u"读卡(R).."_s);
        press(w, u"读卡(R).."_s);
    });
    const QSqlDatabase grade = dm.gradedb();
    EXPECT_EQ(rows(grade, u"select group_concat(da, '') from (select da from \"0A\" order by th)"_s),
              QStringList{u"ABCDABABCDABD"_s});
    EXPECT_EQ(rows(grade, u"select group_concat(da, '') from (select da from \"0B\" order by th)"_s),
              QStringList{u"DCBAABDDCBAAB"_s});

    // 8. "阅卷录入(&F)" → "机读阅卷(&M)": on "  选项设置  " choose "选择年级：" 初一 and "选择科目：" 数学
    // and tick "读缺考位"; then on "  录入答题  " press "读卡(&R).."; then "判分(&P).." says "判分完毕！".
    ASSERT_EQ(main->command(u"M2"_s)->text(), u"机读阅卷(&M)"_s);
    step("M2", [](QWidget *w) {
        page(w, u"  选项设置  "_s);
        choose(w, u"选择年级："_s, u"初一"_s);
        choose(w, u"选择科目："_s, u"数学"_s);
        QCheckBox *absence = shown<QCheckBox>(w, u"读缺考位"_s);
        ASSERT_NE(absence, nullptr);
        if (!absence->isChecked())
            absence->click();
        page(w, u"  录入答题  "_s);
        press(w, u"读卡(&R).."_s);
        press(w, u"判分(&P).."_s);
    });
    EXPECT_TRUE(prompt.texts().mid(before.size()).contains(u"判分完毕！"_s))
        << prompt.texts().mid(before.size()).join(u'|').toStdString();
    EXPECT_EQ(rows(dm.gradedb(), u"select kh, kgf, gsbz from cj0 order by kh"_s),
              (QStringList{u"0101001|20|A卷"_s, u"0101002|19|B卷"_s, u"0101003|18|A卷"_s, u"0102001|16|A卷"_s,
                           u"0102002|0|缺考"_s}));
    before = prompt.texts();

    // 9. "阅卷录入(&F)" → "录入成绩登录卡(&K)": on "  选项设置  " choose 初一 and 数学; on
    // "  手工录入成绩卡  " press "编辑", type the "主观分" column (0102002 keeps its 0), "保存".
    ASSERT_EQ(main->command(u"N9"_s)->text(), u"录入成绩登录卡(&K)"_s);
    step("N9", [](QWidget *w) {
        page(w, u"  选项设置  "_s);
        chooseOffered(w, u"初一"_s);
        chooseOffered(w, u"数学"_s);
        page(w, u"  手工录入成绩卡  "_s);
        press(w, u"编辑"_s);
        QTableView *typed = grid(w);
        ASSERT_NE(typed, nullptr);
        const std::pair<QString, QString> scores[] = {{u"0101001"_s, u"25"_s},
                                                      {u"0101002"_s, u"22"_s},
                                                      {u"0101003"_s, u"18"_s},
                                                      {u"0102001"_s, u"27"_s}};
        for (const auto &[kh, score] : scores) {
            const QModelIndex cell =
                typed->model()->index(rowOf(typed, u"考号"_s, kh), column(typed, u"主观分"_s));
            typed->setCurrentIndex(cell);
            typed->edit(cell);
            typeInto(typed, u"主观分"_s, score);
        }
        // The absent examinee's cell shows the 0 marking stored; it is left as it is.
        EXPECT_EQ(typed->model()
                      ->index(rowOf(typed, u"考号"_s, u"0102002"_s), column(typed, u"主观分"_s))
                      .data()
                      .toString(),
                  u"0"_s);
        press(w, u"保存"_s);
    });

    // 10. "阅卷录入(&F)" → "成绩合成(&H)  Alt+H" (keys Alt+F, H): choose 初一 (数学 is listed,
    // already ticked), "合成(&H)": "成绩合成完毕！".
    ASSERT_EQ(main->command(u"H4"_s)->text(), u"成绩合成(&H)  Alt+H"_s);
    stepByKeys(Qt::Key_F, Qt::Key_H, [](QWidget *w) {
        ASSERT_EQ(w->windowTitle(), u"成绩合成"_s);
        chooseOffered(w, u"初一"_s);
        auto *subjects = field<QListWidget>(w, u" 选择科目 "_s);
        ASSERT_NE(subjects, nullptr);
        ASSERT_EQ(subjects->count(), 1);
        EXPECT_EQ(subjects->item(0)->text().trimmed(), u"数学"_s);
        EXPECT_EQ(subjects->item(0)->checkState(), Qt::Checked);
        press(w, u"合成(&H)"_s);
    });
    EXPECT_TRUE(prompt.texts().mid(before.size()).contains(u"成绩合成完毕！"_s))
        << prompt.texts().mid(before.size()).join(u'|').toStdString();

    // The totals: 王小明 45, 李华 41, 张伟 36, 刘芳 43, 陈静 0 (absent); grade ranks 1, 3, 4, 2, 5.
    EXPECT_EQ(rows(dm.gradedb(), u"select kh, zcj, njmc from cj0 order by kh"_s),
              (QStringList{u"0101001|45|1"_s, u"0101002|41|3"_s, u"0101003|36|4"_s, u"0102001|43|2"_s,
                           u"0102002|0|5"_s}));
    EXPECT_EQ(rows(dm.gradedb(), u"select xm, zcj from zcj order by kh"_s),
              (QStringList{u"王小明|45"_s, u"李华|41"_s, u"张伟|36"_s, u"刘芳|43"_s, u"陈静|0"_s}));
}

// README step 5 with the keyboard alone: Alt+H opens the window, Ctrl+Tab turns the pages, Tab
// reaches the toolbar's buttons and Space presses them; Tab out of a grid's last cell lands on "保存".
TEST_F(FirstJobWindows, StepFiveGoesWithTheKeyboardAlone) {
    bool done = false;
    whenModal([&](QWidget *w) {
        w->activateWindow();
        // The window system activates the window first, the application a moment later.
        ASSERT_TRUE(QTest::qWaitFor([w] { return QApplication::activeWindow() == w; }));
        ASSERT_NE(QApplication::focusWidget(), nullptr);
        EXPECT_TRUE(w->isAncestorOf(QApplication::focusWidget()));
        EXPECT_TRUE(focusShows()) << "the first focused control shows no focus mark";
        // Turns to the page, puts its grid in editing and adds a row, all with keys; returns the grid.
        const auto addRowOn = [&](const QString &page) {
            pageByKeys(w, page);
            tabTo(u"编辑"_s);
            key(Qt::Key_Space);
            tabTo(u"增加"_s);
            key(Qt::Key_Space);
            return grid(w);
        };

        QTableView *grades = addRowOn(u"    年级信息     "_s);
        ASSERT_NE(grades, nullptr);
        typeInto(grades, u"年级名称"_s, u"初一"_s);
        key(Qt::Key_Tab);
        ASSERT_EQ(focusedButton(), u"保存"_s) << "Tab at the last cell stays in the grid";
        EXPECT_TRUE(focusShows());
        key(Qt::Key_Space);
        EXPECT_EQ(grades->model()->index(0, column(grades, u"年级编号"_s)).data().toString(), u"01"_s);

        QTableView *subjects = addRowOn(u"     科目信息    "_s);
        ASSERT_NE(subjects, nullptr);
        typeInto(subjects, u"科目名称"_s, u"数学"_s, true);
        ASSERT_EQ(subjects->currentIndex().column(), column(subjects, u"是否多科"_s));
        key(Qt::Key_Tab);
        ASSERT_EQ(focusedButton(), u"保存"_s);
        key(Qt::Key_Space);

        QTableView *cards = addRowOn(u"    格式文件    "_s);
        ASSERT_NE(cards, nullptr);
        typeInto(cards, u"类型名称"_s, u"标准卡"_s, true);
        typeInto(cards, u"类型定义"_s, u"mark"_s, true);
        key(Qt::Key_Tab);
        ASSERT_EQ(cards->currentIndex().column(), column(cards, u"有无缺考位"_s));
        key(Qt::Key_Space);
        // Shift+Tab goes back through the cells; Ctrl+Tab leaves the grid from any of them.
        key(Qt::Key_Backtab, Qt::ShiftModifier);
        EXPECT_EQ(cards->currentIndex().column(), column(cards, u"六位主观分"_s));
        key(Qt::Key_Tab, Qt::ControlModifier);
        ASSERT_EQ(focusedButton(), u"保存"_s);
        key(Qt::Key_Space);

        key(Qt::Key_Escape);
        done = true;
    });
    QTest::keyClick(main.get(), Qt::Key_H, Qt::AltModifier);
    EXPECT_TRUE(done);
    ASSERT_TRUE(prompt.shown().isEmpty()) << prompt.texts().join(u'|').toStdString();
    EXPECT_EQ(rows(dm.sysdb(), u"select NJID, NJName from NJZD"_s), QStringList{u"01|初一"_s});
    EXPECT_EQ(rows(dm.sysdb(), u"select KMID, KMName, TFKM from KMZD"_s), QStringList{u"0|数学|0"_s});
    EXPECT_EQ(rows(dm.sysdb(), u"select WJName, WJPath, TF6, qk from GSWJ"_s),
              QStringList{u"标准卡|mark|0|1"_s});
}

} // namespace
