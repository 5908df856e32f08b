/*
 * Turns the stored scores and answer strings of a score table into two result tables, FSD with
 * counts per class and score band and ZDL with one row per question, and lists the examinees
 * behind a question's figures. For FSD, FsdBands gives both the column names and the counting
 * ranges, so names and counts line up by position. For ZDL, createZDL passes each answer string to
 * the QuestionCounter of its paper and writes the finished rows. Counter and lists read answer
 * codes through the same letter rules, which keeps a count and its list in step. Both writers
 * finish counting before they open their transaction.
 */
#include "stats/analysis/result_analysis.h"

#include "data/sql.h"
#include "data/sqlite_statement.h"
#include "data/tables.h"
#include "platform/app_error.h"
#include "reading/answer_codes.h"

#include <QHash>
#include <QSqlQuery>
#include <QVariant>

#include <algorithm>
#include <string>
#include <unordered_map>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

// The option letters of every ASCII answer code, letters read as capitals, built once.
struct CodeLetters {
    std::array<QString, 128> letters;
    // Index into choiceColumns for each code, -1 for a code that no column counts.
    std::array<int, 128> column;
    CodeLetters() {
        column.fill(-1);
        for (char16_t c = 0; c < 128; ++c)
            letters[c] = ExchangeStr(QString(upperCode(QChar(c))));
        const auto &columns = choiceColumns();
        for (int i = 0; i < ChoiceColumnCount; ++i) {
            const QChar code = columns[std::size_t(i)].code;
            // The code indexes the 128 slots unchecked, so every entry of choiceColumns needs an
            // ASCII code. Both cases of a letter share one column; a code without a lower case
            // writes the same slot twice.
            column[code.unicode()] = i;
            column[code.toLower().unicode()] = i;
        }
    }
};

const CodeLetters &codeLetters() {
    // Built on the first call, which in turn builds the static array of choiceColumns.
    static const CodeLetters table;
    return table;
}

QString lettersOf(QChar code) {
    const char16_t u = code.unicode();
    // A character outside ASCII stands for itself, so it can equal a key made of just that
    // character.
    return u < 128 ? codeLetters().letters[u] : QString(code);
}

// " AND bjdm = ? AND kh GLOB ?" for what the filter sets, with its values.
QString filterSql(const AnalysisFilter &filter, QVariantList &values) {
    QString text;
    if (!filter.classCode.isEmpty()) {
        text += u" AND bjdm = ?"_s;
        // Values are appended in the order of their placeholders. A caller with placeholders of
        // its own in front must have put their values in the list already.
        values << filter.classCode;
    }
    if (!filter.khPattern.isEmpty()) {
        text += u" AND kh GLOB ?"_s;
        values << khGlobPattern(filter.khPattern);
    }
    return text;
}

// Gives the form in which gsbz is compared: 'A' becomes "A卷".
QString paperText(QChar paper) {
    return QString(paper) + u"卷"_s;
}

// Rows kh, xm, da of one paper that the filter selects and that have an answer string, by exam
// number.
QVector<ListedExaminee> paperRows(const QSqlDatabase &db, const QString &scoreTable, QChar paper,
                                  const AnalysisFilter &filter) {
    QVariantList values{paperText(paper)};
    // A statement of its own, because filterSql also extends values, and the list must be complete
    // before it is handed to the query.
    const QString where = u" WHERE gsbz = ? AND da IS NOT NULL"_s + filterSql(filter, values);
    QSqlQuery query = sql::exec(
        db, u"SELECT kh, xm, da FROM "_s + sql::quoteIdent(scoreTable) + where + u" ORDER BY kh"_s, values);
    QVector<ListedExaminee> rows;
    while (query.next())
        rows.append({query.value(0).toString(), query.value(1).toString(), query.value(2).toString()});
    return rows;
}

QString classPart(const AnalysisNames &names) {
    return names.classCode.isEmpty() ? QString() : u"班级"_s + names.classCode;
}

// A class code as the grids show it, into text: a stored text as it is, a number as its shortest
// decimal form. False for NULL.
bool classCodeText(const sqlitedb::Statement &query, int col, std::string &text) {
    // The type is asked before the value is read, as SQLite leaves it undefined once a column has
    // been converted.
    switch (sqlite3_column_type(query.get(), col)) {
    case SQLITE_NULL:
        return false;
    // A class stored as 3.0 gives "3" and so matches the class code "3"; SQLite's own text for it
    // would be "3.0".
    case SQLITE_FLOAT:
        text = QString::number(query.real(col), 'g', QLocale::FloatingPointShortest).toStdString();
        return true;
    default:
        text.assign(query.text(col));
        return true;
    }
}

// A score as a number: a stored number as it is, a text read whole as a decimal number (0 when it
// is none).
double scoreValue(const sqlitedb::Statement &query, int col) {
    const int type = sqlite3_column_type(query.get(), col);
    if (type == SQLITE_INTEGER || type == SQLITE_FLOAT)
        return query.real(col);
    const std::string_view text = query.text(col);
    // A text such as "abc" becomes 0, so countBands puts it below the lower limit whenever that
    // limit is above 0.
    return QString::fromUtf8(text.data(), qsizetype(text.size())).toDouble();
}

} // namespace

// Each typed character is translated once, so the "?" made from a "*" is not bracketed in turn: "
// 12*4? " gives "12?4[?]". A "]" needs no bracket, since GLOB reads it literally outside a set.
QString khGlobPattern(const QString &typed) {
    QString glob;
    // A bracketed character adds two, so the spare 8 covers four of them without growing the
    // string.
    glob.reserve(typed.size() + 8);
    for (QChar c : typed.trimmed()) {
        if (c == u'*')
            glob += u'?';
        else if (c == u'?' || c == u'[')
            glob += u'[' + QString(c) + u']';
        else
            glob += c;
    }
    return glob;
}

// ---- Score bands ----

BandLimits parseBandLimits(const QString &upper, const QString &lower, const QString &step) {
    auto whole = [](const QString &text) {
        bool ok = false;
        const int value = text.trimmed().toInt(&ok, 10);
        // Fails for "12.5" and for a number beyond the int range as well as for plain text.
        if (!ok)
            throw AppError(u"'%1' 不是有效的整数"_s.arg(text.trimmed()));
        return value;
    };
    // Braced values are evaluated from left to right, so with several bad texts the error names
    // the first in the order upper, lower, step.
    return {whole(upper), whole(lower), whole(step)};
}

std::optional<QString> bandSettingsRefusal(const QString &upper, const QString &lower, const QString &step) {
    if (upper.trimmed().isEmpty() || lower.trimmed().isEmpty() || step.trimmed().isEmpty())
        return BandsEmptyMessage;
    const BandLimits limits = parseBandLimits(upper, lower, step);
    // Computed in 64 bits: 2000000000 and -2000000000 are both valid ints, but their difference is
    // not.
    const qint64 span = qint64(limits.upper) - limits.lower;
    if (limits.step <= 0)
        return BandStepNotPositiveMessage;
    if (limits.step >= span)
        return BandStepTooWideMessage;
    // Counts the bands rounded up, as FsdBands makes them: 100, 30 and 20 give 70 / 20 = 3 and a
    // remainder of 10, so 4 bands. The step is known to be positive here, which the division
    // needs.
    if (span / limits.step + (span % limits.step > 0 ? 1 : 0) > MaxBands)
        return TooManyBandsMessage;
    return std::nullopt;
}

// For 100, 30 and 20 the result is 30-50, 50-70, 70-90 and the narrower 90-100. The bands join
// without gaps, each high being the next low, and countBands relies on that.
QVector<Band> FsdBands(const BandLimits &limits) {
    QVector<Band> bands;
    if (limits.step <= 0 || limits.upper <= limits.lower)
        return bands;
    const int b = (limits.upper - limits.lower) / limits.step;
    const int r = (limits.upper - limits.lower) % limits.step;
    for (int i = 0; i < b; ++i)
        bands.append({limits.lower + i * limits.step, limits.lower + (i + 1) * limits.step});
    if (r > 0)
        bands.append({limits.lower + b * limits.step, limits.upper});
    return bands;
}

// The limits 100, 30 and 10 give ten names: the class code, below 30, seven bands and from 100 up.
// Apart from the first, they follow the order of BandRow's counts.
QStringList fsdColumnNames(const BandLimits &limits) {
    QStringList names{u"班级代码"_s, QString::number(limits.lower) + u"分以下"_s};
    for (const Band &band : FsdBands(limits))
        names << QString::number(band.low) + u"至"_s + QString::number(band.high);
    names << QString::number(limits.upper) + u"分以上"_s;
    return names;
}

// Expects limits that bandSettingsRefusal accepts, since a score between the limits needs a band
// to fall in. A class without any matching row still gets its row, filled with zeros.
QVector<BandRow> countBands(const QSqlDatabase &db, const QString &scoreTable, const BandLimits &limits,
                            const QStringList &classes, const QString &khPattern) {
    const QVector<Band> bands = FsdBands(limits);
    // Column 0 is for scores below the lower limit and the last for those from the upper limit on,
    // so band i sits in column i + 1.
    const int columns = int(bands.size()) + 2;
    QVector<BandRow> rows;
    QHash<QString, int> rowOf;
    for (const QString &c : classes) {
        if (!rowOf.contains(c)) {
            rowOf.insert(c, int(rows.size()));
            rows.append({c, QVector<int>(columns, 0)});
        } else {
            // Holds the place of a repeated class. rowOf keeps pointing at the first row, which
            // alone is counted into; the copy gets its counts at the end.
            rows.append(rows[rowOf.value(c)]);
        }
    }
    // The rows' class codes are matched by their UTF-8 bytes, without a string made for each row.
    std::unordered_map<std::string, int> rowOfCode;
    for (auto it = rowOf.cbegin(); it != rowOf.cend(); ++it)
        rowOfCode.emplace(it.key().toStdString(), it.value());
    QString where = u" WHERE zcj IS NOT NULL"_s;
    const bool filtered = !khPattern.isEmpty();
    // Bound in place: it lives until the statement's last row, and is never null (which binds NULL).
    QString pattern = filtered ? khGlobPattern(khPattern) : QString();
    if (filtered && pattern.isNull())
        pattern = u""_s;
    if (filtered)
        where += u" AND kh GLOB ?"_s;
    sqlitedb::Statement query(sqlitedb::handleOf(db),
                              u"SELECT bjdm, zcj FROM "_s + sql::quoteIdent(scoreTable) + where);
    // The placeholder exists just when a pattern was given, so the bind follows the same
    // condition.
    if (filtered)
        query.bind(1, pattern);
    std::string code;
    while (query.next()) {
        // Rows without a class code, or with one not asked for, are dropped before their score is
        // read.
        if (!classCodeText(query, 0, code))
            continue;
        const auto it = rowOfCode.find(code);
        if (it == rowOfCode.end())
            continue;
        const double score = scoreValue(query, 1);
        int column;
        if (score < limits.lower) {
            column = 0;
        } else if (score >= limits.upper) {
            column = columns - 1;
        } else {
            // A band holds low <= score < high; the last band may be the narrower remainder.
            auto i = qsizetype((score - limits.lower) / limits.step);
            // The quotient is a first guess: with bands 30-50, 50-70, 70-90 and 90-100, a score of
            // 95 gives 65 / 20 = 3.25, so band 3 and column 4. The clamp and the two loops then
            // hold it to the bands' whole-number limits, so rounding in the division cannot put a
            // score on the wrong side of an edge.
            i = std::clamp<qsizetype>(i, 0, bands.size() - 1);
            while (i > 0 && score < bands[i].low)
                --i;
            while (i + 1 < bands.size() && score >= bands[i].high)
                ++i;
            column = int(i) + 1;
        }
        ++rows[it->second].counts[column];
    }
    // A class listed twice gets its row twice, with the same counts.
    for (qsizetype i = 0; i < rows.size(); ++i)
        rows[i].counts = rows[rowOf.value(rows[i].classCode)].counts;
    return rows;
}

void insertFSD(const QSqlDatabase &db, const QString &scoreTable, const BandLimits &limits,
               const QStringList &classes, const QString &khPattern) {
    // Rows and names come from the same limits, so each row has one value for every column after
    // the class code.
    const QVector<BandRow> rows = countBands(db, scoreTable, limits, classes, khPattern);
    const QStringList names = fsdColumnNames(limits);
    QString create = u"Create table FSD("_s;
    QString insert = u"INSERT INTO FSD VALUES ("_s;
    for (qsizetype i = 0; i < names.size(); ++i) {
        const bool last = i + 1 == names.size();
        // The first piece opens the column list and the last closes it; names are quoted because
        // they hold digits and Chinese characters from the limits.
        create += sql::quoteIdent(names[i]) + (i == 0 ? u" varchar(10),"_s
                                               : last ? u" varchar(10))"_s
                                                      : u" varchar(8),"_s);
        insert += last ? u"?)"_s : u"?,"_s;
    }
    // Opened once the counts and both SQL texts are ready, so a failure while counting happens
    // before FSD is touched.
    sql::Transaction transaction(db);
    if (hasTable(db, u"fsd"_s))
        sql::exec(db, u"drop table fsd"_s);
    sql::exec(db, create);
    // Prepared after the create, because SQLite needs the table to exist when it compiles the
    // insert.
    QSqlQuery add = sql::prepare(db, insert);
    for (const BandRow &row : rows) {
        add.addBindValue(row.classCode);
        // Written as text to suit the varchar columns.
        for (int count : row.counts)
            add.addBindValue(QString::number(count));
        sql::exec(add);
    }
    transaction.commit();
}

// ---- Per-question table ----

const std::array<ChoiceColumn, ChoiceColumnCount> &choiceColumns() {
    static const std::array<ChoiceColumn, ChoiceColumnCount> columns = [] {
        // This order is the index used by choiceColumn, by the counters and by the ZDL insert, so
        // a change here moves all of them together. The four single answers come first, and the
        // print dialog ticks the first four.
        const char *letters[] = {"A",  "B",  "C",   "D",   "AB",  "AC",  "AD",  "BC",
                                 "BD", "CD", "ABC", "ABD", "ACD", "BCD", "ABCD"};
        std::array<ChoiceColumn, ChoiceColumnCount> out;
        for (std::size_t i = 0; i < out.size(); ++i) {
            const QString l = QString::fromLatin1(letters[i]);
            // One character is taken as the code, so each letter set must map to a single code
            // character.
            out[i] = {u"答"_s + l + u"人数"_s, LettersToCode(l).at(0), l};
        }
        return out;
    }();
    return columns;
}

int choiceColumn(QChar code) {
    const char16_t u = code.unicode();
    return u < 128 ? codeLetters().column[u] : -1;
}

QString choiceLetters(const QString &field) {
    if (!field.startsWith(u'答') || !field.endsWith(u"人数"_s))
        return {};
    // The 3 is the leading character plus the two at the end: "答AB人数" has 5 characters, so 2 are
    // taken from index 1.
    return field.mid(1, field.size() - 3);
}

QString keyAnswer(const QVariant &da) {
    const QString text = da.toString().trimmed();
    // Null turns into an empty text, and surrounding blanks are dropped so that they cannot spoil
    // the later comparison with an answer's letters.
    return text.isEmpty() || text == u"."_s ? NoKeyAnswer : text;
}

QVector<KeyEntry> loadKey(const QSqlDatabase &db, const QString &kmid, QChar paper) {
    QSqlQuery query = sql::exec(db, u"SELECT th, da FROM "_s + sql::quoteIdent(tables::key(kmid, paper)) +
                                        u" ORDER BY th"_s);
    QVector<KeyEntry> key;
    while (query.next())
        key.append({query.value(0).toInt(), keyAnswer(query.value(1))});
    return key;
}

bool isRightAnswer(const QString &answers, int q, const QString &key) {
    if (q < 1 || q > answers.size() || key == NoKeyAnswer)
        return false;
    // The whole letter set has to match: "A" is not right for the key "AB".
    return lettersOf(answers.at(q - 1)) == key;
}

QString answerLetters(const QString &answers, int q) {
    return q >= 1 && q <= answers.size() ? lettersOf(answers.at(q - 1)) : QString();
}

namespace {
// Takes tenths of a percent: 333 gives "33.3", 500 gives "50" and 5 gives "0.5".
QString tenths(int m) {
    return m % 10 == 0 ? QString::number(m / 10) : QString::number(m / 10) + u'.' + QString::number(m % 10);
}
int permille(int n, int total) {
    // Multiplied in 64 bits, as n * 1000 leaves the int range from 2147484 on. The division
    // truncates, so 2 of 3 is 666, and a total of 0 gives 0 in place of a division by zero.
    return total > 0 ? int(qint64(n) * 1000 / total) : 0;
}
} // namespace

QString countText(int n, int total) {
    return QString::number(n) + u'/' + tenths(permille(n, total)) + u'%';
}

double rightRate(int right, int total) {
    // Uses the same truncated value as countText, so 2 of 3 is 66.6 here and "66.6%" there.
    return permille(right, total) / 10.0;
}

// The sizes are read from m_key and not from key, which has been moved from; m_key is declared
// first and is therefore initialised first.
QuestionCounter::QuestionCounter(QVector<KeyEntry> key)
    : m_key(std::move(key)), m_right(std::size_t(m_key.size()), std::array<bool, 128>{}),
      m_counts(std::size_t(m_key.size()), std::array<int, ChoiceColumnCount>{}),
      m_rightCounts(std::size_t(m_key.size()), 0) {
    const CodeLetters &table = codeLetters();
    for (qsizetype k = 0; k < m_key.size(); ++k) {
        // Leaves all flags false, so a question without a key has a right count of 0 while its
        // choices are still counted.
        if (m_key[k].da == NoKeyAnswer)
            continue;
        for (std::size_t c = 0; c < 128; ++c)
            m_right[std::size_t(k)][c] = table.letters[c] == m_key[k].da;
    }
}

void QuestionCounter::add(QStringView codes) {
    const CodeLetters &table = codeLetters();
    // Every string counts towards the total, even one too short for some questions, so a missing
    // answer lowers that question's rate.
    ++m_total;
    for (qsizetype k = 0; k < m_key.size(); ++k) {
        // The question number gives the position, not the entry's place in the key, so gaps in the
        // numbering do no harm. A number below 1 or past the end of the string is passed over.
        const qsizetype at = qsizetype(m_key[k].th) - 1;
        if (at < 0 || at >= codes.size())
            continue;
        const char16_t c = codes[at].unicode();
        const auto q = std::size_t(k);
        // Outside ASCII there is no table entry: the character is compared with the key as it is
        // and belongs to no choice column.
        if (c < 128) {
            m_rightCounts[q] += m_right[q][c] ? 1 : 0;
            if (const int column = table.column[c]; column >= 0)
                ++m_counts[q][std::size_t(column)];
        } else if (m_key[k].da != NoKeyAnswer && QString(QChar(c)) == m_key[k].da) {
            ++m_rightCounts[q];
        }
    }
}

void QuestionCounter::addAscii(std::string_view codes) {
    const CodeLetters &table = codeLetters();
    ++m_total;
    for (qsizetype k = 0; k < m_key.size(); ++k) {
        const qsizetype at = qsizetype(m_key[k].th) - 1;
        if (at < 0 || at >= qsizetype(codes.size()))
            continue;
        // Made unsigned before it becomes an index, as char may be signed. It is not checked
        // against 128, so the caller must have made sure the string is pure ASCII.
        const auto c = std::size_t(static_cast<unsigned char>(codes[std::size_t(at)]));
        const auto q = std::size_t(k);
        m_rightCounts[q] += m_right[q][c] ? 1 : 0;
        if (const int column = table.column[c]; column >= 0)
            ++m_counts[q][std::size_t(column)];
    }
}

QVector<QuestionRow> QuestionCounter::rows(QChar paper) const {
    QVector<QuestionRow> rows;
    rows.reserve(m_key.size());
    for (qsizetype k = 0; k < m_key.size(); ++k) {
        const auto q = std::size_t(k);
        QuestionRow row;
        row.th = QString(paper) + QString::number(m_key[k].th);
        row.answer = m_key[k].da;
        // The rate and all choice counts share one base, the number of strings added for this
        // paper. Codes that no column counts are part of it, so a row's percentages need not add
        // up to 100.
        row.rate = rightRate(m_rightCounts[q], m_total);
        for (std::size_t i = 0; i < ChoiceColumnCount; ++i)
            row.counts[i] = countText(m_counts[q][i], m_total);
        rows.append(row);
    }
    return rows;
}

ZdlResult createZDL(const QSqlDatabase &db, const QString &kmid, const QString &scoreTable,
                    const AnalysisFilter &filter) {
    ZdlResult result;
    // One read of both papers' answer strings, each counted as it comes; a paper's key is loaded
    // with its first answer string.
    std::optional<QuestionCounter> counters[2];
    // Remembers a failed load, so the key is tried once per paper and not again for each row.
    bool keyFailed[2] = {false, false};
    try {
        QVariantList values{paperText(u'A'), paperText(u'B')};
        // The values start with the two papers, matching the two leading placeholders; filterSql
        // appends its own behind them.
        const QString where = u" WHERE gsbz IN (?, ?)"_s + filterSql(filter, values);
        // Read on the connection's own handle: the texts come as they are stored, without a
        // variant per value.
        sqlitedb::Statement query(sqlitedb::handleOf(db),
                                  u"SELECT gsbz, da FROM "_s + sql::quoteIdent(scoreTable) + where);
        QStringList texts;
        for (const QVariant &v : values)
            texts << v.toString();
        // SQLite numbers its parameters from 1. The texts stay in the list while the rows are
        // read, since they are bound in place.
        for (qsizetype i = 0; i < texts.size(); ++i)
            query.bind(int(i + 1), texts[i]);
        const QByteArray paperA = paperText(u'A').toUtf8();
        while (query.next()) {
            // The WHERE clause lets just the two papers through, so whatever is not paper A is
            // paper B.
            const std::size_t p =
                query.text(0) == std::string_view(paperA.constData(), std::size_t(paperA.size())) ? 0 : 1;
            if (!counters[p] && !keyFailed[p]) {
                try {
                    counters[p].emplace(loadKey(db, kmid, p == 0 ? u'A' : u'B'));
                } catch (const DbError &) {
                    keyFailed[p] = true;
                }
            }
            // The rows of a paper without a loaded key are skipped, while the other paper is still
            // counted.
            if (!counters[p])
                continue;
            const std::string_view da = query.text(1);
            // In a pure ASCII string byte and question positions are the same, so it can be read
            // in place. Any other string has to become UTF-16 first, because a multi-byte
            // character would shift the answers behind it.
            if (std::all_of(da.begin(), da.end(), [](char c) { return static_cast<unsigned char>(c) < 128; }))
                counters[p]->addAscii(da);
            else
                counters[p]->add(QString::fromUtf8(da.data(), qsizetype(da.size())));
        }
    } catch (const DbError &) {
        // A failed read drops the counts made so far and returns before the transaction, so ZDL
        // keeps its old rows.
        result.messages << RowsNotLoadedMessage;
        return result;
    }
    QVector<QuestionRow> all;
    for (std::size_t p = 0; p < 2; ++p) {
        if (keyFailed[p])
            result.messages << KeyNotLoadedMessage;
        if (counters[p])
            all += counters[p]->rows(p == 0 ? u'A' : u'B');
    }

    QString insert = u"INSERT INTO ZDL(ID, \"题号\", \"答案\", \"正答率\""_s;
    for (const ChoiceColumn &column : choiceColumns())
        insert += u", "_s + sql::quoteIdent(column.field);
    // Four fixed columns and fifteen counts make 19 placeholders, bound below in the same order.
    insert += u") VALUES (?,?,?,?"_s + u",?"_s.repeated(ChoiceColumnCount) + u')';

    sql::Transaction transaction(db);
    sql::exec(db, u"delete from ZDL"_s);
    QSqlQuery add = sql::prepare(db, insert);
    // Numbers the rows from 1 across both papers, so its last value is also the number of rows
    // written.
    int id = 0;
    for (const QuestionRow &row : all) {
        add.addBindValue(++id);
        add.addBindValue(row.th);
        add.addBindValue(row.answer);
        add.addBindValue(row.rate);
        for (const QString &count : row.counts)
            add.addBindValue(count);
        sql::exec(add);
    }
    transaction.commit();
    result.rows = id;
    return result;
}

// ---- Drill-down lists ----

QVector<ListedExaminee> choiceList(const QSqlDatabase &db, const QString &scoreTable, QChar paper, int q,
                                   QChar code, const AnalysisFilter &filter) {
    QVector<ListedExaminee> listed;
    // Position q - 1 would be negative for such a q; one past the end of a string is caught row by
    // row below.
    if (q < 1)
        return listed;
    for (ListedExaminee &row : paperRows(db, scoreTable, paper, filter)) {
        if (q <= row.da.size() && upperCode(row.da.at(q - 1)) == upperCode(code))
            listed.append(std::move(row));
    }
    return listed;
}

// An answer string shorter than q is not right, so its examinee appears in the list of wrong
// answers.
QVector<ListedExaminee> rightWrongList(const QSqlDatabase &db, const QString &scoreTable, QChar paper, int q,
                                       const QString &key, const AnalysisFilter &filter, bool right) {
    QVector<ListedExaminee> listed;
    for (ListedExaminee &row : paperRows(db, scoreTable, paper, filter)) {
        if (isRightAnswer(row.da, q, key) == right)
            listed.append(std::move(row));
    }
    return listed;
}

// ---- Titles ----

QString choiceListTitle(const AnalysisNames &names, QChar paper, int q, const QString &letters) {
    return names.exam + names.grade + names.subject + classPart(names) + paperText(paper) + u"第"_s +
           QString::number(q) + u"题答"_s + letters + u"人数统计"_s;
}

QString rightWrongTitle(const AnalysisNames &names, int q, bool right) {
    return names.exam + names.grade + names.subject + classPart(names) + u"第"_s + QString::number(q) +
           u"题"_s + (right ? u"正答"_s : u"错答"_s) + u"人数统计"_s;
}

QString difficultyTitle(const AnalysisNames &names) {
    return names.exam + u"难度系数表"_s;
}

QString difficultySubtitle(const AnalysisNames &names) {
    return names.grade + u' ' + names.subject +
           (names.classCode.isEmpty() ? QString() : u" 班级: "_s + names.classCode);
}

// Carries no subject, unlike rateExportName. A class code stands before "班", so class 3 gives a
// name with "3班" in it.
QString bandExportName(const AnalysisNames &names) {
    return names.exam + names.grade +
           (names.classCode.isEmpty() ? u"分数段统计成绩数据"_s
                                      : names.classCode + u"班分数段统计成绩数据"_s);
}

QString rateExportName(const AnalysisNames &names) {
    return names.exam + names.grade + names.subject +
           (names.classCode.isEmpty() ? u"正答率统计数据"_s : names.classCode + u"班正答率统计数据"_s);
}
