#include "reader/stoppable_run.h"

#include "platform/prompt.h"

#include <QCoreApplication>
#include <QScopeGuard>

QString StoppableReaderEvents::stopQuestion() {
    return QStringLiteral("正在读卡。是否在当前这张卡处理完后停止读卡？");
}

QString StoppableReaderEvents::stopAndCloseQuestion() {
    return QStringLiteral("正在读卡。是否在当前这张卡处理完后停止读卡并关闭窗口？");
}

bool StoppableReaderEvents::cancelRequested() {
    QCoreApplication::processEvents();
    return m_stop;
}

void StoppableReaderEvents::askToStop(bool thenClose) {
    if (m_stop) {
        m_close = m_close || thenClose;
        return;
    }
    if (m_asking)
        return;
    m_asking = true;
    const auto asked = qScopeGuard([this] { m_asking = false; });
    const Prompt::Button answer = Prompt::instance().message(
        Prompt::defaultTitle(), thenClose ? stopAndCloseQuestion() : stopQuestion(), Prompt::Icon::Question,
        Prompt::Yes | Prompt::No, Prompt::No);
    if (answer != Prompt::Yes)
        return;
    m_stop = true;
    m_close = thenClose;
}
