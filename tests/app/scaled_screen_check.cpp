// The windows on a small laptop screen: 1366 x 768 pixels at 150 % scaling, about 910 x 512
// device-independent pixels. Every window of the program, each opened through its menu item in the
// main window as a user opens it, with its frame and a title bar, fits on the screen, and every
// button on every page of it lies inside the screen. Screenshots of each window go to screenshots/
// in the build folder for a person to look at.
#include "app/main_window.h"
#include "data/sql.h"
#include "data/tdm.h"
#include "platform/ui/window_fit.h"
#include "readertest/kvomr_window.h"
#include "tests/support/scripted_prompt.h"
#include "tests/support/test_home.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QDir>
#include <QGuiApplication>
#include <QScreen>
#include <QScrollArea>
#include <QTabWidget>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

using namespace Qt::StringLiterals;

namespace {

// A title bar and borders as a desktop draws them around a window, in device-independent pixels.
const QMargins kDecoration = windowDecoration();
const QSize kScreenPixels(1366, 768);

// The part of the window a button is reached through: the view of the scroll area it lies in (the
// user scrolls to it), or the button itself.
const QWidget *reachedThrough(const QAbstractButton *button) {
    for (const QWidget *w = button->parentWidget(); w; w = w->parentWidget()) {
        if (auto *area = qobject_cast<const QScrollArea *>(w))
            return area->viewport();
    }
    return button;
}

struct WindowCase {
    const char *name;
    // The menu item of the main window that opens it; empty for a window of another program.
    const char *menuItem;
    std::function<std::unique_ptr<QWidget>()> make = {};
};

void PrintTo(const WindowCase &c, std::ostream *os) {
    *os << c.name;
}

// A system database with an active exam, a grade and a subject, so that every window opens with
// something to show.
class ScaledScreen : public ::testing::TestWithParam<WindowCase> {
protected:
    void SetUp() override {
        prompt.setAcceptAll(true);
        dm = std::make_unique<Tdm>();
        dm->openSystemDatabase();
        sql::exec(dm->sysdb(), u"insert into ksgl (ksID, ksname, TFactive) values (1, '期中', 1)"_s);
        sql::exec(dm->sysdb(), u"insert into NJZD (NJID, NJName) values ('01', '高一')"_s);
        sql::exec(dm->sysdb(), u"insert into KMZD (KMID, KMName, TFKM) values (0, '数学', 0)"_s);
    }
    void TearDown() override {
        main.reset();
        dm.reset();
    }

    TestHome home;
    ScriptedPrompt prompt;
    std::unique_ptr<Tdm> dm;
    std::unique_ptr<Tmain> main;
};

// Every visible button of the window that is not inside the screen, as "name (x,y w×h)" in pixels.
QStringList buttonsOffScreen(QWidget &window, const QString &page) {
    QStringList off;
    const qreal ratio = window.devicePixelRatioF();
    const QRect screen(QPoint(0, 0), kScreenPixels);
    for (QAbstractButton *b : window.findChildren<QAbstractButton *>()) {
        if (!b->isVisible())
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
    window.move(available.topLeft() + QPoint(kDecoration.left(), kDecoration.top()));
    QCoreApplication::processEvents();

    const QSize framed = window.size().grownBy(kDecoration);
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
    off.removeDuplicates();
    EXPECT_TRUE(off.isEmpty()) << name << ": " << off.join(QStringLiteral("; ")).toStdString();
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
        opened = window->objectName();
        checkFits(*window, c.name);
        window->close();
    });
    watch.start();
    item->trigger();
    watch.stop();
    EXPECT_FALSE(opened.isEmpty()) << c.menuItem << " opened no window";
}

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
        WindowCase{
            "ReaderTest", "",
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
