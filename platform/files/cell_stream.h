#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>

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
    Usage = 9, // wrong arguments
};

// The index of the sheet named name in names: the exact name first, then one that differs only
// in case; the first sheet when name is empty; -1 when there is none.
int findSheet(const QStringList &names, const QString &name);

// The digits a number format of zeros alone ("0000000", also with a bracketed colour or locale and
// further sections) pads whole numbers to; 0 for any other format.
int zeroPaddedDigits(const QString &formatCode);

// The writing side.
QByteArray sheetName(const QString &name);                                     // 'N'
QByteArray cell(std::uint32_t row, std::uint32_t column, const QString &text); // 'C'
// A number cell; digits > 0 when its format pads whole numbers with zeros to that many digits.
QByteArray number(std::uint32_t row, std::uint32_t column, double value, std::uint32_t digits); // 'F'
QByteArray failure(Failure why, std::int32_t detail = 0);                                       // 'E'
QByteArray done();                                                                              // 'D'

// The reading side: takes the bytes as they come and calls back for each whole record. Bytes that
// break the format (an unknown tag, a text longer than maxText) make feed() return false.
class Decoder {
public:
    static constexpr std::uint32_t maxText = 1 << 20;

    std::function<void(const QString &name)> onSheetName;
    std::function<void(std::uint32_t row, std::uint32_t column, const QString &text)> onCell;
    std::function<void(std::uint32_t row, std::uint32_t column, double value, std::uint32_t digits)> onNumber;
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
