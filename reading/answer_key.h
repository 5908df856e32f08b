#pragma once

#include "reading/answer_codes.h"

#include <QSqlDatabase>
#include <QString>
#include <QVector>

#include <array>
#include <optional>

// A subject's answer key in the grade database: its marking settings row in csk (found by the
// subject's name) and the key tables <k>A and <k>B, one row per objective question. Every write
// below is one transaction: it happens whole or not at all.

// The marking settings of one subject (a csk row). Numbers are kept as the text typed.
struct SubjectSettings {
    QString kmmc, kmid, gswjname, dxts, kgts, kgfs, zgfs, zfs;
    bool TF = false;     // the card carries several sub-subjects
    bool TF6 = false;    // subjective score read as three two-digit parts
    bool TFdaxt = false; // papers A and B share key A
};

// The settings row of the subject named kmmc (the answer-key window's lookup), or nothing.
std::optional<SubjectSettings> findSubjectSettings(const QSqlDatabase &db, const QString &kmmc);
// The first settings row with subject code kmid (the marking window's lookup), or nothing.
std::optional<SubjectSettings> findSubjectSettingsByCode(const QSqlDatabase &db, const QString &kmid);

// True when a subjective maximum text means the subject has a subjective part: not blank after
// trimming and neither "0" nor "0.0".
bool hasSubjectivePart(const QString &zgfs);

// Creates a key table and its unique index on th. False when the database refused.
bool creatTable(const QSqlDatabase &db, const QString &table);

// Messages of the answer-key operations.
inline const QString KeyTablesFailed = QStringLiteral("创建标准答案库失败！");
inline const QString KeyTableBroken = QStringLiteral("标准答案表异常！");
inline const QString KeyRangeFailed = QStringLiteral("标准答案分数设置失败");
inline const QString KeyUpdateFailed = QStringLiteral("不能更新标准答案库!");
inline const QString KeyCardBadPaper = QStringLiteral("标准答案卡的试卷类型只能是A或B，请查证！");
inline const QString KeyNotSetUp = QStringLiteral("请先进行分题与分数设置！");

// Choosing a subject: its settings row gets kmmc and kmid (created when missing) and its key
// tables are created when missing. Raises AppError KeyTablesFailed when a key table cannot be made.
void chooseSubject(const QSqlDatabase &db, const QString &kmmc, const QString &kmid);

// Stores the card type of the subject when its settings row exists.
void saveCardType(const QSqlDatabase &db, const QString &kmmc, const QString &gswjname);

// Stores the A/B-equal flag of the subject when its settings row exists.
void saveTFdaxt(const QSqlDatabase &db, const QString &kmmc, bool equal);

// The question split: number of questions and the two maxima as typed.
struct SplitSetting {
    QString dx;   // number of questions
    QString kgzf; // objective maximum
    QString zgzf; // subjective maximum
    bool TF = false;
    bool TF6 = false;
};

// Why a split cannot be saved ("请输入完整分数设置！", "题数与客观分数不能为零！", "请设置试题总数！"),
// empty when it can.
QString splitRefusal(const SplitSetting &split);

// Saves the split: the settings row gets the counts, maxima, full marks and flags, and both key
// tables are emptied and refilled with rows 1 to the question count, all scores zero. Raises
// AppError splitRefusal's text or KeyTableBroken (with the database's reason); nothing is written
// then.
void saveSplit(const QSqlDatabase &db, const QString &kmmc, const QString &kmid, const SplitSetting &split);

// One question range of the score setting.
struct RangeSetting {
    int first = 0;
    int last = 0;
    double df = 0;                 // full mark of each question
    double bff = 0;                // partial mark
    std::optional<QString> dxkmid; // sub-subject of a combined paper
    std::optional<QString> bf;     // answer-part number "1".."9"
    std::optional<double> zgf6;    // the sub-subject's subjective maximum
};

// What the score setting of one question range was typed with, for its checks.
struct RangeInput {
    QString dx, kgzf, zgzf;  // the split boxes
    QString first, last;     // question range
    QString df;              // per-question score
    QString zgf6;            // the sub-subject's subjective maximum (shown for three-part fields)
    bool multi = false;      // the subject's card holds several sub-subjects
    bool subChosen = false;  // a sub-subject is chosen
    bool cardHasTF6 = false; // three-part subjective field
};

struct RangeRefusal {
    QString message;        // empty: the range can be saved
    bool errorIcon = false; // shown with the error icon
};

// Why a question range cannot be saved, checks in order: "请选择科目!", "题数与客观分数不能为零！",
// "题号超界,请查证！" (error icon), "请设置部分主观分数！", "题号设置错误！", "每题得分不能为零！",
// "请输入完整分数设置！".
RangeRefusal rangeRefusal(const RangeInput &input);

// The numeric boxes of the score setting, for what leaving them does.
enum class ScoreBox { Editdx, Editkgzf, Editzgzf, Edit5, Edit6, Edit7, Edit8 };

struct LeftBox {
    QString text;    // the text the box keeps (an invalid text normalised)
    QString refusal; // message when the value is refused (focus goes back), else empty
};

// Leaving a box: a text that is no number becomes "0" (counts) or "0.0" (scores; the subjective
// maximum also when blank), then a zero count or score where one is required is refused. The
// question count is normalised without a message.
LeftBox leaveScoreBox(ScoreBox box, const QString &text);

// The running total of the objective points given out by the ranges saved so far. A range that
// starts at question 1 starts the total again.
class ObjectiveTotal {
public:
    // Adds the range's points and returns the new total as compared with the objective maximum:
    // rounded to three decimals.
    double add(int first, int last, double df);
    double value() const { return m_sum; }
    void reset() { m_sum = 0; }

private:
    double m_sum = 0;
};

// Writes df, bff, dxkmid, bf and zgf6 of the questions first..last into both key tables (values not
// given become null). Raises AppError KeyRangeFailed with the database's reason; nothing written.
void saveRange(const QSqlDatabase &db, const QString &kmid, const RangeSetting &range);

// Where the answers of a key card begin.
struct KeyCardLayout {
    bool sixDigit = false; // the card type has the six-digit subjective field
    bool hasQk = false;    // the card type has an absence slot
};

// 0-based index of the first answer code in a key card record.
int keyCardAnswerStart(const KeyCardLayout &layout);

// What a key row gets from the score setting.
struct KeyRowSetting {
    int th = 0;
    double df = 0;
    double bff = 0;
};

// One key row as a key card writes it.
struct KeyRow {
    int th = 0;
    QString da;   // the key letters
    QString DXDX; // "单选" or "多选"
    std::array<double, ComboCount> scores{};
};

// The key rows a key card record gives: the i-th row takes the letters of the i-th answer code
// (ASCII letters read as capitals), "." when the record has fewer codes; codes beyond the last row
// are ignored.
QVector<KeyRow> parseKeyCard(const QString &record, const KeyCardLayout &layout,
                             const QVector<KeyRowSetting> &settings);

// The key a card is written to: 'A' when papers A and B share a key, else the record's first
// character when it is 'A' or 'B'; nothing for any other character.
std::optional<QChar> keyCardPaper(const QString &record, bool papersEqual);

struct KeyCardResult {
    enum Status { Written, BadPaper, EmptyKey, WriteFailed };
    Status status = Written;
    QChar paper;
    QString message; // what to tell the user when not Written
    bool ok() const { return status == Written; }
};

// Reads a key card record into the key of its paper: every row's letters, kind and combination
// scores in one transaction. A paper other than A or B, an empty key or a failing write leave the
// key as it was.
KeyCardResult insertdaandbff(const QSqlDatabase &db, const QString &kmid, const QString &record,
                             const KeyCardLayout &layout, bool papersEqual);
