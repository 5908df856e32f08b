// The working windows on a small laptop screen: 1366 x 768 pixels at 150 % scaling, about 910 x 512
// device-independent pixels. Each window, with its frame and a title bar, fits on the screen, and
// every button on every page of it lies inside the screen. Screenshots of each window go to
// screenshots/ in the build folder for a person to look at.
#include "admin/basic_info_window.h"
#include "admin/exams_window.h"
#include "admin/registration_entry_window.h"
#include "data/tdm.h"
#include "platform/ui/window_fit.h"
#include "reader/card_counting_window.h"
#include "reader/omr_setting_window.h"
#include "readertest/kvomr_window.h"
#include "reading/answer_key_window.h"
#include "reading/grade_merge_window.h"
#include "reading/marking_window.h"
#include "reading/subjective_window.h"
#include "stats/cutoff_lines_window.h"
#include "tests/support/scripted_prompt.h"
#include "tests/support/test_home.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QGuiApplication>
#include <QScreen>
#include <QScrollArea>
#include <QTabWidget>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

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
    std::function<std::unique_ptr<QWidget>()> make;
};

class ScaledScreen : public ::testing::TestWithParam<WindowCase> {
protected:
    void SetUp() override {
        prompt.setAcceptAll(true);
        dm = std::make_unique<Tdm>();
        dm->openSystemDatabase();
    }
    void TearDown() override { dm.reset(); }

    TestHome home;
    ScriptedPrompt prompt;
    std::unique_ptr<Tdm> dm;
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

TEST_P(ScaledScreen, WindowAndItsButtonsFitTheScreen) {
    const WindowCase &c = GetParam();
    QScreen *screen = QGuiApplication::primaryScreen();
    ASSERT_NEAR(screen->devicePixelRatio(), 1.5, 0.01);
    ASSERT_NEAR(screen->geometry().width(), 910, 1);
    ASSERT_NEAR(screen->geometry().height(), 512, 1);
    const QRect available = screen->availableGeometry();

    std::unique_ptr<QWidget> window = c.make();
    ASSERT_TRUE(window);
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    // Placed at the screen's top left corner, below its title bar.
    window->move(available.topLeft() + QPoint(kDecoration.left(), kDecoration.top()));
    QCoreApplication::processEvents();

    const QSize framed = window->size().grownBy(kDecoration);
    EXPECT_LE(framed.width(), available.width()) << c.name << " is " << window->width() << " wide";
    EXPECT_LE(framed.height(), available.height()) << c.name << " is " << window->height() << " high";

    const QString folder = QStringLiteral(TESS_SCREENSHOT_DIR);
    QDir().mkpath(folder);
    QStringList off = buttonsOffScreen(*window, QStringLiteral("page 0"));
    int shot = 0;
    auto save = [&] {
        if (!folder.isEmpty())
            window->grab().save(
                QStringLiteral("%1/%2-%3.png").arg(folder, QLatin1String(c.name)).arg(shot++));
    };
    save();
    // Every page that can be shown: a window may refuse to leave its first page until it is set up.
    for (QTabWidget *tabs : window->findChildren<QTabWidget *>()) {
        for (int i = 0; i < tabs->count(); ++i) {
            tabs->setCurrentIndex(i);
            QCoreApplication::processEvents();
            if (tabs->currentIndex() != i)
                continue;
            off << buttonsOffScreen(*window, tabs->tabText(i).trimmed());
            save();
        }
    }
    off.removeDuplicates();
    EXPECT_TRUE(off.isEmpty()) << c.name << ": " << off.join(QStringLiteral("; ")).toStdString();
}

template <typename W> std::function<std::unique_ptr<QWidget>()> make() {
    return [] { return std::make_unique<W>(); };
}

INSTANTIATE_TEST_SUITE_P(
    Windows, ScaledScreen,
    ::testing::Values(
        WindowCase{"BasicInfo", make<Tjbxx>()}, WindowCase{"Marking", make<TFormyj>()},
        WindowCase{"AnswerKey", make<Tbzda>()}, WindowCase{"Exams", make<TFormKSGL>()},
        WindowCase{"Registration", make<TBMLR>()}, WindowCase{"Subjective", make<TFormZGFDL>()},
        WindowCase{"ReaderModel", make<Tomr>()}, WindowCase{"CardCounting", make<TFormJQSK>()},
        WindowCase{"GradeMerge", make<TFormCJHC>()}, WindowCase{"CutoffLines", make<TFormFSX>()},
        WindowCase{
            "ReaderTest",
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
