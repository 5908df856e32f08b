#include "transfer/import_wizard.h"

#include "platform/app_error.h"
#include "platform/files/dbf_file.h"
#include "platform/files/spreadsheet_reader.h"

using namespace Qt::StringLiterals;

SourceTable readExcelSource(const QString &path, const QString &sheet) {
    spreadsheet::Table cells = spreadsheet::readSheet(path, sheet);
    SourceTable out;
    out.firstRowNumber = 2;
    if (cells.isEmpty())
        return out;
    out.columns = cells.takeFirst();
    for (QString &name : out.columns)
        name = name.trimmed();
    out.rows = std::move(cells);
    return out;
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
    return u"数据导入成功！\n新增 %1 行，更新 %2 行，跳过 %3 行（考号为空）。"_s.arg(counts.added)
        .arg(counts.updated)
        .arg(counts.skipped);
}

void refuseEmptyImport(const ImportCounts &counts) {
    if (counts.stored() > 0)
        return;
    if (counts.skipped > 0)
        throw AppError(u"没有导入任何数据：源表的%1行考号都为空，已全部跳过。请检查所选的考号字段。"_s.arg(
            counts.skipped));
    throw AppError(u"没有导入任何数据：源表中没有数据行。"_s);
}
