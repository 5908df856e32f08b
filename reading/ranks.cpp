/*
 * Counts competition ranks for a score table and writes back the ones that differ. The free
 * functions stream the table's rows into a RankCounter, which gives each row a place (0, 1, 2 in
 * the order added) and keeps its key, class and held ranks by that place. Counting sorts the
 * entries by key, replaces the held ranks with the ranks due and flags the changes; write then
 * updates the flagged rows. Add every row before counting, and count once per counter, because
 * counting empties the entries.
 */
#include "reading/ranks.h"

#include "data/sql.h"
#include "data/sqlite_statement.h"
#include "data/tables.h"
#include "data/tdm.h"

#include <QSqlDriver>
#include <QSqlQuery>
#include <QStringList>

#include <sqlite3.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>
#include <string>
#include <unordered_map>
#include <vector>

namespace {
using sqlitedb::handleOf;
using sqlitedb::Statement;
} // namespace

// The cast truncates toward zero, so half a unit is added first: 95.25 gives 952500.5 and so
// 952500. A negative total is mirrored, rounded as a positive one and negated: -2.5 gives 25000.5,
// then -25000. rankKey must follow any change made here, or ranks counted in memory and by the
// database would part.
const QString RankKeySql =
    QStringLiteral("(case when coalesce(zcj, 0) >= 0 then cast(coalesce(zcj, 0) * 10000 + 0.5 "
                   "as integer) else -cast(0.5 - coalesce(zcj, 0) * 10000 as integer) end)");

// SQLite's trim without a second argument strips spaces alone, so a code holding just a tab counts
// as a class. classedCode applies the same rule in memory.
const QString ClassedSql = QStringLiteral("(trim(coalesce(bjdm, '')) <> '')");

bool classedCode(std::string_view bjdm) {
    return std::any_of(bjdm.begin(), bjdm.end(), [](char c) { return c != ' '; });
}

// Ranks due start at 1, so the 0 returned for an unusable value differs from each of them and the
// row gets written. A column holding 3.0 gives 3; one holding 2.5 gives 0.
qint32 storedRank(sqlite3_stmt *st, int col) {
    switch (sqlite3_column_type(st, col)) {
    case SQLITE_INTEGER: {
        const qint64 v = sqlite3_column_int64(st, col);
        return v >= 1 && v <= std::numeric_limits<qint32>::max() ? qint32(v) : 0;
    }
    case SQLITE_FLOAT: {
        const double v = sqlite3_column_double(st, col);
        // The range is tested before the conversion, since converting a double outside the range
        // of qint32 is undefined.
        return v >= 1 && v <= std::numeric_limits<qint32>::max() && v == std::floor(v) ? qint32(v) : 0;
    }
    default:
        return 0;
    }
}

RankCounter::RankCounter(int kinds, std::size_t expectedRows)
    : m_grade((kinds & GradeRanks) != 0), m_classes((kinds & ClassRanks) != 0) {
    m_entries.reserve(expectedRows);
    // The vector of a kind that is not counted stays empty, which is why the rank getters test the
    // flag before indexing.
    if (m_grade)
        m_gradeRank.reserve(expectedRows);
    if (m_classes)
        m_classRank.reserve(expectedRows);
}

void RankCounter::add(qint64 rowid, qint64 key, qint32 heldGrade, qint32 heldClass, bool classed,
                      int classType, std::string_view classBytes) {
    // The new row's place, taken before anything is appended.
    const std::size_t count = m_entries.size();
    if (!m_gapped) {
        if (count == 0) {
            m_firstRowid = rowid;
        } else if (rowid != m_firstRowid + qint64(count)) {
            // At the first gap the rowids so far are written out from the first one. With rows 5
            // and 6 added and 9 arriving where 7 was expected, m_rowids becomes 5, 6 and then
            // takes 9 below.
            m_gapped = true;
            m_rowids.reserve(count * 2);
            for (std::size_t i = 0; i < count; ++i)
                m_rowids.push_back(m_firstRowid + qint64(i));
        }
    }
    if (m_gapped)
        m_rowids.push_back(rowid);
    qint32 cls = -1;
    if (m_grade)
        m_gradeRank.push_back(heldGrade);
    if (m_classes) {
        m_classRank.push_back(heldClass);
        if (classed) {
            // The type leads the key because the bytes alone do not tell classes apart: the
            // integer 1 and the text "1" read as the same bytes but are different codes.
            m_code.assign(1, char(classType));
            m_code.append(classBytes);
            // Rows of a class mostly follow one another.
            if (m_lastClass < 0 || m_code != m_lastCode) {
                // A code seen for the first time takes the next free number from 0; a known one
                // returns the number it has. countRanks uses these numbers as indexes into its
                // class runs, so they must stay without gaps.
                m_lastClass = m_classIds.try_emplace(m_code, qint32(m_classIds.size())).first->second;
                m_lastCode = m_code;
            }
            cls = m_lastClass;
        }
    }
    m_entries.push_back({key, quint32(count), cls});
}

void RankCounter::add(sqlite3_stmt *st, const Columns &columns) {
    qint64 key = 0; // no total counts as 0
    bool keyLater = false;
    // The type is asked for before the value is read, as reading may convert it.
    switch (sqlite3_column_type(st, columns.zcj)) {
    case SQLITE_INTEGER:
    case SQLITE_FLOAT:
        // An integer total keys alike: below 2^53 it is exact as a double, and the database's
        // integer product, rounded once to a double for the addition, is the double product.
        key = rankKey(sqlite3_column_double(st, columns.zcj));
        break;
    case SQLITE_NULL:
        break;
    default:
        // Text and blobs are left to the database to convert, so that their keys match RankKeySql.
        // Until countDue fills it in, the key stands at 0.
        keyLater = true;
    }
    // The type before the bytes: reading them may convert the value. A number reads as its text,
    // which is never blank.
    const int type = sqlite3_column_type(st, columns.bjdm);
    const void *bytes = sqlite3_column_blob(st, columns.bjdm);
    const std::string_view code(static_cast<const char *>(bytes),
                                bytes ? std::size_t(sqlite3_column_bytes(st, columns.bjdm)) : 0);
    // The size is the place the row is about to get, so this has to come before the add below.
    if (keyLater)
        m_keyedLater.push_back(m_entries.size());
    add(sqlite3_column_int64(st, columns.rowid), key, storedRank(st, columns.njmc),
        storedRank(st, columns.bjmc), type != SQLITE_NULL && classedCode(code), type, code);
}

qint64 RankCounter::rowidAt(std::size_t at) const {
    return m_gapped ? m_rowids[at] : m_firstRowid + qint64(at);
}

void RankCounter::count() {
    // Without a table the waiting rows cannot be keyed, and ranking them by their provisional 0
    // would be wrong.
    if (!m_keyedLater.empty())
        throw DbError(QStringLiteral("totals stored as text need their table to be ranked"));
    countRanks();
}

RankCounter::Rows<quint8> RankCounter::countDue(const QSqlDatabase &db, const QString &table) {
    if (!m_keyedLater.empty()) {
        sqlite3 *handle = handleOf(db);
        Statement key(handle, QStringLiteral("select %1 from %2 where rowid = ?").arg(RankKeySql, table));
        // This must run before countRanks: places index m_entries only until the sort reorders it.
        // A rowid the table no longer has keeps the key 0.
        for (const std::size_t at : m_keyedLater) {
            key.bind(1, rowidAt(at));
            if (key.next()) {
                // The value is taken before the reset, which readies the statement for the next
                // rowid.
                m_entries[at].key = key.int64(0);
                key.reset();
            }
        }
    }
    return countRanks();
}

void RankCounter::write(const QSqlDatabase &db, const QString &table, Undo undo) {
    // Taken first, because countDue leaves m_entries empty.
    const std::size_t n = m_entries.size();
    sqlite3 *handle = handleOf(db);
    const Rows<quint8> changed = countDue(db, table);

    const auto first = std::find_if(changed.begin(), changed.end(),
                                    [](quint8 c) { return (c & (GradeChanged | ClassChanged)) != 0; });
    // With no rank changed, neither a savepoint nor an update statement is made.
    if (first == changed.end())
        return;
    const bool savepoint = undo == Undo::OwnSavepoint;
    if (savepoint)
        sql::exec(db, QStringLiteral("savepoint write_ranks"));
    try {
        Statement both(handle, QStringLiteral("update ") + table +
                                   QStringLiteral(" set njmc = ?, bjmc = ? where rowid = ?"));
        Statement gradeOnly(handle, QStringLiteral("update ") + table +
                                        QStringLiteral(" set njmc = ? where rowid = ?"));
        Statement classOnly(handle, QStringLiteral("update ") + table +
                                        QStringLiteral(" set bjmc = ? where rowid = ?"));
        // Rows are updated in the order they were added, not in rank order, starting at the first
        // changed one.
        for (std::size_t i = std::size_t(first - changed.begin()); i < n; ++i) {
            if (!(changed[i] & (GradeChanged | ClassChanged)))
                continue;
            // A row whose class code is blank keeps its class rank.
            const bool classed = changed[i] & Classed;
            // One changed rank is enough to write both for a classed row; the other is written
            // back with the value it had.
            if (m_grade && classed) {
                both.bind(1, qint64(m_gradeRank[i]));
                both.bind(2, qint64(m_classRank[i]));
                both.bind(3, rowidAt(i));
                both.run();
            } else if (m_grade) {
                gradeOnly.bind(1, qint64(m_gradeRank[i]));
                gradeOnly.bind(2, rowidAt(i));
                gradeOnly.run();
            } else {
                // Reached when class ranks alone are counted. A blank class code never sets
                // ClassChanged, so the rows that get here are classed.
                classOnly.bind(1, qint64(m_classRank[i]));
                classOnly.bind(2, rowidAt(i));
                classOnly.run();
            }
        }
    } catch (const DbError &) {
        // Rolling back to a savepoint leaves it open, so it is released as well. QSqlQuery reports
        // failure by its return value instead of throwing, so the error that reaches the caller is
        // the one that stopped the updates.
        if (savepoint) {
            QSqlQuery back(db);
            back.exec(QStringLiteral("rollback to write_ranks"));
            back.exec(QStringLiteral("release write_ranks"));
        }
        throw;
    }
    if (savepoint)
        sql::exec(db, QStringLiteral("release write_ranks"));
}

RankCounter::Rows<quint8> RankCounter::countRanks() {
    // The order among equal keys does not matter, since they share a rank.
    std::sort(m_entries.begin(), m_entries.end(),
              [](const Entry &a, const Entry &b) { return a.key > b.key; });

    // Walking the rows from the highest key down: a row's rank is its place when its key is lower
    // than the one before, else the rank of the one before. The same within each class.
    struct Run {
        qint64 key = 0;
        qint32 seen = 0, rank = 0;
    };
    // One run per class number, each starting with no rows seen.
    std::vector<Run> classRuns(m_classIds.size());
    Rows<quint8> changed(m_entries.size(), 0);
    Run all;
    for (const Entry &e : m_entries) {
        const std::size_t i = e.at;
        if (m_grade) {
            // The test for the first row is needed because a run starts with key 0: a highest key
            // of 0 would otherwise look like a tie and leave the rank at 0.
            if (all.seen == 0 || e.key != all.key) {
                all.key = e.key;
                // Ties count as rows seen but do not raise the rank. For keys 980000, 950000,
                // 950000, 900000 three rows have been seen when the last arrives, so the ranks are
                // 1, 2, 2, 4.
                all.rank = all.seen + 1;
            }
            ++all.seen;
            // The place e.at leads back from the sorted order to the row's ranks and flags, which
            // stay in the order added.
            if (m_gradeRank[i] != all.rank) {
                m_gradeRank[i] = all.rank;
                changed[i] |= GradeChanged;
            }
        }
        if (m_classes && e.cls >= 0) {
            Run &run = classRuns[std::size_t(e.cls)];
            if (run.seen == 0 || e.key != run.key) {
                run.key = e.key;
                run.rank = run.seen + 1;
            }
            ++run.seen;
            // Set whether or not the rank changed, as write uses it to decide if bjmc may be
            // touched.
            changed[i] |= Classed;
            if (m_classRank[i] != run.rank) {
                m_classRank[i] = run.rank;
                changed[i] |= ClassChanged;
            }
        }
    }
    // Gives the memory back before the ranks are written.
    m_entries = {};
    return changed;
}

std::size_t rowCountHint(sqlite3 *handle, const QString &table) {
    Statement size(handle, QStringLiteral("select coalesce(max(rowid), 0) from ") + table);
    if (!size.next())
        return 0;
    // A hint only: rowids are dense unless rows were deleted.
    const auto hint = std::size_t(std::clamp<qint64>(size.int64(0), 0, 1 << 22));
    size.reset();
    return hint;
}

namespace {

// Reads the table once in storage order and writes the ranks of the given kinds where they change.
void writeRanks(const QSqlDatabase &db, const QString &suffix, int kinds,
                RankCounter::Undo undo = RankCounter::Undo::OwnSavepoint) {
    const QString table = sql::quoteIdent(tables::score(suffix));
    sqlite3 *handle = handleOf(db);
    RankCounter counter(kinds, rowCountHint(handle, table));
    {
        // The columns are selected in the order of RankCounter::Columns. The block ends the read
        // before write starts updating the same table.
        Statement rows(handle, QStringLiteral("select rowid, zcj, njmc, bjmc, bjdm from ") + table);
        while (rows.next())
            counter.add(rows.get(), {0, 1, 2, 3, 4});
    }
    counter.write(db, table, undo);
}

} // namespace

// bjmc and bjdm are read here too, but a counter for grade ranks alone ignores them.
void TJNJMC(const QSqlDatabase &db, const QString &suffix) {
    try {
        writeRanks(db, suffix, RankCounter::GradeRanks);
    } catch (const DbError &e) {
        throw AppError(GradeRankFailed + QLatin1Char('\n') + e.message());
    }
}

void TJBJMC(const QSqlDatabase &db, const QString &suffix) {
    try {
        writeRanks(db, suffix, RankCounter::ClassRanks);
    } catch (const DbError &e) {
        throw AppError(ClassRankFailed + QLatin1Char('\n') + e.message());
    }
}

void rankScoreTable(const QSqlDatabase &db, const QString &suffix, RankCounter::Undo undo) {
    try {
        writeRanks(db, suffix, RankCounter::GradeRanks | RankCounter::ClassRanks, undo);
    } catch (const DbError &e) {
        throw AppError(GradeRankFailed + QLatin1Char('\n') + e.message());
    }
}

void TJNJMC(const QString &suffix) {
    TJNJMC(Tdm::instance().gradedb(), suffix);
}

void TJBJMC(const QString &suffix) {
    TJBJMC(Tdm::instance().gradedb(), suffix);
}

namespace {

// A real number as the database casts it to an integer: truncated, beyond the range the nearest end.
qint64 castToInteger(double value) {
    constexpr qint64 lowest = std::numeric_limits<qint64>::min();
    constexpr qint64 highest = std::numeric_limits<qint64>::max();
    if (value <= double(lowest))
        return lowest;
    // double(highest) rounds up to 2^63, one past the largest qint64, so the comparison must
    // include equality: converting 2^63 itself would be undefined.
    if (value >= double(highest))
        return highest;
    return qint64(value);
}

} // namespace

qint64 rankKey(double total) {
    // NaN fails every comparison and would reach the integer conversion, so it is treated like a
    // missing total.
    if (std::isnan(total))
        return 0;
    // 95.12344 gives 951234.9 and so 951234, while 95.12346 gives 951235.1 and so 951235. In the
    // negative branch the cast value is not negative, so negating it cannot overflow.
    return total >= 0 ? castToInteger(total * 10000 + 0.5) : -castToInteger(0.5 - total * 10000);
}

QVector<int> competitionRanks(const QVector<double> &totals) {
    QVector<qint64> keys;
    keys.reserve(totals.size());
    for (double t : totals)
        keys.append(rankKey(t));
    // A sorted copy, because the results must follow the order of the input.
    QVector<qint64> sorted = keys;
    std::sort(sorted.begin(), sorted.end(), std::greater<>());
    QVector<int> ranks;
    ranks.reserve(keys.size());
    for (qint64 k : keys) {
        // The rows with a strictly higher key come first in the descending order.
        const auto higher =
            std::lower_bound(sorted.begin(), sorted.end(), k, std::greater<>()) - sorted.begin();
        // In 980000, 950000, 950000, 900000 the key 950000 is first found at index 1, so both its
        // rows get rank 2.
        ranks.append(int(higher) + 1);
    }
    return ranks;
}
