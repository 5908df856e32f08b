/*
 * Turns error numbers, system error texts and Qt error codes into Chinese messages. One table,
 * Reasons, serves both ways in: errnoText looks a number up directly, while fromSystemText finds
 * the entry whose system wording equals the given text. fileText first picks a general message
 * from the file's error kind and uses it only when fromSystemText does not recognise the more
 * exact reason.
 */
#include "platform/system_errors.h"

#include <QFileDevice>

#include <cerrno>
#include <cstring>
#include <iterator>

using namespace Qt::StringLiterals;

namespace systemerrors {

namespace {

// Pairs an errno value with its message. Several numbers may share one text, as EACCES and EPERM
// do.
struct Reason {
    int number;
    const char16_t *text;
};

// The reasons a user can act on, each as a teacher would put it.
constexpr Reason Reasons[] = {
    {EACCES, u"没有访问权限"},
    {EPERM, u"没有访问权限"},
    {ENOENT, u"文件或文件夹不存在"},
    {ENOTDIR, u"路径中有一部分不是文件夹"},
    {EISDIR, u"这是一个文件夹，不是文件"},
    {EEXIST, u"文件已存在"},
    {ENOTEMPTY, u"文件夹不是空的"},
    {ENOSPC, u"磁盘空间已满"},
    {EDQUOT, u"磁盘空间已用完（超出配额）"},
    {EFBIG, u"文件太大"},
    {EROFS, u"磁盘是只读的，不能写入"},
    {ENAMETOOLONG, u"文件名太长"},
    {ELOOP, u"路径中的链接层数太多"},
    {EMFILE, u"同时打开的文件太多"},
    {ENFILE, u"同时打开的文件太多"},
    {EBUSY, u"文件正在被使用"},
    {ETXTBSY, u"文件正在被使用"},
    {EXDEV, u"不能在不同的磁盘之间移动文件"},
    {EIO, u"读写磁盘时出错"},
    {ENXIO, u"设备不存在或未连接"},
    {ENODEV, u"设备不存在或未连接"},
    {ENOMEM, u"内存不足"},
    {EINVAL, u"文件名或参数无效"},
    {EAGAIN, u"文件暂时不能使用，请稍后再试"},
    {EINTR, u"操作被中断"},
};

// The wording follows the process's C locale, so it is asked for at run time instead of being
// stored in the table.
QString systemText(int number) {
    return QString::fromLocal8Bit(std::strerror(number));
}

} // namespace

QString errnoText(int errorNumber) {
    for (const Reason &reason : Reasons) {
        if (reason.number == errorNumber)
            return QString::fromUtf16(reason.text);
    }
    // Keeps the number visible for values outside the table: 9999 gives "文件操作失败（错误代码 9999）".
    return u"文件操作失败（错误代码 %1）"_s.arg(errorNumber);
}

// Works backwards from text to number: each entry's system wording is produced and compared,
// ignoring case and outer spaces. With English wording, " permission denied" matches EACCES and
// gives "没有访问权限".
QString fromSystemText(const QString &text, const QString &fallback) {
    const QString trimmed = text.trimmed();
    for (const Reason &reason : Reasons) {
        // Qt words some reasons itself, the same as the C library does in English.
        if (trimmed.compare(systemText(reason.number), Qt::CaseInsensitive) == 0)
            return QString::fromUtf16(reason.text);
    }
    return fallback;
}

QString fileText(const QFileDevice &file) {
    QString kind;
    switch (file.error()) {
    case QFileDevice::NoError:
        break;
    case QFileDevice::ReadError:
        kind = u"读取文件时出错"_s;
        break;
    case QFileDevice::WriteError:
        kind = u"写入文件时出错"_s;
        break;
    case QFileDevice::FatalError:
        kind = u"文件操作发生严重错误"_s;
        break;
    case QFileDevice::ResourceError:
        kind = u"系统资源不足（例如磁盘已满）"_s;
        break;
    case QFileDevice::OpenError:
        kind = u"无法打开文件"_s;
        break;
    case QFileDevice::AbortError:
        kind = u"操作已取消"_s;
        break;
    case QFileDevice::TimeOutError:
        kind = u"操作超时"_s;
        break;
    case QFileDevice::RemoveError:
        kind = u"无法删除文件"_s;
        break;
    case QFileDevice::RenameError:
        kind = u"无法替换文件（重命名失败）"_s;
        break;
    case QFileDevice::PositionError:
        kind = u"无法定位到文件中的位置"_s;
        break;
    case QFileDevice::ResizeError:
        kind = u"无法改变文件大小"_s;
        break;
    case QFileDevice::PermissionsError:
        kind = u"无法修改文件权限"_s;
        break;
    case QFileDevice::CopyError:
        kind = u"无法复制文件"_s;
        break;
    case QFileDevice::UnspecifiedError:
        kind = u"文件操作失败"_s;
        break;
    }
    // Reached with an empty kind for NoError or a value the switch does not list, so the fallback
    // is never blank.
    if (kind.isEmpty())
        kind = u"文件操作失败"_s;
    return fromSystemText(file.errorString(), kind);
}

QString imageText(QImageReader::ImageReaderError error) {
    switch (error) {
    case QImageReader::FileNotFoundError:
        return u"文件不存在"_s;
    case QImageReader::DeviceError:
        return u"无法读取文件"_s;
    case QImageReader::UnsupportedFormatError:
        return u"不是能识别的图片格式"_s;
    case QImageReader::InvalidDataError:
        return u"图片数据已损坏"_s;
    // Leaves the switch to share the general text below with values not listed here.
    case QImageReader::UnknownError:
        break;
    }
    return u"无法读取图片"_s;
}

} // namespace systemerrors
