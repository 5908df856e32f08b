#pragma once

#include "reader/card_fields.h"
#include "reading/answer_codes.h"

#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <QStringView>
#include <QVector>

#include <array>
#include <optional>
#include <string_view>
#include <vector>

// One row of an answer key as scoring reads it: the question number, the key letters and the
// score of each of the 31 answer combinations (null reads 0).
struct TScore {
    int th = 0;
    QString da;
    std::array<double, ComboCount> scores{};
};

// An answer key loaded for scoring, rows in th order.
class ScoreKey {
public:
    ScoreKey() = default;
    explicit ScoreKey(QVector<TScore> rows);

    int count() const { return int(m_rows.size()); }
    const QVector<TScore> &rows() const { return m_rows; }

    // What the code earns on key row `row` (counted from 1), ignoring letter case; 0 for a
    // character that is no code and for a row outside the key.
    double cell(int row, QChar code) const;
    // roundScore(cell(row, code)), looked up.
    double roundedCell(int row, QChar code) const;

    // Sum of what codes[0..] earn on key rows first, first + 1, ... for at most count codes,
    // rounded to three decimals. 0 when count < 1. Codes beyond the key's rows earn nothing.
    double AccountScore(int first, QStringView codes, int count) const;

    // AccountScore(1, codes, count()) for codes given as UTF-8, counted as a QString counts them.
    double scoreUtf8(std::string_view codes) const;

private:
    QVector<TScore> m_rows;
    // The scores row by row, 32 to a row: the 31 combinations and a 0 for "no code".
    std::vector<double> m_cells;
    std::vector<double> m_roundedCells; // each of m_cells rounded to three decimals
};

// Messages of loading a key.
inline const QString KeyOpenFailed = QStringLiteral("打开标准答案表失败！不能创建标准答案数组。");
inline const QString KeyMissing = QStringLiteral("请设置标准答案！");

// Loads the key table of subject kmid for paper 'A' or 'B'. Raises AppError KeyOpenFailed when the
// table cannot be read, KeyMissing when it has no rows, "标准答案表异常！" when a row is unusable.
ScoreKey CreateBZDAArray(const QSqlDatabase &db, const QString &kmid, QChar paper);

// Free form of ScoreKey::AccountScore, as other parts call it.
double AccountScore(const ScoreKey &key, int first, QStringView codes, int count);

// A score rounded to three decimals, halves away from zero.
double roundScore(double value);

// One sub-subject of a combined paper: its subject code (a dxkmid of key A), its question
// numbers in ascending order, and `part`, the place (from 1) of its group among all question
// groups of the key (questions without a sub-subject form a group too): the two-digit part of a
// three-part subjective field that belongs to it.
struct Tbzdadk {
    QString code;
    QVector<int> questions;
    int part = 0;
};

// The sub-subjects of key A of subject kmid, ordered by their first question. Empty when key A has
// no rows or no question carries a sub-subject.
QVector<Tbzdadk> subSubjectList(const QSqlDatabase &db, const QString &kmid);

// The subjective maxima of the question groups of key A of subject kmid, for a three-part subjective
// field: one entry per group of questions with the same sub-subject (the questions without one form
// a group too), in the order of each group's first question, holding the group's smallest zgf6
// (null reads 0). Part i of the field belongs to entry i, the same place Tbzdadk::part gives. Empty
// when key A has no rows.
QVector<double> subjectiveMaxima(const QSqlDatabase &db, const QString &kmid);

// What the scoring run needs to know of the subject (from its settings row).
struct ScoringSubject {
    QString kmid;
    bool TF = false;  // combined paper: split into sub-subject tables
    bool TF6 = false; // three-part subjective field: each sub-subject gets its part as zgf
};

// The scoring settings of subject kmid from its settings row (the first with that code); nothing
// when the subject has none.
std::optional<ScoringSubject> findScoringSubject(const QSqlDatabase &db, const QString &kmid);

struct ScoringReport {
    int rowsA = 0;
    int rowsB = 0;
    QStringList subSubjects; // codes of the sub-subject tables filled
    int keptOwnRows = 0;     // examinees whose own row in a sub-subject table was kept
};

inline const QString ScoreWriteFailed = QStringLiteral("不能将统计数据插入成绩库!");

// Scores score table "cj" + kmid: every "A卷" and "B卷" row gets kgf (against the key of its
// paper), bjdm (the class segment of kh) and zcj = kgf + zgf; other rows (absentees) stay as they
// are. A combined paper also fills the score tables of its sub-subjects with one row per scored
// row, with an empty paper version; an examinee who has a row of the sub-subject's own marking
// keeps it, and every other row of such a table is replaced by the split's or, for an examinee the
// paper does not score, removed.
// Every row of the subject's table and of each filled sub-subject table gets its grade rank, and
// its class rank when its class code is not blank (rankScoreTable). The rows are streamed, not held,
// and a row is written only when a value it holds changes, so rescoring with an unchanged key
// writes nothing. All in one transaction: on any failure nothing is written and AppError carries
// the message.
ScoringReport InsertCJBdate(const QSqlDatabase &db, const ScoringSubject &subject,
                            const QVector<TElement> &elements);
