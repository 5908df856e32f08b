#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>

#include <cstdint>

// What FreeXL does not tell: the number format of each number cell of an .xls workbook. Reads the
// compound file's workbook stream and its BIFF8 records (FORMAT, XF, BOUNDSHEET and the number
// cells NUMBER, RK and MULRK of one sheet) within the bytes given, whatever they hold.
namespace biff {

// (row << 16) | column of a cell.
inline std::uint64_t cellKey(std::uint32_t row, std::uint32_t column) {
    return std::uint64_t(row) << 16 | column;
}

// The number cells of the sheet named sheet whose format pads whole numbers with zeros, with the
// digits they are padded to ("0000000": 7). Empty when the file cannot be read this way.
QHash<std::uint64_t, int> paddedCells(const QByteArray &file, const QString &sheet);

} // namespace biff
