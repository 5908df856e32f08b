#include "reading/scoring.h"

#include "data/sql.h"
#include "data/sqlite_statement.h"
#include "data/tables.h"
#include "platform/numbers.h"
#include "reading/answer_key.h"
#include "reading/ranks.h"
#include "reading/score_tables.h"

#include <QHash>
#include <QSqlError>
#include <QSqlQuery>

#include <QSqlDriver>

#include <sqlite3.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

namespace {

constexpr int Stride = ComboCount + 1; // the 32nd cell of every row is the 0 of "no code"

// Cell index of every character below 128: its combination, or the "no code" cell.
struct CellIndex {
    std::array<int, 128> index;
    CellIndex() {
        for (int c = 0; c < 128; ++c) {
            const int i = comboIndex(QChar(c));
            index[c] = i < 0 ? ComboCount : i;
        }
    }
    int operator()(QChar c) const { return c.unicode() < 128 ? index[c.unicode()] : ComboCount; }
};

const CellIndex &cellIndex() {
    static const CellIndex table;
    return table;
}

// The two-digit part `part` (from 1) of a three-part subjective field; 0 when blank or absent.
double subjectivePart(const QString &zgfzc, int part) {
    const QString digits = zgfzc.mid(2 * (part - 1), 2).trimmed();
    return digits.isEmpty() ? 0.0 : digits.toDouble();
}

// subjectivePart of the field given as UTF-8: two ASCII digits after ASCII characters only (where
// a byte is a character) are read in place, anything else through the QString.
double subjectivePartUtf8(std::string_view zgfzc, int part) {
    const std::size_t start = std::size_t(2 * (part - 1));
    if (part >= 1 && zgfzc.size() >= start + 2) {
        const auto digit = [](char c) { return c >= '0' && c <= '9'; };
        if (digit(zgfzc[start]) && digit(zgfzc[start + 1]) &&
            std::all_of(zgfzc.begin(), zgfzc.begin() + qsizetype(start),
                        [](char c) { return static_cast<unsigned char>(c) < 0x80; }))
            return double((zgfzc[start] - '0') * 10 + (zgfzc[start + 1] - '0'));
    }
    return subjectivePart(QString::fromUtf8(zgfzc.data(), qsizetype(zgfzc.size())), part);
}

} // namespace

ScoreKey::ScoreKey(QVector<TScore> rows) : m_rows(std::move(rows)) {
    m_cells.assign(std::size_t(m_rows.size()) * Stride, 0.0);
    for (qsizetype r = 0; r < m_rows.size(); ++r)
        std::copy(m_rows[r].scores.begin(), m_rows[r].scores.end(), m_cells.begin() + r * Stride);
    m_roundedCells.reserve(m_cells.size());
    for (double cell : m_cells)
        m_roundedCells.push_back(roundScore(cell));
}

double ScoreKey::cell(int row, QChar code) const {
    if (row < 1 || row > count())
        return 0.0;
    return m_cells[std::size_t(row - 1) * Stride + cellIndex()(code)];
}

double ScoreKey::roundedCell(int row, QChar code) const {
    if (row < 1 || row > count())
        return 0.0;
    return m_roundedCells[std::size_t(row - 1) * Stride + cellIndex()(code)];
}

double ScoreKey::AccountScore(int first, QStringView codes, int count) const {
    if (count < 1 || first < 1)
        return 0.0;
    const CellIndex &index = cellIndex();
    const qsizetype n =
        std::min<qsizetype>({qsizetype(count), codes.size(), qsizetype(this->count()) - first + 1});
    double sum = 0.0;
    const double *row = m_cells.data() + std::size_t(first - 1) * Stride;
    for (qsizetype i = 0; i < n; ++i, row += Stride)
        sum += row[index(codes[i])];
    return roundScore(sum);
}

double ScoreKey::scoreUtf8(std::string_view codes) const {
    const CellIndex &index = cellIndex();
    const qsizetype n = count();
    double sum = 0.0;
    qsizetype at = 0; // the code's place as a QString counts it
    for (const char c : codes) {
        if (at >= n)
            break;
        const unsigned char b = c;
        if ((b & 0xC0) == 0x80) // inside a character
            continue;
        if (b < 0x80)
            sum += m_cells[std::size_t(at) * Stride + index(QChar(char16_t(b)))];
        at += b >= 0xF0 ? 2 : 1;
    }
    return roundScore(sum);
}

ScoreKey CreateBZDAArray(const QSqlDatabase &db, const QString &kmid, QChar paper) {
    QString columns;
    for (const QString &name : AnswerComboNames())
        columns += QStringLiteral(", ") + sql::quoteIdent(name);
    QSqlQuery q(db);
    try {
        q = sql::exec(db, QStringLiteral("select th, da") + columns + QStringLiteral(" from ") +
                              sql::quoteIdent(tables::key(kmid, paper)) + QStringLiteral(" order by th"));
    } catch (const DbError &) {
        throw AppError(KeyOpenFailed);
    }
    QVector<TScore> rows;
    while (q.next()) {
        TScore row;
        bool ok = false;
        row.th = q.value(0).toInt(&ok);
        if (!ok)
            throw AppError(KeyTableBroken);
        row.da = q.value(1).toString();
        for (int i = 0; i < ComboCount; ++i)
            row.scores[i] = q.value(2 + i).toDouble();
        rows.append(row);
    }
    if (rows.isEmpty())
        throw AppError(KeyMissing);
    return ScoreKey(std::move(rows));
}

double AccountScore(const ScoreKey &key, int first, QStringView codes, int count) {
    return key.AccountScore(first, codes, count);
}

double roundScore(double value) {
    return std::round(value * 1000.0) / 1000.0;
}

QVector<Tbzdadk> subSubjectList(const QSqlDatabase &db, const QString &kmid) {
    QSqlQuery q = sql::exec(db, QStringLiteral("select th, trim(coalesce(dxkmid, '')) from ") +
                                    sql::quoteIdent(tables::key(kmid, QLatin1Char('A'))) +
                                    QStringLiteral(" order by th"));
    QVector<Tbzdadk> list;
    QHash<QString, qsizetype> at; // sub-subject code -> place in list
    QHash<QString, int> groups;   // every group, the blank one included -> its place from 1
    while (q.next()) {
        const int th = q.value(0).toInt();
        const QString code = q.value(1).toString();
        if (!groups.contains(code))
            groups.insert(code, int(groups.size()) + 1);
        if (code.isEmpty())
            continue;
        auto it = at.constFind(code);
        if (it == at.constEnd()) {
            it = at.insert(code, list.size());
            list.append({code, {}, groups.value(code)});
        }
        list[*it].questions.append(th);
    }
    return list;
}

QVector<double> subjectiveMaxima(const QSqlDatabase &db, const QString &kmid) {
    QSqlQuery q = sql::exec(db, QStringLiteral("select trim(coalesce(dxkmid, '')), coalesce(zgf6, 0) from ") +
                                    sql::quoteIdent(tables::key(kmid, QLatin1Char('A'))) +
                                    QStringLiteral(" order by th"));
    QVector<double> maxima;
    QHash<QString, qsizetype> at; // group -> place in maxima
    while (q.next()) {
        const QString group = q.value(0).toString();
        const double zgf6 = q.value(1).toDouble();
        const auto it = at.constFind(group);
        if (it == at.constEnd()) {
            at.insert(group, maxima.size());
            maxima.append(zgf6);
        } else {
            maxima[*it] = std::min(maxima[*it], zgf6);
        }
    }
    return maxima;
}

std::optional<ScoringSubject> findScoringSubject(const QSqlDatabase &db, const QString &kmid) {
    const std::optional<SubjectSettings> settings = findSubjectSettingsByCode(db, kmid);
    if (!settings)
        return std::nullopt;
    return ScoringSubject{kmid.trimmed(), settings->TF, settings->TF6};
}

namespace {

using sqlitedb::handleOf;
using sqlitedb::Statement;

// The byte offset in UTF-8 text of the character at UTF-16 position `unit` (the way a QString
// counts), or npos when the text is shorter.
std::size_t utf8Offset(std::string_view text, qsizetype unit) {
    qsizetype at = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const unsigned char b = text[i];
        if ((b & 0xC0) == 0x80)
            continue;
        if (at >= unit)
            return i;
        at += b >= 0xF0 ? 2 : 1;
    }
    return at >= unit ? text.size() : std::string_view::npos;
}

// The class segment of an exam number, as getyzcbf takes it: null when no element holds the class
// code or the exam number ends before it, else the (possibly empty) characters of its place.
std::string_view classSegment(std::string_view kh, qsizetype start, qsizetype length) {
    if (start < 0)
        return {};
    const std::size_t from = utf8Offset(kh, start);
    if (from == std::string_view::npos)
        return {};
    const std::size_t to = utf8Offset(kh, start + length);
    static const char empty[] = "";
    const std::string_view segment =
        kh.substr(from, to == std::string_view::npos ? std::string_view::npos : to - from);
    return segment.empty() ? std::string_view(empty, 0) : segment;
}

bool ownMarkingUtf8(std::string_view gsbz) {
    return gsbz == "A卷" || gsbz == "B卷" || gsbz == "缺考";
}

// A sub-subject's statements: find an examinee's row, insert one, rewrite one that is not the
// sub-subject's own marking. A table that was empty when the run began has no examinee's row to
// find (exam numbers are unique in the paper's table), and its rows are all the split's: their
// ranks are counted from the scoring read, and the rows are inserted with them by a second read,
// rather than inserted and then each written again with its ranks.
struct SubStatements {
    Statement find, insert, rewrite;
    bool startedEmpty = false;
    std::unique_ptr<RankCounter> ranks; // of a table that started empty
    std::size_t added = 0;              // rows of it counted, then inserted
    std::size_t ranked = 0;             // rows of it counted
    SubStatements(sqlite3 *db, const QString &table)
        : find(db, QStringLiteral("select rowid, gsbz, bjdm, kgf, da, zgf, zcj, xm, zgfzc, qk from ") +
                       table + QStringLiteral(" where kh = ?")),
          insert(db, QStringLiteral("insert into ") + table +
                         QStringLiteral(
                             " (kh, bjdm, kgf, da, zgf, zcj, njmc, bjmc) values (?, ?, ?, ?, ?, ?, ?, ?)")),
          rewrite(db, QStringLiteral("update ") + table +
                          QStringLiteral(" set bjdm = ?, kgf = ?, da = ?, zgf = ?, zcj = ?, gsbz = null, "
                                         "xm = null, zgfzc = null, qk = null where rowid = ?")) {}
};

// One scoring run. The rows of the score table are streamed once, in storage order: the "A卷" and
// "B卷" rows are scored (the key of a paper is loaded when its first row is met), the new scores of
// a row whose scores or class code change are kept, and every row's rank key, class and ranks are
// kept for the ranks, which are counted in memory after the read. Then one pass by rowid writes
// each row whose scores or ranks change, once, with both. So rescoring with an unchanged key reads
// the table once and writes nothing, and a first scoring writes each row once.
class ScoringRun {
public:
    ScoringRun(const QSqlDatabase &db, const ScoringSubject &subject, const QVector<TElement> &elements)
        : m_db(db), m_handle(handleOf(db)), m_subject(subject),
          m_table(sql::quoteIdent(tables::score(subject.kmid))) {
        qsizetype start = 0;
        for (const TElement &e : elements) {
            if (e.ysmc == ClassElement) {
                m_classStart = start;
                m_classLength = std::max(0, e.khLength);
                break;
            }
            start += std::max(0, e.khLength);
        }
    }

    ScoringReport run() {
        if (!CreatCjkTablb(m_db, m_subject.kmid))
            throw AppError(CreateScoreTableFailed);
        if (m_subject.TF) {
            // The sub-subject tables are prepared before the read when the paper scores anyone; the
            // check stops at the first scored row.
            Statement any(m_handle, QStringLiteral("select exists (select 1 from %1 where gsbz in "
                                                   "('A卷', 'B卷'))")
                                        .arg(m_table));
            const bool scoresAnyone = any.next() && any.int64(0) != 0;
            any.reset();
            if (scoresAnyone)
                prepareSubSubjects();
        }
        RankCounter ranks(RankCounter::GradeRanks | RankCounter::ClassRanks, rowCountHint(m_handle, m_table));
        scoreRows(ranks);
        insertIntoEmptySubSubjects();
        for (const QString &create : std::as_const(m_indexesToBuild))
            sql::exec(m_db, create);

        // The run's transaction takes back the whole run on any failure.
        writeScoresAndRanks(ranks);
        for (qsizetype s = 0; s < m_subs.size(); ++s) {
            if (!m_subStatements[std::size_t(s)]->startedEmpty)
                rankScoreTable(m_db, m_subs[s].code, RankCounter::Undo::CallersTransaction);
            m_report.subSubjects.append(m_subs[s].code);
        }
        m_subStatements.clear();
        return m_report;
    }

private:
    void prepareSubSubjects() {
        m_subs = subSubjectList(m_db, m_subject.kmid);
        for (const Tbzdadk &sub : std::as_const(m_subs)) {
            if (!sql::isCode(sub.code) || sub.code == m_subject.kmid)
                throw AppError(QStringLiteral("分科代码无效：") + sub.code);
            if (!CreatCjkTablb(m_db, sub.code))
                throw AppError(CreateScoreTableFailed);
            const QString table = sql::quoteIdent(tables::score(sub.code));
            // Every row that is not the sub-subject's own marking belongs to the split: the rows
            // of examinees this paper does not score go, the others are overwritten below.
            sql::exec(m_db, QStringLiteral("delete from ") + table +
                                QStringLiteral(" where coalesce(gsbz, '') not in ('A卷', 'B卷', '缺考') and "
                                               "kh not in (select kh from ") +
                                m_table + QStringLiteral(" where gsbz in ('A卷', 'B卷'))"));
            auto statements = std::make_unique<SubStatements>(m_handle, table);
            Statement any(m_handle, QStringLiteral("select exists (select 1 from %1)").arg(table));
            statements->startedEmpty = any.next() && any.int64(0) == 0;
            any.reset();
            if (statements->startedEmpty) {
                dropIndexesUntilLoaded(tables::score(sub.code));
                statements->ranks = std::make_unique<RankCounter>(
                    RankCounter::GradeRanks | RankCounter::ClassRanks, rowCountHint(m_handle, m_table));
            }
            m_subStatements.push_back(std::move(statements));
        }
    }

    // An empty sub-subject table takes a row of every scored examinee: its indexes other than the
    // exam number's are dropped until its rows are in and then built again in one sorted pass,
    // rather than taking each row in a scattered place.
    void dropIndexesUntilLoaded(const QString &table) {
        Statement indexes(m_handle, QStringLiteral("select name, sql from sqlite_master where type = 'index' "
                                                   "and tbl_name = ? and sql is not null"));
        indexes.bind(1, table);
        QStringList names;
        while (indexes.next()) {
            names << QString::fromUtf8(indexes.text(0).data(), qsizetype(indexes.text(0).size()));
            m_indexesToBuild << QString::fromUtf8(indexes.text(1).data(), qsizetype(indexes.text(1).size()));
        }
        indexes.reset();
        for (const QString &name : std::as_const(names))
            sql::exec(m_db, QStringLiteral("drop index ") + sql::quoteIdent(name));
    }

    // The key of a paper, loaded the first time a row of that paper is met. A key that cannot be
    // loaded ends the run, and the transaction takes back whatever was written.
    const ScoreKey &key(bool paperB) {
        std::optional<ScoreKey> &loaded = paperB ? m_keyB : m_keyA;
        if (!loaded)
            loaded = CreateBZDAArray(m_db, m_subject.kmid, paperB ? QLatin1Char('B') : QLatin1Char('A'));
        return *loaded;
    }

    // Every row of the table once: objective scores, class codes and totals of the "A卷" and "B卷"
    // rows and their sub-subject rows, each written only when it changes; the rank key, class and
    // ranks of every row go to the rank counter.
    void scoreRows(RankCounter &ranks) {
        enum Col { RowId, Gsbz, Kh, Da, Zgf, Zgfzc, Kgf, Bjdm, Zcj, Njmc, Bjmc };
        Statement rows(m_handle,
                       QStringLiteral("select rowid, gsbz, kh, da, zgf, zgfzc, kgf, bjdm, zcj, njmc, "
                                      "bjmc from ") +
                           m_table + QStringLiteral(" order by rowid"));
        sqlite3_stmt *st = rows.get();
        // The row's place among the rows the rank counter was given.
        std::size_t place = 0;
        while (rows.next()) {
            const std::string_view gsbz = rows.text(Gsbz);
            const bool paperB = gsbz == "B卷";
            if (!paperB && gsbz != "A卷") {
                // Not scored: it ranks with the values it holds.
                ranks.add(st, {RowId, Zcj, Njmc, Bjmc, Bjdm});
                ++place;
                continue;
            }
            const qint64 rowid = rows.int64(RowId);
            const qint32 njmc = storedRank(st, Njmc), bjmc = storedRank(st, Bjmc);
            const ScoreKey &paperKey = key(paperB);
            // The texts point into the current row, which a write to a sub-subject's table may move:
            // what is still used after one is copied first.
            std::string_view kh = rows.text(Kh), da = rows.text(Da);
            if (!m_subs.isEmpty()) {
                m_kh.assign(kh);
                m_da.assign(da);
                kh = m_kh;
                da = m_da;
            }
            const double kgf = paperKey.scoreUtf8(da);
            const double zgf = rows.real(Zgf);
            // Exact to the scores' decimals: 45.5 + 12.3 is stored as 57.8.
            const double zcj = numbers::exactSum({kgf, zgf});
            std::string_view bjdm = classSegment(kh, m_classStart, m_classLength);
            ++(paperB ? m_report.rowsB : m_report.rowsA);
            const bool changed = !rows.holds(Kgf, kgf) || !rows.holds(Bjdm, bjdm) || !rows.holds(Zcj, zcj);
            if (!m_subs.isEmpty())
                split(paperKey, kh, da, rows.text(Zgfzc), bjdm);
            if (changed)
                m_pending.push_back({place, kgf, zcj, bjdm.data() != nullptr, std::string(bjdm)});
            // The row as it will stand: the total and class code just computed.
            ranks.add(rowid, rankKey(zcj), njmc, bjmc, classedCode(bjdm),
                      bjdm.data() ? SQLITE_TEXT : SQLITE_NULL, bjdm);
            ++place;
        }
    }

    // The paper's table in one pass by rowid: a row whose scores changed is written once, with its
    // ranks when they change too; a row whose ranks alone change, with them alone (a classed row
    // takes both ranks, a row whose class code is blank its grade rank, as RankCounter::write).
    void writeScoresAndRanks(RankCounter &ranks) {
        RankCounter::Rows<quint8> changed;
        try {
            changed = ranks.countDue(m_db, m_table);
        } catch (const DbError &e) {
            throw AppError(GradeRankFailed + QLatin1Char('\n') + e.message());
        }
        const QString update = QStringLiteral("update ") + m_table + QStringLiteral(" set ");
        const QString scores = QStringLiteral("kgf = ?, bjdm = ?, zcj = ?");
        const QString where = QStringLiteral(" where rowid = ?");
        Statement scoresOnly(m_handle, update + scores + where);
        Statement scoresAndGrade(m_handle, update + scores + QStringLiteral(", njmc = ?") + where);
        Statement scoresAndBoth(m_handle, update + scores + QStringLiteral(", njmc = ?, bjmc = ?") + where);
        Statement gradeOnly(m_handle, update + QStringLiteral("njmc = ?") + where);
        Statement both(m_handle, update + QStringLiteral("njmc = ?, bjmc = ?") + where);
        auto pending = m_pending.cbegin();
        for (std::size_t i = 0; i < changed.size(); ++i) {
            const bool ranksChanged =
                (changed[i] & (RankCounter::GradeChanged | RankCounter::ClassChanged)) != 0;
            const bool classed = (changed[i] & RankCounter::Classed) != 0;
            const bool scoresChanged = pending != m_pending.cend() && pending->place == i;
            if (scoresChanged) {
                Statement &st = !ranksChanged ? scoresOnly : classed ? scoresAndBoth : scoresAndGrade;
                st.bind(1, pending->kgf);
                st.bind(2, pending->hasClass ? std::string_view(pending->bjdm) : std::string_view());
                st.bind(3, pending->zcj);
                int at = 4;
                if (ranksChanged) {
                    st.bind(at++, qint64(ranks.gradeRank(i)));
                    if (classed)
                        st.bind(at++, qint64(ranks.classRank(i)));
                }
                st.bind(at, ranks.rowidAt(i));
                st.run();
                ++pending;
            } else if (ranksChanged) {
                try {
                    Statement &st = classed ? both : gradeOnly;
                    st.bind(1, qint64(ranks.gradeRank(i)));
                    if (classed)
                        st.bind(2, qint64(ranks.classRank(i)));
                    st.bind(classed ? 3 : 2, ranks.rowidAt(i));
                    st.run();
                } catch (const DbError &e) {
                    throw AppError(GradeRankFailed + QLatin1Char('\n') + e.message());
                }
            }
        }
        m_pending.clear();
    }

    // The sub-subject tables that started empty: their ranks counted, a second read of the paper's
    // scored rows in the same order inserts each examinee's row with its scores and ranks. Both
    // reads go by rowid, so that the n-th row inserted is the n-th row ranked; a table that took
    // another count of rows than it ranked ends the run, and its transaction takes everything back.
    void insertIntoEmptySubSubjects() {
        bool any = false;
        for (const auto &st : m_subStatements) {
            if (st->startedEmpty) {
                st->ranks->count();
                st->ranked = std::exchange(st->added, 0);
                any = true;
            }
        }
        if (!any)
            return;
        m_insertPass = true;
        enum Col { Gsbz, Kh, Da, Zgfzc };
        Statement rows(m_handle, QStringLiteral("select gsbz, kh, da, zgfzc from ") + m_table +
                                     QStringLiteral(" order by rowid"));
        while (rows.next()) {
            const std::string_view gsbz = rows.text(Gsbz);
            const bool paperB = gsbz == "B卷";
            if (!paperB && gsbz != "A卷")
                continue;
            const std::string_view kh = rows.text(Kh);
            split(key(paperB), kh, rows.text(Da), rows.text(Zgfzc),
                  classSegment(kh, m_classStart, m_classLength));
        }
        m_insertPass = false;
        for (qsizetype s = 0; s < m_subs.size(); ++s) {
            SubStatements &st = *m_subStatements[std::size_t(s)];
            if (!st.startedEmpty)
                continue;
            if (st.added != st.ranked)
                throw insertedOtherThanRanked(m_subs[s].code);
            st.ranks.reset(); // its ranks are in the table
        }
    }

    static AppError insertedOtherThanRanked(const QString &code) {
        return AppError(ScoreWriteFailed + QLatin1Char('\n') +
                        QStringLiteral("分科 %1 写入的行数与排名的行数不符。").arg(code));
    }

    // The row's part of every sub-subject: its codes, their scores and, for a three-part
    // subjective field, its two digits.
    void split(const ScoreKey &key, std::string_view kh, std::string_view da, std::string_view zgfzc,
               std::string_view bjdm) {
        // Byte offset of each UTF-16 position of da; -1 for the second half of a surrogate pair.
        m_offsets.clear();
        for (std::size_t i = 0; i < da.size(); ++i) {
            const unsigned char b = da[i];
            if ((b & 0xC0) == 0x80)
                continue;
            m_offsets.push_back(int(i));
            if (b >= 0xF0)
                m_offsets.push_back(-1);
        }
        for (qsizetype s = 0; s < m_subs.size(); ++s) {
            const Tbzdadk &sub = m_subs[s];
            SubStatements &st = *m_subStatements[std::size_t(s)];
            // The second read inserts only into the tables that started empty.
            if (m_insertPass && !st.startedEmpty)
                continue;
            // A table that started empty needs the codes only when its rows are inserted.
            const bool withCodes = !st.startedEmpty || m_insertPass;
            double subKgf = 0.0;
            m_subDa.clear();
            for (int q : sub.questions) {
                if (q < 1 || q > qsizetype(m_offsets.size()))
                    continue;
                const int at = m_offsets[std::size_t(q - 1)];
                if (at < 0)
                    continue;
                const unsigned char lead = da[std::size_t(at)];
                const std::size_t length = lead < 0x80 ? 1 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : 2;
                subKgf += key.roundedCell(q, QChar(char16_t(lead < 0x80 ? lead : 0xFFFD)));
                if (withCodes)
                    m_subDa.append(da.substr(std::size_t(at), length));
            }
            subKgf = roundScore(subKgf);
            const double zgf = m_subject.TF6 ? subjectivePartUtf8(zgfzc, sub.part) : 0.0;
            const double zcj = numbers::exactSum({subKgf, zgf});
            const std::string_view subDa(m_subDa.data(), m_subDa.size());

            if (st.startedEmpty) {
                const std::size_t at = st.added++;
                if (m_insertPass && at >= st.ranked)
                    throw insertedOtherThanRanked(sub.code);
                if (!m_insertPass) {
                    st.ranks->add(qint64(at) + 1, rankKey(zcj), 0, 0, classedCode(bjdm),
                                  bjdm.data() ? SQLITE_TEXT : SQLITE_NULL, bjdm);
                    continue;
                }
                st.insert.bind(1, kh);
                bindSplit(st.insert, 2, bjdm, subKgf, subDa, zgf, zcj);
                st.insert.bind(7, qint64(st.ranks->gradeRank(at)));
                if (bjdm.data() && classedCode(bjdm))
                    st.insert.bind(8, qint64(st.ranks->classRank(at)));
                else
                    st.insert.bindNull(8);
                st.insert.run();
                continue;
            }
            st.find.bind(1, kh);
            if (st.find.next()) {
                // An examinee who has a row of the sub-subject's own keeps it.
                if (ownMarkingUtf8(st.find.text(1))) {
                    st.find.reset();
                    ++m_report.keptOwnRows;
                    continue;
                }
                const bool same =
                    st.find.holds(2, bjdm) && st.find.holds(3, subKgf) && st.find.holds(4, subDa) &&
                    (m_subject.TF6 ? st.find.holds(5, zgf) : st.find.isNull(5)) && st.find.holds(6, zcj) &&
                    st.find.isNull(1) && st.find.isNull(7) && st.find.isNull(8) && st.find.isNull(9);
                const qint64 rowid = st.find.int64(0);
                st.find.reset();
                if (same)
                    continue;
                bindSplit(st.rewrite, 1, bjdm, subKgf, subDa, zgf, zcj);
                st.rewrite.bind(6, rowid);
                st.rewrite.run();
            } else {
                st.insert.bind(1, kh);
                bindSplit(st.insert, 2, bjdm, subKgf, subDa, zgf, zcj);
                st.insert.bindNull(7);
                st.insert.bindNull(8);
                st.insert.run();
            }
        }
    }

    void bindSplit(Statement &st, int at, std::string_view bjdm, double kgf, std::string_view da, double zgf,
                   double zcj) {
        st.bind(at, bjdm);
        st.bind(at + 1, kgf);
        st.bind(at + 2, da);
        if (m_subject.TF6)
            st.bind(at + 3, zgf);
        else
            st.bindNull(at + 3);
        st.bind(at + 4, zcj);
    }

    QSqlDatabase m_db;
    sqlite3 *m_handle;
    const ScoringSubject &m_subject;
    QString m_table;
    qsizetype m_classStart = -1, m_classLength = 0;
    std::optional<ScoreKey> m_keyA, m_keyB;
    QVector<Tbzdadk> m_subs;
    std::vector<std::unique_ptr<SubStatements>> m_subStatements;
    bool m_insertPass = false;    // the second read, inserting into the tables that started empty
    QStringList m_indexesToBuild; // of the sub-subject tables loaded from empty
    std::vector<int> m_offsets;
    std::string m_kh, m_da, m_subDa;
    // The new scores of the rows whose scores or class code change, by their place among the rows
    // ranked, until they are written with the ranks.
    struct PendingScores {
        std::size_t place;
        double kgf, zcj;
        bool hasClass;
        std::string bjdm;
    };
    std::vector<PendingScores> m_pending;
    ScoringReport m_report;
};

} // namespace

ScoringReport InsertCJBdate(const QSqlDatabase &db, const ScoringSubject &subject,
                            const QVector<TElement> &elements) {
    ScoringReport report;
    try {
        // The scores, their index and the ranks are written within one page cache large enough to
        // hold the indexed table's pages until the commit.
        const sqlitedb::BulkCache cache(sqlitedb::handleOf(db));
        sql::Transaction t(db);
        report = ScoringRun(db, subject, elements).run();
        t.commit();
    } catch (const DbError &e) {
        throw AppError(ScoreWriteFailed + QLatin1Char('\n') + e.message());
    }
    return report;
}
