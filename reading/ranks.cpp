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

// The rank key of a row: its total in ten-thousandths, halves away from zero, no total counting
// as 0. The same arithmetic as rankKey() below, so the table ranks and the rank helper agree to the
// last bit. The database computes it, so a total stored as text or out of range keys as it always
// has.
const QString RankKey =
    QStringLiteral("(case when coalesce(zcj, 0) >= 0 then cast(coalesce(zcj, 0) * 10000 + 0.5 "
                   "as integer) else -cast(0.5 - coalesce(zcj, 0) * 10000 as integer) end)");

enum RankKinds { GradeRanks = 1, ClassRanks = 2 };

using sqlitedb::handleOf;
using sqlitedb::Statement;

// A rank column as the comparison "is not" sees it against a rank: the rank it holds, or 0 when it
// holds no rank (NULL, text, a fraction, a number out of range).
qint32 storedRank(sqlite3_stmt *st, int col) {
    switch (sqlite3_column_type(st, col)) {
    case SQLITE_INTEGER: {
        const qint64 v = sqlite3_column_int64(st, col);
        return v >= 1 && v <= std::numeric_limits<qint32>::max() ? qint32(v) : 0;
    }
    case SQLITE_FLOAT: {
        const double v = sqlite3_column_double(st, col);
        return v >= 1 && v <= std::numeric_limits<qint32>::max() && v == std::floor(v) ? qint32(v) : 0;
    }
    default:
        return 0;
    }
}

// The rowids of rows read in storage order, by place: held only from the first gap on.
class RowIds {
public:
    void add(qint64 rowid) {
        if (!m_gapped) {
            if (m_count == 0) {
                m_first = rowid;
            } else if (rowid != m_first + qint64(m_count)) {
                m_gapped = true;
                m_ids.reserve(m_count * 2);
                for (std::size_t i = 0; i < m_count; ++i)
                    m_ids.push_back(m_first + qint64(i));
            }
        }
        if (m_gapped)
            m_ids.push_back(rowid);
        ++m_count;
    }
    qint64 at(std::size_t i) const { return m_gapped ? m_ids[i] : m_first + qint64(i); }

private:
    bool m_gapped = false;
    qint64 m_first = 0;
    std::size_t m_count = 0;
    std::vector<qint64> m_ids;
};

// Writes the ranks of the given kinds. The rows are read once in storage order, keeping per row
// only its rowid, rank key, class and the ranks it holds; the ranks are counted in memory over the
// rows sorted by key (competition ranks: one plus the number of rows with a strictly higher key,
// over all rows for grade ranks, over the rows of the same class code for class ranks), and a row
// is written only when a rank it should hold differs from the one it holds. All of it under a
// savepoint, so it happens whole or not at all, inside a running transaction or not.
void writeRanks(const QSqlDatabase &db, const QString &suffix, int kinds) {
    const QString table = sql::quoteIdent(tables::score(suffix));
    sqlite3 *handle = handleOf(db);
    const bool grade = kinds & GradeRanks, classes = kinds & ClassRanks;

    // The rows' places in storage order stand for their rowids while these run without a gap.
    RowIds rowids;
    // A row as the ranks are counted: its key, its place, its class from 0 (-1: blank class code).
    struct Entry {
        qint64 key;
        quint32 at;
        qint32 cls;
    };
    std::vector<Entry> entries;
    std::vector<qint32> gradeRank, classRank; // the ranks held, then the ranks due
    {
        Statement size(handle, QStringLiteral("select coalesce(max(rowid), 0) from ") + table);
        if (size.next()) {
            // A hint only: rowids are dense unless rows were deleted.
            const auto hint =
                std::size_t(std::clamp<qint64>(sqlite3_column_int64(size.get(), 0), 0, 1 << 22));
            sqlite3_reset(size.get());
            entries.reserve(hint);
            if (grade)
                gradeRank.reserve(hint);
            if (classes)
                classRank.reserve(hint);
        }
    }
    std::unordered_map<std::string, qint32> classIds;
    {
        Statement rows(handle, QStringLiteral("select rowid, %1, njmc, bjmc, trim(coalesce(bjdm, '')) <> '', "
                                              "typeof(bjdm), bjdm from %2")
                                   .arg(RankKey, table));
        sqlite3_stmt *st = rows.get();
        std::string code, lastCode;
        qint32 lastId = -1;
        while (rows.next()) {
            const auto at = quint32(entries.size());
            rowids.add(sqlite3_column_int64(st, 0));
            qint32 id = -1;
            if (grade)
                gradeRank.push_back(storedRank(st, 2));
            if (classes) {
                classRank.push_back(storedRank(st, 3));
                if (sqlite3_column_int(st, 4)) {
                    // Rows share a class when their codes are equal as the database compares
                    // them: the same type and the same bytes.
                    const auto *type = reinterpret_cast<const char *>(sqlite3_column_text(st, 5));
                    code.assign(type ? type : "");
                    code.push_back('\0');
                    const void *bytes = sqlite3_column_blob(st, 6);
                    code.append(static_cast<const char *>(bytes),
                                bytes ? std::size_t(sqlite3_column_bytes(st, 6)) : 0);
                    // Rows of a class mostly follow one another.
                    if (lastId < 0 || code != lastCode) {
                        lastId = classIds.try_emplace(code, qint32(classIds.size())).first->second;
                        lastCode = code;
                    }
                    id = lastId;
                }
            }
            entries.push_back({sqlite3_column_int64(st, 1), at, id});
        }
    }

    const std::size_t n = entries.size();
    std::sort(entries.begin(), entries.end(), [](const Entry &a, const Entry &b) { return a.key > b.key; });

    // Walking the rows from the highest key down: a row's rank is its place when its key is lower
    // than the one before, else the rank of the one before. The same within each class.
    struct Run {
        qint64 key = 0;
        qint32 seen = 0, rank = 0;
    };
    std::vector<Run> classRuns(classIds.size());
    std::vector<quint8> changed(n, 0);
    constexpr quint8 GradeChanged = 1, ClassChanged = 2, Classed = 4;
    Run all;
    for (const Entry &e : entries) {
        const std::size_t i = e.at;
        if (grade) {
            if (all.seen == 0 || e.key != all.key) {
                all.key = e.key;
                all.rank = all.seen + 1;
            }
            ++all.seen;
            if (gradeRank[i] != all.rank) {
                gradeRank[i] = all.rank;
                changed[i] |= GradeChanged;
            }
        }
        if (classes && e.cls >= 0) {
            Run &run = classRuns[std::size_t(e.cls)];
            if (run.seen == 0 || e.key != run.key) {
                run.key = e.key;
                run.rank = run.seen + 1;
            }
            ++run.seen;
            changed[i] |= Classed;
            if (classRank[i] != run.rank) {
                classRank[i] = run.rank;
                changed[i] |= ClassChanged;
            }
        }
    }
    entries = {};

    const auto first = std::find_if(changed.begin(), changed.end(),
                                    [](quint8 c) { return (c & (GradeChanged | ClassChanged)) != 0; });
    if (first == changed.end())
        return;
    sql::exec(db, QStringLiteral("savepoint write_ranks"));
    try {
        Statement both(handle, QStringLiteral("update ") + table +
                                   QStringLiteral(" set njmc = ?, bjmc = ? where rowid = ?"));
        Statement gradeOnly(handle, QStringLiteral("update ") + table +
                                        QStringLiteral(" set njmc = ? where rowid = ?"));
        Statement classOnly(handle, QStringLiteral("update ") + table +
                                        QStringLiteral(" set bjmc = ? where rowid = ?"));
        for (std::size_t i = std::size_t(first - changed.begin()); i < n; ++i) {
            if (!(changed[i] & (GradeChanged | ClassChanged)))
                continue;
            // A row whose class code is blank keeps its class rank.
            const bool classed = changed[i] & Classed;
            if (grade && classed) {
                both.bind(1, qint64(gradeRank[i]));
                both.bind(2, qint64(classRank[i]));
                both.bind(3, rowids.at(i));
                both.run();
            } else if (grade) {
                gradeOnly.bind(1, qint64(gradeRank[i]));
                gradeOnly.bind(2, rowids.at(i));
                gradeOnly.run();
            } else {
                classOnly.bind(1, qint64(classRank[i]));
                classOnly.bind(2, rowids.at(i));
                classOnly.run();
            }
        }
    } catch (const DbError &) {
        QSqlQuery undo(db);
        undo.exec(QStringLiteral("rollback to write_ranks"));
        undo.exec(QStringLiteral("release write_ranks"));
        throw;
    }
    sql::exec(db, QStringLiteral("release write_ranks"));
}

} // namespace

void TJNJMC(const QSqlDatabase &db, const QString &suffix) {
    try {
        writeRanks(db, suffix, GradeRanks);
    } catch (const DbError &e) {
        throw AppError(GradeRankFailed + QLatin1Char('\n') + e.message());
    }
}

void TJBJMC(const QSqlDatabase &db, const QString &suffix) {
    try {
        writeRanks(db, suffix, ClassRanks);
    } catch (const DbError &e) {
        throw AppError(ClassRankFailed + QLatin1Char('\n') + e.message());
    }
}

void rankScoreTable(const QSqlDatabase &db, const QString &suffix) {
    try {
        writeRanks(db, suffix, GradeRanks | ClassRanks);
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

qint64 rankKey(double total) {
    if (!std::isfinite(total) || std::fabs(total) > 1e14)
        return 0;
    return total >= 0 ? qint64(total * 10000 + 0.5) : -qint64(0.5 - total * 10000);
}

QVector<int> competitionRanks(const QVector<double> &totals) {
    QVector<qint64> keys;
    keys.reserve(totals.size());
    for (double t : totals)
        keys.append(rankKey(t));
    QVector<qint64> sorted = keys;
    std::sort(sorted.begin(), sorted.end(), std::greater<>());
    QVector<int> ranks;
    ranks.reserve(keys.size());
    for (qint64 k : keys) {
        // The rows with a strictly higher key come first in the descending order.
        const auto higher =
            std::lower_bound(sorted.begin(), sorted.end(), k, std::greater<>()) - sorted.begin();
        ranks.append(int(higher) + 1);
    }
    return ranks;
}
