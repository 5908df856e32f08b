/*
 * Hands StoppableRun its two questions, which are static and so callable before the base is
 * constructed.
 */
#include "reader/stoppable_run.h"

QString StoppableReaderEvents::stopQuestion() {
    return QStringLiteral("正在读卡。是否在当前这张卡处理完后停止读卡？");
}

QString StoppableReaderEvents::stopAndCloseQuestion() {
    return QStringLiteral("正在读卡。是否在当前这张卡处理完后停止读卡并关闭窗口？");
}

StoppableReaderEvents::StoppableReaderEvents() : StoppableRun(stopQuestion(), stopAndCloseQuestion()) {}
