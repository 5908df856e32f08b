/*
 * Turns a workbook sheet or a DBF table into one SourceTable of texts, so that whatever stores the
 * rows need not know which format they came from. For a sheet it also keeps the places of formula
 * cells, shifted to match the data rows, and the exam number and error checks look cells up there.
 * The last two functions turn the counts of an import into its closing message or its refusal.
 */
#include "transfer/import_wizard.h"

#include "platform/app_error.h"
#include "platform/files/dbf_file.h"
#include "platform/files/spreadsheet_reader.h"

using namespace Qt::StringLiterals;

SourceTable readExcelSource(const QString &path, const QString &sheet, std::stop_token stop) {
    spreadsheet::FormulaCells formulas;
    spreadsheet::Table cells = spreadsheet::readSheet(path, sheet, std::move(stop), &formulas);
    SourceTable out;
    out.firstRowNumber = 2;
    // An empty sheet gives a table with neither columns nor rows, and takeFirst below needs at
    // least one row.
    if (cells.isEmpty())
        return out;
    out.columns = cells.takeFirst();
    for (QString &name : out.columns)
        name = name.trimmed();
    out.rows = std::move(cells);
    // The first row gives the names: the rows of data start at the sheet's second.
    for (const auto &[row, column] : std::as_const(formulas.numbers))
        if (row > 0)
            out.numberFormulas.insert({row - 1, column});
    // Both sets use data row indexes: a formula at sheet index {2, 1} is kept as {1, 1}, which
    // cellName reports as row 1 + 2 = 3. Formulas in the name row are dropped.
    for (const auto &[row, column] : std::as_const(formulas.errors))
        if (row > 0)
            out.errorFormulas.insert({row - 1, column});
    return out;
}

QString SourceTable::cellName(int r, int c) const {
    return spreadsheet::columnName(c) + QString::number(r + firstRowNumber);
}

void SourceTable::checkExamNumber(int r, int c) const {
    if (numberFormulas.contains({r, c}))
        throw AppError(u"第%1行：考号单元格 %2 是公式，文件中存的结果“%3”不是文本，不能作为考号导入。"
                       u"请在 Excel 或 LibreOffice 中打开工作簿，另存为 Excel 工作簿（.xlsx）后再导入"_s
                           .arg(r + firstRowNumber)
                           .arg(cellName(r, c), value(r, c)));
}

// A column listed twice in sourceColumns is counted twice.
int SourceTable::errorCells(int r, const QList<int> &sourceColumns) const {
    int count = 0;
    if (!errorFormulas.isEmpty())
        for (const int c : sourceColumns)
            count += errorFormulas.contains({r, c});
    return count;
}

SourceTable readDbfSource(const QString &path) {
    dbf::Table table = dbf::read(path);
    SourceTable out;
    for (const dbf::Field &f : std::as_const(table.fields))
        out.columns << f.name;
    out.rows = std::move(table.rows);
    return out;
}

QString importDoneMessage(const ImportCounts &counts) {
    QString message = u"数据导入成功！\n新增 %1 行，更新 %2 行，跳过 %3 行（考号为空）。"_s.arg(counts.added)
                          .arg(counts.updated)
                          .arg(counts.skipped);
    if (counts.errorCells > 0)
        message += u"\n%1 个单元格的公式结果是错误值（如 #DIV/0!），已按空值导入。"_s.arg(counts.errorCells);
    return message;
}

// Rows that were all skipped and a source without rows get different messages, since only the
// first points to a wrongly chosen exam number column.
void refuseEmptyImport(const ImportCounts &counts) {
    if (counts.stored() > 0)
        return;
    if (counts.skipped > 0)
        throw AppError(u"没有导入任何数据：源表的%1行考号都为空，已全部跳过。请检查所选的考号字段。"_s.arg(
            counts.skipped));
    throw AppError(u"没有导入任何数据：源表中没有数据行。"_s);
}
