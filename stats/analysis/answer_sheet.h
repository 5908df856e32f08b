#pragma once

#include "stats/analysis/result_analysis.h"

#include <QSqlDatabase>
#include <QString>
#include <QVariant>
#include <QVariantList>
#include <QVector>

#include <optional>

// Answer-sheet analysis of one subject of a grade: an examinee's answers beside the key of the
// examinee's paper, and the comparison of every listed examinee's answers with the key.

// The keys of papers A and B of a subject.
struct SheetKeys {
    QVector<KeyEntry> a;
    QVector<KeyEntry> b;
};

struct SheetKeyLoad {
    SheetKeys keys;
    bool failed = false; // a key could not be read: tell KeyNotLoadedMessage
};

// Loads key A and then key B of subject kmid. When key A cannot be read or has no rows both stay
// empty; when key B cannot be read it stays empty.
SheetKeyLoad loadSheetKeys(const QSqlDatabase &db, const QString &kmid);

// The key of a paper version: key A for "A卷", key B for "B卷", nothing for any other (an absentee's
// "缺考", none).
const QVector<KeyEntry> *sheetKey(const SheetKeys &keys, const QString &gsbz);

enum class SheetColour { Black, Red, Blue };

// One question on the sheet.
struct SheetCell {
    QString text;
    SheetColour colour = SheetColour::Black;
};

inline constexpr int SheetCellsPerLine = 5;
inline constexpr int SheetLinesPerPage = 30;

// The key letters as the sheet and the comparison show them: "." for a question without key (the
// key card left it blank), so an examinee who left it blank too ("." read as ".") matches it.
QString sheetKeyLetters(const QString &da);

// The text of one question: the number right-aligned to three places (wider numbers as they are),
// two blanks, the examinee's letters, "( ", the key, " )".
QString sheetLabel(int th, const QString &letters, const QString &key);

// One question of the sheet: red when the examinee's letters (letters read as capitals) differ from
// the key; blue instead when the key has several letters and the examinee marked some of them and
// nothing else.
SheetCell sheetCell(const QString &answers, const KeyEntry &entry);

// The sheet's lines, five questions a line, in key order.
QVector<QVector<SheetCell>> sheetLines(const QString &answers, const QVector<KeyEntry> &key);

// ---- Comparison report ----

// An examinee of the list as the comparison reads it.
struct ComparisonSource {
    QString kh;
    QVariant zcj;
    QString gsbz;
    QString da;
};

// One line of the comparison: TH, BD and XD.
struct ComparisonLine {
    QString th;
    QString bd;
    QString xd;
};

inline const QString ComparisonNoKeyA = QStringLiteral("error with bzdaszA!");
inline const QString ComparisonNoKeyB = QStringLiteral("error1 with bzdaszB! ");

// Why the comparison cannot be built: an examinee of paper A (or B) occurs and that paper's key is
// empty. Nothing when it can.
std::optional<QString> comparisonRefusal(const QVector<ComparisonSource> &examinees, const SheetKeys &keys);

// The comparison lines: per examinee, in list order, a header line (exam number under TH, total in
// its shortest decimal form under XD, empty when there is none) and then one line per entry of the
// key of the examinee's own paper (question, key letters, examinee's letters). An examinee of
// neither paper has the header line only.
//
// The lines are made one at a time when asked for, so tens of thousands of examinees with a hundred
// questions each (millions of lines) take no more memory than their answers.
class ComparisonBlocks {
public:
    ComparisonBlocks(QVector<ComparisonSource> examinees, SheetKeys keys);

    qsizetype count() const { return m_count; }
    // Line n, from 0; an empty line out of range.
    ComparisonLine line(qsizetype n) const;

private:
    const QVector<KeyEntry> *keyOf(const ComparisonSource &examinee) const;

    QVector<ComparisonSource> m_examinees;
    SheetKeys m_keys;
    QVector<qsizetype> m_starts; // the first line of each examinee's block
    qsizetype m_count = 0;
};

// Every line of the comparison at once (a short list).
QVector<ComparisonLine> comparisonLines(const QVector<ComparisonSource> &examinees, const SheetKeys &keys);

// The line under the title: the grade, "  班级: " + class or two blanks, two blanks + subject.
QString comparisonHeading(const QString &grade, const QString &classCode, const QString &subject);

// ---- Examinee list ----

enum class ExamineeOrder { ByKh, ByGradeRank, ByClassRank };

struct ExamineeQuery {
    QString sql;
    QVariantList values;
};

// The examinee list of subject kmid: the score table's rows of the class when set, whose exam number
// matches khPattern when set (see AnalysisFilter), in the order chosen.
ExamineeQuery examineeListQuery(const QString &kmid, const AnalysisFilter &filter, ExamineeOrder order);

// The class codes of a score table, distinct, null and empty ones left out.
QStringList classCodes(const QSqlDatabase &db, const QString &scoreTable);

// Every row of score table kmid whose exam number is in the grade's name table "xmk" + gradeNumber
// of the system database at sysdataPath gets that table's name. Raises DbError.
void refreshNames(const QSqlDatabase &db, const QString &sysdataPath, const QString &kmid,
                  const QString &gradeNumber);
