#pragma once

#include "platform/large_pages.h"

#include <QSqlDatabase>
#include <QString>
#include <QVector>

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

// Ranks of a score table "cj" + suffix over its totals zcj: competition ranks (one plus the number
// of rows with a strictly higher total), a row without a total counting as 0, totals compared after
// rounding to four decimals so that totals that print alike share a rank; the table ranks and
// competitionRanks() below agree exactly. Each reads the table once, counts the ranks in memory
// and writes only the rows whose ranks change, under a savepoint: it happens whole or not at all,
// inside a running transaction or not.

inline const QString GradeRankFailed = QStringLiteral("总成绩库中统计年级名次失败!");
inline const QString ClassRankFailed = QStringLiteral("不能统计班级名次！");

// Grade ranks into njmc over every row of the table, absentees and unscored rows included.
// Raises AppError GradeRankFailed (with the database's reason).
void TJNJMC(const QSqlDatabase &db, const QString &suffix);
// Class ranks into bjmc: the rows of each class code apart; rows whose class code is blank keep
// their bjmc. Raises AppError ClassRankFailed (with the database's reason).
void TJBJMC(const QSqlDatabase &db, const QString &suffix);

// The same on the data module's grade connection.
void TJNJMC(const QString &suffix);
void TJBJMC(const QString &suffix);

// A total as ranks compare it: in ten-thousandths (rounded to four decimals, halves away from
// zero), beyond the range of 64-bit integers the nearest end of it; exactly what the database
// computes as RankKeySql for a total stored as this number.
qint64 rankKey(double total);

// The rank key of column zcj computed by the database: a missing total counts as 0, a total stored
// as text keys as the database reads it as a number. For a number it is rankKey.
extern const QString RankKeySql;
// Whether the row's class code bjdm is not blank, computed by the database.
extern const QString ClassedSql;
// Whether a class code given as text is not blank as ClassedSql sees it: a null view is blank.
bool classedCode(std::string_view bjdm);

// The rank a rank column of the current row holds as the comparison "is not" sees it against a
// rank: the rank, or 0 when it holds none (NULL, text, a fraction, a number out of range).
qint32 storedRank(sqlite3_stmt *st, int col);

// The number of rows to expect in a table (quoted), read cheaply from its largest rowid: a hint for
// memory to reserve. Raises DbError.
std::size_t rowCountHint(sqlite3 *handle, const QString &table);

// The grade and class ranks of one score table, counted in memory from its rows fed one by one
// in storage order (by a read the caller makes anyway), and written only where they differ from
// the ranks the rows hold. Per row it keeps its rank key, its class and the ranks it holds (about
// 24 bytes) and its rowid only once the rowids have a gap.
class RankCounter {
public:
    enum Kinds { GradeRanks = 1, ClassRanks = 2 };
    // expectedRows is a hint for the memory to reserve.
    RankCounter(int kinds, std::size_t expectedRows);

    // The places of a row's columns in a statement's result.
    struct Columns {
        int rowid, zcj, njmc, bjmc, bjdm;
    };
    // The next row, from the current row of a statement: its total, ranks and class code as it
    // holds them. A total stored as text is keyed by the database when the ranks are written.
    void add(sqlite3_stmt *st, const Columns &columns);

    // The next row: its rowid, rank key, the ranks it holds (storedRank), and its class code:
    // classed when it is not blank, then its SQLite type and bytes (rows share a class when their
    // codes are equal as the database compares them: the same type and the same bytes).
    void add(qint64 rowid, qint64 key, qint32 heldGrade, qint32 heldClass, bool classed, int classType,
             std::string_view classBytes);

    // Counts the competition ranks (one plus the number of rows with a strictly higher key, over
    // all rows for grade ranks, over the rows of the same class for class ranks; a row whose class
    // code is blank keeps its class rank) and writes the changed ones to the table (quoted), so
    // that it happens whole or not at all: under a savepoint of its own, or, when the caller's
    // transaction is rolled back on any failure anyway, without one (a savepoint over pages the
    // transaction has already changed copies each of them once more). Raises DbError.
    enum class Undo { OwnSavepoint, CallersTransaction };
    void write(const QSqlDatabase &db, const QString &table, Undo undo = Undo::OwnSavepoint);
    // Counts the ranks of rows added with their keys (none keyed later) without writing them, for
    // rows that are yet to be written: then gradeRank and classRank give the ranks due of the row
    // added at place `at` (0 for a rank of a kind not counted; a row whose class code is blank
    // keeps the class rank it held).
    void count();
    qint32 gradeRank(std::size_t at) const { return m_grade ? m_gradeRank[at] : 0; }
    qint32 classRank(std::size_t at) const { return m_classes ? m_classRank[at] : 0; }

    // What write does before it writes, for a caller that writes the ranks together with columns of
    // its own: the totals stored as text keyed by the table (quoted), the ranks due counted. Per
    // row by place, whether its grade or class rank changed and whether it is classed; rowidAt,
    // gradeRank and classRank then give what to write (write: a classed row takes both ranks, a row
    // whose class code is blank its grade rank alone). Raises DbError.
    enum : quint8 { GradeChanged = 1, ClassChanged = 2, Classed = 4 };
    template <typename T> using Rows = std::vector<T, LargePageAllocator<T>>;
    Rows<quint8> countDue(const QSqlDatabase &db, const QString &table);
    qint64 rowidAt(std::size_t at) const;

private:
    // A row as the ranks are counted: its key, its place, its class from 0 (-1: blank class code).
    struct Entry {
        qint64 key;
        quint32 at;
        qint32 cls;
    };
    // Counts the ranks due into m_gradeRank and m_classRank; per row whether they changed.
    Rows<quint8> countRanks();

    bool m_grade, m_classes;
    Rows<Entry> m_entries;
    Rows<qint32> m_gradeRank, m_classRank; // the ranks held, then the ranks due
    // Rowids by place: the first one while they run without a gap, every one from the first gap on.
    bool m_gapped = false;
    qint64 m_firstRowid = 0;
    Rows<qint64> m_rowids;
    std::vector<std::size_t> m_keyedLater; // places of rows whose total is stored as text
    std::unordered_map<std::string, qint32> m_classIds;
    std::string m_code, m_lastCode;
    qint32 m_lastClass = -1;
};

// Competition ranks of a list of totals, compared by rankKey: {98, 95, 95, 90} gives {1, 2, 2, 4}.
QVector<int> competitionRanks(const QVector<double> &totals);

// Both ranks in one pass over the table: what TJNJMC and then TJBJMC write. Raises AppError
// GradeRankFailed (with the database's reason). `undo` as for RankCounter::write.
void rankScoreTable(const QSqlDatabase &db, const QString &suffix,
                    RankCounter::Undo undo = RankCounter::Undo::OwnSavepoint);
