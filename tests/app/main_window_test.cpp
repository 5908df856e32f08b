#include "app_fixture.h"

#include "app/about_dialog.h"
#include "app/shell_settings.h"
#include "app/working_window.h"
#include "data/sql.h"
#include "data/tdm.h"

#include <QApplication>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QStatusBar>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>

namespace {
// A menu as "name:caption" lines, "-" for a separator, a submenu by its object name and title.
QStringList render(const QMenu *menu) {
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

struct MenuCase {
    QString name;
    QString title;
    QStringList items;
};

const QList<MenuCase> &expectedMenus() {
    static const QList<MenuCase> menus = {
        {"C1",
         "系统设置(&C)",
         {"M1:选择机型(&M)  Alt+M", "H1:基本信息(&H)  Alt+H", "-", "G1:考试管理(&G)  Alt+G"}},
        {"R1", "报名信息(&R)", {"N2:报名信息录入(&B)", "N7:报名信息处理(&L)  Alt+L"}},
        {"F1",
         "阅卷录入(&F)",
         {"N3:标答录入(&D)  Alt+D", "M2:机读阅卷(&M)", "N9:录入成绩登录卡(&K)", "-", "k:导入单科成绩库(&I)",
          "-", "H4:成绩合成(&H)  Alt+H"}},
        {"D1",
         "统计处理(&D)",
         {"K1:分数线设置(&A)", "-", "N4:单科成绩处理(&S)  Alt+S", "H2:多科成绩处理(&M)  Alt+M", "-",
          "N11:考试结果分析(&G)", "N16:考生答卷分析(&F)  Alt+F", "-", "L1:班级综合报表(&B)",
          "L2:历次成绩比较(&L)  Alt+L", "-", "W1:缺考考生统计(&W)"}},
        {"N12",
         "数据管理(&B)",
         {"C2:数据库备份(&C)", "N13:数据库恢复(&R)  Alt+R", "UAltU1:数据库压缩(&U)  Alt+U", "-",
          "C3:清除成绩库(&D)  Alt+D"}},
        {"O1",
         "其它功能(&O)",
         {"N15:机器数卡(&J)  Alt+J", "B1:背景设置(&B)  Alt+B", "N23:区位码查询(&Q)", "-",
          "OMR1:测试程序(&T)  Alt+T", "S1:演示程序", "H3:帮助主题(&H)", "-", "M3:意见反馈(&M)  Alt+M", "-",
          "Tessarine1:关于 Tessarine(&A)"}},
        {"S1", "演示程序", {"P1:教学评估系统(&P)", "N22:信息录入系统(&I)"}},
    };
    return menus;
}

// The items that act today: the shell's own commands and the working windows built so far. A
// window added later is added here by hand.
const QStringList kEnabledItems = {"B1",  "OMR1", "P1",  "N22", "H3", "M3",  "Tessarine1", "M1",
                                   "H1",  "G1",   "N2",  "N3",  "M2", "N9",  "k",          "H4",
                                   "K1",  "N4",   "N15", "N23", "C2", "N13", "UAltU1",     "C3",
                                   "N11", "N16",  "N7",  "L1",  "W1", "H2",  "L2"};

using MainWindow = ShellTest;

TEST_F(MainWindow, CaptionAndParts) {
    Tmain &w = window();
    EXPECT_EQ(w.objectName(), "main");
    EXPECT_EQ(w.windowTitle(), "Tessarine2.8  For windows");
    auto *image = w.findChild<QLabel *>("Image1");
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(w.centralWidget(), image);
    EXPECT_TRUE(image->hasScaledContents());
    EXPECT_EQ(w.menuBar()->objectName(), "MainMenu1");
    auto *panel = w.statusBar()->findChild<QLabel *>("StatusPanel1");
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->text(), shell::statusBarText());
    EXPECT_TRUE(prompt.shown().isEmpty());
}

TEST_F(MainWindow, MenuBarHoldsTheMenusInOrderAndExitActsDirectly) {
    QStringList bar;
    for (const QAction *a : window().menuBar()->actions())
        bar << (a->menu() ? a->menu()->objectName() + ':' + a->menu()->title()
                          : a->objectName() + ':' + a->text());
    EXPECT_EQ(bar, QStringList({"C1:系统设置(&C)", "R1:报名信息(&R)", "F1:阅卷录入(&F)", "D1:统计处理(&D)",
                                "N12:数据管理(&B)", "O1:其它功能(&O)", "Q1:退出系统(&Q)"}));
}

TEST_F(MainWindow, EveryMenuHasItsItemsCaptionsAndSeparators) {
    for (const MenuCase &m : expectedMenus()) {
        SCOPED_TRACE(m.name.toStdString());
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
            const QString name = line.section(':', 0, 0);
            if (name == "-" || name == "S1")
                continue;
            QAction *a = window().command(name);
            ASSERT_NE(a, nullptr) << name.toStdString();
            EXPECT_EQ(a->isEnabled(), kEnabledItems.contains(name)) << name.toStdString();
            ++checked;
        }
    }
    EXPECT_EQ(checked, 31);
    EXPECT_TRUE(window().command("Q1")->isEnabled());
}

TEST_F(MainWindow, ToolBarButtonsCaptionsHintsAndSeparators) {
    auto *bar = window().findChild<QToolBar *>("ToolBar1");
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(bar->toolButtonStyle(), Qt::ToolButtonTextUnderIcon);
    QStringList seen;
    for (QAction *a : bar->actions()) {
        if (a->isSeparator()) {
            seen << "-";
            continue;
        }
        auto *button = qobject_cast<QToolButton *>(bar->widgetForAction(a));
        ASSERT_NE(button, nullptr);
        EXPECT_FALSE(button->icon().isNull()) << button->objectName().toStdString();
        seen << button->objectName() + ':' + button->text() + ':' + button->toolTip();
    }
    EXPECT_EQ(seen, QStringList({"-", "ToolButton6:基本信息:基本信息", "-", "ToolButton7:报名录入:报名录入",
                                 "-", "ToolButton10:标答设置:标答设置", "ToolButton11:机读阅卷:机读阅卷",
                                 "ToolButton18:主观分:主观分", "-", "ToolButton12:成绩合成:成绩合成", "-",
                                 "ToolButton13:单科处理:单科处理", "ToolButton3:多科处理:多科处理", "-",
                                 "ToolButton15:数据分析:数据分析", "ToolButton1:历次比较:图形比较", "-",
                                 "ToolButton17:退出系统:退出系统"}));
}

TEST_F(MainWindow, ToolBarButtonsFollowTheirMenuItems) {
    const QList<std::pair<QString, QString>> pairs = {
        {"ToolButton6", "H1"},   {"ToolButton7", "N2"},  {"ToolButton10", "N3"}, {"ToolButton11", "M2"},
        {"ToolButton18", "N9"},  {"ToolButton12", "H4"}, {"ToolButton13", "N4"}, {"ToolButton3", "H2"},
        {"ToolButton15", "N11"}, {"ToolButton1", "L2"},  {"ToolButton17", "Q1"}};
    for (const auto &[buttonName, item] : pairs) {
        SCOPED_TRACE(buttonName.toStdString());
        auto *button = window().findChild<QToolButton *>(buttonName);
        ASSERT_NE(button, nullptr);
        QAction *command = window().command(item);
        ASSERT_NE(command, nullptr);
        EXPECT_EQ(button->isEnabled(), command->isEnabled());
        const bool was = command->isEnabled();
        command->setEnabled(!was);
        EXPECT_EQ(button->isEnabled(), !was);
        command->setEnabled(was);
        EXPECT_EQ(button->isEnabled(), was);

        QSignalSpy triggered(command, &QAction::triggered);
        if (item == "Q1")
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
    QTimer::singleShot(0, [&] {
        about = QApplication::activeModalWidget();
        if (!about)
            return;
        opened = about->objectName();
        if (auto *ok = about->findChild<QPushButton *>("BitBtn1"))
            ok->click();
    });
    window().command("Tessarine1")->trigger();
    EXPECT_EQ(opened, "FormAbout");
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(about.isNull());
    EXPECT_TRUE(window().isVisible());
}

// Exit: by the menu, the toolbar, Esc and the close box all ask first and release the driver of the
// model the reader setting names now.
class Exit : public ShellTest {
protected:
    void SetUp() override {
        dm.openSystemDatabase();
        sql::exec(dm.sysdb(), "UPDATE OMRLX SET omrlx = ?", {QStringLiteral("scanusb.dll")});
        window().setReaderDriverOps(
            {[] { return true; }, [this] { ++kvp12Releases; }, [this] { ++scanusbReleases; }});
    }

    void closeBy(const QString &how) {
        Tmain &w = window();
        if (how == "menu")
            w.command("Q1")->trigger();
        else if (how == "toolbar")
            w.findChild<QToolButton *>("ToolButton17")->click();
        else if (how == "escape")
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
    prompt.answer(Prompt::Ok);
    closeBy(GetParam());
    ASSERT_EQ(prompt.shown().size(), 1);
    const auto &asked = prompt.last();
    EXPECT_EQ(asked.text, "确定要退出系统吗？");
    EXPECT_EQ(asked.title, "提示信息");
    EXPECT_EQ(asked.icon, Prompt::Icon::Question);
    EXPECT_EQ(asked.buttons, Prompt::Buttons(Prompt::Ok | Prompt::Cancel));
    EXPECT_FALSE(window().isVisible());
    EXPECT_EQ(ended->count(), 1);
    EXPECT_EQ(scanusbReleases, 1);
    EXPECT_EQ(kvp12Releases, 0);
}

TEST_P(ExitBy, CancelKeepsTheWindowAndReleasesNothing) {
    prompt.answer(Prompt::Cancel);
    closeBy(GetParam());
    EXPECT_EQ(prompt.shown().size(), 1);
    EXPECT_TRUE(window().isVisible());
    EXPECT_EQ(ended->count(), 0);
    EXPECT_EQ(scanusbReleases, 0);
    EXPECT_EQ(kvp12Releases, 0);
    EXPECT_TRUE(dm.sysdb().isOpen());
}

INSTANTIATE_TEST_SUITE_P(Paths, ExitBy, ::testing::Values("menu", "toolbar", "escape", "closeBox"),
                         [](const auto &c) { return std::string(c.param); });

TEST_F(Exit, UsesTheSettingAsStoredAtExit) {
    dm.Omrlx->open();
    sql::exec(dm.sysdb(), "UPDATE OMRLX SET omrlx = ?", {QStringLiteral("Kvp12dll.dll")});
    prompt.answer(Prompt::Ok);
    window().close();
    EXPECT_EQ(kvp12Releases, 1);
    EXPECT_EQ(scanusbReleases, 0);
    EXPECT_FALSE(dm.Omrlx->isOpen());
}

TEST_F(Exit, UnreadableSettingIsReportedAndTheExitGoesOn) {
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
