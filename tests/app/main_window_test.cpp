/*
 * Checks the main window from outside, through object names, captions and the prompts it raises,
 * and never through its private state. One table of expected menus drives both the caption tests
 * and the enabled-state test, so a menu change is entered there first. The tool bar and Alt key
 * tests then press real buttons and keys, and a timer closes whatever modal window comes up,
 * because the call that opens it does not return before it closes. The exit tests script the
 * answer to the question beforehand, close the window by one of four routes and count which reader
 * driver was released.
 */
#include "app_fixture.h"

#include "app/about_dialog.h"
#include "app/menu_windows.h"
#include "app/shell_settings.h"
#include "data/sql.h"
#include "data/tdm.h"

#include <QApplication>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QShortcut>
#include <QStatusBar>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>

using namespace Qt::StringLiterals;

namespace {
// A menu as "name:caption" lines, "-" for a separator, a submenu by its object name and title.
QStringList render(const QMenu *menu) {
    // The separator test comes first and the submenu test second, so an action's own name and text
    // are used only for a plain item. The lines keep the menu's order, which makes a moved item
    // fail as surely as a renamed one. A submenu gives one line and its items are not walked: 演示程序
    // appears as "S1:演示程序" inside O1.
    QStringList out;
    for (const QAction *a : menu->actions()) {
        if (a->isSeparator())
            out << QStringLiteral("-");
        else if (a->menu())
            out << a->menu()->objectName() + QLatin1Char(':') + a->menu()->title();
        else
            out << a->objectName() + QLatin1Char(':') + a->text();
    }
    return out;
}

// One expected menu: name is the QMenu's object name, used to find it, and items holds the lines
// in exactly the form render() gives, with both spaces before "Alt+" and the "-" separators.
struct MenuCase {
    QString name;
    QString title;
    QStringList items;
};

const QList<MenuCase> &expectedMenus() {
    // S1 stands here twice on purpose: as a line of O1, where it is an entry of that menu, and as
    // a menu of its own, so that its two items are compared as well.
    static const QList<MenuCase> menus = {
        {u"C1"_s,
         u"系统设置(&C)"_s,
         {u"M1:选择机型(&M)  Alt+M"_s, u"H1:基本信息(&H)  Alt+H"_s, u"-"_s, u"G1:考试管理(&G)  Alt+G"_s}},
        {u"R1"_s, u"报名信息(&R)"_s, {u"N2:报名信息录入(&B)"_s, u"N7:报名信息处理(&L)  Alt+L"_s}},
        {u"F1"_s,
         u"阅卷录入(&F)"_s,
         {u"N3:标答录入(&D)  Alt+D"_s, u"M2:机读阅卷(&M)"_s, u"N9:录入成绩登录卡(&K)"_s, u"-"_s,
          u"k:导入单科成绩库(&I)"_s, u"-"_s, u"H4:成绩合成(&H)  Alt+H"_s}},
        {u"D1"_s,
         u"统计处理(&D)"_s,
         {u"K1:分数线设置(&A)"_s, u"-"_s, u"N4:单科成绩处理(&S)  Alt+S"_s, u"H2:多科成绩处理(&M)  Alt+M"_s,
          u"-"_s, u"N11:考试结果分析(&G)"_s, u"N16:考生答卷分析(&F)  Alt+F"_s, u"-"_s,
          u"L1:班级综合报表(&B)"_s, u"L2:历次成绩比较(&L)  Alt+L"_s, u"-"_s, u"W1:缺考考生统计(&W)"_s}},
        {u"N12"_s,
         u"数据管理(&B)"_s,
         {u"C2:数据库备份(&C)"_s, u"N13:数据库恢复(&R)  Alt+R"_s, u"UAltU1:数据库压缩(&U)  Alt+U"_s, u"-"_s,
          u"C3:清除成绩库(&D)  Alt+D"_s}},
        {u"O1"_s,
         u"其它功能(&O)"_s,
         {u"N15:机器数卡(&J)  Alt+J"_s, u"B1:背景设置(&B)  Alt+B"_s, u"N23:区位码查询(&Q)"_s, u"-"_s,
          u"OMR1:测试程序(&T)  Alt+T"_s, u"S1:演示程序"_s, u"H3:帮助主题(&H)"_s, u"-"_s,
          u"M3:意见反馈(&M)  Alt+M"_s, u"-"_s, u"Tessarine1:关于 Tessarine(&A)"_s}},
        {u"S1"_s, u"演示程序"_s, {u"P1:教学评估系统(&P)"_s, u"N22:信息录入系统(&I)"_s}},
    };
    return menus;
}

// The items that act today: the shell's own commands and the working windows built so far. A
// window added later is added here by hand.
const QStringList kEnabledItems = {
    u"B1"_s,  u"OMR1"_s, u"P1"_s,  u"N22"_s, u"H3"_s,  u"M3"_s,     u"Tessarine1"_s, u"M1"_s,
    u"H1"_s,  u"G1"_s,   u"N2"_s,  u"N3"_s,  u"M2"_s,  u"N9"_s,     u"H4"_s,         u"K1"_s,
    u"N4"_s,  u"N15"_s,  u"N23"_s, u"C2"_s,  u"N13"_s, u"UAltU1"_s, u"C3"_s,         u"N11"_s,
    u"N16"_s, u"N7"_s,   u"L1"_s,  u"W1"_s,  u"H2"_s,  u"L2"_s,     u"k"_s};

using MainWindow = ShellTest;

TEST_F(MainWindow, CaptionAndParts) {
    Tmain &w = window();
    EXPECT_EQ(w.objectName(), u"main"_s);
    EXPECT_EQ(w.windowTitle(), u"Tessarine2.8  For windows"_s);
    auto *image = w.findChild<QLabel *>(u"Image1"_s);
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(w.centralWidget(), image);
    EXPECT_TRUE(image->hasScaledContents());
    EXPECT_EQ(w.menuBar()->objectName(), u"MainMenu1"_s);
    auto *panel = w.statusBar()->findChild<QLabel *>(u"StatusPanel1"_s);
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->text(), shell::statusBarText());
    // Building and showing the window must not ask or report anything.
    EXPECT_TRUE(prompt.shown().isEmpty());
}

TEST_F(MainWindow, MenuBarHoldsTheMenusInOrderAndExitActsDirectly) {
    QStringList bar;
    // An entry without a menu is written by its own action name and text. Q1 must take that
    // branch: if exit became a menu, its line would carry the menu's object name and title
    // instead.
    for (const QAction *a : window().menuBar()->actions())
        bar << (a->menu() ? a->menu()->objectName() + u':' + a->menu()->title()
                          : a->objectName() + u':' + a->text());
    EXPECT_EQ(bar, QStringList({u"C1:系统设置(&C)"_s, u"R1:报名信息(&R)"_s, u"F1:阅卷录入(&F)"_s,
                                u"D1:统计处理(&D)"_s, u"N12:数据管理(&B)"_s, u"O1:其它功能(&O)"_s,
                                u"Q1:退出系统(&Q)"_s}));
}

TEST_F(MainWindow, EveryMenuHasItsItemsCaptionsAndSeparators) {
    for (const MenuCase &m : expectedMenus()) {
        SCOPED_TRACE(m.name.toStdString());
        // findChild searches the whole tree below the window, so S1 is found although it hangs
        // under O1 and not on the menu bar.
        auto *menu = window().findChild<QMenu *>(m.name);
        ASSERT_NE(menu, nullptr);
        EXPECT_EQ(menu->title(), m.title);
        EXPECT_EQ(render(menu), m.items);
    }
}

TEST_F(MainWindow, ItemsAreEnabledExactlyWhenTheyCanAct) {
    int checked = 0;
    for (const MenuCase &m : expectedMenus()) {
        for (const QString &line : m.items) {
            // The name is what stands before the first colon: "M1:选择机型(&M)  Alt+M" gives "M1". A
            // separator has no colon, so section() returns the whole "-", which the next test
            // skips together with the submenu S1.
            const QString name = line.section(u':', 0, 0);
            if (name == u"-"_s || name == u"S1"_s)
                continue;
            QAction *a = window().command(name);
            ASSERT_NE(a, nullptr) << name.toStdString();
            EXPECT_EQ(a->isEnabled(), kEnabledItems.contains(name)) << name.toStdString();
            ++checked;
        }
    }
    // Guards against a loop that passes because it looked at too little. The menus give 3 + 2 + 5
    // + 8 + 4 + 7 + 2 = 31 items, in table order, without separators and the S1 entry. Adding an
    // item to the table means raising this number.
    EXPECT_EQ(checked, 31);
    // Exit sits directly on the menu bar and so is not in the table.
    EXPECT_TRUE(window().command(u"Q1"_s)->isEnabled());
}

TEST_F(MainWindow, ToolBarButtonsCaptionsHintsAndSeparators) {
    auto *bar = window().findChild<QToolBar *>(u"ToolBar1"_s);
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(bar->toolButtonStyle(), Qt::ToolButtonTextUnderIcon);
    QStringList seen;
    for (QAction *a : bar->actions()) {
        if (a->isSeparator()) {
            seen << u"-"_s;
            continue;
        }
        // A separator was skipped above; for the other actions the bar must hold a real
        // QToolButton, since name, caption, hint and icon are read from the button and not from
        // the action.
        auto *button = qobject_cast<QToolButton *>(bar->widgetForAction(a));
        ASSERT_NE(button, nullptr);
        EXPECT_FALSE(button->icon().isNull()) << button->objectName().toStdString();
        seen << button->objectName() + u':' + button->text() + u':' + button->toolTip();
    }
    // Each entry is name:caption:hint. Caption and hint agree except on ToolButton1, which shows
    // 历次比较 and hints 图形比较, so the two must not be merged into one value. The bar also starts with
    // a separator.
    EXPECT_EQ(seen,
              QStringList({u"-"_s, u"ToolButton6:基本信息:基本信息"_s, u"-"_s,
                           u"ToolButton7:报名录入:报名录入"_s, u"-"_s, u"ToolButton10:标答设置:标答设置"_s,
                           u"ToolButton11:机读阅卷:机读阅卷"_s, u"ToolButton18:主观分:主观分"_s, u"-"_s,
                           u"ToolButton12:成绩合成:成绩合成"_s, u"-"_s, u"ToolButton13:单科处理:单科处理"_s,
                           u"ToolButton3:多科处理:多科处理"_s, u"-"_s, u"ToolButton15:数据分析:数据分析"_s,
                           u"ToolButton1:历次比较:图形比较"_s, u"-"_s, u"ToolButton17:退出系统:退出系统"_s}));
}

TEST_F(MainWindow, ToolBarButtonsFollowTheirMenuItems) {
    const QList<std::pair<QString, QString>> pairs = {
        {u"ToolButton6"_s, u"H1"_s},  {u"ToolButton7"_s, u"N2"_s},  {u"ToolButton10"_s, u"N3"_s},
        {u"ToolButton11"_s, u"M2"_s}, {u"ToolButton18"_s, u"N9"_s}, {u"ToolButton12"_s, u"H4"_s},
        {u"ToolButton13"_s, u"N4"_s}, {u"ToolButton3"_s, u"H2"_s},  {u"ToolButton15"_s, u"N11"_s},
        {u"ToolButton1"_s, u"L2"_s},  {u"ToolButton17"_s, u"Q1"_s}};
    for (const auto &[buttonName, item] : pairs) {
        SCOPED_TRACE(buttonName.toStdString());
        auto *button = window().findChild<QToolButton *>(buttonName);
        ASSERT_NE(button, nullptr);
        QAction *command = window().command(item);
        ASSERT_NE(command, nullptr);
        EXPECT_EQ(button->isEnabled(), command->isEnabled());
        // Equal states alone could be chance, so the item is flipped and the button must follow
        // both ways. The old state is put back before the click below, which depends on it.
        const bool was = command->isEnabled();
        command->setEnabled(!was);
        EXPECT_EQ(button->isEnabled(), !was);
        command->setEnabled(was);
        EXPECT_EQ(button->isEnabled(), was);

        // The spy watches the menu item's action, not the button: a click has to arrive as exactly
        // one trigger of the same command.
        QSignalSpy triggered(command, &QAction::triggered);
        // Exit asks before it closes. Cancel is scripted ahead of the click so that the window
        // stays open.
        if (item == u"Q1"_s)
            prompt.answer(Prompt::Cancel);
        if (button->isEnabled()) {
            // A working window opens modally: close it as soon as it shows. The timer ends with this
            // loop turn, so a button that opens no window leaves nothing behind to close a window of
            // a later test.
            QTimer closer;
            closer.setSingleShot(true);
            QObject::connect(&closer, &QTimer::timeout, [] {
                if (QWidget *modal = QApplication::activeModalWidget())
                    modal->close();
            });
            closer.start(0);
            button->click();
        }
        EXPECT_EQ(triggered.count(), button->isEnabled() ? 1 : 0);
    }
}

TEST_F(MainWindow, AboutOpensModallyAndDeletesItself) {
    QString opened;
    QPointer<QWidget> about;
    // Queued before the trigger because trigger() does not return while the dialog is open; the
    // timer fires inside the dialog's own event loop. If no dialog is up by then, opened stays
    // empty and the comparison below fails.
    QTimer::singleShot(0, [&] {
        about = QApplication::activeModalWidget();
        if (!about)
            return;
        opened = about->objectName();
        if (auto *ok = about->findChild<QPushButton *>(u"BitBtn1"_s))
            ok->click();
    });
    window().command(u"Tessarine1"_s)->trigger();
    EXPECT_EQ(opened, u"FormAbout"_s);
    // A deleteLater() is carried out only when control gets back to a suitable event loop, which
    // does not happen within the test body. Sending the DeferredDelete events by hand lets the
    // QPointer show whether the dialog is really gone.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(about.isNull());
    EXPECT_TRUE(window().isVisible());
}

// The "Alt+X" written in a caption opens its item from the main window. Letters of the menu bar's
// titles (C, R, F, D, B, O, Q) keep opening those menus; a letter in two captions opens the first.
TEST_F(MainWindow, AltKeysWrittenInCaptionsAreBoundOncePerLetter) {
    Tdm dm;
    dm.openSystemDatabase();
    Tmain &w = window();
    QMap<QString, QString> bound;
    for (const QShortcut *shortcut : w.findChildren<QShortcut *>())
        bound.insert(shortcut->key().toString(), shortcut->objectName());
    // The whole map is compared, so an extra shortcut on a new letter fails too. Alt+D is written
    // on N3 and C3 yet is missing here, because the title 统计处理(&D) owns that letter. Alt+H is
    // written on H1 and H4 and belongs to H1, the earlier one.
    EXPECT_EQ(bound, (QMap<QString, QString>{{u"Alt+M"_s, u"shortcutM1"_s},
                                             {u"Alt+H"_s, u"shortcutH1"_s},
                                             {u"Alt+G"_s, u"shortcutG1"_s},
                                             {u"Alt+L"_s, u"shortcutN7"_s},
                                             {u"Alt+S"_s, u"shortcutN4"_s},
                                             {u"Alt+U"_s, u"shortcutUAltU1"_s},
                                             {u"Alt+J"_s, u"shortcutN15"_s},
                                             {u"Alt+T"_s, u"shortcutOMR1"_s}}));
}

// Every item whose caption shows "Alt+X", and what pressing Alt+X in the main window does: opens
// the item's window (by its class, and the page it opens on), starts its program, or, where the
// letter is taken, what takes it (the menu of that title, or the first item showing the letter).
struct AltKeyCase {
    const char *item;  // the item whose caption shows the key
    Qt::Key key;       // the letter
    const char *opens; // a window class, "menu:" + a menu's name, or "program"
    int page = -1;     // the page the window opens on, where it has pages
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// AltKeyCase; without it a failing case is printed as raw bytes.
void PrintTo(const AltKeyCase &c, std::ostream *os) {
    *os << c.item;
}

class AltKey : public ShellTest, public ::testing::WithParamInterface<AltKeyCase> {};

// Presses one Alt key and reduces whatever happens to a single word in opened: the class of a
// modal window, "menu:" and a name, or "program". An empty word means that nothing recognisable
// happened.
TEST_P(AltKey, FromTheMainWindowDoesWhatTheTableSays) {
    const AltKeyCase &c = GetParam();
    Tdm dm;
    dm.openSystemDatabase();
    sql::exec(dm.sysdb(), u"insert into ksgl (ksID, ksname, TFactive) values (1, '期中', 1)"_s);
    Tmain &w = window();
    // The caption of the item shows the key.
    const QString letter = QKeySequence(c.key).toString();
    EXPECT_TRUE(w.command(QString::fromLatin1(c.item))->text().endsWith(u"Alt+"_s + letter)) << c.item;

    // Qt matches a window's shortcuts only while that window is active, so the key must not be
    // sent earlier.
    w.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
    prompt.setAcceptAll(true);
    QString opened;
    int page = -1;
    QTimer watch;
    // An interval of 0 looks again on every turn of the event loop until a modal window exists,
    // where a single shot could fire too early.
    watch.setInterval(0);
    QObject::connect(&watch, &QTimer::timeout, [&] {
        QWidget *modal = QApplication::activeModalWidget();
        if (!modal)
            return;
        // Stopped before the window is closed, so that only the first modal window is recorded.
        watch.stop();
        opened = QString::fromLatin1(modal->metaObject()->className());
        if (auto *pages = modal->findChild<QTabWidget *>())
            page = pages->currentIndex();
        modal->close();
    });
    watch.start();
    // Where the key opens a modal window, this call returns only after the timer above has closed
    // it.
    QTest::keyClick(&w, c.key, Qt::AltModifier);
    QCoreApplication::processEvents();
    // Where a menu or a program answers the key, no modal window has stopped the timer, so it is
    // stopped here.
    watch.stop();
    // A menu is a popup and not a modal window, so the timer cannot see it. For Alt+D the bar's
    // active action is the one holding D1, giving "menu:D1". The menu is closed again so that it
    // does not stay open after the case.
    if (const QAction *shown = w.menuBar()->activeAction();
        shown && shown->menu() && shown->menu()->isVisible()) {
        opened = u"menu:"_s + shown->menu()->objectName();
        shown->menu()->close();
    }
    for (const ScriptedPrompt::Shown &p : prompt.shown()) {
        if (p.kind == u"program"_s)
            opened = u"program"_s;
    }
    EXPECT_EQ(opened, QString::fromLatin1(c.opens));
    // A page of -1 in the table means the page is not compared. UAltU1 is the case that sets one:
    // Alt+U must open TFormBF on page 2, counted from 0.
    if (c.page >= 0) {
        EXPECT_EQ(page, c.page);
    }
}

// A shared letter gives the same result for each of its items: M1, H2 and M3 all expect Tomr. The
// item also becomes the test's name, so it must be unique in the list and consist of characters
// allowed in a test name.
INSTANTIATE_TEST_SUITE_P(
    Captions, AltKey,
    ::testing::Values(AltKeyCase{"M1", Qt::Key_M, "Tomr"}, AltKeyCase{"H1", Qt::Key_H, "Tjbxx"},
                      AltKeyCase{"G1", Qt::Key_G, "TFormKSGL"}, AltKeyCase{"N7", Qt::Key_L, "Tbmcl"},
                      AltKeyCase{"N3", Qt::Key_D, "menu:D1"}, AltKeyCase{"H4", Qt::Key_H, "Tjbxx"},
                      AltKeyCase{"N4", Qt::Key_S, "TFormCJCLS"}, AltKeyCase{"H2", Qt::Key_M, "Tomr"},
                      AltKeyCase{"N16", Qt::Key_F, "menu:F1"}, AltKeyCase{"L2", Qt::Key_L, "Tbmcl"},
                      AltKeyCase{"N13", Qt::Key_R, "menu:R1"}, AltKeyCase{"UAltU1", Qt::Key_U, "TFormBF", 2},
                      AltKeyCase{"C3", Qt::Key_D, "menu:D1"}, AltKeyCase{"N15", Qt::Key_J, "TFormJQSK"},
                      AltKeyCase{"B1", Qt::Key_B, "menu:N12"}, AltKeyCase{"OMR1", Qt::Key_T, "program"},
                      AltKeyCase{"M3", Qt::Key_M, "Tomr"}),
    [](const auto &c) { return std::string(c.param.item); });

// Exit: by the menu, the toolbar, Esc and the close box all ask first and release the driver of the
// model the reader setting names now.
class Exit : public ShellTest {
protected:
    // Stores scanusb.dll as the reader setting and swaps the driver calls for counters, so no
    // reader hardware is touched and each test can tell which of the two drivers was released.
    void SetUp() override {
        dm.openSystemDatabase();
        sql::exec(dm.sysdb(), u"UPDATE OMRLX SET omrlx = ?"_s, {QStringLiteral("scanusb.dll")});
        window().setReaderDriverOps(
            {[] { return true; }, [this] { ++kvp12Releases; }, [this] { ++scanusbReleases; }});
    }

    // Any word other than the first three, such as "closeBox", falls through to close(). A
    // misspelt route would therefore quietly test the close box.
    void closeBy(const QString &how) {
        Tmain &w = window();
        if (how == u"menu"_s)
            w.command(u"Q1"_s)->trigger();
        else if (how == u"toolbar"_s)
            w.findChild<QToolButton *>(u"ToolButton17"_s)->click();
        else if (how == u"escape"_s)
            QTest::keyClick(&w, Qt::Key_Escape);
        else
            w.close();
    }

    Tdm dm;
    int kvp12Releases = 0;
    int scanusbReleases = 0;
};

class ExitBy : public Exit, public ::testing::WithParamInterface<const char *> {};

TEST_P(ExitBy, OkClosesAndReleasesTheNamedDriver) {
    // The answer has to be waiting before closeBy(), because the question is asked and answered
    // inside that call.
    prompt.answer(Prompt::Ok);
    closeBy(QString::fromLatin1(GetParam()));
    ASSERT_EQ(prompt.shown().size(), 1);
    const auto &asked = prompt.last();
    EXPECT_EQ(asked.text, u"确定要退出系统吗？"_s);
    EXPECT_EQ(asked.title, u"提示信息"_s);
    EXPECT_EQ(asked.icon, Prompt::Icon::Question);
    EXPECT_EQ(asked.buttons, Prompt::Buttons(Prompt::Ok | Prompt::Cancel));
    EXPECT_FALSE(window().isVisible());
    EXPECT_EQ(ended->count(), 1);
    // Exactly one release, of the driver SetUp() stored; a route that ran the exit steps twice
    // would show 2 here or in the count above.
    EXPECT_EQ(scanusbReleases, 1);
    EXPECT_EQ(kvp12Releases, 0);
}

TEST_P(ExitBy, CancelKeepsTheWindowAndReleasesNothing) {
    prompt.answer(Prompt::Cancel);
    closeBy(QString::fromLatin1(GetParam()));
    EXPECT_EQ(prompt.shown().size(), 1);
    EXPECT_TRUE(window().isVisible());
    EXPECT_EQ(ended->count(), 0);
    EXPECT_EQ(scanusbReleases, 0);
    EXPECT_EQ(kvp12Releases, 0);
    // After a cancelled exit the window goes on working, so the system database must still be
    // open.
    EXPECT_TRUE(dm.sysdb().isOpen());
}

INSTANTIATE_TEST_SUITE_P(Paths, ExitBy, ::testing::Values("menu", "toolbar", "escape", "closeBox"),
                         [](const auto &c) { return std::string(c.param); });

TEST_F(Exit, UsesTheSettingAsStoredAtExit) {
    // The table is opened while it still says scanusb.dll and the stored value is changed
    // afterwards. A value remembered from the open table would release the wrong driver; the exit
    // has to read the setting afresh, and it also leaves the table closed.
    dm.Omrlx->open();
    sql::exec(dm.sysdb(), u"UPDATE OMRLX SET omrlx = ?"_s, {QStringLiteral("Kvp12dll.dll")});
    prompt.answer(Prompt::Ok);
    window().close();
    EXPECT_EQ(kvp12Releases, 1);
    EXPECT_EQ(scanusbReleases, 0);
    EXPECT_FALSE(dm.Omrlx->isOpen());
}

TEST_F(Exit, UnreadableSettingIsReportedAndTheExitGoesOn) {
    // With the database closed the setting cannot be read. Two prompts are expected, the exit
    // question and then an error, and the window must close all the same, with scanusb not
    // released.
    dm.closeSystemDatabase();
    prompt.answer(Prompt::Ok);
    window().close();
    ASSERT_EQ(prompt.shown().size(), 2);
    EXPECT_EQ(prompt.last().icon, Prompt::Icon::Error);
    EXPECT_FALSE(window().isVisible());
    EXPECT_EQ(ended->count(), 1);
    EXPECT_EQ(scanusbReleases, 0);
}
} // namespace
