/*
 * Turns a reader's raw reply into a status kind by its first two characters, then derives the box
 * text and the stop decision from the number alone.
 */
#include "reader/reader_status.h"

ReaderStatus ReaderStatus::fromReply(const QByteArray &reply) {
    ReaderStatus s;
    const qsizetype end = reply.indexOf('\0');
    // The NUL cut comes before the two-character cut: "8\0K" gives "8", and "OK" followed by
    // further bytes still gives "OK".
    s.m_text = QString::fromLatin1(reply.left(end < 0 ? reply.size() : end).left(2));
    if (s.m_text == QLatin1String("OK")) {
        s.m_kind = Kind::Ok;
    } else if (s.m_text == QLatin1String("16")) {
        s.m_kind = Kind::HopperEmpty;
    } else if (s.m_text.isEmpty()) {
        s.m_kind = Kind::Empty;
    } else {
        bool ok = false;
        // Trimming lets "8 " and "08" both become 8; "1A" fails and becomes NotANumber.
        const int n = s.m_text.trimmed().toInt(&ok, 10);
        s.m_kind = ok ? Kind::Number : Kind::NotANumber;
        s.m_number = ok ? n : 0;
    }
    return s;
}

QString ReaderStatus::message() const {
    return m_kind == Kind::Number ? readerStatusMessage(m_number) : QString();
}

bool ReaderStatus::endsRun() const {
    switch (m_kind) {
    case Kind::Ok:
        return false;
    case Kind::HopperEmpty:
        return true;
    case Kind::Number:
        return readerStatusEndsRun(m_number);
    case Kind::Empty:
    // ReaderSession asks endsRun() only for Number, so its Kvp12 run can pass over an empty status
    // despite this true.
    case Kind::NotANumber:
        break;
    }
    return true;
}

QString readerStatusMessage(int code) {
    switch (code) {
    case 1:
        return QStringLiteral("格式文件效验错误，请查证!");
    case 3:
        return QStringLiteral("双张错,确定!");
    case 4:
        return QStringLiteral("格式标志错,确定!");
    case 5:
        return QStringLiteral("检测点线错,确定!");
    case 6:
        return QStringLiteral("命令参数错,确定!");
    case 7:
        return QStringLiteral("卡纸同步错,确定!");
    case 8:
        return QStringLiteral("通讯错，未联机，请检查串口线及电源线！");
    default:
        // Code 2, for instance, shows no box and the run continues.
        return {};
    }
}

bool readerStatusEndsRun(int code) {
    // 01: the reader refused the card format; 06: it refused a command; 08: the line is down.
    return code == 1 || code == 6 || code == 8;
}
