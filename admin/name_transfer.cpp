#include "admin/name_transfer.h"

#include "admin/registration_processing.h"
#include "data/sql.h"
#include "data/sqlite_statement.h"
#include "data/tables.h"
#include "data/tdm.h"
#include "platform/app_error.h"

#include <limits>

using namespace Qt::StringLiterals;

const QList<ExportField> &nameExportFields() {
    // Sections follow the processing grid: kh, ksname, BZ, xb, mz, zzmm, kslb, csny, lxdh.
    static const QList<ExportField> fields = {
        {u"Checkkh"_s, u"考号"_s, 0, u"kh as 考号"_s, true},
        {u"Checkxm"_s, u"姓名"_s, 1, u"ksname as 姓名"_s, true},
        {u"Checkxb"_s, u"性别"_s, 3, u"xb as 性别"_s, false},
        {u"Checkmz"_s, u"民族"_s, 4, u"mz as 民族"_s, false},
        {u"Checkzzmm"_s, u"政治面貌"_s, 5, u"zzmm as 政治面貌"_s, false},
        {u"Checkkslb"_s, u"考生类别"_s, 6, u"kslb as 考生类别"_s, false},
        {u"Checkcsny"_s, u"出生年月"_s, 7, u"csny as 出生年月"_s, false},
        {u"Checklxdh"_s, u"联系电话"_s, 8, u"lxdh as 联系电话"_s, false},
    };
    return fields;
}

const QList<ImportTarget> &nameImportTargets() {
    static const QList<ImportTarget> targets = {
        {u"Editkh"_s, u"考号："_s, u"kh"_s},         {u"Editxm"_s, u"姓名："_s, u"ksname"_s},
        {u"EDbz"_s, u"备注："_s, u"BZ"_s},           {u"Editxb"_s, u"性别："_s, u"xb"_s},
        {u"editmz"_s, u"民族："_s, u"mz"_s},         {u"Editzzmm"_s, u"政治面貌："_s, u"zzmm"_s},
        {u"Editkslb"_s, u"考生类别："_s, u"kslb"_s}, {u"Editcsny"_s, u"出生年月："_s, u"csny"_s},
        {u"Editlxdh"_s, u"联系电话："_s, u"lxdh"_s},
    };
    return targets;
}

ImportCounts importNames(const QSqlDatabase &db, const QString &gradeNumber, const SourceTable &source,
                         const QStringList &mapped) {
    const QList<ImportTarget> &targets = nameImportTargets();
    // The target columns fed by this import and the source column feeding each.
    QStringList columns;
    QList<int> sourceColumns;
    for (int i = 0; i < targets.size(); ++i) {
        const QString from = mapped.value(i).trimmed();
        if (from.isEmpty()) {
            if (i < 2)
                throw AppError(u"请选择导入姓名库必须的考号与姓名字段！"_s);
            continue;
        }
        columns << targets[i].column;
        sourceColumns << int(source.columns.indexOf(from));
    }

    // The longest value of each column, in characters: a value no longer than that in UTF-16 code
    // units cannot be too long, so only longer ones go through the column's full check.
    QList<qsizetype> limits;
    for (const QString &c : std::as_const(columns)) {
        qsizetype limit = std::numeric_limits<qsizetype>::max();
        for (const NameColumn &n : nameColumns())
            if (n.column.compare(c, Qt::CaseInsensitive) == 0)
                limit = n.size;
        limits << limit;
    }

    const QString table = sql::quoteIdent(tables::names(gradeNumber));
    QStringList quoted;
    QStringList sets;
    QStringList marks;
    for (const QString &c : std::as_const(columns)) {
        quoted << sql::quoteIdent(c);
        sets << sql::quoteIdent(c) + u" = excluded."_s + sql::quoteIdent(c);
        marks << u"?"_s;
    }
    sql::Transaction transaction(db);
    const QString countRows = u"SELECT count(*) FROM "_s + table;
    const int before = sql::scalar(db, countRows).toInt();
    // One statement a row, bound in place on the connection's own handle: a new exam number is
    // appended; one the table holds (anywhere in it) keeps its row and gets the other mapped columns.
    sqlitedb::Statement upsert(sqlitedb::handleOf(db),
                               u"INSERT INTO "_s + table + u" ("_s + quoted.join(u',') + u") VALUES ("_s +
                                   marks.join(u',') + u") ON CONFLICT(kh) DO UPDATE SET "_s +
                                   sets.mid(1).join(u','));
    ImportCounts counts;
    int stored = 0;
    QList<QString> values(columns.size()); // kept until the row's statement has run
    for (int r = 0; r < source.rows.size(); ++r) {
        source.checkExamNumber(r, sourceColumns[0]);
        const QString kh = source.value(r, sourceColumns[0]);
        if (kh.isEmpty()) {
            ++counts.skipped;
            continue;
        }
        try {
            for (int c = 0; c < columns.size(); ++c) {
                QString &v = values[c];
                v = c == 0 ? kh : source.value(r, sourceColumns[c]);
                if (v.size() > limits[c])
                    if (const std::optional<QString> refusal = refuseNameValue(columns[c], v))
                        throw AppError(*refusal);
                upsert.bind(c + 1, v);
            }
            upsert.run();
        } catch (const AppError &e) {
            throw AppError(u"第%1行（考号%2）：%3"_s.arg(r + source.firstRowNumber).arg(kh, e.message()));
        }
        ++stored;
        counts.errorCells += source.errorCells(r, sourceColumns);
    }
    // A row either added one to the table or updated a row it held (or one added earlier).
    counts.added = sql::scalar(db, countRows).toInt() - before;
    counts.updated = stored - counts.added;
    refuseEmptyImport(counts);
    transaction.commit();
    return counts;
}

ImportWizardSetup nameImportSetup(const QString &gradeNumber) {
    ImportWizardSetup setup;
    setup.targets = nameImportTargets();
    setup.required = 2;
    setup.requiredMessage = u"请选择导入姓名库必须的考号与姓名字段！"_s;
    setup.failureMessage = u"姓名库不能正确导入！"_s;
    setup.import = [gradeNumber](const SourceTable &source, const QStringList &mapped) {
        const ImportCounts counts = importNames(Tdm::instance().sysdb(), gradeNumber, source, mapped);
        // The processing window's rows, as its current query now finds them.
        Dataset &xmk = *Tdm::instance().xmk;
        if (!xmk.sql().isEmpty())
            xmk.open();
        return counts;
    };
    return setup;
}
