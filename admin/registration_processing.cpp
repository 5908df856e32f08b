/*
 * Supplies the column list, value checks, queries and print options for working on a grade's name
 * table. Callers start from xmkBaseSql and pass it to patternQuery or rangeQuery, which add the
 * condition, the order and the values to bind.
 */
#include "admin/registration_processing.h"

#include "data/dataset.h"
#include "data/exam_number_range.h"
#include "data/sql.h"
#include "data/tables.h"

using namespace Qt::StringLiterals;

const QList<NameColumn> &nameColumns() {
    // Built once, so the returned reference stays valid. Callers address grid columns by position
    // in this list, so reordering it affects them.
    static const QList<NameColumn> columns = {
        {u"kh"_s, u"考号"_s, 20},      {u"ksname"_s, u"姓名"_s, 20},   {u"BZ"_s, u"备注"_s, 50},
        {u"xb"_s, u"性别"_s, 4},       {u"mz"_s, u"民族"_s, 10},       {u"zzmm"_s, u"政治面貌"_s, 10},
        {u"kslb"_s, u"考生类别"_s, 6}, {u"csny"_s, u"出生年月"_s, 16}, {u"lxdh"_s, u"联系电话"_s, 20},
    };
    return columns;
}

// Finds the column without regard to case and compares its size with the count of Unicode code
// points.
std::optional<QString> refuseNameValue(const QString &column, const QString &value) {
    for (const NameColumn &c : nameColumns()) {
        if (c.column.compare(column, Qt::CaseInsensitive) != 0)
            continue;
        if (c.column == u"kh"_s && value.trimmed().isEmpty())
            return u"考号不能为空"_s;
        // A text column holds characters, not bytes: a Chinese character counts once.
        if (value.toUcs4().size() > c.size)
            return u"“%1”超过%2个字符：%3"_s.arg(c.title).arg(c.size).arg(value);
        return std::nullopt;
    }
    return std::nullopt;
}

// Has no where or order by, so that callers can append their own.
QString xmkBaseSql(const QString &gradeNumber) {
    return u"select * from "_s + sql::quoteIdent(tables::names(gradeNumber));
}

BoundQuery patternQuery(const QString &baseSql, const QString &pattern) {
    // Typed characters match only themselves; "*" is then the one wildcard, for one character.
    QString like = sql::likeEscape(pattern);
    // Done after escaping, so that the added "_" stays a wildcard: "12*4" becomes "12_4", which
    // matches 1234 but not 12344.
    like.replace(u'*', u'_');
    return {baseSql + u" where kh like ? escape '\\' order by kh"_s, {like}};
}

std::optional<QString> refuseRange(const QString &from, const QString &to) {
    // Equal ends pass, so a single number can be searched as a range.
    if (compareExamNumbers(to, from) < 0)
        return u"要查询的考号范围不正确，请查证！"_s;
    return std::nullopt;
}

BoundQuery rangeQuery(const QString &baseSql, const QString &from, const QString &to) {
    const ExamNumberRange range = examNumberRange(from, to);
    return {baseSql + u" where "_s + range.where + u" order by kh"_s, range.values};
}

bool findShownRow(Dataset &rows, const QString &field, const QString &text) {
    // A closed dataset counts as not found.
    if (!rows.isOpen())
        return false;
    return rows.locate(field, text, Qt::CaseSensitive);
}

report::GridPrintOptions registrationPrintOptions(const QString &gradeName, const QDate &today) {
    report::GridPrintOptions options;
    options.pageTitle = gradeName + u"报名信息"_s;
    options.title = report::dateText(today);
    options.landscape = false;
    return options;
}
