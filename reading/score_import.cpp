#include "reading/score_import.h"

#include "data/sql.h"
#include "data/tables.h"
#include "platform/app_error.h"
#include "reading/ranks.h"

#include <QRegularExpression>
#include <QSqlQuery>

#include <cmath>
#include <limits>
#include <optional>

using namespace Qt::StringLiterals;

namespace {

// How a target column stores the text of a cell.
enum class Kind { Text, Number, WholeNumber };

struct TypedColumn {
    Kind kind = Kind::Text;
    int size = 0;          // characters a text column holds
    bool required = false; // an empty cell is refused instead of stored as NULL
};

// The column of each target of an import, in the targets' order.
struct ImportPlan {
    QString table;     // quoted
    QString keyColumn; // the exam number's column
    QList<ImportTarget> targets;
    QList<TypedColumn> types;
};

std::optional<double> parseNumber(const QString &text) {
    static const QRegularExpression number(u"^[+-]?(\\d+\\.?\\d*|\\.\\d+)([eE][+-]?\\d+)?$"_s);
    if (!number.match(text).hasMatch())
        return std::nullopt;
    const double value = text.toDouble();
    if (!std::isfinite(value))
        return std::nullopt;
    return value;
}

std::optional<qint32> parseWholeNumber(const QString &text) {
    const std::optional<double> value = parseNumber(text);
    if (!value || std::trunc(*value) != *value || *value < double(std::numeric_limits<qint32>::min()) ||
        *value > double(std::numeric_limits<qint32>::max()))
        return std::nullopt;
    return static_cast<qint32>(*value);
}

// The value a cell stores in its column, or AppError saying why it cannot. what names the box and
// the source column the cell comes from.
QVariant typedValue(const TypedColumn &type, const QString &text, const QString &what) {
    if (text.isEmpty()) {
        if (type.required)
            throw AppError(u"%1为空，不是数字"_s.arg(what));
        return QVariant();
    }
    switch (type.kind) {
    case Kind::Number:
        if (const std::optional<double> v = parseNumber(text))
            return *v;
        throw AppError(u"%1不是数字：%2"_s.arg(what, text));
    case Kind::WholeNumber:
        if (const std::optional<qint32> v = parseWholeNumber(text))
            return *v;
        throw AppError(u"%1不是整数：%2"_s.arg(what, text));
    case Kind::Text:
        break;
    }
    // A text column holds characters, not bytes: a Chinese character counts once.
    if (type.size > 0 && text.toUcs4().size() > type.size)
        throw AppError(u"%1超过%2个字符：%3"_s.arg(what).arg(type.size).arg(text));
    return text;
}

// "成绩（CJ列）": the box's caption without its colon and padding, and the source column.
QString describe(const ImportTarget &target, const QString &sourceColumn) {
    QString label = target.label;
    label.remove(u'：').remove(u' ');
    return u"%1（%2列）"_s.arg(label, sourceColumn);
}

// Stores the source rows through the plan, in the caller's transaction: the exam number keys the
// rows; a held exam number gets its mapped columns updated, a new one a row of its mapped columns.
// Raises when no row was stored, so that the caller's transaction undoes what it did before.
ImportCounts storeRows(const QSqlDatabase &db, const ImportPlan &plan, const SourceTable &source,
                       const QStringList &mapped, const QString &requiredMessage, int required) {
    QList<int> used; // targets that are mapped, in order; used[0] is the exam number
    QList<int> sourceColumns;
    for (int i = 0; i < plan.targets.size(); ++i) {
        const QString from = mapped.value(i).trimmed();
        if (from.isEmpty()) {
            if (i < required)
                throw AppError(requiredMessage);
            continue;
        }
        const int at = int(source.columns.indexOf(from));
        if (at < 0)
            throw AppError(u"%1：源数据中没有字段“%2”"_s.arg(describe(plan.targets[i], from), from));
        used << i;
        sourceColumns << at;
    }
    if (used.isEmpty() || used.first() != 0)
        throw AppError(requiredMessage);

    QStringList quoted;
    QStringList sets;
    QStringList marks;
    for (const int i : std::as_const(used)) {
        const QString c = sql::quoteIdent(plan.targets[i].column);
        quoted << c;
        sets << c + u" = ?"_s;
        marks << u"?"_s;
    }
    QSqlQuery find = sql::prepare(db, u"SELECT rowid FROM "_s + plan.table + u" WHERE "_s +
                                          sql::quoteIdent(plan.keyColumn) + u" = ?"_s);
    QSqlQuery insert = sql::prepare(db, u"INSERT INTO "_s + plan.table + u" ("_s + quoted.join(u',') +
                                            u") VALUES ("_s + marks.join(u',') + u")"_s);
    // Only the exam number mapped: a held row has nothing to change.
    std::optional<QSqlQuery> update;
    if (used.size() > 1)
        update = sql::prepare(db, u"UPDATE "_s + plan.table + u" SET "_s + sets.mid(1).join(u',') +
                                      u" WHERE rowid = ?"_s);
    ImportCounts counts;
    for (int r = 0; r < source.rows.size(); ++r) {
        source.checkExamNumber(r, sourceColumns[0]);
        const QString kh = source.value(r, sourceColumns[0]);
        if (kh.isEmpty()) {
            ++counts.skipped;
            continue;
        }
        try {
            QVariantList values;
            for (qsizetype k = 0; k < used.size(); ++k) {
                const int i = used[k];
                values << typedValue(plan.types[i], source.value(r, sourceColumns[k]),
                                     describe(plan.targets[i], source.columns[sourceColumns[k]]));
            }
            find.addBindValue(kh);
            sql::exec(find);
            const bool found = find.next();
            const qint64 rowid = found ? find.value(0).toLongLong() : 0;
            find.finish();
            if (found) {
                ++counts.updated;
                if (update) {
                    for (qsizetype c = 1; c < values.size(); ++c)
                        update->addBindValue(values[c]);
                    update->addBindValue(rowid);
                    sql::exec(*update);
                }
            } else {
                for (const QVariant &v : std::as_const(values))
                    insert.addBindValue(v);
                sql::exec(insert);
                ++counts.added;
            }
            counts.errorCells += source.errorCells(r, sourceColumns);
        } catch (const AppError &e) {
            throw AppError(u"第%1行（考号%2）：%3"_s.arg(r + source.firstRowNumber).arg(kh, e.message()));
        }
    }
    refuseEmptyImport(counts);
    return counts;
}

} // namespace

const QList<ImportTarget> &subjectiveImportTargets() {
    static const QList<ImportTarget> targets = {
        {u"Editkh"_s, u"考    号："_s, u"zgfkh"_s},
        {u"Editxm"_s, u"主观分数："_s, u"zgf"_s},
    };
    return targets;
}

ImportCounts importSubjectiveScores(const QSqlDatabase &db, const QString &kmid, const SourceTable &source,
                                    const QStringList &mapped) {
    const ImportPlan plan{sql::quoteIdent(tables::subjective(kmid)),
                          u"zgfkh"_s,
                          subjectiveImportTargets(),
                          {{Kind::Text, 20, true}, {Kind::Number, 0, true}}};
    sql::Transaction transaction(db);
    const ImportCounts counts = storeRows(db, plan, source, mapped, u"请选择导入必须的考号与主观分！"_s, 2);
    transaction.commit();
    return counts;
}

const QList<ImportTarget> &scoreImportTargets() {
    static const QList<ImportTarget> targets = {
        {u"Editkh"_s, u"考号："_s, u"kh"_s},         {u"Editxm"_s, u"姓名："_s, u"xm"_s},
        {u"Editbj"_s, u"班级："_s, u"bjdm"_s},       {u"Editcj"_s, u"成绩："_s, u"zcj"_s},
        {u"Editbjmc"_s, u"班级名次："_s, u"bjmc"_s}, {u"Editnjmc"_s, u"年级名次："_s, u"njmc"_s},
        {u"Editsjlx"_s, u"试卷类型："_s, u"gsbz"_s}, {u"Editdazc"_s, u"答案字串："_s, u"da"_s},
    };
    return targets;
}

ImportCounts importScores(const QSqlDatabase &db, const QString &kmid, const SourceTable &source,
                          const QStringList &mapped, ScoreImportOptions options) {
    // The score's box is the fourth: the exam number and the score must be mapped, the boxes
    // between them need not.
    const QString requiredMessage = u"请选择导入成绩库必须的考号与成绩字段！"_s;
    if (mapped.value(3).trimmed().isEmpty())
        throw AppError(requiredMessage);
    const ImportPlan plan{sql::quoteIdent(tables::score(kmid)),
                          u"kh"_s,
                          scoreImportTargets(),
                          {{Kind::Text, 20, true},
                           {Kind::Text, 10, false},
                           {Kind::Text, 10, false},
                           {Kind::Number, 0, false},
                           {Kind::WholeNumber, 0, false},
                           {Kind::WholeNumber, 0, false},
                           {Kind::Text, 4, false},
                           {Kind::Text, 255, false}}};
    sql::Transaction transaction(db);
    if (options.clear)
        clearScoreTable(db, kmid);
    const ImportCounts counts = storeRows(db, plan, source, mapped, requiredMessage, 1);
    if (options.rank)
        rankScoreTable(db, kmid, RankCounter::Undo::CallersTransaction);
    transaction.commit();
    return counts;
}

int scoreRowCount(const QSqlDatabase &db, const QString &kmid) {
    return sql::scalar(db, u"SELECT count(*) FROM "_s + sql::quoteIdent(tables::score(kmid))).toInt();
}

void clearScoreTable(const QSqlDatabase &db, const QString &kmid) {
    sql::exec(db, u"DELETE FROM "_s + sql::quoteIdent(tables::score(kmid)));
}
