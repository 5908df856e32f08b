#pragma once

#include <QChar>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <QVector>

#include <array>
#include <optional>
#include <string_view>
#include <vector>

// Exam result analysis of one subject (or the merged total) of a grade: the score-band table FSD
// per class and the per-question table ZDL with its drill-down lists. Answer codes are compared the
// way scoring compares them (letters without regard to case), so an answer that earned the full
// mark always counts as right.

// Which examinees an analysis counts: one class when classCode is set, and the exam numbers that
// match khPattern when it is set. The pattern is the trimmed text typed with "*" standing for
// exactly one character; every other character, "%" and "_" included, matches only itself, and the
// pattern covers the whole exam number.
struct AnalysisFilter {
    QString classCode;
    QString khPattern;
};

// The pattern as an SQLite GLOB pattern (bound as a value): "*" becomes "?", and the characters
// that GLOB would read as wildcards ("?", "[") are bracketed so they match themselves.
QString khGlobPattern(const QString &typed);

// ---- Score bands ----

// Band settings as whole numbers: upper limit U, lower limit L and step S.
struct BandLimits {
    int upper = 100;
    int lower = 30;
    int step = 10;
};

struct Band {
    int low = 0;
    int high = 0;
};

inline const QString BandsEmptyMessage = QStringLiteral("分数段不能为空!");
inline const QString BandStepTooWideMessage = QStringLiteral("段距不能大于或等于上限分数与下限分的差!");
inline const QString BandStepNotPositiveMessage = QStringLiteral("段距必须大于零!");
inline const QString TooManyBandsMessage = QStringLiteral("分数段太多，请加大段距!");

// Most bands one table may have: each is a column, and a table has a bounded number of columns.
inline constexpr int MaxBands = 1000;

// Reads the three band texts (trimmed) as whole numbers. Raises AppError (a number-conversion
// error) when one is no whole number.
BandLimits parseBandLimits(const QString &upper, const QString &lower, const QString &step);

// Why the band settings cannot be used, checked in order: an empty text, a step of 0 or less, a
// step not below U - L (which also refuses U <= L), more bands than MaxBands. Nothing when they can
// be used. Raises what parseBandLimits raises.
std::optional<QString> bandSettingsRefusal(const QString &upper, const QString &lower, const QString &step);

// The bands: (U - L) div S bands of width S from L on, and one more band up to U when the
// division leaves a remainder.
QVector<Band> FsdBands(const BandLimits &limits);

// The column names of FSD: "班级代码", L + "分以下", low + "至" + high for every band, U + "分以上".
QStringList fsdColumnNames(const BandLimits &limits);

// The counts of one class: below L, each band, at or above U (fsdColumnNames without the first).
struct BandRow {
    QString classCode;
    QVector<int> counts;
};

// Counts the rows of scoreTable per class of classes (in that order) and per column; rows whose
// exam number does not match filter.khPattern, rows without a total and rows of other classes
// count nowhere. No condition on the paper: an absentee stored with a total of 0 counts below L.
QVector<BandRow> countBands(const QSqlDatabase &db, const QString &scoreTable, const BandLimits &limits,
                            const QStringList &classes, const QString &khPattern);

// Drops FSD when it exists, creates it for the limits and writes one row per class, in one
// transaction. Raises DbError; FSD is then as it was.
void insertFSD(const QSqlDatabase &db, const QString &scoreTable, const BandLimits &limits,
               const QStringList &classes, const QString &khPattern);

// ---- Per-question table ----

// One of the fifteen count columns of ZDL: its field name, the answer code it counts and that
// code's option letters.
struct ChoiceColumn {
    QString field;
    QChar code;
    QString letters;
};

inline constexpr int ChoiceColumnCount = 15;
const std::array<ChoiceColumn, ChoiceColumnCount> &choiceColumns();

// Index in choiceColumns of the column that counts code (letters without regard to case); -1 for
// codes counted nowhere (any involving E, ".", ">" and every other character).
int choiceColumn(QChar code);

// The option letters of a count column's field name ("答AB人数" gives "AB"); empty for any other
// field (题号, 答案, 正答率).
QString choiceLetters(const QString &field);

// One entry of an answer key: the question number and the key letters, "..." for a question
// without key.
struct KeyEntry {
    int th = 0;
    QString da;
};

inline const QString NoKeyAnswer = QStringLiteral("...");

// The key letters of a key row's da: "..." when it is null, empty or ".".
QString keyAnswer(const QVariant &da);

// Reads the key table of subject kmid for paper 'A' or 'B' in th order. Raises DbError when it
// cannot be read.
QVector<KeyEntry> loadKey(const QSqlDatabase &db, const QString &kmid, QChar paper);

// True when the answer code at question q (from 1) of answers is right for the key letters: the
// code's option letters, ignoring case, equal the key, and the key is not "...". A string shorter
// than q is not right.
bool isRightAnswer(const QString &answers, int q, const QString &key);

// The option letters of the answer code at question q (from 1), letters read as capitals; empty
// when the string is shorter than q.
QString answerLetters(const QString &answers, int q);

// A count n of total written as n + "/" + p + "%", p the percentage truncated to one decimal and
// written without trailing zeros: 1 of 3 gives "1/33.3%", 3 of 6 "3/50%", 0 of 4 "0/0%".
QString countText(int n, int total);
// The right answers as a percentage truncated to one decimal: (right * 1000 div total) / 10.
double rightRate(int right, int total);

// One row of ZDL.
struct QuestionRow {
    QString th; // paper letter + question number
    QString answer;
    double rate = 0;
    std::array<QString, ChoiceColumnCount> counts;
};

// The counts of one paper's answers question by question, one answer string at a time, each string
// read once, in order.
class QuestionCounter {
public:
    explicit QuestionCounter(QVector<KeyEntry> key);
    void add(QStringView codes);
    // The same for a string of ASCII codes alone (every byte below 128), read in place.
    void addAscii(std::string_view codes);
    // One row per key entry.
    QVector<QuestionRow> rows(QChar paper) const;

private:
    QVector<KeyEntry> m_key;
    // Which ASCII codes are right for each key entry; other characters are compared one by one.
    std::vector<std::array<bool, 128>> m_right;
    std::vector<std::array<int, ChoiceColumnCount>> m_counts;
    std::vector<int> m_rightCounts;
    int m_total = 0;
};

inline const QString RowsNotLoadedMessage = QStringLiteral("单科成绩数据不能正常装载！");
inline const QString KeyNotLoadedMessage = QStringLiteral("标准答案数据不能被正常装载！");

struct ZdlResult {
    int rows = 0;         // rows written
    QStringList messages; // papers skipped because their rows or key could not be loaded
};

// Empties ZDL and refills it with paper A's rows and then paper B's, the examinees of scoreTable
// of that paper that filter selects; a paper with no examinee or no key adds nothing. One
// transaction; raises DbError when ZDL cannot be written, leaving it as it was.
ZdlResult createZDL(const QSqlDatabase &db, const QString &kmid, const QString &scoreTable,
                    const AnalysisFilter &filter);

// ---- Drill-down lists ----

// An examinee as the list reports print them.
struct ListedExaminee {
    QString kh;
    QString xm;
    QString da;
};

// The examinees of paper (its letter) that filter selects whose answer code at question q is code
// (letters without regard to case), ordered by exam number.
QVector<ListedExaminee> choiceList(const QSqlDatabase &db, const QString &scoreTable, QChar paper, int q,
                                   QChar code, const AnalysisFilter &filter);

// The examinees of paper that filter selects who answered question q right (right = true) or
// wrong for the key letters, ordered by exam number. Rows without an answer string are in neither
// list; for the key "..." nobody is right and everyone with an answer string is wrong.
QVector<ListedExaminee> rightWrongList(const QSqlDatabase &db, const QString &scoreTable, QChar paper, int q,
                                       const QString &key, const AnalysisFilter &filter, bool right);

// ---- Titles ----

// What the titles of the analysis are built from.
struct AnalysisNames {
    QString exam;
    QString grade;
    QString subject;
    QString classCode; // StatClassCode; empty when counting the whole grade
};

// exam + grade + subject + ("班级" + class) + P + "卷第" + q + "题答" + letters + "人数统计".
QString choiceListTitle(const AnalysisNames &names, QChar paper, int q, const QString &letters);
// exam + grade + subject + ("班级" + class) + "第" + q + "题" + "正答"/"错答" + "人数统计".
QString rightWrongTitle(const AnalysisNames &names, int q, bool right);
// The two lines over the difficulty table.
QString difficultyTitle(const AnalysisNames &names);
QString difficultySubtitle(const AnalysisNames &names);
// Proposed export file names of the two grids.
QString bandExportName(const AnalysisNames &names);
QString rateExportName(const AnalysisNames &names);
