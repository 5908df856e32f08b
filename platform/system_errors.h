#pragma once

#include <QImageReader>
#include <QString>

class QFileDevice;

// The reasons the system gives for a failed file or folder operation are English ("Permission
// denied"); the user reads them in Chinese. Every box that says why a file could not be read or
// written takes its reason from here.
namespace systemerrors {

// The reason for an errno value, in Chinese: "没有访问权限", "磁盘空间已满" ...; a value not listed
// gives a general "文件操作失败（错误代码 N）".
QString errnoText(int errorNumber);

// The reason file's last operation failed, in Chinese: the system's reason when its text is one of
// the known ones, else the kind of failure the file reports ("无法打开文件", "写入文件时出错" ...).
QString fileText(const QFileDevice &file);

// The same for a reason given only as the system's text (a file's errorString() passed on):
// a known reason in Chinese; any other text gives fallback.
QString fromSystemText(const QString &text, const QString &fallback);

// Why a picture could not be read, in Chinese.
QString imageText(QImageReader::ImageReaderError error);

} // namespace systemerrors
