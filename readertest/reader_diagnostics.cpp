/*
 * Drives the card reader through short text commands and turns its replies into counts, channel
 * values and messages. A status is the first two bytes of a reply, and its text comes from one
 * table. The reader holds state between commands, so order matters: a format is uploaded before
 * cards are read, and an area of rows is selected before its values are asked for. ReadingTest and
 * ChannelSampler keep their counters and row between calls, while calibrate and greyDump start
 * afresh each time.
 */
#include "readertest/reader_diagnostics.h"

#include "platform/app_error.h"
#include "reader/driver_transport.h"
#include "readertest/kv_codes.h"
#include "readertest/test_files.h"

#include <QTime>

#include <cmath>

namespace readertest {

namespace {

// Codes 2 and 16 have no row, so statusInfo returns nullopt for them. A code added here must stay
// within 0 to 8, because ReadingTest::run uses it as an index into its nine counters and at()
// throws beyond that.
constexpr std::array<StatusInfo, 7> statuses{{
    {1, "格式文件效验错误，请查证!", "格式效验错误", true},
    {3, "双张错,确定!", "双张错", false},
    {4, "格式标志错,确定!", "格式标志错", false},
    {5, "检测点线错,确定!", "检测点线错", false},
    {6, "命令参数错,确定!", "命令参数错", true},
    {7, "卡纸同步错,确定!", "卡纸同步错", false},
    {8, "通讯错，未联机，请检查串口线及电源线！", "通讯错未联机", true},
}};

const QByteArray ok("OK");
const QByteArray acknowledge("-/");

QByteArray exchange(DriverTransport &t, const QByteArray &command) {
    t.send(command);
    return t.get();
}

QByteArray status(const QByteArray &reply) {
    return reply.left(2);
}

QByteArray threeDigits(int n) {
    return QByteArray::number(n).rightJustified(3, '0');
}

// Status handling of calibration and dump: the table's message for a known status; false when
// the action ends (status 08).
bool goOnAfter(const QByteArray &reply, ReaderTestEvents &events) {
    const QByteArray s = status(reply);
    if (s == ok)
        return true;
    const int code = statusNumber(s);
    // Codes 1 and 16, like codes without a table row, pass without a message and the caller goes
    // on. Text that is no number has already thrown in statusNumber.
    if (code != 1 && code != 16)
        if (auto info = statusInfo(code))
            events.notice(QString::fromUtf8(info->message));
    return code != 8;
}

} // namespace

std::optional<StatusInfo> statusInfo(int code) {
    for (const auto &s : statuses)
        if (s.code == code)
            return s;
    return std::nullopt;
}

int statusNumber(const QByteArray &status) {
    bool isNumber = false;
    const int n = status.trimmed().toInt(&isNumber);
    if (!isNumber)
        throw AppError(QStringLiteral("“%1”不是有效的整数值").arg(QString::fromLatin1(status)));
    return n;
}

QByteArray uploadCommand(const QString &formatFile) {
    QString path = formatFile;
    // "/" closes a command, so it must not occur inside the path: "D:/a/b.txt" is sent as "S
    // D:\a\b.txt/".
    path.replace(QLatin1Char('/'), QLatin1Char('\\'));
    return "S " + path.toLocal8Bit() + "/";
}

QByteArray fetchCommand() {
    return "001" + QByteArray(255, ' ') + "/";
}

QByteArray areaCommand(int firstRow, const QByteArray &lastRow) {
    // lastRow is inserted as it stands, which lets greyDump pass on the reader's own count. Rows 7
    // to 12 give "I 2 007 01 012 38/".
    return "I 2 " + threeDigits(firstRow) + " 01 " + lastRow + " 38/";
}

QByteArray areaCommand(int firstRow, int lastRow) {
    return areaCommand(firstRow, threeDigits(lastRow));
}

QByteArray valuesCommand(char side, int blanks) {
    return QByteArray("r ") + side + " 001" + QByteArray(blanks, ' ') + "/";
}

int channelValue(char c) {
    // Without the cast, a signed char holding 0xFF would give -33 instead of 223, which is the
    // "DF" that alertDue looks for.
    return static_cast<unsigned char>(c) - 0x20;
}

QString hexValue(char c) {
    const int v = channelValue(c);
    // Bytes below 0x20 are no channel value; they are shown as negative numbers in hex.
    return v < 0 ? QStringLiteral("-") + QString::number(-v, 16).toUpper() : QString::number(v, 16).toUpper();
}

ReadingTest::ReadingTest(DriverTransport *transport, TestLog *log)
    : m_transport(transport), m_log(log), m_clock([] { return QDateTime::currentDateTime(); }) {}

std::optional<QString> readingRate(int cards, const QDateTime &start, const QDateTime &end) {
    const qint64 seconds = end.toSecsSinceEpoch() - start.toSecsSinceEpoch();
    if (seconds <= 0)
        return std::nullopt;
    // Rounds to two decimals: 50 cards in 7 seconds give 714.29, then 714, then 7.14. The check
    // above also covers a clock that was set back.
    const double rate = std::round(cards * 100.0 / static_cast<double>(seconds)) / 100.0;
    return QString::number(rate);
}

ReadingTest::Result ReadingTest::run(const QString &formatFile, const Options &options, int &totalCards,
                                     ReaderTestEvents &events) {
    Result result;
    if (formatFile.isEmpty()) {
        events.information(QStringLiteral("请选择格式文件！"));
        return result;
    }
    if (!m_transport)
        throw AppError(QStringLiteral("Dll function not found"));
    DriverTransport &t = *m_transport;
    if (exchange(t, uploadCommand(formatFile)).startsWith("08")) {
        events.notice(QStringLiteral("通讯错，未联机，请检查串口线及电源线！"));
        return result;
    }
    // Taken after the upload, so the transfer time does not lower the rate.
    const QDateTime start = m_clock();
    for (;;) {
        const QByteArray s = status(exchange(t, "R/"));
        t.send(acknowledge);
        if (s == ok) {
            if (options.fetchString) {
                const QByteArray card = exchange(t, fetchCommand());
                if (options.convert) {
                    events.cardLine(QStringLiteral("A-") + kvcodes::convertCardString(card));
                    events.cardLine(QStringLiteral(" "));
                } else {
                    events.cardLine(QStringLiteral("A-") + QString::fromLocal8Bit(card).trimmed());
                }
            }
            ++result.cards;
            ++totalCards;
            events.cardsCounted(result.cards, totalCards);
            continue;
        }
        // The only ending that sets a rate; a run ended by an error status returns its card count
        // alone.
        if (s == "16") {
            result.rate = readingRate(result.cards, start, m_clock());
            return result;
        }
        // A code without a table row repeats the "R/" request silently; a status that is no number
        // leaves the loop by exception.
        const auto info = statusInfo(statusNumber(s));
        if (!info || info->code == 2)
            continue;
        events.notice(QString::fromUtf8(info->message));
        // The counters belong to the object, so the logged count runs on over later runs, just as
        // totalCards does. A double feed (3) is reported and reading continues, while 8 ends the
        // run.
        const int count = ++m_counters.at(info->code);
        if (m_log)
            m_log->writelog(QString::number(totalCards), QString::fromUtf8(info->logName),
                            m_clock().time().toString(QStringLiteral("HH:mm:ss")), count);
        if (info->endsReading)
            return result;
    }
}

std::optional<int> calibrationRow(const QString &pointText, const QByteArray &countA) {
    const QString text = pointText.trimmed();
    bool isNumber = false;
    int row = 0;
    if (text == QStringLiteral("最末行"))
        row = countA.toInt(&isNumber);
    else if (text == QStringLiteral("最首行"))
        return 1;
    else
        row = text.toInt(&isNumber);
    if (!isNumber)
        return std::nullopt;
    return row;
}

std::optional<CalibrationResult> calibrate(DriverTransport &t, const QString &pointText,
                                           ReaderTestEvents &events) {
    QByteArray countA("000");
    if (!goOnAfter(exchange(t, "R'/"), events))
        return std::nullopt;
    exchange(t, acknowledge);
    countA = exchange(t, "r A/");
    exchange(t, "r B/");
    if (countA == "000")
        return std::nullopt;
    const std::optional<int> row = calibrationRow(pointText, countA);
    QByteArray shownCount = countA;
    if (shownCount.startsWith('0'))
        shownCount.remove(0, 1);
    // A row that is no number, 0, or past the last timing mark cannot be calibrated.
    if (!row || *row < 1 || *row > countA.toInt()) {
        events.information(QStringLiteral("指定的标定点坐标超出范围！该卡的同步框为：") +
                           QString::fromLatin1(shownCount));
        return std::nullopt;
    }
    // First and last row are the same, so the two reads below return the channels of this one row.
    exchange(t, areaCommand(*row, *row));
    const QByteArray a = exchange(t, valuesCommand('A', channels));
    const QByteArray b = exchange(t, valuesCommand('B', channels));
    CalibrationResult r;
    for (int i = 0; i < channels; ++i) {
        // A short reply (a communication error) leaves the missing channels at 0.
        r.sideA[i] = i < a.size() ? channelValue(a[i]) : 0;
        r.sideB[i] = i < b.size() ? channelValue(b[i]) : 0;
    }
    // Missing channels were set to 0, which fails the limit of 3 only within the first 15. The
    // size check also rejects a reply that breaks off later, such as one of 20 bytes.
    r.saveEnabled = std::all_of(r.sideA.begin(), r.sideA.begin() + 15, [](int v) { return v >= 3; }) &&
                    a.size() >= channels;
    return r;
}

bool ChannelSampler::startStop(DriverTransport &t, ReaderTestEvents &events) {
    const QByteArray s = status(exchange(t, "I 4/"));
    if (s == ok)
        return true;
    // Unlike goOnAfter, an unreadable status does not throw here; it just returns false.
    bool isNumber = false;
    const int code = s.toInt(&isNumber);
    if (isNumber)
        if (auto info = statusInfo(code))
            events.notice(QString::fromUtf8(info->message));
    return false;
}

ChannelSampler::Tick ChannelSampler::tick(DriverTransport &t, bool mainSensor, ReaderTestEvents &events) {
    Tick tick;
    const QByteArray s = status(exchange(t, "I 4/"));
    bool badStatus = false;
    if (s != ok) {
        // With a numeric error status the values are still read and the row is still filled; stop
        // only tells the caller to end afterwards.
        tick.stop = true;
        bool isNumber = false;
        const int code = s.toInt(&isNumber);
        if (!isNumber)
            badStatus = true;
        else if (auto info = statusInfo(code))
            events.notice(QString::fromUtf8(info->message));
    }
    if (badStatus)
        throw AppError(QStringLiteral("“%1”不是有效的整数值").arg(QString::fromLatin1(s)));
    const QByteArray a = exchange(t, valuesCommand('A', 40));
    const QByteArray b = exchange(t, valuesCommand('B', 40));
    const QByteArray &chosen = mainSensor ? a : b;
    auto cell = [](const QByteArray &values, int index) {
        return index < values.size() ? hexValue(values[index]) : QString();
    };
    tick.cells << cell(a, 38) << cell(a, 39);
    for (int i = 0; i < channels; ++i)
        tick.cells << cell(chosen, i);
    tick.row = m_row;
    // Rows are written 9, 8, down to 1 and then 9 again, so within a pass the lower row number is
    // the newer sample.
    m_row = m_row == 1 ? 9 : m_row - 1;
    return tick;
}

bool alertDue(const std::function<QString(int column, int row)> &cell) {
    // Rows fill from 9 downwards, so on the first pass over an empty table a value in row 2 means
    // that rows 8 and 7 are filled too. "DF" in row 8 followed by "5A" in row 7 is then a real
    // change, not a blank cell.
    if (cell(37, 2).isEmpty())
        return false;
    for (int column = 1; column <= 37; ++column) {
        if (cell(column, 8) == QStringLiteral("DF") && !cell(column, 7).contains(QStringLiteral("DF")))
            return true;
    }
    return false;
}

QString GreyDump::cell(bool mainSensor, int row, int channel) const {
    const QByteArray &side = mainSensor ? sideA : sideB;
    // A block is 6 rows of 38 values, 228 bytes. Row 8, channel 3 gives 228 + 38 + 2 = 268. Row
    // and channel must be at least 1, since only the upper end is checked.
    const int index = 228 * ((row - 1) / 6) + 38 * ((row - 1) % 6) + (channel - 1);
    return index < side.size() ? hexValue(side[index]) : QString();
}

std::optional<GreyDump> greyDump(DriverTransport &t, ReaderTestEvents &events) {
    GreyDump d;
    if (!goOnAfter(exchange(t, "B/"), events))
        return std::nullopt;
    exchange(t, "R'/");
    exchange(t, acknowledge);
    d.countA = exchange(t, "r A/");
    d.countB = exchange(t, "r B/");
    d.rows = std::max(0, d.countA.toInt());
    // Rows are read six at a time: 20 rows make three blocks for rows 1 to 18 and a rest of 2 that
    // starts at row 19.
    const int blocks = d.rows / 6;
    for (int b = 0; b < blocks; ++b) {
        exchange(t, areaCommand(6 * b + 1, 6 * b + 6));
        // Cutting at 228 keeps surplus bytes from shifting later blocks away from the offsets that
        // GreyDump::cell computes.
        d.sideA += exchange(t, valuesCommand('A', 228)).left(228);
        d.sideB += exchange(t, valuesCommand('B', 228)).left(228);
    }
    const int rest = d.rows % 6;
    // A card without timing marks has no rows to read (a read of no values is no valid command).
    if (rest > 0) {
        exchange(t, areaCommand(6 * blocks + 1, d.countA));
        d.sideA += exchange(t, valuesCommand('A', 38 * rest)).left(38 * rest);
        d.sideB += exchange(t, valuesCommand('B', 38 * rest)).left(38 * rest);
    }
    return d;
}

} // namespace readertest
