/*
 * Turns registration card records into rows of a grade's name table, and supports the upkeep of
 * that table. Each record passes through takeRecord() into inputdata(), which cuts fields out by
 * fixed position, checks and decodes them, asks about doubtful cases and then inserts or updates
 * one row. Two kinds of failure are kept apart: Skip drops a single card and is caught in
 * takeRecord(), while AppError and database errors pass through and end the run. The statements,
 * row count and reference birth date set up by runStarted() are shared by all cards of a run.
 */
#include "admin/registration.h"

#include "data/dataset.h"
#include "data/sql.h"
#include "data/tables.h"
#include "platform/app_error.h"
#include "platform/files/codepage.h"
#include "platform/ini_file.h"
#include "platform/paths.h"
#include "reader/card_fields.h"

#include <algorithm>

namespace {

// Record positions, counted from 1.
constexpr int SexPosition = 20;
constexpr int NationalityPosition = 21;
constexpr int PoliticalPosition = 22;
constexpr int CategoryPosition = 23;
// The name fills positions 24 to 39, right up to the birth date at 40.
constexpr int NamePosition = 24;
constexpr int NameLength = 16;
constexpr int BirthPosition = 40;
constexpr int BirthLength = 6;
constexpr int PhonePosition = 46;
constexpr int PhoneLength = 11;
// The last position in use: 46 + 11 - 1 = 56.
constexpr int RecordLength = PhonePosition + PhoneLength - 1;

// One such mark anywhere makes the whole text unclear, and callers refuse the card for it.
bool unclear(const QString &text) {
    return text.contains(QLatin1Char('.')) || text.contains(QLatin1Char('>'));
}

// Accepts ASCII digits only and rejects an empty text, so that toInt() on a short accepted text
// cannot fail.
bool allDigits(const QString &text) {
    if (text.isEmpty())
        return false;
    for (const QChar c : text) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
    }
    return true;
}

// A number in a digits-only position; a position holding anything else ends the run, as every
// conversion error in a card does.
int cardNumber(const QString &text, int position) {
    if (!allDigits(text))
        throw AppError(
            QStringLiteral("报名卡第%1位起的“%2”不是有效的数字，读卡中止").arg(position).arg(text));
    return text.toInt();
}

// A coded field: its position's digit replaced by its text; another digit is stored as itself.
struct CodedField {
    int position;
    // UTF-8 text, converted with fromUtf8 when the card is refused.
    const char *unclearMessage;
    QStringList texts; // texts of the codes 1, 2, ...
};

QString decodeField(const QString &digit, const CodedField &field) {
    const int code = cardNumber(digit, field.position);
    // Codes count from 1 and the list from 0: category "3" gives texts.at(2), "城往", while "7" or
    // "0" is returned as the digit.
    return code >= 1 && code <= field.texts.size() ? field.texts.at(code - 1) : digit;
}

const CodedField &sexField() {
    static const CodedField f{
        SexPosition, "性别涂写不清或未涂，请查证！", {QStringLiteral("男"), QStringLiteral("女")}};
    return f;
}
const CodedField &nationalityField() {
    static const CodedField f{NationalityPosition,
                              "民族涂写不清或未涂，请查证！",
                              {QStringLiteral("汉族"), QStringLiteral("其它")}};
    return f;
}
const CodedField &politicalField() {
    static const CodedField f{PoliticalPosition,
                              "政治面貌涂写不清或未涂，请查证！",
                              {QStringLiteral("团员"), QStringLiteral("群众")}};
    return f;
}
const CodedField &categoryField() {
    static const CodedField f{
        CategoryPosition,
        "考生类别涂写不清或未涂，请查证！",
        {QStringLiteral("城应"), QStringLiteral("农应"), QStringLiteral("城往"), QStringLiteral("农往")}};
    return f;
}

// Thrown inside the handler to skip a card after its message was shown.
struct Skip {};

} // namespace

// Each group becomes one two-byte character, by adding 160 to both halves: "1601" gives the bytes
// 176 and 161, which is "啊". A text shorter than 16 characters fails at its first incomplete
// group.
std::optional<QString> strtoname(const QString &groups) {
    QByteArray bytes;
    for (int g = 0; g < 4; ++g) {
        const QString group = groups.mid(g * 4, 4);
        if (group == QLatin1String("....")) {
            // A blank group adds a single space, so four of them decode to four spaces, which
            // inputdata() trims to an empty name.
            bytes += ' ';
            continue;
        }
        if (group.size() != 4 || !allDigits(group))
            return std::nullopt;
        const int area = group.left(2).toInt();
        const int position = group.right(2).toInt();
        // Within these limits the bytes stay at or below 249 and 254, so each sum fits in one
        // byte.
        if (area < 16 || area > 89 || position < 1 || position > 94)
            return std::nullopt;
        bytes += char(area + 160);
        bytes += char(position + 160);
    }
    return codepage936::decode(bytes);
}

// --- Card handler ---

RegistrationCardHandler::RegistrationCardHandler(const QSqlDatabase &sysdb, const QString &gradeNumber,
                                                 const RegistrationItems &items, int khTotal, bool filledLeft,
                                                 RegistrationEvents &events)
    : m_db(sysdb), m_table(tables::names(gradeNumber)), m_items(items), m_khTotal(khTotal),
      m_left(filledLeft), m_events(events) {}

// The placeholders are positional. Insert takes kh first and update takes it last, for the WHERE;
// the seven columns between must keep the same order in both, because inputdata() binds them in
// one loop. A table name cannot be bound, so it is quoted into the text.
void RegistrationCardHandler::prepare() {
    const QString t = sql::quoteIdent(m_table);
    m_find = sql::prepare(m_db, QStringLiteral("SELECT csny FROM ") + t + QStringLiteral(" WHERE kh = ?"));
    m_insert = sql::prepare(m_db, QStringLiteral("INSERT INTO ") + t +
                                      QStringLiteral(" (kh, ksname, xb, mz, zzmm, kslb, csny, lxdh) "
                                                     "VALUES (?, ?, ?, ?, ?, ?, ?, ?)"));
    m_update = sql::prepare(m_db, QStringLiteral("UPDATE ") + t +
                                      QStringLiteral(" SET ksname = ?, xb = ?, mz = ?, zzmm = ?, kslb = ?, "
                                                     "csny = ?, lxdh = ? WHERE kh = ?"));
    m_prepared = true;
}

void RegistrationCardHandler::runStarted() {
    prepare();
    m_rows = sql::scalar(m_db, QStringLiteral("SELECT count(*) FROM ") + sql::quoteIdent(m_table)).toInt();
    // With no card stored yet, the first row by exam number supplies the date for the year check;
    // an empty table leaves it empty, which turns the check off.
    QSqlQuery first = sql::exec(m_db, QStringLiteral("SELECT csny FROM ") + sql::quoteIdent(m_table) +
                                          QStringLiteral(" ORDER BY kh LIMIT 1"));
    m_currentCsny = first.next() ? first.value(0).toString() : QString();
    m_sessionCardCount = 0;
    m_events.runStarted();
}

bool RegistrationCardHandler::takeRecord(const QString &record) {
    // Covers a caller that delivers a record without having started the run.
    if (!m_prepared)
        runStarted();
    try {
        inputdata(record);
    } catch (const Skip &) {
    }
    return true;
}

void RegistrationCardHandler::inputdata(const QString &raw) {
    // Positions past the end of a short record read as unreadable marks.
    QString record = raw;
    // A record of 50 characters gets 6 marks, so positions 51 to 56 are unclear and the card is
    // refused if the telephone is ticked.
    if (record.size() < RecordLength)
        record += QString(RecordLength - record.size(), QLatin1Char('>'));
    // Positions count from 1 and mid() from 0, so position 24 starts at index 23.
    auto at = [&record](int position, int length) { return record.mid(position - 1, length); };
    auto refuse = [this](const QString &message) {
        m_events.refused(message);
        // The throw means that no code after a refuse() call runs for this card.
        throw Skip{};
    };

    // Exam number.
    // A number defined longer than the field reads the whole field.
    const QString kh = examNumberInRecord(record, std::min(m_khTotal, ExamNumberFieldLength), m_left);
    // Reported before the check, so the window can show the number even of a card that is about to
    // be refused.
    m_events.examNumberRead(kh);
    if (kh.isEmpty() || unclear(kh))
        refuse(QStringLiteral("考号涂写错误，请查证！"));

    // Name.
    m_cardNameOk = false;
    // On a refused name m_cardName still holds an earlier card's text, so cardName() is meaningful
    // only while cardNameOk() is true.
    const std::optional<QString> name = strtoname(at(NamePosition, NameLength));
    if (!name)
        refuse(QStringLiteral("姓名涂写不正确，请查证！"));
    m_cardName = *name;
    m_cardNameOk = true;
    const QString ksname = m_cardName.trimmed();

    // Coded fields, in their order.
    auto coded = [&](bool ticked, const CodedField &field) -> QString {
        // An unticked item yields an empty text that is still bound below, so overwriting a row
        // also replaces that column's stored value.
        if (!ticked)
            return {};
        const QString digit = at(field.position, 1);
        if (unclear(digit))
            refuse(QString::fromUtf8(field.unclearMessage));
        return decodeField(digit, field);
    };
    const QString xb = coded(m_items.xb, sexField());
    const QString mz = coded(m_items.mz, nationalityField());
    const QString zzmm = coded(m_items.zzmm, politicalField());
    const QString kslb = coded(m_items.kslb, categoryField());

    // Birth date.
    QString csny;
    if (m_items.csny) {
        const QString date = at(BirthPosition, BirthLength);
        if (unclear(date))
            refuse(QStringLiteral("出生年月涂写不清或未涂，请查证！"));
        const QString yy = date.left(2);
        const QString mm = date.mid(2, 2);
        const QString dd = date.mid(4, 2);
        // A year that cannot be read on either side passes: an empty table, a row without a date.
        const QString storedYear = m_currentCsny.left(2);
        if (allDigits(yy) && allDigits(storedYear)) {
            const int card = yy.toInt();
            const int stored = storedYear.toInt();
            // The years are compared as plain two-digit numbers: with 85 stored, 75 to 95 pass
            // without a question and 96 asks.
            if ((card < stored - 10 || card > stored + 10) &&
                !m_events.confirm(QStringLiteral("此卡出生年份与前一张相差 10 年是否继续？")))
                throw Skip{};
        }
        // Two outcomes differ here: a month above 12 skips the card, while a character that is no
        // digit makes cardNumber() throw and ends the run. The day below works the same way.
        if (cardNumber(mm, BirthPosition + 2) > 12)
            refuse(QStringLiteral("出生月份涂写不正确，请查证！"));
        if (cardNumber(dd, BirthPosition + 4) > 31)
            refuse(QStringLiteral("出生日期涂写不正确，请查证！"));
        // "850312" is stored as "85-03-12", which keeps the year in the first two characters,
        // where the year check reads it.
        csny = yy + QLatin1Char('-') + mm + QLatin1Char('-') + dd;
    }

    // Telephone.
    QString lxdh;
    if (m_items.lxdh) {
        lxdh = at(PhonePosition, PhoneLength);
        if (unclear(lxdh))
            refuse(QStringLiteral("联系电话涂写不清或未涂，请查证！"));
    }

    // Repeated exam number.
    m_find.addBindValue(kh);
    sql::exec(m_find);
    const bool exists = m_find.next();
    if (exists) {
        // Set before the question, so the found row's date is the reference for the next card even
        // if overwriting is declined. It has to be read before finish() discards the result.
        m_currentCsny = m_find.value(0).toString();
        m_find.finish();
        if (!m_events.confirmOverwrite(QStringLiteral("姓名库中已有此考号，是否覆盖？")))
            throw Skip{};
    } else {
        m_find.finish();
    }

    // Binding starts only after the last possible refusal. A value bound without a following exec
    // would stay in the statement and shift those of the next card.
    QSqlQuery &store = exists ? m_update : m_insert;
    if (!exists)
        store.addBindValue(kh);
    for (const QString &v : {ksname, xb, mz, zzmm, kslb, csny, lxdh})
        store.addBindValue(v);
    if (exists)
        store.addBindValue(kh);
    sql::exec(store);
    store.finish();

    // Reached only if the statement succeeded, so a row the database refused is not counted.
    m_currentCsny = csny;
    // An overwritten row leaves the table's size alone but still counts as a card of this run.
    if (!exists)
        ++m_rows;
    ++m_sessionCardCount;
    m_events.cardStored(m_sessionCardCount, m_rows);
}

// --- Maintenance ---

QList<std::pair<QString, QString>> maintenanceColumns(const RegistrationItems &items) {
    // The order of the appends is the order of the columns; it differs from the card's, where
    // nationality comes before political status.
    QList<std::pair<QString, QString>> columns = {{QStringLiteral("kh"), QStringLiteral("考号")},
                                                  {QStringLiteral("ksname"), QStringLiteral("姓名")},
                                                  {QStringLiteral("BZ"), QStringLiteral("备注")}};
    if (items.xb)
        columns.append({QStringLiteral("xb"), QStringLiteral("性别")});
    if (items.zzmm)
        columns.append({QStringLiteral("zzmm"), QStringLiteral("政治面貌")});
    if (items.kslb)
        columns.append({QStringLiteral("kslb"), QStringLiteral("考生类别")});
    if (items.mz)
        columns.append({QStringLiteral("mz"), QStringLiteral("民族")});
    if (items.csny)
        columns.append({QStringLiteral("csny"), QStringLiteral("出生年月")});
    if (items.lxdh)
        columns.append({QStringLiteral("lxdh"), QStringLiteral("联系电话")});
    return columns;
}

// Trimming serves the empty test only; the number is compared and looked up exactly as typed.
void checkHandRow(const Dataset &row, const QSqlDatabase &sysdb, const QString &table) {
    const QString kh = row.text(QStringLiteral("kh"));
    if (kh.trimmed().isEmpty())
        throw AppError(QStringLiteral("考号不能为空，此行未保存！"));
    QString original;
    if (row.state() == Dataset::State::Edit)
        original = row.cell(row.currentRow(), row.fieldIndex(QStringLiteral("kh"))).toString();
    // An unchanged number must leave here, since the count below would find the row itself and
    // refuse it.
    if (row.state() == Dataset::State::Edit && kh == original)
        return;
    const int same = sql::scalar(sysdb,
                                 QStringLiteral("SELECT count(*) FROM ") + sql::quoteIdent(table) +
                                     QStringLiteral(" WHERE kh = ?"),
                                 {kh})
                         .toInt();
    if (same > 0)
        throw AppError(QStringLiteral("姓名库中已有考号“%1”，此行未保存！").arg(kh));
}

bool clearNameTable(Dataset &command, const QString &gradeNumber) {
    command.setSql(QStringLiteral("delete from ") + sql::quoteIdent(tables::names(gradeNumber)));
    try {
        // Only a database error becomes false; any other exception reaches the caller.
        command.execSql();
    } catch (const DbError &) {
        return false;
    }
    return true;
}
