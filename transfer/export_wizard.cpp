/*
 * Turns the wizard's choices into an output path and, for DBF, into a query and a written table.
 * The two selection builders wrap the source SQL as a subquery and writeDbfExport runs the result,
 * so values bound to the source SQL must be passed along with it. The other formats get only their
 * path and writer type here.
 */
#include "transfer/export_wizard.h"

#include "data/sql.h"
#include "platform/app_error.h"
#include "platform/files/dbf_file.h"
#include "platform/files/grid_export.h"

#include <QSqlQuery>
#include <QSqlRecord>

using namespace Qt::StringLiterals;

// With section 3 and sections {4, 5} the result is 3, 4, 5; with section -1 it is sections alone,
// which may be empty.
QList<int> ExportField::governed() const {
    QList<int> out;
    if (section >= 0)
        out << section;
    return out + sections;
}

// Dbf also yields Rtf, so a caller must sort out Dbf first, as exportExtension does.
gridexport::Format gridFormat(ExportFormat format) {
    switch (format) {
    case ExportFormat::Xlsx:
        return gridexport::Format::Xlsx;
    case ExportFormat::Htm:
        return gridexport::Format::Html;
    case ExportFormat::Rtf:
    case ExportFormat::Dbf:
        break;
    }
    return gridexport::Format::Rtf;
}

QString exportExtension(ExportFormat format) {
    return format == ExportFormat::Dbf ? u"dbf"_s : gridexport::extension(gridFormat(format));
}

QString exportFilePath(const QString &folder, const QString &stem, ExportFormat format) {
    return folder + gridexport::safeFileName(stem) + u'.' + exportExtension(format);
}

QString dbfSelection(const QList<ExportField> &fields, const QList<bool> &ticked, const QString &sourceSql) {
    QStringList list;
    for (int i = 0; i < fields.size(); ++i) {
        // value(i) is false past the end, so a short ticked list leaves the remaining fields out.
        if (ticked.value(i))
            list << fields[i].selection;
    }
    if (list.isEmpty())
        return {};
    return u"select "_s + list.join(u',') + u" from ("_s + sourceSql + u")"_s;
}

QString dbfColumnSelection(const QStringList &names, const QString &sourceSql) {
    if (names.isEmpty())
        return {};
    QStringList list;
    for (const QString &name : names)
        list << sql::quoteIdent(name);
    return u"select "_s + list.join(u',') + u" from ("_s + sourceSql + u")"_s;
}

int writeDbfExport(const QSqlDatabase &db, const QString &selection, const QVariantList &values,
                   const QString &path, bool numbersAsText) {
    QSqlQuery q = sql::exec(db, selection, values);
    // Taken from the query, not from a row, so the column names are there even when no row comes
    // back.
    const QSqlRecord record = q.record();
    QStringList columns;
    for (int c = 0; c < record.count(); ++c)
        columns << record.fieldName(c);
    QList<QVariantList> rows;
    while (q.next()) {
        QVariantList row;
        row.reserve(record.count());
        for (int c = 0; c < record.count(); ++c)
            row << q.value(c);
        rows << row;
    }
    // Exam numbers and telephone numbers are digit strings: character fields, never numbers.
    QList<dbf::Field> fields = dbf::describe(columns, rows);
    for (dbf::Field &f : fields) {
        if (numbersAsText && f.type == dbf::FieldType::Numeric) {
            f.type = dbf::FieldType::Character;
            f.decimals = 0;
        }
        // A field keeps at least one byte of width, whatever describe found.
        f.width = qMax(f.width, 1);
    }
    return dbf::write(path, fields, rows);
}

QString replacedCharactersNote(int rows) {
    if (rows <= 0)
        return {};
    return u"有%1行含有DBF文件的中文编码（GBK）不能保存的字符，这些字符已写为“?”；"
           u"导出为Excel电子表格（.xlsx）可以保留它们。"_s.arg(rows);
}
