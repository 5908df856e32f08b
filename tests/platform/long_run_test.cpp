// Long runs on the GUI thread: stopping from the window (Esc, the close button, the title bar's
// close), holding the window's buttons, and the progress bar and progress dialog views; work on a
// worker thread that such a run watches.
#include "platform/app_error.h"
#include "platform/ui/window_run.h"
#include "tests/support/recording_run.h"
#include "tests/support/scripted_prompt.h"

#include <QCoreApplication>
#include <QDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QProgressBar>
#include <QProgressDialog>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

using namespace Qt::StringLiterals;

namespace {

const QString StopQuestion = u"正在处理。是否停止？"_s;
const QString StopAndCloseQuestion = u"正在处理。是否停止并关闭窗口？"_s;

enum class Press { Esc, CloseButton, TitleBarClose, EscThenClose };

struct StopCase {
    const char *name;
    Press press;
    Prompt::Button answer;
    bool stops;
    bool closes;
    QString question;
};

// A window as the system's windows are: a button that starts the work and a close button.
class WindowRunTest : public ::testing::TestWithParam<StopCase> {
protected:
    void SetUp() override {
        window = std::make_unique<QDialog>();
        start = new QPushButton(u"开始"_s, window.get());
        close = new QPushButton(u"关闭(&X)"_s, window.get());
        QObject::connect(close, &QPushButton::clicked, window.get(), &QWidget::close);
        auto *layout = new QVBoxLayout(window.get());
        layout->addWidget(start);
        layout->addWidget(close);
        window->show();
    }

    // Queues the user's input: the run handles it at its next step.
    void press(Press how) {
        if (how == Press::Esc || how == Press::EscThenClose)
            QCoreApplication::postEvent(window.get(),
                                        new QKeyEvent(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier));
        if (how == Press::CloseButton || how == Press::EscThenClose)
            QMetaObject::invokeMethod(close, &QPushButton::click, Qt::QueuedConnection);
        if (how == Press::TitleBarClose)
            QCoreApplication::postEvent(window.get(), new QCloseEvent);
    }

    ScriptedPrompt prompt;
    std::unique_ptr<QDialog> window;
    QPushButton *start = nullptr;
    QPushButton *close = nullptr;
};

TEST_P(WindowRunTest, EscAndCloseAskWhetherToStop) {
    const StopCase &c = GetParam();
    QSignalSpy finished(window.get(), &QDialog::finished);
    StoppableRun run(StopQuestion, StopAndCloseQuestion);
    prompt.answer(c.answer);
    bool stopped = false;
    {
        const WindowRun hold(window.get(), run, {start});
        EXPECT_FALSE(start->isEnabled());
        EXPECT_TRUE(close->isEnabled()) << "the close button stays usable: it asks";
        press(c.press);
        stopped = run.cancelRequested();
        EXPECT_TRUE(window->isVisible()) << "nothing closes while the work runs";
        EXPECT_EQ(finished.count(), 0);
    }
    QCoreApplication::processEvents(); // a close agreed to runs once the work has returned

    ASSERT_EQ(prompt.shown().size(), 1) << prompt.texts().join(u'|').toStdString();
    const auto &asked = prompt.last();
    EXPECT_EQ(asked.text, c.question);
    EXPECT_EQ(asked.title, Prompt::defaultTitle());
    EXPECT_EQ(asked.icon, Prompt::Icon::Question);
    EXPECT_EQ(asked.buttons, Prompt::Yes | Prompt::No);
    EXPECT_EQ(asked.defaultButton, Prompt::No) << "Enter must not stop a run";
    EXPECT_EQ(stopped, c.stops);
    EXPECT_EQ(run.stopRequested(), c.stops);
    EXPECT_EQ(run.closeRequested(), c.closes);
    EXPECT_EQ(window->isVisible(), !c.closes);
    EXPECT_EQ(finished.count(), c.closes ? 1 : 0);
    EXPECT_TRUE(start->isEnabled());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, WindowRunTest,
    ::testing::Values(StopCase{"EscYesStopsAndStays", Press::Esc, Prompt::Yes, true, false, StopQuestion},
                      StopCase{"EscNoGoesOn", Press::Esc, Prompt::No, false, false, StopQuestion},
                      StopCase{"CloseButtonYesStopsAndCloses", Press::CloseButton, Prompt::Yes, true, true,
                               StopAndCloseQuestion},
                      StopCase{"CloseButtonNoGoesOnAndStays", Press::CloseButton, Prompt::No, false, false,
                               StopAndCloseQuestion},
                      StopCase{"TitleBarCloseYesStopsAndCloses", Press::TitleBarClose, Prompt::Yes, true,
                               true, StopAndCloseQuestion},
                      StopCase{"CloseAfterAgreedStopClosesWithoutAsking", Press::EscThenClose, Prompt::Yes,
                               true, true, StopQuestion}),
    [](const auto &c) { return std::string(c.param.name); });

TEST_F(WindowRunTest, AfterTheRunEscClosesTheWindowAsUsual) {
    StoppableRun run(StopQuestion, StopAndCloseQuestion);
    { const WindowRun hold(window.get(), run, {start}); }
    QTest::keyClick(window.get(), Qt::Key_Escape);
    EXPECT_TRUE(prompt.shown().isEmpty());
    EXPECT_FALSE(window->isVisible());
}

TEST(StoppableRun, ForwardsProgressToItsDisplayAndBoxesToThePrompt) {
    ScriptedPrompt prompt;
    prompt.setAcceptAll(true);
    StoppableRun run(StopQuestion, StopAndCloseQuestion);
    run.setValue(1); // no display yet: nothing happens
    RecordingRun display;
    run.setDisplay(&display);
    run.setRange(0, 10);
    run.setValue(3);
    run.setText(u"第一步"_s);
    run.show({MessageIcon::Error, QString(), u"出错了"_s});
    EXPECT_EQ(display.ranges, (QList<std::pair<int, int>>{{0, 10}}));
    EXPECT_EQ(display.values, QList<int>{3});
    EXPECT_EQ(display.texts, QStringList{u"第一步"_s});
    EXPECT_TRUE(display.messages.isEmpty()) << "boxes go to the prompt, not to the display";
    ASSERT_EQ(prompt.shown().size(), 1);
    EXPECT_EQ(prompt.last().title, Prompt::defaultTitle()) << "a box without a title gets the usual one";
    EXPECT_EQ(prompt.last().icon, Prompt::Icon::Error);
    EXPECT_EQ(prompt.last().text, u"出错了"_s);
}

TEST(LongRun, AdvanceReportsTheValueAndTellsWhetherToGoOn) {
    RecordingRun run;
    run.cancelAfterValue(2);
    EXPECT_TRUE(run.advance(1));
    EXPECT_FALSE(run.advance(2));
    EXPECT_EQ(run.values, (QList<int>{1, 2}));
    LongRun silent; // the default: shows nothing, never cancels
    EXPECT_TRUE(silent.advance(5));
}

// A run that answers "stop" from its stopAt-th question on, counting the questions.
class StopAtRun final : public LongRun {
public:
    explicit StopAtRun(int stopAt) : m_stopAt(stopAt) {}
    bool cancelRequested() override { return ++checks >= m_stopAt; }
    int checks = 0;

private:
    int m_stopAt;
};

// The work runs on a thread of its own; the run is asked about every 20 ms while it works, its
// "stop" reaches the work's stop token, and from then on it is asked no more; what the work raised
// (RunStopped here) comes back to the caller.
TEST(RunOnWorker, TheRunsStopReachesTheWorkOnItsOwnThread) {
    StopAtRun run(3);
    std::thread::id worker;
    int stopSeenAfter = -1;
    EXPECT_THROW(runOnWorker(run,
                             [&](std::stop_token stop) {
                                 worker = std::this_thread::get_id();
                                 while (!stop.stop_requested())
                                     std::this_thread::sleep_for(std::chrono::milliseconds(1));
                                 stopSeenAfter = run.checks;
                                 std::this_thread::sleep_for(std::chrono::milliseconds(100));
                                 throw RunStopped();
                             }),
                 RunStopped);
    EXPECT_NE(worker, std::this_thread::get_id());
    EXPECT_EQ(stopSeenAfter, 3);
    EXPECT_EQ(run.checks, 3) << "no question after the stop";
}

// Work that ends by itself is waited for while the run is asked, never stopped, and its error
// comes back to the caller.
TEST(RunOnWorker, WorkThatEndsByItselfIsWaitedForAndItsErrorPassedOn) {
    StopAtRun run(1000);
    std::atomic<bool> stopped = false;
    try {
        runOnWorker(run, [&](std::stop_token stop) {
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
            stopped = stop.stop_requested();
            throw AppError(u"读不出"_s);
        });
        ADD_FAILURE() << "no error";
    } catch (const AppError &e) {
        EXPECT_EQ(e.message(), u"读不出"_s);
    }
    EXPECT_FALSE(stopped);
    EXPECT_GE(run.checks, 3) << "the run is asked while the work goes on";
}

TEST(ProgressBarRun, ShowsRangeValueAndText) {
    QWidget window;
    auto *bar = new QProgressBar(&window);
    auto *label = new QLabel(&window);
    ProgressBarRun run(bar, label);
    run.setRange(0, 7);
    run.setValue(4);
    run.setText(u"正在合成"_s);
    EXPECT_EQ(bar->maximum(), 7);
    EXPECT_EQ(bar->value(), 4);
    EXPECT_EQ(label->text(), u"正在合成"_s);
    EXPECT_FALSE(run.cancelRequested());
}

// Waits until the work has run long enough for its progress dialog to show.
void workPastTheDialogsWait() {
    QTest::qWait(ProgressDialogRun::ShowAfterMs + 50);
}

TEST(ProgressDialogRun, CancelEndsTheWorkAtItsNextStepAndEnterDoesNot) {
    QWidget parent;
    parent.show();
    ProgressDialogRun run(&parent, u"导出"_s, u"正在导出…"_s);
    QProgressDialog *dialog = run.dialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->objectName(), u"ProgressDialog"_s);
    workPastTheDialogsWait();
    EXPECT_FALSE(run.cancelRequested());
    EXPECT_TRUE(dialog->isVisible());
    run.setRange(0, 100);
    run.setValue(40);
    run.setText(u"第二步"_s);
    EXPECT_EQ(dialog->maximum(), 100);
    EXPECT_EQ(dialog->value(), 40);
    EXPECT_EQ(dialog->labelText(), u"第二步"_s);
    EXPECT_FALSE(run.cancelRequested());

    auto *cancel = dialog->findChild<QPushButton *>(u"CancelButton"_s);
    ASSERT_NE(cancel, nullptr);
    EXPECT_FALSE(cancel->autoDefault());
    EXPECT_FALSE(cancel->isDefault());
    QTest::keyClick(dialog, Qt::Key_Return);
    EXPECT_FALSE(run.cancelRequested()) << "Enter must not cancel";
    QMetaObject::invokeMethod(cancel, &QPushButton::click, Qt::QueuedConnection);
    EXPECT_TRUE(run.cancelRequested());
}

// Work done within half a second never shows the dialog, however many steps it reports; longer
// work shows it at its first step after that.
TEST(ProgressDialogRun, ShowsOnlyForWorkThatTakesLongerThanHalfASecond) {
    QWidget parent;
    parent.show();
    bool flashed = false;
    {
        ProgressDialogRun quick(&parent, u"打印"_s, u"正在准备打印，请稍候..."_s);
        quick.setRange(0, 19);
        for (int row = 0; row <= 19; ++row) {
            EXPECT_TRUE(quick.advance(row));
            flashed = flashed || quick.dialog()->isVisible();
        }
    }
    EXPECT_FALSE(flashed);

    ProgressDialogRun slow(&parent, u"打印"_s, u"正在准备打印，请稍候..."_s);
    slow.setRange(0, 10);
    EXPECT_TRUE(slow.advance(1));
    EXPECT_FALSE(slow.dialog()->isVisible());
    workPastTheDialogsWait();
    EXPECT_TRUE(slow.advance(2));
    EXPECT_TRUE(slow.dialog()->isVisible());
}

// A question the work asks (and a box it shows) opens with the dialog closed; the dialog comes back
// only when the work goes on long enough after the answer.
TEST(ProgressDialogRun, QuestionsOpenWithTheDialogClosed) {
    QWidget parent;
    parent.show();
    ScriptedPrompt prompt;
    ProgressDialogRun run(&parent, u"标准分统计"_s, u"正在统计标准分..."_s);
    workPastTheDialogsWait();
    EXPECT_FALSE(run.cancelRequested());
    ASSERT_TRUE(run.dialog()->isVisible());
    QList<bool> dialogShownAtPrompt;
    prompt.setOnShown(
        [&](const ScriptedPrompt::Shown &) { dialogShownAtPrompt.append(run.dialog()->isVisible()); });
    prompt.answer(Prompt::Ok).answer(Prompt::Ok);
    EXPECT_TRUE(run.askClosed(
        [] { return Prompt::instance().question(u"04 班级标准差统计为零值!是否继续?"_s) == Prompt::Ok; }));
    EXPECT_FALSE(run.cancelRequested());
    EXPECT_FALSE(run.dialog()->isVisible()) << "back only after another wait";
    workPastTheDialogsWait();
    EXPECT_FALSE(run.cancelRequested());
    EXPECT_TRUE(run.dialog()->isVisible());
    run.show({RunMessage::Icon::Information, {}, u"已完成"_s});
    EXPECT_EQ(dialogShownAtPrompt, (QList<bool>{false, false}));
    EXPECT_EQ(prompt.texts(), (QStringList{u"04 班级标准差统计为零值!是否继续?"_s, u"已完成"_s}));
}

// Esc in the dialog cancels as its button does.
TEST(ProgressDialogRun, EscCancelsTheWork) {
    QWidget parent;
    parent.show();
    ProgressDialogRun run(&parent, u"导出"_s, u"正在导出…"_s);
    workPastTheDialogsWait();
    EXPECT_FALSE(run.cancelRequested());
    ASSERT_TRUE(QTest::qWaitForWindowActive(run.dialog()));
    EXPECT_EQ(run.dialog()->findChild<QPushButton *>(u"CancelButton"_s)->text(), u"取消"_s);
    EXPECT_FALSE(run.cancelRequested());
    QTest::keyClick(run.dialog(), Qt::Key_Escape);
    EXPECT_TRUE(run.cancelRequested());
}

// Before the dialog shows, a click on the window behind it or a request to close that window does
// nothing: the work may not start again inside itself or lose its window. After the run, both work.
TEST(ProgressDialogRun, TheWindowTakesNoInputBeforeTheDialogShows) {
    QWidget window;
    auto *start = new QPushButton(u"开始"_s, &window);
    start->resize(80, 30);
    window.show();
    QSignalSpy clicked(start, &QPushButton::clicked);
    const auto postClick = [start] {
        const QPointF at(10, 10);
        QCoreApplication::postEvent(start,
                                    new QMouseEvent(QEvent::MouseButtonPress, at, start->mapToGlobal(at),
                                                    Qt::LeftButton, Qt::LeftButton, Qt::NoModifier));
        QCoreApplication::postEvent(start,
                                    new QMouseEvent(QEvent::MouseButtonRelease, at, start->mapToGlobal(at),
                                                    Qt::LeftButton, Qt::NoButton, Qt::NoModifier));
    };
    {
        ProgressDialogRun run(start, u"打印"_s, u"正在准备打印，请稍候..."_s);
        postClick();
        QMetaObject::invokeMethod(&window, &QWidget::close, Qt::QueuedConnection);
        EXPECT_FALSE(run.cancelRequested());
        ASSERT_FALSE(run.dialog()->isVisible());
        EXPECT_EQ(clicked.count(), 0);
        EXPECT_TRUE(window.isVisible());
    }
    postClick();
    QCoreApplication::processEvents();
    EXPECT_EQ(clicked.count(), 1);
}

TEST(ProgressDialogRun, OutlivingItsParentIsHarmless) {
    auto parent = std::make_unique<QWidget>();
    ProgressDialogRun run(parent.get(), u"导出"_s, u"正在导出…"_s);
    parent.reset();
    run.setValue(1);
    EXPECT_FALSE(run.cancelRequested());
}

} // namespace
