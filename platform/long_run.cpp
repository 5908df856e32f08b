/*
 * Keeps long work stoppable, either on a worker thread watched by the caller or on the calling
 * thread between steps. runOnWorker() turns a yes from cancelRequested() into a request on the
 * work's stop token, while StoppableRun handles events there, during which askToStop() can set the
 * flag that the same call returns.
 */
#include "platform/long_run.h"

#include "platform/prompt.h"

#include <QCoreApplication>
#include <QScopeGuard>

#include <chrono>
#include <future>

bool LongRun::advance(int value) {
    setValue(value);
    return !cancelRequested();
}

void runOnWorker(LongRun &run, const std::function<void(std::stop_token)> &work) {
    std::stop_source stop;
    // The async policy matters: a deferred task would never report ready, and the loop below would
    // not end. The future is declared before the guard so that it is destroyed after it.
    std::future<void> done =
        std::async(std::launch::async, [&work, token = stop.get_token()] { work(token); });
    // Leaving early (run raised) stops the work before the future's end waits for it.
    const auto stopOnLeaving = qScopeGuard([&stop] { stop.request_stop(); });
    using namespace std::chrono_literals;
    while (done.wait_for(20ms) != std::future_status::ready) {
        if (!stop.stop_requested() && run.cancelRequested())
            stop.request_stop();
    }
    done.get();
}

void showThroughPrompt(const RunMessage &message) {
    Prompt::instance().message(message.title.isEmpty() ? Prompt::defaultTitle() : message.title, message.text,
                               message.icon, Prompt::Ok);
}

StoppableRun::StoppableRun(QString stopQuestion, QString stopAndCloseQuestion)
    : m_stopQuestion(std::move(stopQuestion)), m_stopAndCloseQuestion(std::move(stopAndCloseQuestion)) {}

void StoppableRun::setRange(int minimum, int maximum) {
    if (m_display)
        m_display->setRange(minimum, maximum);
}

void StoppableRun::setValue(int value) {
    if (m_display)
        m_display->setValue(value);
}

void StoppableRun::setText(const QString &text) {
    if (m_display)
        m_display->setText(text);
}

void StoppableRun::show(const RunMessage &message) {
    showThroughPrompt(message);
}

bool StoppableRun::cancelRequested() {
    // Comes before m_stop is read, so a yes given during these events counts at this step.
    QCoreApplication::processEvents();
    return m_stop;
}

void StoppableRun::askToStop(bool thenClose) {
    if (m_stop) {
        m_close = m_close || thenClose;
        return;
    }
    if (m_asking)
        return;
    // Set before the callback and the prompt, so a call arriving during either returns above. The
    // guard clears it however this function is left, so after a No the next Esc asks again.
    m_asking = true;
    const auto asked = qScopeGuard([this] { m_asking = false; });
    if (m_beforeAsking)
        m_beforeAsking();
    const Prompt::Button answer = Prompt::instance().message(
        Prompt::defaultTitle(), thenClose ? m_stopAndCloseQuestion : m_stopQuestion, Prompt::Icon::Question,
        Prompt::Yes | Prompt::No, Prompt::No);
    if (answer != Prompt::Yes)
        return;
    m_stop = true;
    m_close = thenClose;
}
