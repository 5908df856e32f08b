// xlsread: reads an Excel 97-2003 workbook (.xls) through FreeXL and writes its sheet names and the
// cells of one sheet to standard output as cell-stream records. The program runs it in a child
// process with limits (platform/limited_run.h), so a damaged or crafted file that makes the library
// crash, allocate without end or hang ends only this process.
//
//   xlsread names FILE         the sheet names
//   xlsread cells FILE SHEET   the sheet names, then the cells of the sheet named SHEET (the first
//                              sheet when SHEET is empty)
#include "platform/files/cell_stream.h"
#include "platform/files/xlsread/biff_formats.h"

#include <QByteArray>
#include <QFile>
#include <QHash>
#include <QString>
#include <QStringList>

#include <freexl.h>

#include <cstdio>
#include <cstring>
#include <new>

using cellstream::Failure;

namespace {

void send(const QByteArray &record) {
    if (std::fwrite(record.constData(), 1, std::size_t(record.size()), stdout) != std::size_t(record.size()))
        std::_Exit(3);
}

[[noreturn]] void failWith(Failure why, int detail = 0) {
    send(cellstream::failure(why, detail));
    std::fflush(stdout);
    std::_Exit(2);
}

// The record of a cell; empty for an empty cell. Numbers go as they are, with the digits their format
// pads them to, and the program shows them.
QByteArray cellRecord(unsigned int row, unsigned short column, const FreeXL_CellValue &cell, int digits) {
    switch (cell.type) {
    case FREEXL_CELL_INT:
        return cellstream::number(row, column, double(cell.value.int_value), std::uint32_t(digits));
    case FREEXL_CELL_DOUBLE:
        return cellstream::number(row, column, cell.value.double_value, std::uint32_t(digits));
    case FREEXL_CELL_TEXT:
    case FREEXL_CELL_SST_TEXT:
    case FREEXL_CELL_DATE:
    case FREEXL_CELL_DATETIME:
    case FREEXL_CELL_TIME:
        if (!cell.value.text_value || !*cell.value.text_value)
            return {};
        return cellstream::cell(row, column, QString::fromUtf8(cell.value.text_value));
    default:
        return {};
    }
}

int run(int argc, char **argv) {
    const bool cells = argc == 4 && std::strcmp(argv[1], "cells") == 0;
    if (!cells && !(argc == 3 && std::strcmp(argv[1], "names") == 0))
        failWith(Failure::Usage);
    const void *handle = nullptr;
    const int rc = freexl_open(argv[2], &handle);
    if (rc == FREEXL_FILE_NOT_FOUND)
        failWith(Failure::NotFound);
    if (rc == FREEXL_INSUFFICIENT_MEMORY)
        failWith(Failure::OutOfMemory);
    if (rc != FREEXL_OK)
        failWith(Failure::NotAWorkbook, rc);
    unsigned int password = 0;
    if (freexl_get_info(handle, FREEXL_BIFF_PASSWORD, &password) == FREEXL_OK &&
        password == FREEXL_BIFF_OBFUSCATED)
        failWith(Failure::Password);
    unsigned int count = 0;
    if (freexl_get_info(handle, FREEXL_BIFF_SHEET_COUNT, &count) != FREEXL_OK)
        failWith(Failure::SheetDirectory);
    QStringList names;
    for (unsigned int i = 0; i < count && i <= 0xFFFF; ++i) {
        const char *name = nullptr;
        if (freexl_get_worksheet_name(handle, static_cast<unsigned short>(i), &name) != FREEXL_OK)
            failWith(Failure::SheetDirectory);
        names.append(QString::fromUtf8(name ? name : ""));
        send(cellstream::sheetName(names.last()));
    }
    if (cells) {
        const int sheet = cellstream::findSheet(names, QString::fromUtf8(argv[3]));
        if (sheet < 0)
            failWith(Failure::NoSheet);
        QFile file(QString::fromLocal8Bit(argv[2]));
        const QHash<std::uint64_t, int> padded = file.open(QIODevice::ReadOnly)
                                                     ? biff::paddedCells(file.readAll(), names.at(sheet))
                                                     : QHash<std::uint64_t, int>();
        if (freexl_select_active_worksheet(handle, static_cast<unsigned short>(sheet)) != FREEXL_OK)
            failWith(Failure::SheetUnreadable);
        unsigned int rows = 0;
        unsigned short columns = 0;
        if (freexl_worksheet_dimensions(handle, &rows, &columns) != FREEXL_OK)
            failWith(Failure::SheetUnreadable);
        for (unsigned int r = 0; r < rows; ++r) {
            for (unsigned short c = 0; c < columns; ++c) {
                FreeXL_CellValue cell;
                if (freexl_get_cell_value(handle, r, c, &cell) != FREEXL_OK)
                    failWith(Failure::CellUnreadable);
                const QByteArray record = cellRecord(r, c, cell, padded.value(biff::cellKey(r, c)));
                if (!record.isEmpty())
                    send(record);
            }
        }
    }
    freexl_close(handle);
    send(cellstream::done());
    return std::fflush(stdout) == 0 ? 0 : 3;
}

} // namespace

int main(int argc, char **argv) {
    static char buffer[1 << 16];
    std::setvbuf(stdout, buffer, _IOFBF, sizeof buffer);
    try {
        return run(argc, argv);
    } catch (const std::bad_alloc &) {
        failWith(Failure::OutOfMemory);
    }
}
