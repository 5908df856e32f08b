// xlsread: reads an Excel 97-2003 workbook (.xls) through FreeXL and writes its sheet names and the
// cells of one sheet to standard output as cell-stream records. The program runs it in a child
// process with limits (platform/limited_run.h), so a damaged or crafted file that makes the library
// crash, allocate without end or hang ends only this process.
//
// What FreeXL gives as empty, the stored results of formulas, and the number formats it does not
// give are read from the workbook's records here (biff_workbook.h); so is every cell of a BIFF8
// workbook FreeXL cannot open.
//
//   xlsread names FILE         the sheet names
//   xlsread cells FILE SHEET   the sheet names, then the cells of the sheet named SHEET (the first
//                              sheet when SHEET is empty)
#include "platform/files/cell_stream.h"
#include "platform/files/xlsread/biff_workbook.h"

#include <QByteArray>
#include <QFile>
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <freexl.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>
#include <optional>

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

// The records of a cell read from the workbook's records: a number as it is shown by its style, a
// text, and the mark of a formula whose result is no text. A value that cannot be read ends the
// reading, naming the cell.
void sendCell(const biff::Workbook &book, const biff::Cell &cell) {
    using Kind = biff::Cell::Kind;
    switch (cell.kind) {
    case Kind::Unreadable:
        failWith(Failure::ResultUnreadable, std::int32_t(biff::cellKey(cell.row, cell.column)));
    case Kind::Error:
        send(cellstream::formula(cell.row, cell.column, cellstream::Formula::Error));
        return;
    case Kind::Text:
        if (!cell.text.isEmpty())
            send(cellstream::cell(cell.row, cell.column, cell.text));
        return;
    case Kind::Number:
    case Kind::Boolean: {
        const cellstream::NumberStyle style =
            cell.kind == Kind::Boolean ? cellstream::NumberStyle() : book.style(cell.xf);
        if (const std::optional<QString> date =
                cellstream::dateText(cell.number, style.shown, book.date1904()))
            send(cellstream::cell(cell.row, cell.column, *date));
        else
            send(cellstream::number(cell.row, cell.column, cell.number,
                                    std::uint32_t(std::max(style.digits, 0))));
        if (cell.formula)
            send(cellstream::formula(cell.row, cell.column, cellstream::Formula::Number));
        return;
    }
    }
}

void sendNames(const QStringList &names) {
    for (const QString &name : names)
        send(cellstream::sheetName(name));
}

// A BIFF8 workbook FreeXL opened without handing back a handle, as it does for a shared string that
// is empty or continued over several records: read from its records alone.
void runWithoutFreeXl(const biff::Workbook &book, const char *sheetName) {
    if (!book.readable() || book.version() != 8 || !book.stringsWhole())
        failWith(Failure::Unreadable);
    if (book.encrypted())
        failWith(Failure::Password);
    const QStringList names = book.sheetNames();
    sendNames(names);
    if (sheetName) {
        const int sheet = cellstream::findSheet(names, QString::fromUtf8(sheetName));
        if (sheet < 0)
            failWith(Failure::NoSheet);
        if (!book.cells(sheet, [&](const biff::Cell &cell) { sendCell(book, cell); }))
            failWith(Failure::Unreadable);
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
    QFile file(QString::fromLocal8Bit(argv[2]));
    if (!file.open(QIODevice::ReadOnly))
        failWith(Failure::NotFound);
    const biff::Workbook book(file.readAll());
    file.close();
    if (rc != FREEXL_OK)
        failWith(Failure::NotAWorkbook, rc);
    if (!handle) {
        runWithoutFreeXl(book, cells ? argv[3] : nullptr);
        send(cellstream::done());
        return std::fflush(stdout) == 0 ? 0 : 3;
    }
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
    }
    sendNames(names);
    if (cells) {
        const int sheet = cellstream::findSheet(names, QString::fromUtf8(argv[3]));
        if (sheet < 0)
            failWith(Failure::NoSheet);
        // The sheet among the workbook's records: by its name, else by its place.
        int own = cellstream::findSheet(book.sheetNames(), names.at(sheet));
        if (own < 0 && book.sheetNames().size() == names.size())
            own = sheet;
        // The padding of number cells and the formula cells, which FreeXL gives as empty. A sheet
        // whose records cannot be read could hide formulas: it is refused rather than read short.
        QHash<std::uint64_t, int> padded;
        QList<biff::Cell> formulas;
        QSet<std::uint64_t> formulaCells;
        const bool read = book.readable() && book.cells(own, [&](const biff::Cell &cell) {
            if (cell.formula) {
                formulas << cell;
                formulaCells.insert(biff::cellKey(cell.row, cell.column));
            } else if (cell.kind == biff::Cell::Kind::Number && book.style(cell.xf).digits > 1) {
                padded.insert(biff::cellKey(cell.row, cell.column), book.style(cell.xf).digits);
            }
        });
        if (!read)
            failWith(Failure::Unreadable);
        if (freexl_select_active_worksheet(handle, static_cast<unsigned short>(sheet)) != FREEXL_OK)
            failWith(Failure::SheetUnreadable);
        unsigned int rows = 0;
        unsigned short columns = 0;
        if (freexl_worksheet_dimensions(handle, &rows, &columns) != FREEXL_OK)
            failWith(Failure::SheetUnreadable);
        for (unsigned int r = 0; r < rows; ++r) {
            for (unsigned short c = 0; c < columns; ++c) {
                if (formulaCells.contains(biff::cellKey(r, c)))
                    continue;
                FreeXL_CellValue cell;
                if (freexl_get_cell_value(handle, r, c, &cell) != FREEXL_OK)
                    failWith(Failure::CellUnreadable);
                const QByteArray record = cellRecord(r, c, cell, padded.value(biff::cellKey(r, c)));
                if (!record.isEmpty())
                    send(record);
            }
        }
        for (const biff::Cell &cell : std::as_const(formulas))
            sendCell(book, cell);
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
