#pragma once

#include "reader/reader_session.h"

#include <QSqlDatabase>
#include <QString>
#include <QVariant>
#include <QVector>

#include <optional>

// Subjective scores: the hand-marked part of a paper. They are read from score cards (up to 30
// consecutive examinees a card) or imported into the subject's table "cjzgf" + code, and merged
// from there into the score table "cj" + code; or typed straight into the score table.

// One filled seat of a score card: the examinee's exam number and subjective score.
struct SeatScore {
    QString kh;
    double zgf = 0.0;
    friend bool operator==(const SeatScore &, const SeatScore &) = default;
};

// Seats a score card carries at most.
inline constexpr int SeatCount = 30;

// What a score card record comes to.
struct SubjectiveCard {
    enum class Status {
        Seats,         // read: `seats` holds the filled seats (possibly none)
        BadExamNumber, // the base exam number holds "." or ">"
        UnclearSeat,   // seat `seat` is unreadable or half filled
        NotANumber,    // a character that must be a digit is none (`detail` says where)
    };
    Status status = Status::Seats;
    QString base; // the base exam number as read
    int seat = 0; // the refused seat, from 1
    QString detail;
    QVector<SeatScore> seats;

    // The box text of a refused card (empty for Seats).
    QString message() const;
};

// Reads a score card record (positions counted from 1 in the record as the reading loop hands it
// over): the base exam number is the khTotal characters before position 20, always right-aligned;
// from position 20 every three characters are one seat: a mark column and two digit columns.
// Seat n is the examinee base + n - 1, written with at least khTotal digits. A seat "..." (or the
// end of the record) ends the seats. The mark "A" scores 0, "B" scores bValue plus the two digits,
// "." the two digits, any other mark 0; a ">" anywhere in a seat, or "." or ">" in the digits of a
// "." or "B" seat, refuses the whole card. khTotal must be 1 to 18.
SubjectiveCard parseSubjectiveCard(const QString &record, int khTotal, double bValue);

// The B value typed in its box: the trimmed text as a number, 0 when empty or not a number.
double parseBValue(const QString &text);

// A typed subjective score: empty text is no score (a null value), otherwise a decimal number
// without sign ("12", "7.5", ".5"); nullopt for anything else.
std::optional<QVariant> parseTypedScore(const QString &text);

// The total of a row: objective plus subjective score, a missing one counting as 0.
double rowTotal(const QVariant &kgf, const QVariant &zgf);

inline const QString CreateSubjectiveTableFailed = QStringLiteral("创建主观分成绩表失败！");

// Creates "cjzgf" + kmid when missing. True when it exists afterwards; false when the database
// refused or kmid is no code (the reason in *error when given).
bool Createzgfcj(const QSqlDatabase &db, const QString &kmid, QString *error = nullptr);

// Rows of "cjzgf" + kmid. Raises DbError.
int subjectiveRowCount(const QSqlDatabase &db, const QString &kmid);
// Whether "cjzgf" + kmid holds a row for exam number kh. Raises DbError.
bool hasSubjectiveRow(const QSqlDatabase &db, const QString &kmid, const QString &kh);

// Stores the seats of one card in "cjzgf" + kmid, all or none: with overwrite, a seat's existing
// row is replaced; without, an existing row makes the store fail. Raises DbError.
void Postzgfdata(const QSqlDatabase &db, const QString &kmid, const QVector<SeatScore> &seats,
                 bool overwrite);

// Empties "cjzgf" + kmid. Raises DbError.
void clearSubjectiveScores(const QSqlDatabase &db, const QString &kmid);

// Subjective rows whose exam number has no row in the score table "cj" + kmid.
int unmatchedSubjectiveCount(const QSqlDatabase &db, const QString &kmid);

struct SubjectiveMerge {
    int updated = 0;  // score-table rows that got their subjective score
    int inserted = 0; // rows added for exam numbers the score table lacked
};

// Carries the subjective scores of "cjzgf" + kmid into the score table "cj" + kmid: every row with
// a subjective score gets it as zgf; with insertUnmatched, exam numbers missing from the score table
// get a row of their own (subjective score only). Then the total of every row of the table is
// recomputed from kgf and zgf and the whole table is ranked again. One transaction: on failure
// nothing changes and AppError says why.
SubjectiveMerge mergeSubjectiveScores(const QSqlDatabase &db, const QString &kmid, bool insertUnmatched);

// Stores a typed subjective score of the row with exam number kh and its new total. Raises DbError.
void storeTypedScore(const QSqlDatabase &db, const QString &kmid, const QString &kh, const QVariant &zgf);

// The typing page's save: recomputes the total of every row of the score table, or of the rows of
// one class when classCode is given, then ranks the whole table again. One transaction; raises
// AppError.
void saveTypedTotals(const QSqlDatabase &db, const QString &kmid, const std::optional<QString> &classCode);

// The window's side of storing score cards.
class SubjectiveCardPrompts {
public:
    virtual ~SubjectiveCardPrompts() = default;
    // A refused card's box (title "提示信息", information icon).
    virtual void refused(const QString &text) = 0;
    // "此卡已录入是否覆盖原录入数据？": true to replace the card's rows.
    virtual bool confirmOverwrite() = 0;
    // A card's rows were stored; rows: the rows the table now holds.
    virtual void stored(int rows) = 0;
};

inline const QString SubjectiveSaveFailed = QStringLiteral("数据不能正常保存！");

// The record handler of score cards: parses each card and stores its seats in "cjzgf" + kmid. A
// refused card is reported and skipped; a card whose rows cannot be stored is reported with
// SubjectiveSaveFailed and ends the run. A card holding a character that is no digit where a
// number must be ends the run with AppError, storing nothing of it.
class SubjectiveCardHandler final : public RecordHandler {
public:
    SubjectiveCardHandler(QSqlDatabase db, QString kmid, int khTotal, double bValue,
                          SubjectiveCardPrompts &prompts);

    bool takeRecord(const QString &record) override;

    int cardsStored() const { return m_cards; }

private:
    QSqlDatabase m_db;
    QString m_kmid;
    int m_khTotal;
    double m_bValue;
    SubjectiveCardPrompts &m_prompts;
    int m_cards = 0;
};
