#pragma once

#include "platform/message_icon.h"
#include "reader/card_fields.h"
#include "reader/reader_dispatch.h"
#include "reader/reader_session.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QString>
#include <QVector>

#include <array>
#include <optional>

// Machine marking: each answer card fed through the reader becomes one unscored row of the
// subject's score table "cj" + KMID: exam number, class code, paper version, subjective score and
// answer codes. Scoring the rows is done later (InsertCJBdate, reading/scoring.h).

// What marking needs to know of the chosen grade and subject: the card type, the subject's flags
// and its subjective maxima.
struct MarkingSubject {
    QString njid;           // the chosen grade's code as stored (NJZD.NJID, trimmed): "01"
    QString gradeNumber;    // the same as a number ("1"): names the grade's name table xmk<n>
    QString kmid;           // subject code
    QString cardFormatName; // GSWJ.WJPath of the subject's card type
    bool sixDigit = false;  // the card type has the six-digit subjective field (GSWJ.TF6)
    bool hasQk = false;     // the card type has an absence slot (GSWJ.qk)
    bool TF = false;        // combined paper
    bool TF6 = false;       // subjective score read as three two-digit parts
    bool TFdaxt = false;    // papers A and B share one key: every card is paper A
    bool subjective = false;
    double subjectiveMax = 0;   // csk.zgfs as a number, when subjective
    QVector<double> partMaxima; // per question group of key A (three-part subjects only)
};

// The outcome of choosing a subject: the subject, or the text that refuses it.
struct SubjectChoice {
    std::optional<MarkingSubject> subject;
    QString refusal;
};

inline const QString NoCardForSubject = QStringLiteral("请在标答设置中选择录入此科目所需的卡片!");

// Looks up subject kmid for marking: its settings row in csk (by code, the first one), its card
// type in GSWJ and its subjective maxima. Creates the score table when missing (AppError
// CreateScoreTableFailed when it cannot). Raises DbError when a table cannot be read.
SubjectChoice loadMarkingSubject(const QSqlDatabase &gradedb, const QSqlDatabase &sysdb, const QString &kmid);

// The fields of one marking card record, positions counted from 1 as the reader hands them over.
struct MarkingCard {
    QChar paper;         // position 1 (or 'A' when both papers share a key)
    QString kh;          // the exam number: L characters of positions 2 to 19
    QChar subjectCode;   // position 20 (null when the record is shorter)
    QString subjective;  // positions 21 to 23 (21 to 26 for three-part subjects), "." read as "0"
    bool absent = false; // "T" in the absence slot, when it is read
    QString answers;     // from position 24, 27 with the six-digit field, one further with a slot
};

// Splits a record into its fields. readAbsence: the absence slot is read ("读缺考位").
MarkingCard readMarkingCard(const QString &record, const MarkingSubject &subject, int khLength,
                            bool leftAligned, bool readAbsence);

// The window's check options, as the user set them.
struct MarkingOptions {
    bool valueCheck = false; // "检测数值": the exam number starts with `value`
    QString value;
    bool classCheck = false; // "检测班级": the class code occurs in `classes`
    QString classes;
    bool classCode = false;     // the class code is taken from the exam number (its element is placed)
    bool sequenceCheck = false; // "按顺序号": the sequence number lies in [sequenceBegin, sequenceEnd]
    QString sequenceBegin, sequenceEnd;
    bool positionCheck = false;      // per-position characters
    std::array<QString, 15> allowed; // allowed characters of positions 1 to 15; blank: not checked
    bool gradeCheck = false;         // "年级判断"
    bool subjectCheck = false;       // "科目判断"
    bool readAbsence = false;        // "读缺考位"
    bool nameCheck = false;          // "校验姓名库"
};

// The per-position check: the positions (1 to 15) whose character is not among the allowed ones,
// each followed by "、"; empty when every checked position passes.
QString failingPositions(const QString &kh, const std::array<QString, 15> &allowed);

// How the intake talks to the user: the window shows boxes and asks through the prompt seam.
class MarkingEvents {
public:
    using Icon = MessageIcon; // Information or Error
    enum class Answer { Yes, No, Cancel };
    virtual ~MarkingEvents() = default;
    virtual void message(const QString &title, const QString &text, Icon icon) = 0;
    // The repeated-exam-number question (Yes, No, Cancel).
    virtual Answer askOverwrite(const QString &text) = 0;
    // The exam number of the card in hand, as soon as it is read.
    virtual void examNumberRead(const QString &) {}
    // A card's row was committed: its rowid, and the rowid of the row it replaced (-1 for none).
    // Comes just before cardStored.
    virtual void rowStored(qint64 /*rowid*/, qint64 /*replacedRowid*/) {}
    // A card was stored: the cards stored in this run and the rows of the score table.
    virtual void cardStored(int /*sessionCards*/, int /*tableRows*/) {}
    // Whether there is anything to show while the reader feeds a card (cardRequested).
    virtual bool showsWhileFeeding() const { return false; }
    // The next card has been requested and the reader is feeding it: the time to show the cards
    // stored before without holding up the next one.
    virtual void cardRequested() {}
};

// Texts of the card refusals.
namespace marking_text {
inline const QString BadExamNumber = QStringLiteral("考号涂写错误，请查证！");
inline const QString BadPaper = QStringLiteral("此卡试卷类型涂写不正确，只能是A卷或B卷，请查证！");
inline const QString UnclearSubjective = QStringLiteral("主观分涂写不清，请查证！");
inline const QString SubjectiveAbove = QStringLiteral("主观分超出设置分数,请查证！");
inline const QString SumAbove = QStringLiteral("综合主观分超出设置分数,请查证！");
inline const QString BadSequence = QStringLiteral("此卡顺序号与检测不一致，请查证！");
inline const QString BadClass = QStringLiteral("此卡班级代码涂写不正确,请查证！");
inline const QString BadGrade = QStringLiteral("此卡检测年级涂写不正确,请查证！");
inline const QString BadSubject = QStringLiteral("此卡检测科目代码涂写不正确,请查证！");
inline const QString BadValue = QStringLiteral("此卡检测数值涂写不正确,请查证！");
inline const QString SaveFailed = QStringLiteral("成绩库保存失败!");
inline const QString NoElements = QStringLiteral("请设置考号定义！");
QString partAbove(int part, double maximum);
QString nameMissing(const QString &kh);
QString repeated(int recordNumber);
QString badPositions(const QString &list);
} // namespace marking_text

// The record handler of the marking card (inserCJB) over one subject's score table. Statements are
// prepared once per run. Every card is committed on its own before inserCJB returns, and only a
// committed card is counted and announced (cardStored), so a card the window shows as stored is on
// the disk. A replaced row is deleted and its new row inserted in one transaction, so a failed save
// leaves the old row. A save that fails for a reason of the card's own (its exam number is there
// already with no row to replace, a value the table refuses) skips the card; any other failure (the
// database is read-only, the disk is full or failing) would fail for every card, so it ends the
// run with the database's reason.
class MarkingIntake final : public RecordHandler {
public:
    MarkingIntake(QSqlDatabase gradedb, QSqlDatabase sysdb, MarkingSubject subject,
                  QVector<TElement> elements, MarkingEvents &events);
    MarkingIntake(const MarkingIntake &) = delete;
    MarkingIntake &operator=(const MarkingIntake &) = delete;

    void setOptions(const MarkingOptions &options) {
        m_options = options;
        m_prepared = false;
    }
    const MarkingOptions &options() const { return m_options; }
    const MarkingSubject &subject() const { return m_subject; }

    // One reading run over the reader the setting names: the cards go to inserCJB.
    std::optional<ReadingOutcome> read(const QString &omrDllName, int omrSpeed, ReaderEvents &events,
                                       ReaderSession::Sleep sleep = {});

    void runStarted() override;
    bool takeRecord(const QString &record) override { return inserCJB(record); }
    bool worksWhileFeeding() const override { return m_events.showsWhileFeeding(); }
    void cardRequested() override { m_events.cardRequested(); }
    // One card: true reads on, false ends the run.
    bool inserCJB(const QString &record);

    int sessionCardCount() const { return m_sessionCards; }
    int tableRows() const { return m_tableRows; }
    int khLength() const { return m_khLength; }

private:
    enum class Step { Go, Skip, Stop };
    // Show the text (title "提示信息" unless given) and refuse the card: reading goes on.
    Step skip(const QString &text, const QString &title = {});
    // The same, and reading ends.
    Step stop(const QString &text);
    Step checkSubjective(const MarkingCard &card, QVariant &zgf, QVariant &zgfzc);
    Step checkOptions(const MarkingCard &card, QVariant &bjdm);
    void prepare();
    // Deletes the row of exam number kh and inserts the bound new row, both or neither, committed.
    // The database's error when it refused.
    std::optional<QSqlError> replace(const QString &kh);
    // Reports a failed save: true reads on (the card is skipped), false ends the run.
    bool saveFailed(const QSqlError &error);

    QSqlDatabase m_db;
    QSqlDatabase m_sysdb;
    MarkingSubject m_subject;
    QVector<TElement> m_elements;
    MarkingEvents &m_events;
    MarkingOptions m_options;
    int m_khLength = 0;
    bool m_leftAligned = false;
    QString m_table; // quoted
    bool m_prepared = false;
    QSqlQuery m_find, m_recordNumber, m_delete, m_insert, m_name;
    int m_sessionCards = 0;
    int m_tableRows = 0;
};

// Whether a failed save of a card is the card's own (a repeated exam number, a value the table
// refuses), so that the next card may well be stored; any other failure would fail for every card.
bool failureOfTheCard(const QSqlError &error);
