/*
 * Turns sheet names, cells and outcomes into tagged binary records and rebuilds them from a byte
 * stream. Each builder returns one whole record; Decoder::feed() gathers chunks in m_pending,
 * calls back per complete record and keeps an unfinished tail for the next chunk. A failure or
 * done record closes the stream. Separate helpers pick a sheet and classify number formats:
 * styleByFormat() yields the Shown by which dateText() writes a serial.
 */
#include "platform/files/cell_stream.h"

#include <QDate>
#include <QTime>

#include <cmath>
#include <cstring>

namespace cellstream {

namespace {

void put(QByteArray &out, std::uint32_t value) {
    char bytes[sizeof value];
    std::memcpy(bytes, &value, sizeof value);
    out.append(bytes, sizeof value);
}

void putText(QByteArray &out, const QString &text) {
    const QByteArray utf8 = text.toUtf8();
    // The length counts UTF-8 bytes, not characters; feed() refuses one above maxText.
    put(out, std::uint32_t(utf8.size()));
    out += utf8;
}

// Fields sit at odd offsets behind the tag byte, so the value is copied out rather than read
// through a cast pointer. The caller must have checked that four bytes are there.
std::uint32_t get(const char *at) {
    std::uint32_t value;
    std::memcpy(&value, at, sizeof value);
    return value;
}

} // namespace

int findSheet(const QStringList &names, const QString &name) {
    if (names.isEmpty())
        return -1;
    if (name.isEmpty())
        return 0;
    const qsizetype exact = names.indexOf(name);
    if (exact >= 0)
        return int(exact);
    for (qsizetype i = 0; i < names.size(); ++i)
        if (names.at(i).compare(name, Qt::CaseInsensitive) == 0)
            return int(i);
    return -1;
}

// "[Red]000;-000" gives 3: the bracket is skipped and the semicolon ends the scan. "0.00" gives 0,
// because the point is neither a zero nor a bracket.
int zeroPaddedDigits(const QString &formatCode) {
    int zeros = 0;
    for (qsizetype i = 0; i < formatCode.size(); ++i) {
        const QChar c = formatCode.at(i);
        if (c == u';')
            break; // the first section shows positive numbers
        if (c == u'[') {
            while (++i < formatCode.size() && formatCode.at(i) != u']') {
            }
        } else if (c == u'0') {
            ++zeros;
        } else {
            return 0;
        }
    }
    return zeros;
}

NumberStyle styleByFormat(int id, const QString &code) {
    if ((id >= 14 && id <= 17) || (id >= 27 && id <= 31) || (id >= 34 && id <= 36) || (id >= 50 && id <= 58))
        return {Shown::Date};
    if (id == 22)
        return {Shown::DateTime};
    if ((id >= 18 && id <= 21) || id == 32 || id == 33 || (id >= 45 && id <= 47))
        return {Shown::Time};
    // Formats defined by a workbook start at 164; below that the id alone decides and code is not
    // looked at.
    if (id < 164 || code.isEmpty())
        return {Shown::Number};
    // A lone "0" pads nothing; it falls through to the letter scan and ends as a plain number.
    if (const int digits = zeroPaddedDigits(code); digits > 1)
        return {Shown::Number, digits};
    QString letters;
    for (qsizetype i = 0; i < code.size(); ++i) {
        const QChar c = code.at(i);
        if (c == u'"') {
            while (++i < code.size() && code.at(i) != u'"') {
            }
        } else if (c == u'[') {
            while (++i < code.size() && code.at(i) != u']') {
            }
        } else if (c == u'\\' || c == u'_' || c == u'*') {
            // The character after these is a literal, a width or a fill, so the d in "0\d" must
            // not make a date.
            ++i;
        } else if (c == u';') {
            break; // the first section decides
        } else {
            letters += c.toLower();
        }
    }
    // The letter m is not tested, as it means month or minute: "mm:ss" is a time by its s,
    // "yyyy-mm" a date by its y.
    const bool date = letters.contains(u'd') || letters.contains(u'y');
    const bool time = letters.contains(u'h') || letters.contains(u's');
    return {date ? (time ? Shown::DateTime : Shown::Date) : (time ? Shown::Time : Shown::Number)};
}

std::optional<QString> dateText(double serial, Shown shown, bool date1904) {
    // NaN passes both range comparisons, so isfinite() has to stop it before the cast to an
    // integer.
    if (shown == Shown::Number || !std::isfinite(serial) || serial < 0 || serial > 2958466)
        return std::nullopt;
    auto days = static_cast<qint64>(std::floor(serial));
    qint64 seconds = std::llround((serial - double(days)) * 86400.0);
    // Rounding can reach a full day: a fraction of 0.999995 is 86399.568 seconds, rounded to
    // 86400, and becomes 00:00:00 of the next day. The carry comes before the base is chosen,
    // since that depends on days.
    if (seconds >= 86400) {
        ++days;
        seconds -= 86400;
    }
    // Serial 1 counts from 1899-12-31 and gives 1900-01-01. From 61 on the base is a day earlier
    // to absorb the day that never was, so 61 gives 1900-03-01, as does 60.
    QDate base = date1904 ? QDate(1904, 1, 1) : QDate(1899, 12, days >= 61 ? 30 : 31);
    const QDate day = base.addDays(days);
    const QTime time = QTime(0, 0).addSecs(int(seconds));
    switch (shown) {
    case Shown::Date:
        return day.toString(QStringLiteral("yyyy-MM-dd"));
    case Shown::DateTime:
        return day.toString(QStringLiteral("yyyy-MM-dd")) + u' ' + time.toString(QStringLiteral("HH:mm:ss"));
    case Shown::Time:
        return time.toString(QStringLiteral("HH:mm:ss"));
    case Shown::Number:
        break;
    }
    return std::nullopt;
}

QByteArray sheetName(const QString &name) {
    QByteArray out("N");
    putText(out, name);
    return out;
}

// Row at offset 1, column at 5, text length at 9, text from 13: feed() reads by these fixed
// offsets, so both must change together.
QByteArray cell(std::uint32_t row, std::uint32_t column, const QString &text) {
    QByteArray out("C");
    put(out, row);
    put(out, column);
    putText(out, text);
    return out;
}

// 21 bytes in all: tag, row, column, the eight bytes of the double at offset 9, digits at 17.
QByteArray number(std::uint32_t row, std::uint32_t column, double value, std::uint32_t digits) {
    QByteArray out("F");
    put(out, row);
    put(out, column);
    char bytes[sizeof value];
    std::memcpy(bytes, &value, sizeof value);
    out.append(bytes, sizeof value);
    put(out, digits);
    return out;
}

QByteArray failure(Failure why, std::int32_t detail) {
    QByteArray out("E");
    put(out, std::uint32_t(why));
    // A negative detail survives the unsigned field, as feed() casts it back to a signed number.
    put(out, std::uint32_t(detail));
    return out;
}

QByteArray formula(std::uint32_t row, std::uint32_t column, Formula result) {
    QByteArray out("M");
    put(out, row);
    put(out, column);
    put(out, std::uint32_t(result));
    return out;
}

QByteArray done() {
    return QByteArrayLiteral("D");
}

// Callbacks run while bytes points into m_pending, so a callback must not feed the same decoder:
// appending could move the buffer.
bool Decoder::feed(const char *data, qsizetype size) {
    // An empty chunk is still accepted after the closing record.
    if (size > 0 && m_finished)
        return false;
    m_pending.append(data, size);
    qsizetype at = 0;
    const qsizetype end = m_pending.size();
    const char *bytes = m_pending.constData();
    // Whether the record at `at` needs `need` more bytes than there are.
    auto missing = [&](qsizetype need) { return end - at < need; };
    bool ok = true;
    while (at < end && ok) {
        const char tag = bytes[at];
        if (tag == 'N' || tag == 'C') {
            // The fixed part, whose last four bytes are the text length: at offset 1 for a name, 9
            // for a cell.
            const qsizetype head = tag == 'N' ? 5 : 13;
            if (missing(head))
                break;
            const std::uint32_t length = get(bytes + at + head - 4);
            // Tested before waiting for the text, so a damaged length fails at once instead of
            // buffering up to 4 GiB.
            if (length > maxText) {
                ok = false;
                break;
            }
            if (missing(head + qsizetype(length)))
                break;
            const QString text = QString::fromUtf8(bytes + at + head, qsizetype(length));
            if (tag == 'N') {
                if (onSheetName)
                    onSheetName(text);
            } else if (onCell) {
                onCell(get(bytes + at + 1), get(bytes + at + 5), text);
            }
            at += head + qsizetype(length);
        } else if (tag == 'F') {
            if (missing(21))
                break;
            double value;
            std::memcpy(&value, bytes + at + 9, sizeof value);
            if (onNumber)
                onNumber(get(bytes + at + 1), get(bytes + at + 5), value, get(bytes + at + 17));
            at += 21;
        } else if (tag == 'M') {
            if (missing(13))
                break;
            const std::uint32_t result = get(bytes + at + 9);
            // Checked before the cast, so onFormula sees no value outside the enum.
            if (result != std::uint32_t(Formula::Number) && result != std::uint32_t(Formula::Error)) {
                ok = false;
                break;
            }
            if (onFormula)
                onFormula(get(bytes + at + 1), get(bytes + at + 5), Formula(result));
            at += 13;
        } else if (tag == 'E') {
            if (missing(9))
                break;
            if (onFailure)
                onFailure(Failure(get(bytes + at + 1)), std::int32_t(get(bytes + at + 5)));
            at += 9;
            m_finished = true;
            // Bytes behind the closing record in the same chunk break the format; those in a later
            // chunk are caught on entry.
            ok = at == end;
        } else if (tag == 'D') {
            at += 1;
            m_finished = true;
            ok = at == end;
        } else {
            ok = false;
        }
    }
    // Drops what was decoded. An incomplete record moves to the front, its tag first, and is
    // parsed again from there once more bytes arrive. Records ahead of a bad one have already been
    // delivered when false is returned.
    m_pending.remove(0, at);
    return ok;
}

} // namespace cellstream
