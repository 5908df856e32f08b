// The windows on a small laptop screen: 1366 x 768 pixels at 150 % scaling, about 910 x 512
// device-independent pixels. Every window of the program, each opened as a user opens it (through
// its menu item in the main window, and the windows those open through the user's steps in them),
// with its frame and a title bar, fits on the screen, and every button on every page and every
// wizard step of it lies inside the screen. Screenshots of each window go to screenshots/ in the
// build folder for a person to look at.
#include "app/main_window.h"
#include "data/tdm.h"
#include "platform/ui/window_fit.h"
#include "readertest/kvomr_window.h"
#include "tests/support/choose_item.h"
#include "tests/support/named_child.h"
#include "tests/support/screen_world.h"
#include "tests/support/scripted_prompt.h"
#include "tests/support/test_home.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QGuiApplication>
#include <QMenu>
#include <QPointer>
#include <QProgressDialog>
#include <QScreen>
#include <QScrollArea>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTableView>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

// A title bar and borders as a desktop draws them around a window, in device-independent pixels.
const QMargins kDecoration = windowDecoration();
const QSize kScreenPixels(1366, 768);

// One thing the user does in a window: choosing a grade, pressing a button. Each fails the test
// when its control is missing or cannot be used.
using Action = std::function<void(QWidget &)>;
// What the user does in one window to open the next one from it.
using Step = std::vector<Action>;

struct WindowCase {
    const char *name;
    // The menu item of the main window that opens it; empty for a window of another program.
    const char *menuItem;
    // The steps from the window the menu item opened to the window checked, one a window on the
    // way; empty where the menu window itself is checked.
    std::vector<Step> steps = {};
    // The object name of the window the steps open.
    const char *opens = nullptr;
    std::function<std::unique_ptr<QWidget>()> make = {};
};

void PrintTo(const WindowCase &c, std::ostream *os) {
    *os << c.name;
}

Action press(const char *name) {
    return [name](QWidget &window) {
        auto *b = namedChild<QAbstractButton>(window, name);
        ASSERT_NE(b, nullptr);
        ASSERT_TRUE(b->isEnabled()) << name;
        b->click();
    };
}
Action chooseFirst(const char *combo) {
    return [combo](QWidget &window) {
        auto *box = namedChild<QComboBox>(window, combo);
        ASSERT_NE(box, nullptr);
        chooseItem(box, 0);
    };
}
// Shows the page of the window's tabs that holds the named control.
Action showPageOf(const char *control) {
    return [control](QWidget &window) {
        auto *target = namedChild<QWidget>(window, control);
        ASSERT_NE(target, nullptr);
        for (QTabWidget *tabs : window.findChildren<QTabWidget *>()) {
            for (int i = 0; i < tabs->count(); ++i) {
                if (tabs->widget(i) == target || tabs->widget(i)->isAncestorOf(target))
                    tabs->setCurrentIndex(i);
            }
        }
        QCoreApplication::processEvents();
        ASSERT_TRUE(target->isVisible()) << control;
    };
}
// Picks the named item of the menu a button dropped down.
Action pick(const char *name) {
    return [name](QWidget &window) {
        auto *item = namedChild<QAction>(window, name);
        ASSERT_NE(item, nullptr);
        for (QMenu *menu : window.findChildren<QMenu *>())
            menu->hide();
        item->trigger();
    };
}
// Puts the cursor on a cell of the first row: the one in the column titled title, or the first.
Action selectFirstRow(const char *grid, const QString &title = {}) {
    return [grid, title](QWidget &window) {
        auto *view = namedChild<QTableView>(window, grid);
        ASSERT_NE(view, nullptr);
        const QAbstractItemModel *model = view->model();
        ASSERT_GT(model->rowCount(), 0) << grid;
        int column = 0;
        for (int i = 0; i < model->columnCount(); ++i) {
            if (model->headerData(i, Qt::Horizontal).toString().trimmed() == title)
                column = i;
        }
        view->setCurrentIndex(model->index(0, column));
    };
}

// The screen checks' world (buildScreenWorld), so that every window opens with something to show.
class ScaledScreen : public ScreenWorldTest<WindowCase> {};

// Every visible button of the window that is not inside the screen, as "name (x,y w×h)" in pixels.
QStringList buttonsOffScreen(QWidget &window, const QString &page) {
    QStringList off;
    const qreal ratio = window.devicePixelRatioF();
    const QRect screen(QPoint(0, 0), kScreenPixels);
    for (QAbstractButton *b : window.findChildren<QAbstractButton *>()) {
        // A button of no size (the corner of a grid without headers) is nothing to reach.
        if (!b->isVisible() || b->size().isEmpty())
            continue;
        const QWidget *shown = reachedThrough(b);
        const QRect logical(shown->mapToGlobal(QPoint(0, 0)), shown->size());
        const QRect pixels(QPoint(qFloor(logical.x() * ratio), qFloor(logical.y() * ratio)),
                           QSize(qCeil(logical.width() * ratio), qCeil(logical.height() * ratio)));
        if (!screen.contains(pixels)) {
            off << QStringLiteral("%1 \"%2\" on %3 (%4,%5 %6x%7)")
                       .arg(b->objectName(), b->text(), page)
                       .arg(pixels.x())
                       .arg(pixels.y())
                       .arg(pixels.width())
                       .arg(pixels.height());
        }
    }
    return off;
}

// The window as placed at the screen's top left corner, below its title bar: its framed size within
// the screen and every button of every page that can be shown on it.
void checkFits(QWidget &window, const char *name) {
    const QRect available = QGuiApplication::primaryScreen()->availableGeometry();
    // A maximized window takes what the desktop gives it, which it can when its smallest size fits.
    const bool maximized = window.isMaximized();
    if (!maximized)
        window.move(available.topLeft() + QPoint(kDecoration.left(), kDecoration.top()));
    QCoreApplication::processEvents();

    const QSize framed =
        (maximized ? window.minimumSizeHint().expandedTo(window.minimumSize()) : window.size())
            .grownBy(kDecoration);
    EXPECT_LE(framed.width(), available.width()) << name << " is " << window.width() << " wide";
    EXPECT_LE(framed.height(), available.height()) << name << " is " << window.height() << " high";

    const QString folder = QStringLiteral(TESS_SCREENSHOT_DIR);
    QDir().mkpath(folder);
    QStringList off = buttonsOffScreen(window, QStringLiteral("page 0"));
    int shot = 0;
    auto save = [&] {
        if (!folder.isEmpty())
            window.grab().save(QStringLiteral("%1/%2-%3.png").arg(folder, QLatin1String(name)).arg(shot++));
    };
    save();
    // Every page that can be shown: a window may refuse to leave its first page until it is set up.
    for (QTabWidget *tabs : window.findChildren<QTabWidget *>()) {
        for (int i = 0; i < tabs->count(); ++i) {
            tabs->setCurrentIndex(i);
            QCoreApplication::processEvents();
            if (tabs->currentIndex() != i)
                continue;
            off << buttonsOffScreen(window, tabs->tabText(i).trimmed());
            save();
        }
    }
    // Every step of a wizard, as the pages of a stack that is not a tab widget's own.
    for (QStackedWidget *steps : window.findChildren<QStackedWidget *>()) {
        if (qobject_cast<QTabWidget *>(steps->parentWidget()))
            continue;
        for (int i = 0; i < steps->count(); ++i) {
            steps->setCurrentIndex(i);
            QCoreApplication::processEvents();
            off << buttonsOffScreen(window, steps->widget(i)->objectName());
            save();
        }
        steps->setCurrentIndex(0);
    }
    off.removeDuplicates();
    EXPECT_TRUE(off.isEmpty()) << name << ": " << off.join(QStringLiteral("; ")).toStdString();
}

// Takes the user's steps from window on, each step opening the next window modally, and checks the
// last one while it runs; each window opened on the way is closed once its successor has closed.
void reach(QWidget &window, const WindowCase &c, std::size_t step, QString &opened) {
    if (step == c.steps.size()) {
        opened = window.objectName();
        checkFits(window, c.name);
        return;
    }
    const QPointer<QWidget> from = &window;
    QTimer next;
    next.setInterval(0);
    QObject::connect(&next, &QTimer::timeout, [&] {
        QWidget *shown = QApplication::activeModalWidget();
        // A progress dialog shown while the window is built is not the window.
        if (!shown || shown == from || qobject_cast<QProgressDialog *>(shown))
            return;
        next.stop();
        reach(*shown, c, step + 1, opened);
        shown->close();
    });
    next.start();
    for (const Action &action : c.steps[step]) {
        action(window);
        if (::testing::Test::HasFatalFailure() || !opened.isEmpty())
            break;
    }
    next.stop();
}

TEST_P(ScaledScreen, WindowAndItsButtonsFitTheScreen) {
    const WindowCase &c = GetParam();
    QScreen *screen = QGuiApplication::primaryScreen();
    ASSERT_NEAR(screen->devicePixelRatio(), 1.5, 0.01);
    ASSERT_NEAR(screen->geometry().width(), 910, 1);
    ASSERT_NEAR(screen->geometry().height(), 512, 1);

    if (c.make) {
        std::unique_ptr<QWidget> window = c.make();
        ASSERT_TRUE(window);
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        checkFits(*window, c.name);
        return;
    }

    // Opened as the user opens it: the main window's menu item runs the window modally; it is
    // checked while it runs and then closed.
    main = std::make_unique<Tmain>();
    main->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(main.get()));
    QAction *item = main->command(QString::fromLatin1(c.menuItem));
    ASSERT_NE(item, nullptr) << c.menuItem;
    ASSERT_TRUE(item->isEnabled()) << c.menuItem;
    QString opened;
    QTimer watch;
    watch.setInterval(0);
    QObject::connect(&watch, &QTimer::timeout, [&] {
        QWidget *window = QApplication::activeModalWidget();
        if (!window || window == main.get())
            return;
        watch.stop();
        reach(*window, c, 0, opened);
        window->close();
    });
    watch.start();
    item->trigger();
    watch.stop();
    if (c.opens) {
        EXPECT_EQ(opened, QString::fromLatin1(c.opens));
    }
    EXPECT_FALSE(opened.isEmpty()) << c.menuItem << " opened no window; boxes shown: "
                                   << prompt.texts().join(u'|').toStdString();
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr) << "a window stayed open";
}

// The marking window opens on its options page with every option that decides what is stored for
// a card in view, without scrolling: a user who never scrolls still sees "读缺考位".
TEST_F(ScaledScreen, MarkingOptionsThatDecideWhatIsStoredNeedNoScrolling) {
    main = std::make_unique<Tmain>();
    main->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(main.get()));
    bool checked = false;
    QTimer watch;
    watch.setInterval(0);
    QObject::connect(&watch, &QTimer::timeout, [&] {
        QWidget *window = QApplication::activeModalWidget();
        if (!window || window == main.get())
            return;
        watch.stop();
        const QRect available = QGuiApplication::primaryScreen()->availableGeometry();
        window->move(available.topLeft() + QPoint(kDecoration.left(), kDecoration.top()));
        QCoreApplication::processEvents();
        auto *pages = namedChild<QTabWidget>(*window, "PageControl1");
        ASSERT_NE(pages, nullptr);
        EXPECT_EQ(pages->tabText(pages->currentIndex()), u"  选项设置  "_s);
        const qreal ratio = window->devicePixelRatioF();
        for (const char *name : {"CBqk", "Checkpdnj", "checkpdkm", "CheckXMK", "Checkjcsz", "Checkjcbj",
                                 "Checkjcsxh", "CheckBox1"}) {
            auto *box = namedChild<QCheckBox>(*window, name);
            ASSERT_NE(box, nullptr) << name;
            EXPECT_TRUE(box->isVisible()) << name;
            // Inside the part of the page the scroll area shows, and inside the screen.
            const QWidget *view = reachedThrough(box);
            const QRect inView(box->mapTo(view, QPoint(0, 0)), box->size());
            EXPECT_TRUE(view->rect().contains(inView))
                << name << " at " << inView.y() << ".." << inView.bottom() << " of " << view->height();
            const QRect global(box->mapToGlobal(QPoint(0, 0)), box->size());
            EXPECT_LE(qCeil((global.bottom() + 1) * ratio), kScreenPixels.height()) << name;
        }
        checked = true;
        window->close();
    });
    watch.start();
    main->command(u"M2"_s)->trigger();
    watch.stop();
    EXPECT_TRUE(checked);
}

// From the single-subject query to its statistics: grade, subject, a scored row, "数据统计(&D)".
const Step kSubjectStatistics{chooseFirst("ComboBoxNJ"), chooseFirst("ComboBoxKM"),
                              selectFirstRow("DBGridEh1"), press("BitBtn2")};

INSTANTIATE_TEST_SUITE_P(
    Windows, ScaledScreen,
    ::testing::Values(
        WindowCase{"ReaderModel", "M1"}, WindowCase{"BasicInfo", "H1"}, WindowCase{"Exams", "G1"},
        WindowCase{"Registration", "N2"}, WindowCase{"RegistrationProcessing", "N7"},
        WindowCase{"AnswerKey", "N3"}, WindowCase{"Marking", "M2"}, WindowCase{"Subjective", "N9"},
        WindowCase{"ScoreImport", "k"}, WindowCase{"GradeMerge", "H4"}, WindowCase{"CutoffLines", "K1"},
        WindowCase{"SubjectQuery", "N4"}, WindowCase{"MultiSubject", "H2"},
        WindowCase{"ResultAnalysis", "N11"}, WindowCase{"AnswerSheetAnalysis", "N16"},
        WindowCase{"ClassSummary", "L1"}, WindowCase{"PastExams", "L2"}, WindowCase{"Absentees", "W1"},
        WindowCase{"Backup", "C2"}, WindowCase{"Restore", "N13"}, WindowCase{"Compact", "UAltU1"},
        WindowCase{"ClearGrades", "C3"}, WindowCase{"CardCounting", "N15"}, WindowCase{"CharCode", "N23"},
        WindowCase{"About", "Tessarine1"},
        // The windows those windows open.
        WindowCase{"NewExam", "G1", {{press("SB_NEW")}}, "FormNEW"},
        WindowCase{
            "FormatFileEditor",
            "H1",
            {{showPageOf("BitBtn1"), selectFirstRow("DBGridEhFormatFile", u"类型定义"_s), press("BitBtn1")}},
            "FormEditFormatFile"},
        WindowCase{"BulkEdit", "N7", {{chooseFirst("ComboBox1"), press("Button3")}}, "Formzfxg"},
        WindowCase{"NameImportWizard", "N7", {{chooseFirst("ComboBox1"), press("BitBtn2")}}, "Formdatainput"},
        WindowCase{"NameExportWizard", "N7", {{chooseFirst("ComboBox1"), press("BitBtn3")}}, "dataout"},
        WindowCase{"SubjectiveImportWizard",
                   "N9",
                   {{chooseFirst("ComboBoxNJ"), chooseFirst("ComboBoxKM"), press("ToolButton7")}},
                   "FormZGFinput"},
        WindowCase{"ScoreImportWizard",
                   "k",
                   {{chooseFirst("ComboBoxNJ"), chooseFirst("ComboBoxKM"), press("BitBtn2")}},
                   "FormdataCJinput"},
        WindowCase{"SubjectStatistics", "N4", {kSubjectStatistics}, "FormdataTJ"},
        WindowCase{"ChartPreview",
                   "N4",
                   {kSubjectStatistics, {press("BitBtn1"), showPageOf("DBChart1"), press("BitBtn3")}},
                   "reportPreview"},
        WindowCase{"SubjectExportWizard",
                   "N4",
                   {{chooseFirst("ComboBoxNJ"), chooseFirst("ComboBoxKM"), press("BitBtn3")}},
                   "dataoutDKCJS"},
        WindowCase{"SubjectListPreview",
                   "N4",
                   {{chooseFirst("ComboBoxNJ"), chooseFirst("ComboBoxKM"), press("BitBtn4"), pick("N1")}},
                   "reportPreview"},
        WindowCase{"MultiStatistics", "H2", {{chooseFirst("ComboBoxNJ"), press("BitBtn3")}}, "FormdataTJM"},
        WindowCase{
            "MultiExportWizard", "H2", {{chooseFirst("ComboBoxNJ"), press("BitBtn5")}}, "dataoutDKCJM"},
        WindowCase{"AnalysisPrintChoice", "N11", {{press("BitBtn4")}}, "FormPrint"},
        WindowCase{"Main",
                   "",
                   {},
                   nullptr,
                   [] {
                       auto window = std::make_unique<Tmain>();
                       window->setWindowState(Qt::WindowMaximized);
                       return std::unique_ptr<QWidget>(window.release());
                   }},
        WindowCase{
            "ReaderTest",
            "",
            {},
            nullptr,
            [] {
                const QString home = QDir::tempPath() + QStringLiteral("/");
                return std::unique_ptr<QWidget>(
                    createTestWindow({home, home, home, home + QStringLiteral("Tessarine")}).release());
            }}),
    [](const auto &c) { return std::string(c.param.name); });

} // namespace

// The screen is set up before the application starts: the offscreen platform with one screen of
// 1366 x 768 pixels, scaled by 1.5.
int main(int argc, char **argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen:configfile=" TESS_SCREEN_CONFIG);
    qputenv("QT_SCALE_FACTOR", "1.5");
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
