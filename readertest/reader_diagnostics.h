#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringList>

#include <array>
#include <functional>
#include <optional>

class DriverTransport;
class TestLog;

// What the reader tests tell the technician; the window shows them through the prompt.
class ReaderTestEvents {
public:
    virtual ~ReaderTestEvents() = default;
    // A reader status message: title "提示信息", no icon, OK only.
    virtual void notice(const QString &text) = 0;
    // An information box: title "提示信息", information icon.
    virtual void information(const QString &text) = 0;
    // A reading test added a line to the card-string box.
    virtual void cardLine(const QString &) {}
    // A reading test counted a card (cards of this run, cumulative cards).
    virtual void cardsCounted(int, int) {}
};

namespace readertest {

inline constexpr int channels = 38;

// The message and log name of a reader status, and whether a reading test ends on it.
struct StatusInfo {
    int code;
    const char *message;
    const char *logName;
    bool endsReading;
};
std::optional<StatusInfo> statusInfo(int code);
// The status as a number; raises AppError when it is none.
int statusNumber(const QByteArray &status);

// Commands.
QByteArray uploadCommand(const QString &formatFile); // "S " + path with "\" separators + "/"
QByteArray fetchCommand();                           // "001" + 255 blanks + "/"
QByteArray areaCommand(int firstRow, const QByteArray &lastRow);
QByteArray areaCommand(int firstRow, int lastRow);
QByteArray valuesCommand(char side, int blanks); // "r A 001" + blanks + "/"

// A channel value from its reply character (code - 0x20) and its display in upper-case hex.
int channelValue(char c);
QString hexValue(char c);

// The reading test over the link library.
class ReadingTest {
public:
    explicit ReadingTest(DriverTransport *transport, TestLog *log);

    struct Options {
        bool fetchString = true; // "读取卡片字串"
        bool convert = false;    // "转换多选标记"
    };
    struct Result {
        int cards = 0;
        std::optional<QString> rate; // cards per second, shown when the run ended on "16"
    };
    // Runs one test until "16", an ending status or a communication failure. totalCards is the
    // cumulative count, raised with every card. The clock gives the start and end times.
    Result run(const QString &formatFile, const Options &options, int &totalCards, ReaderTestEvents &events);

    void setClock(std::function<QDateTime()> clock) { m_clock = std::move(clock); }
    // Errors counted over all runs, by status 1 to 8.
    int errorCount(int status) const { return m_counters.at(status); }

private:
    DriverTransport *m_transport;
    TestLog *m_log;
    std::array<int, 9> m_counters{};
    std::function<QDateTime()> m_clock;
};

// The cards-per-second figure: whole seconds between the two times; none when 0.
std::optional<QString> readingRate(int cards, const QDateTime &start, const QDateTime &end);

// Calibration against a reference card.
struct CalibrationResult {
    std::array<int, channels> sideA{};
    std::array<int, channels> sideB{};
    bool saveEnabled = false;
};
// The row the calibration point box names for a side A count: "最末行" the count, "最首行" 1,
// else the typed number. nullopt when the text names no row.
std::optional<int> calibrationRow(const QString &pointText, const QByteArray &countA);
std::optional<CalibrationResult> calibrate(DriverTransport &transport, const QString &pointText,
                                           ReaderTestEvents &events);

// Live channel sampling into the nine rows of the acquisition table.
class ChannelSampler {
public:
    struct Tick {
        bool stop = false; // sampling must stop
        int row = 0;       // the table row written
        QStringList cells; // 40 cells: values 39 and 40 of side A, then channels 1 to 38
    };
    // One tick: "I 4/", then both sides' values. mainSensor chooses side A or B for channels 1-38.
    // A status other than "OK" stops sampling (its message first goes to events); a status that is
    // no number raises AppError after stopping.
    Tick tick(DriverTransport &transport, bool mainSensor, ReaderTestEvents &events);
    // "I 4/" alone: whether the reader answered "OK" (else the message went to events).
    static bool startStop(DriverTransport &transport, ReaderTestEvents &events);

    int currentRow() const { return m_row; }
    void resetRow() { m_row = 9; }

private:
    int m_row = 9;
};

// Whether the alert sounds: cell(col,row) reads the acquisition table. A channel whose row 8 cell
// is "DF" while its row 7 cell has no "DF" (the byte just left 0xFF), columns 1 to 37, once column
// 37 of row 2 holds a value.
bool alertDue(const std::function<QString(int column, int row)> &cell);

// Grey-level dump of a fed card.
struct GreyDump {
    int rows = 0;
    QByteArray countA, countB;
    QByteArray sideA, sideB;
    // Value display of card row j (1-based) and channel i (1-based) of a side; empty when missing.
    QString cell(bool mainSensor, int row, int channel) const;
};
std::optional<GreyDump> greyDump(DriverTransport &transport, ReaderTestEvents &events);

} // namespace readertest
