// Enter in any window of the program presses no button that the window does not name as its
// default: no dialog button is a default merely by coming first or having had the focus.
#include "admin/exams.h"
#include "admin/format_file_dialog.h"
#include "admin/new_exam_dialog.h"
#include "app/about_dialog.h"
#include "app/menu_windows.h"
#include "data/sql.h"
#include "data/tdm.h"
#include "platform/ui/grid_editing.h"
#include "tests/support/scripted_prompt.h"
#include "tests/support/test_home.h"

#include <QDialog>
#include <QPushButton>
#include <QScrollArea>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTableView>
#include <QTest>
#include <QToolBar>
#include <QToolButton>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

using namespace Qt::StringLiterals;

namespace {

struct WindowCase {
    const char *label;
    std::function<QDialog *()> make;
    QStringList declaredDefaults; // buttons the window names as its default
};

void PrintTo(const WindowCase &c, std::ostream *os) {
    *os << c.label;
}

ExamStore *g_store = nullptr;

// Every window a menu item opens (windows added later are covered as they appear), and the
// windows opened from other windows.
QList<WindowCase> windows() {
    QList<WindowCase> list;
    for (const char *item :
         {"M1", "H1",  "G1",  "N2", "N7", "N3", "M2", "N9",  "k",      "H4", "K1",  "N4",
          "H2", "N11", "N16", "L1", "L2", "W1", "C2", "N13", "UAltU1", "C3", "N15", "N23"}) {
        if (!hasWorkingWindow(QString::fromLatin1(item)))
            continue;
        QStringList defaults;
        if (qstrcmp(item, "M1") == 0)
            defaults << QStringLiteral("BitBtn1"); // the reader setting names its "确定" the default
        list.append(
            {item, [item] { return createWorkingWindow(QString::fromLatin1(item), nullptr); }, defaults});
    }
    list.append({"NewExam", [] { return new TFormNEW(*g_store, nullptr); }, {}});
    list.append({"FormatFile",
                 [] {
                     return new TFormEditFormatFile(nullptr, QStringLiteral("1"), QStringLiteral("卡"),
                                                    QStringLiteral("/nonexistent/card.txt"));
                 },
                 {}});
    list.append({"About", [] { return new TFormAbout(nullptr); }, {QStringLiteral("BitBtn1")}});
    return list;
}

class EveryWindow : public ::testing::TestWithParam<WindowCase> {
protected:
    void SetUp() override {
        dm.openSystemDatabase();
        sql::exec(dm.sysdb(), u"insert into ksgl (ksID, ksname, TFactive) values (1, '期中', 1)"_s);
        sql::exec(dm.sysdb(), u"insert into NJZD (NJID, NJName) values ('01', '高一')"_s);
        sql::exec(dm.sysdb(), u"insert into KMZD (KMID, KMName, TFKM) values (0, '物理', 0)"_s);
        g_store = &store;
        prompt.setAcceptAll(true);
    }
    void TearDown() override { g_store = nullptr; }

    TestHome home;
    Tdm dm;
    ExamStore store{dm};
    ScriptedPrompt prompt;
};

// The case's window, shown and exposed (null when it could not be made or shown); it stays alive
// when it closes, so that a test can look at it afterwards.
std::unique_ptr<QDialog> shown(const WindowCase &c) {
    std::unique_ptr<QDialog> window(c.make());
    if (!window)
        return nullptr;
    window->setAttribute(Qt::WA_DeleteOnClose, false);
    window->show();
    if (!QTest::qWaitForWindowExposed(window.get()))
        return nullptr;
    return window;
}

TEST_P(EveryWindow, NoButtonIsAnAutomaticDefault) {
    const WindowCase &c = GetParam();
    const std::unique_ptr<QDialog> window = shown(c);
    ASSERT_NE(window, nullptr);

    const QList<QPushButton *> buttons = window->findChildren<QPushButton *>();
    ASSERT_FALSE(buttons.isEmpty());
    std::vector<std::unique_ptr<QSignalSpy>> clicks;
    for (QPushButton *b : buttons) {
        EXPECT_FALSE(b->autoDefault()) << b->objectName().toStdString();
        EXPECT_EQ(b->isDefault(), c.declaredDefaults.contains(b->objectName()))
            << b->objectName().toStdString();
        clicks.push_back(std::make_unique<QSignalSpy>(b, &QPushButton::clicked));
    }
    if (!c.declaredDefaults.isEmpty())
        return; // Enter on such a window presses its declared button, as it should

    // Enter that no box takes reaches the window itself: it presses nothing there.
    QTest::keyClick(window.get(), Qt::Key_Return);
    QTest::keyClick(window.get(), Qt::Key_Enter, Qt::KeypadModifier);
    for (std::size_t i = 0; i < clicks.size(); ++i)
        EXPECT_EQ(clicks[i]->count(), 0) << buttons[int(i)]->objectName().toStdString();
    EXPECT_TRUE(window->isVisible());
}

// Esc closes every window that has a close button, as the button does.
TEST_P(EveryWindow, EscClosesIt) {
    const WindowCase &c = GetParam();
    const std::unique_ptr<QDialog> window = shown(c);
    ASSERT_NE(window, nullptr);
    QTest::keyClick(window.get(), Qt::Key_Escape);
    EXPECT_FALSE(window->isVisible());
}

// Every page's grids let the keyboard out (Ctrl+Tab from any cell, Tab from the last) and every
// button of a toolbar beside them is a Tab stop; the window shows its focus mark from the start.
TEST_P(EveryWindow, GridsLetTheKeyboardOutAndTheirToolsIn) {
    const WindowCase &c = GetParam();
    const std::unique_ptr<QDialog> window = shown(c);
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(window->testAttribute(Qt::WA_KeyboardFocusChange)) << "no focus mark until the first Tab";

    auto checkShownPage = [&window](const QString &where) {
        for (QTableView *grid : window->findChildren<QTableView *>()) {
            if (!grid->isVisible() || !grid->isEnabled() || !(grid->focusPolicy() & Qt::TabFocus))
                continue;
            const std::string name = (where + u' ' + grid->objectName()).toStdString();
            grid->setFocus(Qt::TabFocusReason);
            ASSERT_EQ(window->focusWidget(), grid) << name;
            QTest::keyClick(grid, Qt::Key_Tab, Qt::ControlModifier);
            EXPECT_NE(window->focusWidget(), grid) << name << ": Ctrl+Tab stays in the grid";
            const QAbstractItemModel *model = grid->model();
            if (model && model->rowCount() > 0 && model->columnCount() > 0) {
                const QList<int> columns = gridedit::visibleColumns(*grid);
                ASSERT_FALSE(columns.isEmpty()) << name;
                grid->setCurrentIndex(model->index(model->rowCount() - 1, columns.last()));
                grid->setFocus(Qt::TabFocusReason);
                QTest::keyClick(grid, Qt::Key_Tab);
                EXPECT_NE(window->focusWidget(), grid) << name << ": Tab at the last cell wraps";
            }
        }
        for (QToolBar *bar : window->findChildren<QToolBar *>()) {
            if (!bar->isVisible())
                continue;
            for (QToolButton *button : bar->findChildren<QToolButton *>()) {
                if (!button->isVisible() || button->objectName() == u"qt_toolbar_ext_button"_s)
                    continue;
                EXPECT_TRUE(button->focusPolicy() & Qt::TabFocus)
                    << (where + u' ' + button->toolTip()).toStdString() << " is no Tab stop";
            }
        }
    };
    checkShownPage(u"first page"_s);
    for (QTabWidget *tabs : window->findChildren<QTabWidget *>()) {
        for (int i = 0; i < tabs->count() && window->isVisible(); ++i) {
            tabs->setCurrentIndex(i);
            if (tabs->currentIndex() == i)
                checkShownPage(tabs->tabText(i).trimmed());
        }
    }
}

// Pages that scroll on a small screen: Tab from the page's tab goes straight to the page's first
// box, with no stop on the scroll area round it that shows no focus.
TEST_F(EveryWindow, ScrollAreasRoundPagesTakeNoFocus) {
    for (const char *item : {"M2", "N3"}) {
        std::unique_ptr<QDialog> window(createWorkingWindow(QString::fromLatin1(item), nullptr));
        window->setAttribute(Qt::WA_DeleteOnClose, false);
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        const QList<QScrollArea *> areas = window->findChildren<QScrollArea *>();
        EXPECT_FALSE(areas.isEmpty()) << item;
        for (QScrollArea *area : areas) {
            EXPECT_EQ(area->focusPolicy(), Qt::NoFocus) << item;
            // The focus chain from the area reaches a box of its page before anything else that
            // takes Tab.
            QWidget *next = area->nextInFocusChain();
            while (next != area && !(next->focusPolicy() & Qt::TabFocus))
                next = next->nextInFocusChain();
            EXPECT_TRUE(area->widget()->isAncestorOf(next))
                << item << ": Tab goes to " << next->metaObject()->className();
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Windows, EveryWindow, ::testing::ValuesIn(windows()),
                         [](const auto &c) { return std::string(c.param.label); });

} // namespace
