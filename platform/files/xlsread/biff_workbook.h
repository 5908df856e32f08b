#pragma once

#include "platform/files/cell_stream.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>

// What FreeXL does not tell or cannot read of an .xls workbook, read from the compound file's
// workbook stream and its BIFF records within the bytes given, whatever they hold: the number
// format of each cell, the stored result of each formula (FreeXL gives formula cells as empty), and
// for a BIFF8 workbook FreeXL refuses to open (a shared string that is empty, or one continued over
// several records), every cell. Memory follows the file's size and the time its records.
namespace biff {

// (row << 16) | column of a cell.
inline std::uint64_t cellKey(std::uint32_t row, std::uint32_t column) {
    return std::uint64_t(row) << 16 | column;
}

// A cell's value as the workbook stores it.
struct Cell {
    enum class Kind {
        Number,     // number: also a date, by the cell's style
        Boolean,    // number: 1 or 0
        Text,       // text
        Error,      // an error value (#DIV/0!, #N/A)
        Unreadable, // a formula whose result says text but no text record follows, or a record too short
    };
    std::uint32_t row = 0;
    std::uint32_t column = 0;
    int xf = 0; // the cell's style
    Kind kind = Kind::Number;
    double number = 0;
    QString text;
    bool formula = false; // the value is a formula's stored result
};

class Workbook {
public:
    // Reads the workbook globals (BIFF5 or BIFF8) of the bytes of an .xls file.
    explicit Workbook(const QByteArray &file);

    // The bytes hold a compound file with a BIFF5 or BIFF8 workbook stream.
    bool readable() const { return m_version != 0; }
    // 8 for BIFF8 (Excel 97 and later), 5 for BIFF5 (Excel 5 and 95), 0 when not readable.
    int version() const { return m_version; }
    // The workbook is encrypted (a FILEPASS record).
    bool encrypted() const { return m_encrypted; }
    QStringList sheetNames() const;
    bool date1904() const { return m_date1904; }
    // The shared-string table holds the strings it claims and nothing more: its texts are where
    // the cells expect them. True for a workbook without one.
    bool stringsWhole() const { return m_stringsWhole; }
    // How the cell style xf shows numbers.
    cellstream::NumberStyle style(int xf) const { return m_styles.value(xf); }

    // Calls onCell for each cell of the sheet at index that holds a value, blank cells left out, in
    // the order of its records. False when the sheet's records are not found or end before its EOF
    // record. Text is read only from BIFF8 records; a BIFF5 formula's text result that is not ASCII
    // is Unreadable.
    bool cells(int index, const std::function<void(const Cell &)> &onCell) const;

private:
    struct Sheet {
        QString name;
        std::uint32_t offset = 0;
    };
    QByteArray m_stream;
    int m_version = 0;
    bool m_encrypted = false;
    bool m_date1904 = false;
    bool m_stringsWhole = true;
    QList<Sheet> m_sheets;
    QList<cellstream::NumberStyle> m_styles;
    QStringList m_strings; // the shared-string table (BIFF8)
};

} // namespace biff
