#pragma once

#include "data/field_title.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <initializer_list>

// The columns of a subject's score table (tables::score) and of the tables made from it (the
// merged total, the standard-score tables), each with the caption the windows show. One field
// shown under two captions is listed twice: the class code is "班级" in the query and statistics
// windows and "班级代码" in the entry grids and exports; the score is "成绩" in a subject's query,
// lists and exports and "总成绩" in the entry grids, the statistics and the merged total.
enum class ScoreColumn {
    ExamNumber,    // kh: 考号
    Name,          // xm: 姓名
    Remark,        // BZ: 备注
    Class,         // bjdm: 班级
    ClassCode,     // bjdm: 班级代码
    Objective,     // kgf: 客观分
    Subjective,    // zgf: 主观分
    Score,         // zcj: 成绩
    Total,         // zcj: 总成绩
    GradeRank,     // njmc: 年级名次
    ClassRank,     // bjmc: 班级名次
    GradeStandard, // njbzf: 年级标准分
    ClassStandard, // bjbzf: 班级标准分
    PaperType,     // gsbz: 试卷类型
    Answers,       // da: 答案
};

const FieldTitle &scoreColumn(ScoreColumn column);

// The columns named, in the order given.
QList<FieldTitle> scoreColumns(std::initializer_list<ScoreColumn> columns);
// Their captions, in the order given.
QStringList scoreTitles(std::initializer_list<ScoreColumn> columns);
// The captions of some columns, in their order.
QStringList titlesOf(const QList<FieldTitle> &columns);
