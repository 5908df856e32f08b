#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <optional>

// The records in which the .xls reading program (xlsread) hands a workbook's sheet names and the
// cells of one sheet to the program over a pipe. Each record is a tag byte and its fields; numbers
// are 32-bit in the machine's order (both ends run on the same machine), texts are UTF-8 after
// their length.
namespace cellstream {

// Why the reading program could not read a workbook.
enum class Failure : std::uint32_t {
    NotFound = 1,       // the file cannot be opened
    NotAWorkbook = 2,   // detail: FreeXL's error code
    Password = 3,       // the workbook is protected by a password
    SheetDirectory = 4, // the list of sheets cannot be read
    NoSheet = 5,        // no sheet of the asked name, or no sheet at all
    SheetUnreadable = 6,
    CellUnreadable = 7,
    OutOfMemory = 8,
    Usage = 9,             // wrong arguments
    ResultUnreadable = 10, // a cell's value or stored result cannot be read; detail: row << 16 | column
    Unreadable = 11,       // FreeXL cannot open the workbook and neither can the program's own reading
};

// What a formula cell's stored result is, when it is no text.
enum class Formula : std::uint32_t {
    Number = 1, // a number or a boolean, sent as a number record too
    Error = 2,  // an error value (#DIV/0!), sent as nothing else: the cell reads as empty
};

// The index of the sheet named name in names: the exact name first, then one that differs only
// in case; the first sheet when name is empty; -1 when there is none.
int findSheet(const QStringList &names, const QString &name);

// The digits a number format of zeros alone ("0000000", also with a bracketed colour or locale and
// further sections) pads whole numbers to; 0 for any other format.
int zeroPaddedDigits(const QString &formatCode);

// How a number format shows numbers: as a number, or as a date, a date and time or a time of day.
enum class Shown { Number, Date, DateTime, Time };

// A cell style's way of showing numbers; digits > 1 for a format of that many zeros.
struct NumberStyle {
    Shown shown = Shown::Number;
    int digits = 0;
};

// The kind of a number format: Excel's built-in date and time formats by their number (the East
// Asian ones among them), a format of the workbook's own by its date and time letters outside
// quoted text, escapes and bracketed sections, or by being zeros alone ("0000000").
NumberStyle styleByFormat(int id, const QString &code);

// A serial date as FreeXL shows those of an .xls workbook: "2024-03-01", "2024-03-01 08:30:00",
// "08:30:00". Day 1 is 1900-01-01 and Excel counts a 29 February 1900 that never was; in the 1904
// system day 0 is 1904-01-01. nullopt for Shown::Number and for a number no date can be made of.
std::optional<QString> dateText(double serial, Shown shown, bool date1904);

// The writing side.
QByteArray sheetName(const QString &name);                                     // 'N'
QByteArray cell(std::uint32_t row, std::uint32_t column, const QString &text); // 'C'
// A number cell; digits > 0 when its format pads whole numbers with zeros to that many digits.
QByteArray number(std::uint32_t row, std::uint32_t column, double value, std::uint32_t digits); // 'F'
QByteArray failure(Failure why, std::int32_t detail = 0);                                       // 'E'
// Marks the cell as a formula whose stored result is no text.
QByteArray formula(std::uint32_t row, std::uint32_t column, Formula result); // 'M'
QByteArray done();                                                           // 'D'

// The reading side: takes the bytes as they come and calls back for each whole record. Bytes that
// break the format (an unknown tag, a text longer than maxText) make feed() return false.
class Decoder {
public:
    static constexpr std::uint32_t maxText = 1 << 20;

    std::function<void(const QString &name)> onSheetName;
    std::function<void(std::uint32_t row, std::uint32_t column, const QString &text)> onCell;
    std::function<void(std::uint32_t row, std::uint32_t column, double value, std::uint32_t digits)> onNumber;
    std::function<void(std::uint32_t row, std::uint32_t column, Formula result)> onFormula;
    std::function<void(Failure why, std::int32_t detail)> onFailure;

    // False when the bytes break the format or a record came after the last one.
    bool feed(const char *data, qsizetype size);
    // The stream ended with a failure or done record (and nothing after it).
    bool finished() const { return m_finished; }

private:
    QByteArray m_pending;
    bool m_finished = false;
};

} // namespace cellstream
