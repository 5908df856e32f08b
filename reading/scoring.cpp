#include "reading/scoring.h"

#include "data/sql.h"
#include "reading/answer_key.h"
#include "reading/ranks.h"
#include "reading/score_tables.h"

#include <QHash>
#include <QSqlError>
#include <QSqlQuery>

#include <cmath>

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

// A row of the score table read into memory before any write.
struct Row {
    qint64 rowid = 0;
    QString kh;
    QString da;
    double zgf = 0;
    QString zgfzc;
    bool scored = false; // an "A卷" or "B卷" row
    bool paperB = false;
    double kgf = 0;
    double zcj = 0;      // the total ranks compare (a row without one counts 0)
    QVariant bjdm;       // class code (scored rows: the class segment of kh)
    QVariant njmc, bjmc; // ranks as read, then as they are to be written
    bool ranksChanged = false;
};

// A row of a sub-subject's score table: one this paper writes (pending), or one already there.
struct SubRow {
    qint64 rowid = 0;
    QString kh;
    bool ours = false;    // not the sub-subject's own marking: the split's to write
    bool pending = false; // to be written by this run
    double kgf = 0;
    QString da;
    QVariant zgf;
    double zcj = 0;
    QVariant bjdm;
    QVariant njmc, bjmc;
    bool ranksChanged = false;
};

// A sub-subject's score table as this run sees it.
struct SubTable {
    QString table; // quoted name
    QVector<SubRow> rows;
    QHash<QString, qsizetype> byKh;
};

void setRank(bool &changed, QVariant &stored, int rank) {
    if (stored.isNull() || stored.toInt() != rank) {
        stored = rank;
        changed = true;
    }
}

// Grade ranks over every row and class ranks per non-blank class code, by the rank helper: the
// ranks TJNJMC and TJBJMC give, computed in memory so that each row is written once.
template <typename R> void rankAll(QVector<R> &rows) {
    QVector<double> totals;
    totals.reserve(rows.size());
    QHash<QString, QVector<qsizetype>> classes;
    for (qsizetype i = 0; i < rows.size(); ++i) {
        totals.append(rows[i].zcj);
        const QString bjdm = rows[i].bjdm.toString();
        if (!bjdm.trimmed().isEmpty())
            classes[bjdm].append(i);
    }
    const QVector<int> grade = competitionRanks(totals);
    for (qsizetype i = 0; i < rows.size(); ++i)
        setRank(rows[i].ranksChanged, rows[i].njmc, grade[i]);
    for (const QVector<qsizetype> &members : std::as_const(classes)) {
        QVector<double> classTotals;
        classTotals.reserve(members.size());
        for (qsizetype i : members)
            classTotals.append(totals[i]);
        const QVector<int> ranks = competitionRanks(classTotals);
        for (qsizetype j = 0; j < members.size(); ++j)
            setRank(rows[members[j]].ranksChanged, rows[members[j]].bjmc, ranks[j]);
    }
}

// The two-digit part `part` (from 1) of a three-part subjective field; 0 when blank or absent.
double subjectivePart(const QString &zgfzc, int part) {
    const QString digits = zgfzc.mid(2 * (part - 1), 2).trimmed();
    return digits.isEmpty() ? 0.0 : digits.toDouble();
}

} // namespace

ScoreKey::ScoreKey(QVector<TScore> rows) : m_rows(std::move(rows)) {
    m_cells.assign(std::size_t(m_rows.size()) * Stride, 0.0);
    for (qsizetype r = 0; r < m_rows.size(); ++r)
        std::copy(m_rows[r].scores.begin(), m_rows[r].scores.end(), m_cells.begin() + r * Stride);
}

double ScoreKey::cell(int row, QChar code) const {
    if (row < 1 || row > count())
        return 0.0;
    return m_cells[std::size_t(row - 1) * Stride + cellIndex()(code)];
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

ScoreKey CreateBZDAArray(const QSqlDatabase &db, const QString &kmid, QChar paper) {
    QString columns;
    for (const QString &name : AnswerComboNames())
        columns += QStringLiteral(", ") + sql::quoteIdent(name);
    QSqlQuery q(db);
    try {
        q = sql::exec(db, QStringLiteral("select th, da") + columns + QStringLiteral(" from ") +
                              sql::quoteIdent(keyTableName(kmid, paper)) + QStringLiteral(" order by th"));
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
                                    sql::quoteIdent(keyTableName(kmid, QLatin1Char('A'))) +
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
                                    sql::quoteIdent(keyTableName(kmid, QLatin1Char('A'))) +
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

bool ownMarking(const QString &gsbz) {
    return gsbz == QStringLiteral("A卷") || gsbz == QStringLiteral("B卷") || gsbz == QStringLiteral("缺考");
}

namespace {

// Everything one scoring run writes, prepared once.
class ScoringRun {
public:
    ScoringRun(const QSqlDatabase &db, const ScoringSubject &subject, const QVector<TElement> &elements)
        : m_db(db), m_subject(subject), m_elements(elements),
          m_table(sql::quoteIdent(sql::codeTable(QStringLiteral("cj"), subject.kmid))) {}

    ScoringReport run() {
        if (!CreatCjkTablb(m_db, m_subject.kmid))
            throw AppError(CreateScoreTableFailed);
        readRows();
        bool anyA = false, anyB = false;
        for (const Row &row : std::as_const(m_rows)) {
            if (row.scored)
                (row.paperB ? anyB : anyA) = true;
        }
        // Both keys are loaded before anything is written, so a missing key leaves every row as
        // it was.
        if (anyA)
            m_keyA = CreateBZDAArray(m_db, m_subject.kmid, QLatin1Char('A'));
        if (anyB)
            m_keyB = CreateBZDAArray(m_db, m_subject.kmid, QLatin1Char('B'));
        if (m_subject.TF && (anyA || anyB))
            prepareSubSubjects();

        scoreRows();
        rankAll(m_rows);
        writeRows();
        for (qsizetype s = 0; s < m_subs.size(); ++s) {
            rankAll(m_subTables[s].rows);
            writeSubTable(m_subTables[s]);
            m_report.subSubjects.append(m_subs[s].code);
        }
        return m_report;
    }

private:
    void readRows() {
        QSqlQuery q(m_db);
        q.setForwardOnly(true);
        if (!q.exec(QStringLiteral("select rowid, kh, da, zgf, zgfzc, gsbz, zcj, bjdm, njmc, bjmc from ") +
                    m_table))
            throw DbError(q.lastError().text());
        const QString paperA = QStringLiteral("A卷"), paperB = QStringLiteral("B卷");
        while (q.next()) {
            Row row;
            row.rowid = q.value(0).toLongLong();
            const QString gsbz = q.value(5).toString();
            row.paperB = gsbz == paperB;
            row.scored = row.paperB || gsbz == paperA;
            if (row.scored) {
                row.kh = q.value(1).toString();
                row.da = q.value(2).toString();
                row.zgf = q.value(3).toDouble();
                row.zgfzc = q.value(4).toString();
            } else {
                row.zcj = q.value(6).toDouble();
                row.bjdm = q.value(7);
            }
            row.njmc = q.value(8);
            row.bjmc = q.value(9);
            m_rows.append(std::move(row));
        }
    }

    void prepareSubSubjects() {
        m_subs = subSubjectList(m_db, m_subject.kmid);
        for (const Tbzdadk &sub : std::as_const(m_subs)) {
            if (!sql::isCode(sub.code) || sub.code == m_subject.kmid)
                throw AppError(QStringLiteral("分科代码无效：") + sub.code);
            if (!CreatCjkTablb(m_db, sub.code))
                throw AppError(CreateScoreTableFailed);
            const QString table = sql::quoteIdent(QStringLiteral("cj") + sub.code);
            // Every row that is not the sub-subject's own marking belongs to the split: the rows
            // of examinees this paper does not score go, the others are overwritten in place below.
            sql::exec(m_db, QStringLiteral("delete from ") + table +
                                QStringLiteral(" where coalesce(gsbz, '') not in ('A卷', 'B卷', '缺考') and "
                                               "kh not in (select kh from ") +
                                m_table + QStringLiteral(" where gsbz in ('A卷', 'B卷'))"));
            SubTable loaded;
            loaded.table = table;
            QSqlQuery q(m_db);
            q.setForwardOnly(true);
            if (!q.exec(QStringLiteral("select rowid, kh, zcj, bjdm, njmc, bjmc, gsbz from ") + table))
                throw DbError(q.lastError().text());
            while (q.next()) {
                SubRow row;
                row.rowid = q.value(0).toLongLong();
                row.kh = q.value(1).toString();
                row.zcj = q.value(2).toDouble();
                row.bjdm = q.value(3);
                row.njmc = q.value(4);
                row.bjmc = q.value(5);
                row.ours = !ownMarking(q.value(6).toString());
                loaded.byKh.insert(row.kh, loaded.rows.size());
                loaded.rows.append(std::move(row));
            }
            m_subTables.append(std::move(loaded));
        }
    }

    // Objective scores and totals of the scored rows, and their sub-subject rows.
    void scoreRows() {
        for (Row &row : m_rows) {
            if (!row.scored)
                continue;
            const ScoreKey &key = row.paperB ? m_keyB : m_keyA;
            row.kgf = key.AccountScore(1, row.da, key.count());
            row.zcj = row.kgf + row.zgf;
            const QString bjdm = getyzcbf(m_elements, row.kh, ClassElement);
            row.bjdm = bjdm;
            ++(row.paperB ? m_report.rowsB : m_report.rowsA);

            for (qsizetype s = 0; s < m_subs.size(); ++s) {
                const Tbzdadk &sub = m_subs[s];
                double subKgf = 0.0;
                QString subDa(QLatin1String(""));
                for (int q : sub.questions) {
                    if (q < 1 || q > row.da.size())
                        continue;
                    const QChar code = row.da[q - 1];
                    subKgf += roundScore(key.cell(q, code));
                    subDa += code;
                }
                subKgf = roundScore(subKgf);
                QVariant subZgf;
                double zgf = 0.0;
                if (m_subject.TF6) {
                    zgf = subjectivePart(row.zgfzc, sub.part);
                    subZgf = zgf;
                }
                SubTable &table = m_subTables[s];
                const auto found = table.byKh.constFind(row.kh);
                // An examinee who has a row of the sub-subject's own keeps it.
                if (found != table.byKh.constEnd() && !table.rows[*found].ours) {
                    ++m_report.keptOwnRows;
                    continue;
                }
                if (found == table.byKh.constEnd()) {
                    table.byKh.insert(row.kh, table.rows.size());
                    table.rows.append(SubRow{});
                }
                SubRow &out = table.rows[found == table.byKh.constEnd() ? table.rows.size() - 1 : *found];
                out.kh = row.kh;
                out.ours = out.pending = true;
                out.kgf = subKgf;
                out.da = subDa;
                out.zgf = subZgf;
                out.zcj = subKgf + zgf;
                out.bjdm = bjdm;
            }
        }
    }

    // Scored rows get their scores, class code and ranks; other rows (absentees) only ranks that
    // changed.
    void writeRows() {
        QSqlQuery scored = sql::prepare(
            m_db, QStringLiteral("update ") + m_table +
                      QStringLiteral(" set kgf = ?, bjdm = ?, zcj = ?, njmc = ?, bjmc = ? where rowid = ?"));
        QSqlQuery ranked = sql::prepare(m_db, QStringLiteral("update ") + m_table +
                                                  QStringLiteral(" set njmc = ?, bjmc = ? where rowid = ?"));
        for (const Row &row : std::as_const(m_rows)) {
            if (row.scored) {
                scored.bindValue(0, row.kgf);
                scored.bindValue(1, row.bjdm);
                scored.bindValue(2, row.zcj);
                scored.bindValue(3, row.njmc);
                scored.bindValue(4, row.bjmc);
                scored.bindValue(5, row.rowid);
                sql::exec(scored);
            } else if (row.ranksChanged) {
                ranked.bindValue(0, row.njmc);
                ranked.bindValue(1, row.bjmc);
                ranked.bindValue(2, row.rowid);
                sql::exec(ranked);
            }
        }
    }

    // Rows of this paper are written whole with their ranks and an empty paper version (inserted,
    // or overwritten when the row is not the sub-subject's own marking); the sub-subject's own rows
    // get only ranks that changed.
    void writeSubTable(const SubTable &table) {
        QSqlQuery insert = sql::prepare(m_db, QStringLiteral("insert into ") + table.table +
                                                  QStringLiteral(" (kh, bjdm, kgf, da, zgf, zcj, njmc, bjmc) "
                                                                 "values (?, ?, ?, ?, ?, ?, ?, ?)"));
        // A row that is not the sub-subject's own (written by an earlier split, by a subjective
        // merge, for a registered examinee without a card) is overwritten whole, as a fresh row
        // would be.
        QSqlQuery rewrite = sql::prepare(
            m_db, QStringLiteral("update ") + table.table +
                      QStringLiteral(" set bjdm = ?, kgf = ?, da = ?, zgf = ?, zcj = ?, njmc = ?, bjmc = ?, "
                                     "gsbz = null, xm = null, zgfzc = null, qk = null where rowid = ?"));
        QSqlQuery ranked = sql::prepare(m_db, QStringLiteral("update ") + table.table +
                                                  QStringLiteral(" set njmc = ?, bjmc = ? where rowid = ?"));
        for (const SubRow &row : table.rows) {
            if (row.pending) {
                // The same values in the same order for both; the insert starts with kh, the rewrite
                // ends with the rowid.
                QSqlQuery &q = row.rowid == 0 ? insert : rewrite;
                int at = 0;
                if (row.rowid == 0)
                    q.bindValue(at++, row.kh);
                for (const QVariant &v : {QVariant(row.bjdm), QVariant(row.kgf), QVariant(row.da), row.zgf,
                                          QVariant(row.zcj), row.njmc, row.bjmc})
                    q.bindValue(at++, v);
                if (row.rowid != 0)
                    q.bindValue(at, row.rowid);
                sql::exec(q);
            } else if (row.ranksChanged) {
                ranked.bindValue(0, row.njmc);
                ranked.bindValue(1, row.bjmc);
                ranked.bindValue(2, row.rowid);
                sql::exec(ranked);
            }
        }
    }

    QSqlDatabase m_db;
    const ScoringSubject &m_subject;
    const QVector<TElement> &m_elements;
    QString m_table;
    QVector<Row> m_rows;
    ScoreKey m_keyA, m_keyB;
    QVector<Tbzdadk> m_subs;
    QVector<SubTable> m_subTables;
    ScoringReport m_report;
};

} // namespace

ScoringReport InsertCJBdate(const QSqlDatabase &db, const ScoringSubject &subject,
                            const QVector<TElement> &elements) {
    ScoringReport report;
    try {
        sql::Transaction t(db);
        report = ScoringRun(db, subject, elements).run();
        t.commit();
    } catch (const DbError &e) {
        throw AppError(ScoreWriteFailed + QLatin1Char('\n') + e.message());
    }
    return report;
}
