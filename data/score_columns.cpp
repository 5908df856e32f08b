/*
 * Keeps one fixed list of fields and captions, indexed by the enumeration. The other functions
 * build on it: scoreColumns looks up each column asked for, and scoreTitles passes that list
 * through titlesOf to keep only the captions.
 */
#include "data/score_columns.h"

#include <QStringList>

#include <array>

using namespace Qt::StringLiterals;

const FieldTitle &scoreColumn(ScoreColumn column) {
    // In the order of the enumeration.
    static const std::array<FieldTitle, 15> columns{{
        {u"kh"_s, u"考号"_s},
        {u"xm"_s, u"姓名"_s},
        {u"BZ"_s, u"备注"_s},
        {u"bjdm"_s, u"班级"_s},
        {u"bjdm"_s, u"班级代码"_s},
        {u"kgf"_s, u"客观分"_s},
        {u"zgf"_s, u"主观分"_s},
        {u"zcj"_s, u"成绩"_s},
        {u"zcj"_s, u"总成绩"_s},
        {u"njmc"_s, u"年级名次"_s},
        {u"bjmc"_s, u"班级名次"_s},
        {u"njbzf"_s, u"年级标准分"_s},
        {u"bjbzf"_s, u"班级标准分"_s},
        {u"gsbz"_s, u"试卷类型"_s},
        {u"da"_s, u"答案"_s},
    }};
    // Answers is 14, so 15 entries are required. Only the count is checked, not the order: a new
    // column must take the same position in both lists, and one added after Answers must be named
    // here instead.
    static_assert(static_cast<std::size_t>(ScoreColumn::Answers) + 1 == columns.size());
    return columns.at(static_cast<std::size_t>(column));
}

QList<FieldTitle> scoreColumns(std::initializer_list<ScoreColumn> columns) {
    QList<FieldTitle> out;
    for (ScoreColumn c : columns)
        out.append(scoreColumn(c));
    return out;
}

QStringList scoreTitles(std::initializer_list<ScoreColumn> columns) {
    return titlesOf(scoreColumns(columns));
}

QStringList titlesOf(const QList<FieldTitle> &columns) {
    QStringList out;
    for (const FieldTitle &c : columns)
        out.append(c.title);
    return out;
}
