#pragma once

#include "stats/scores/subject_query.h"

#include <QList>
#include <QSqlDatabase>
#include <QString>

// The scores of the parts of a paper per examinee (questions grouped by the part code `bf` of
// the answer key), written to the work table bf with an average row, and the part titles kept
// in bfsz.
namespace partscores {

inline const QString NoKeyMessage = QStringLiteral("此科目不存在标准答案！");
inline const QString NoPartsMessage = QStringLiteral("此科目没有设置部份分！");
inline const QString TitleTableFailedMessage = QStringLiteral("不能创建部分标题设置表!");
inline const QString PartTableFailedMessage =
    QStringLiteral("不能创建部分数据表，请检查设置部分标题是否正确!");
inline const QString NotReadMessage = QStringLiteral("此科目未进行读卡录入！");
inline const QString KeyBrokenMessage = QStringLiteral("此科目的标准答案异常,请查证！");
inline const QString PostFailedMessage = QStringLiteral("部分成绩库不能正常存取数据!");
// When the average row cannot be stored.
inline const QString AverageFailedMessage =
    QStringLiteral("此科目不能正常统计部分分数，请检查此科目标答中部份分是否未设！");
inline const QString AverageLabel = QStringLiteral("平均分");

// One part of the paper.
struct TbzdaBFF {
    QString bfcode;
    QList<int> questions; // its question numbers, ascending
    QString bftitle;      // from bfsz, trimmed; empty when none
    QString firstth() const { return QString::number(questions.value(0)); }
    int thcount() const { return int(questions.size()); }
    // The title, or "第" code "部分" first "至" last "题", first and last being the part's own
    // lowest and highest question numbers (the questions need not be consecutive).
    QString columnName() const;
};

// Whether the part page may be shown: the refusal message (no key A, or no question of it has a
// part code), or nothing. Raises DbError.
std::optional<QString> partPageRefusal(const QSqlDatabase &db, const QString &kmid);

// Creates bfsz (bfdm integer, bfbt varchar(20)) when missing; raises AppError TitleTableFailedMessage.
void ensureTitleTable(const QSqlDatabase &db);

// The parts of subject kmid's key A, in the order of their codes; questions without a code
// belong to none. Titles from bfsz by bfdm = the code as a whole number (a code that is not one
// raises AppError). Raises AppError NoPartsMessage when the key lists no code at all.
QList<TbzdaBFF> partList(const QSqlDatabase &db, const QString &kmid);

// Builds bf for the rows of the query (paper A rows first, then paper B, each in the query's
// order) and its average row. Raises AppError with the messages above; DbError otherwise.
// Nothing is built without parts.
void buildPartTable(const QSqlDatabase &db, const SubjectQuery &query, const QList<TbzdaBFF> &parts);

} // namespace partscores
