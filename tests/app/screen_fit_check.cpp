// Windows open at a size that shows their buttons on the screen they open on: every push button of
// the window, the one that starts its work included, lies whole inside the screen and inside what
// its scroll area shows, without the user scrolling. Run on a desktop screen (1280 x 900) and a laptop
// screen (1366 x 768), each at 100 % and at 150 %: the program takes the screen and the scaling from
// its command line, CTest runs it once for each.
#include "app/main_window.h"
#include "data/tdm.h"
#include "platform/ui/window_fit.h"
#include "tests/support/screen_world.h"
#include "tests/support/scripted_prompt.h"
#include "tests/support/test_home.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QDir>
#include <QGuiApplication>
#include <QProgressDialog>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QTemporaryFile>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

using namespace Qt::StringLiterals;

namespace {

// The screen of this run in pixels, and its scaling.
QSize gScreenPixels(1280, 900);
double gScale = 1.0;

struct WindowCase {
    const char *name;
    const char *menuItem; // of the main window, opening the window
};

void PrintTo(const WindowCase &c, std::ostream *os) {
    *os << c.name;
}

// The screen checks' world (buildScreenWorld), so that every window opens with something to show.
class ScreenFit : public ScreenWorldTest<WindowCase> {};

// A widget's rectangle in global coordinates.
QRect globalRect(const QWidget *w) {
    return QRect(w->mapToGlobal(QPoint(0, 0)), w->size());
}

// The part of a button the user sees without scrolling: its rectangle cut by the view of every
// scroll area it lies in, in global coordinates.
QRect seenPart(const QAbstractButton *button) {
    QRect seen = globalRect(button);
    for (const QWidget *w = button->parentWidget(); w; w = w->parentWidget()) {
        if (auto *area = qobject_cast<const QScrollArea *>(w))
            seen &= globalRect(area->viewport());
    }
    return seen;
}

// Every visible button of the window out of the user's sight, as "name "text"": a push button, which
// starts the window's work, not seen whole on the screen without scrolling; a choice (a radio button,
// a check box) not inside the screen, where a scroll area can bring it into sight.
QStringList buttonsOutOfSight(const QWidget &window) {
    const QRect screen = window.screen()->availableGeometry();
    QStringList out;
    for (QAbstractButton *b : window.findChildren<QAbstractButton *>()) {
        // A button of no size (the corner of a grid without headers) is nothing to reach.
        if (!b->isVisible() || b->size().isEmpty())
            continue;
        const bool seen = qobject_cast<QPushButton *>(b) ? seenPart(b) == globalRect(b) : true;
        if (!seen || !screen.contains(globalRect(reachedThrough(b))))
            out << u"%1 \"%2\""_s.arg(b->objectName(), b->text());
    }
    return out;
}

TEST_P(ScreenFit, PushButtonsShowWithoutScrolling) {
    const WindowCase &c = GetParam();
    QScreen *screen = QGuiApplication::primaryScreen();
    ASSERT_NEAR(screen->geometry().width(), gScreenPixels.width() / gScale, 1);
    ASSERT_NEAR(screen->geometry().height(), gScreenPixels.height() / gScale, 1);

    main = std::make_unique<Tmain>();
    main->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(main.get()));
    QAction *item = main->command(QString::fromLatin1(c.menuItem));
    ASSERT_NE(item, nullptr) << c.menuItem;
    ASSERT_TRUE(item->isEnabled()) << c.menuItem;
    bool checked = false;
    QTimer watch;
    watch.setInterval(0);
    QObject::connect(&watch, &QTimer::timeout, [&] {
        QWidget *window = QApplication::activeModalWidget();
        if (!window || window == main.get() || qobject_cast<QProgressDialog *>(window))
            return;
        watch.stop();
        // Placed where the desktop puts it, below its title bar at the screen's top left corner.
        window->move(screen->availableGeometry().topLeft() +
                     QPoint(windowDecoration().left(), windowDecoration().top()));
        QCoreApplication::processEvents();
        const QSize framed = window->size().grownBy(windowDecoration());
        EXPECT_LE(framed.width(), screen->availableGeometry().width()) << c.name;
        EXPECT_LE(framed.height(), screen->availableGeometry().height()) << c.name;
        const QStringList out = buttonsOutOfSight(*window);
        EXPECT_TRUE(out.isEmpty()) << c.name << " at " << window->width() << "x" << window->height() << ": "
                                   << out.join(u"; "_s).toStdString();
        checked = true;
        window->close();
    });
    watch.start();
    item->trigger();
    watch.stop();
    EXPECT_TRUE(checked) << c.menuItem
                         << " opened no window; boxes shown: " << prompt.texts().join(u'|').toStdString();
}

INSTANTIATE_TEST_SUITE_P(Windows, ScreenFit,
                         ::testing::Values(WindowCase{"PastExams", "L2"}, WindowCase{"AnswerKey", "N3"},
                                           WindowCase{"SubjectQuery", "N4"}, WindowCase{"MultiSubject", "H2"},
                                           WindowCase{"ResultAnalysis", "N11"},
                                           WindowCase{"AnswerSheetAnalysis", "N16"},
                                           WindowCase{"ClassSummary", "L1"}, WindowCase{"Absentees", "W1"},
                                           WindowCase{"BasicInfo", "H1"}, WindowCase{"GradeMerge", "H4"}),
                         [](const auto &c) { return std::string(c.param.name); });

// The screen of the run: "--screen=WIDTHxHEIGHT" in pixels and "--scale=FACTOR".
void readScreen(int argc, char **argv) {
    for (int i = 1; i < argc; ++i) {
        const QString arg = QString::fromLocal8Bit(argv[i]);
        if (arg.startsWith(u"--screen="_s)) {
            const QStringList size = arg.mid(9).split(u'x');
            if (size.size() == 2)
                gScreenPixels = QSize(size[0].toInt(), size[1].toInt());
        } else if (arg.startsWith(u"--scale="_s)) {
            gScale = arg.mid(8).toDouble();
        }
    }
}

} // namespace

// The offscreen platform's one screen is set up before the application starts, from a
// configuration file written for the screen of the run.
int main(int argc, char **argv) {
    readScreen(argc, argv);
    QTemporaryFile config(QDir::tempPath() + u"/tess-screen-XXXXXX.json"_s);
    if (!config.open())
        return 2;
    config.write(u"{\"screens\": [{\"name\": \"screen\", \"x\": 0, \"y\": 0, \"width\": %1, \"height\": %2, "
                 "\"logicalDpi\": 96, \"logicalBaseDpi\": 96, \"dpr\": 1}]}"_s.arg(gScreenPixels.width())
                     .arg(gScreenPixels.height())
                     .toUtf8());
    config.flush();
    qputenv("QT_QPA_PLATFORM", "offscreen:configfile=" + config.fileName().toLocal8Bit());
    qputenv("QT_SCALE_FACTOR", QByteArray::number(gScale));
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
