/*
 * Reads score-card records into per-examinee subjective scores, stores them in a subject's
 * subjective table and carries them into its score table. A record is first parsed without
 * touching the database, so a refused card leaves nothing behind; the card handler then checks for
 * stored rows and writes the seats in one transaction. Merging copies zgf by exam number,
 * recomputes the totals and ranks last, because ranks depend on totals. Typed scores skip the
 * subjective table: they go straight into the score table, and a later save brings totals and
 * ranks up to date.
 */
#include "reading/subjective_scores.h"

#include "data/score_sum.h"
#include "data/sql.h"
#include "data/tables.h"
#include "platform/app_error.h"
#include "platform/numbers.h"
#include "reader/card_fields.h"
#include "reading/ranks.h"
#include "reading/score_tables.h"

#include <QRegularExpression>
#include <QSqlQuery>

namespace {

// Record positions (from 1) of the score card.
constexpr int FirstSeat = 20; // first position of seat 1

// Compares against ASCII 0 to 9, since QChar::isDigit would also accept the decimal digits of
// other scripts.
bool isDigit(QChar c) {
    return c >= QLatin1Char('0') && c <= QLatin1Char('9');
}

// Empty text fails too, although it holds no wrong character, so an empty exam number is refused
// as a number.
bool allDigits(const QString &text) {
    if (text.isEmpty())
        return false;
    for (QChar c : text) {
        if (!isDigit(c))
            return false;
    }
    return true;
}

// The name comes back quoted, ready for SQL text; a lookup such as hasTable in Createzgfcj takes
// the plain name.
QString scoreTable(const QString &kmid) {
    return sql::quoteIdent(tables::score(kmid));
}

QString zgfTable(const QString &kmid) {
    return sql::quoteIdent(tables::subjective(kmid));
}

// Exam numbers a subjective row can be merged under: blank or missing ones are never a row.
const QString UsableKh = QStringLiteral("zgfkh is not null and trim(zgfkh) <> ''");

} // namespace

// The text for NotANumber was built during parsing, because it names either a seat or the exam
// number; the other texts are made here from status and seat.
QString SubjectiveCard::message() const {
    switch (status) {
    case Status::Seats:
        return {};
    case Status::BadExamNumber:
        return QStringLiteral("考号涂写错误，请查证！");
    case Status::UnclearSeat:
        return QStringLiteral("座位号") + QString::number(seat) + QStringLiteral("涂写不清，请查证！");
    case Status::NotANumber:
        return detail;
    }
    return {};
}

// Checks the base number for "." and ">", then the seats from left to right, then converts the
// base; the first failure returns. With khTotal 4, bValue 100, base "0099" and seats ".85", "B07",
// "...", the result is 0099 with 85 and 0100 with 107.
SubjectiveCard parseSubjectiveCard(const QString &record, int khTotal, double bValue) {
    // A wrong length comes from the exam number setup, not from one card, so it is raised instead
    // of becoming a card status.
    if (khTotal < 1 || khTotal > ExamNumberFieldLength)
        throw AppError(QStringLiteral("考号长度 %1 无效，请检查考号定义！").arg(khTotal));

    SubjectiveCard card;
    card.base = examNumberInRecord(record, khTotal, false);
    if (card.base.contains(QLatin1Char('.')) || card.base.contains(QLatin1Char('>'))) {
        card.status = SubjectiveCard::Status::BadExamNumber;
        return card;
    }

    // Seats past the end of the record count as unmarked, so a short record ends like "...".
    QString seats = record.mid(FirstSeat - 1, 3 * SeatCount);
    // The padding to 90 characters also guarantees that seat.at(0) below finds a character.
    seats = seats.leftJustified(3 * SeatCount, QLatin1Char('.'));

    // Collected apart from card.seats and handed over at the very end, so a refused card carries
    // no seats.
    QVector<SeatScore> filled;
    for (int n = 1; n <= SeatCount; ++n) {
        const QString seat = seats.mid(3 * (n - 1), 3);
        // Seats after the first blank one are not looked at, even when they are marked.
        if (seat == QStringLiteral("..."))
            break;
        const QChar mark = seat.at(0);
        const QString digits = seat.mid(1, 2);
        // Under other marks the digits have no say: "A.." is accepted and scores 0, while "B5." is
        // refused as half filled.
        const bool readsDigits = mark == QLatin1Char('.') || mark == QLatin1Char('B');
        if (seat.contains(QLatin1Char('>')) || (readsDigits && digits.contains(QLatin1Char('.')))) {
            card.status = SubjectiveCard::Status::UnclearSeat;
            card.seat = n;
            return card;
        }
        double score = 0.0;
        if (readsDigits) {
            // "." and ">" were dealt with above, so what fails here is another character, such as
            // a letter or a space. It gets a status of its own because takeRecord skips an unclear
            // card but ends the run on this one.
            if (!allDigits(digits)) {
                card.status = SubjectiveCard::Status::NotANumber;
                card.seat = n;
                card.detail = QStringLiteral("座位号%1的分数“%2”不是有效的数字").arg(n).arg(digits);
                return card;
            }
            score = digits.toInt() + (mark == QLatin1Char('B') ? bValue : 0.0);
        }
        // The exam number stays empty until the base has been converted below.
        filled.append({QString(), score});
    }

    // A card without filled seats passes with an empty list, even if its base is not a number.
    if (!filled.isEmpty()) {
        // The base is converted only when a seat needs it, as a whole number of up to 18 digits.
        bool ok = false;
        const qulonglong base = card.base.toULongLong(&ok);
        // toULongLong ignores surrounding whitespace, so the digits are checked separately.
        if (!ok || !allDigits(card.base)) {
            card.status = SubjectiveCard::Status::NotANumber;
            card.detail = QStringLiteral("考号“%1”不是有效的数字").arg(card.base);
            return card;
        }
        // Padding restores leading zeros: base "0099" at khTotal 4 gives 0099, then 0100. It does
        // not cut, so the number after 9999 is 10000.
        for (int i = 0; i < filled.size(); ++i)
            filled[i].kh = QString::number(base + qulonglong(i)).rightJustified(khTotal, QLatin1Char('0'));
    }
    card.seats = std::move(filled);
    return card;
}

double parseBValue(const QString &text) {
    bool ok = false;
    const double value = text.trimmed().toDouble(&ok);
    return ok ? value : 0.0;
}

// There are two kinds of "nothing": a null QVariant inside the optional clears the score, an empty
// optional means the text was refused.
std::optional<QVariant> parseTypedScore(const QString &text) {
    const QString t = text.trimmed();
    if (t.isEmpty())
        return QVariant();
    static const QRegularExpression number(QStringLiteral("^(\\d+\\.?\\d*|\\.\\d+)$"));
    if (!number.match(t).hasMatch())
        return std::nullopt;
    return QVariant(t.toDouble());
}

// Plain addition of doubles can leave a tail, as 0.1 + 0.2 gives 0.30000000000000004, so the sum
// goes through exactSum.
double rowTotal(const QVariant &kgf, const QVariant &zgf) {
    return numbers::exactSum({kgf.isNull() ? 0.0 : kgf.toDouble(), zgf.isNull() ? 0.0 : zgf.toDouble()});
}

bool Createzgfcj(const QSqlDatabase &db, const QString &kmid, QString *error) {
    try {
        const QString table = tables::subjective(kmid);
        if (hasTable(db, table))
            return true;
        // The primary key is what makes Postzgfdata without overwrite fail on an exam number
        // already stored.
        sql::exec(db, QStringLiteral("Create Table ") + table +
                          QStringLiteral(" (zgfkh varchar(20) primary key,zgf float)"));
    } catch (const DbError &e) {
        if (error)
            *error = e.message();
        return false;
    }
    return true;
}

int subjectiveRowCount(const QSqlDatabase &db, const QString &kmid) {
    return sql::scalar(db, QStringLiteral("select count(*) from ") + zgfTable(kmid)).toInt();
}

bool hasSubjectiveRow(const QSqlDatabase &db, const QString &kmid, const QString &kh) {
    return sql::scalar(db,
                       QStringLiteral("select count(*) from ") + zgfTable(kmid) +
                           QStringLiteral(" where zgfkh = ?"),
                       {kh})
               .toInt() > 0;
}

// Both statements are prepared once and bound again for each seat. The delete has to precede the
// insert of the same exam number, or the primary key would refuse the new row.
void Postzgfdata(const QSqlDatabase &db, const QString &kmid, const QVector<SeatScore> &seats,
                 bool overwrite) {
    const QString table = zgfTable(kmid);
    sql::Transaction t(db);
    QSqlQuery remove =
        sql::prepare(db, QStringLiteral("delete from ") + table + QStringLiteral(" where zgfkh = ?"));
    QSqlQuery insert = sql::prepare(db, QStringLiteral("insert into ") + table +
                                            QStringLiteral(" (zgfkh, zgf) values (?, ?)"));
    for (const SeatScore &seat : seats) {
        if (overwrite) {
            remove.bindValue(0, seat.kh);
            sql::exec(remove);
        }
        insert.bindValue(0, seat.kh);
        insert.bindValue(1, seat.zgf);
        sql::exec(insert);
    }
    t.commit();
}

void clearSubjectiveScores(const QSqlDatabase &db, const QString &kmid) {
    sql::exec(db, QStringLiteral("delete from ") + zgfTable(kmid));
}

// Uses the same condition as the insert in mergeSubjectiveScores, so a count above 0 means that
// insert would add rows.
int unmatchedSubjectiveCount(const QSqlDatabase &db, const QString &kmid) {
    return sql::scalar(db, QStringLiteral("select count(*) from ") + zgfTable(kmid) +
                               QStringLiteral(" where ") + UsableKh +
                               QStringLiteral(" and zgfkh not in (select kh from ") + scoreTable(kmid) +
                               QStringLiteral(")"))
        .toInt();
}

namespace {

// Sets each total to its objective plus its subjective score, exact to their decimals (over one
// class when given), writing only the rows whose total is not that already.
void recomputeTotals(const QSqlDatabase &db, const QString &cj, const std::optional<QString> &classCode) {
    // The update calls scoresum from SQL, so it has to be installed on the connection first.
    scoresum::install(db);
    // "is not" treats null as an ordinary value, so a row whose zcj is still null is filled; "<>"
    // would skip it.
    const QString update =
        QStringLiteral("update ") + cj +
        QStringLiteral(" set zcj = scoresum(kgf, zgf) where zcj is not scoresum(kgf, zgf)");
    if (classCode)
        sql::exec(db, update + QStringLiteral(" and bjdm = ?"), {*classCode});
    else
        sql::exec(db, update);
}

} // namespace

SubjectiveMerge mergeSubjectiveScores(const QSqlDatabase &db, const QString &kmid, bool insertUnmatched) {
    SubjectiveMerge merge;
    try {
        const QString cj = scoreTable(kmid);
        const QString zgf = zgfTable(kmid);
        sql::Transaction t(db);
        // One statement: the subjective score of every row that has one.
        QSqlQuery update =
            sql::exec(db, QStringLiteral("update ") + cj + QStringLiteral(" set zgf = z.zgf from ") + zgf +
                              QStringLiteral(" as z where z.zgfkh = ") + cj + QStringLiteral(".kh"));
        merge.updated = update.numRowsAffected();
        if (insertUnmatched) {
            // Runs after the update, so the new rows are not counted as updated as well.
            QSqlQuery insert = sql::exec(
                db, QStringLiteral("insert into ") + cj +
                        QStringLiteral(" (kh, zgf, zcj) select zgfkh, zgf, coalesce(zgf, 0) from ") + zgf +
                        QStringLiteral(" where ") + UsableKh +
                        QStringLiteral(" and zgfkh not in (select kh from ") + cj + QStringLiteral(")"));
            merge.inserted = insert.numRowsAffected();
        }
        // Every total, not only those of the merged rows: a score corrected elsewhere (the marking
        // grid edits zgf alone) must not keep its old total.
        recomputeTotals(db, cj, std::nullopt);
        // Both rankings read the totals just written and belong to the same transaction, so totals
        // and ranks change together.
        TJNJMC(db, kmid);
        TJBJMC(db, kmid);
        t.commit();
    } catch (const DbError &e) {
        throw AppError(QStringLiteral("主观分合成失败！\n") + e.message());
    }
    return merge;
}

void storeTypedScore(const QSqlDatabase &db, const QString &kmid, const QString &kh, const QVariant &zgf) {
    const QString cj = scoreTable(kmid);
    const QVariant score = zgf.isNull() ? QVariant() : QVariant(zgf.toDouble());
    scoresum::install(db);
    // In an SQL update the right-hand sides see the row as it was, so scoresum(kgf, zgf) would add
    // the old score. That is why the new score is bound twice. Ranks are left to saveTypedTotals.
    sql::exec(db,
              QStringLiteral("update ") + cj +
                  QStringLiteral(" set zgf = ?, zcj = scoresum(kgf, ?) where kh = ?"),
              {score, score, kh});
}

// The class code narrows the totals but not the ranking, as a changed total in one class can move
// the grade ranks of others.
void saveTypedTotals(const QSqlDatabase &db, const QString &kmid, const std::optional<QString> &classCode) {
    try {
        const QString cj = scoreTable(kmid);
        sql::Transaction t(db);
        recomputeTotals(db, cj, classCode);
        TJNJMC(db, kmid);
        TJBJMC(db, kmid);
        t.commit();
    } catch (const DbError &e) {
        throw AppError(e.message());
    }
}

// Keeps a reference to prompts, which must outlive the handler.
SubjectiveCardHandler::SubjectiveCardHandler(QSqlDatabase db, QString kmid, int khTotal, double bValue,
                                             SubjectiveCardPrompts &prompts)
    : m_db(std::move(db)), m_kmid(std::move(kmid)), m_khTotal(khTotal), m_bValue(bValue), m_prompts(prompts) {
}

// Returning true asks for the next card, false ends the run. The overwrite question comes before
// the seat errors are reported, so a card with an unclear seat may ask first.
bool SubjectiveCardHandler::takeRecord(const QString &record) {
    const SubjectiveCard card = parseSubjectiveCard(record, m_khTotal, m_bValue);
    if (card.status == SubjectiveCard::Status::BadExamNumber) {
        m_prompts.refused(card.message());
        return true;
    }
    bool overwrite = false;
    if (hasSubjectiveRow(m_db, m_kmid, card.base)) {
        // Declining skips this card and leaves its stored rows as they are.
        if (!m_prompts.confirmOverwrite())
            return true;
        overwrite = true;
    }
    switch (card.status) {
    case SubjectiveCard::Status::UnclearSeat:
        m_prompts.refused(card.message());
        return true;
    case SubjectiveCard::Status::NotANumber:
        throw AppError(card.message());
    default:
        break;
    }
    try {
        Postzgfdata(m_db, m_kmid, card.seats, overwrite);
    } catch (const DbError &) {
        m_prompts.refused(SubjectiveSaveFailed);
        return false;
    }
    // Counts cards, while the prompt receives the number of rows in the table, which grows by up
    // to 30 a card.
    ++m_cards;
    m_prompts.stored(subjectiveRowCount(m_db, m_kmid));
    return true;
}
