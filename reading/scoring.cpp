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

// A score row read into memory before any write.
struct Row {
    qint64 rowid = 0;
    QString kh;
    QString da;
    double zgf = 0;
    QString zgfzc;
    bool paperB = false;
};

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

QString splitMark(const QString &kmid) {
    return QStringLiteral("多科") + kmid;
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
        for (const Row &row : m_rows)
            (row.paperB ? anyB : anyA) = true;
        // Both keys are loaded before anything is written, so a missing key leaves every row as
        // it was.
        if (anyA)
            m_keyA = CreateBZDAArray(m_db, m_subject.kmid, QLatin1Char('A'));
        if (anyB)
            m_keyB = CreateBZDAArray(m_db, m_subject.kmid, QLatin1Char('B'));
        if (m_subject.TF && !m_rows.isEmpty())
            prepareSubSubjects();

        scoreRows();
        TJNJMC(m_db, m_subject.kmid);
        TJBJMC(m_db, m_subject.kmid);
        for (const Tbzdadk &sub : std::as_const(m_subs)) {
            TJNJMC(m_db, sub.code);
            TJBJMC(m_db, sub.code);
            m_report.subSubjects.append(sub.code);
        }
        return m_report;
    }

private:
    void readRows() {
        QSqlQuery q(m_db);
        q.setForwardOnly(true);
        if (!q.exec(QStringLiteral("select rowid, kh, da, zgf, zgfzc, gsbz from ") + m_table +
                    QStringLiteral(" where gsbz in ('A卷', 'B卷')")))
            throw DbError(q.lastError().text());
        while (q.next()) {
            Row row;
            row.rowid = q.value(0).toLongLong();
            row.kh = q.value(1).toString();
            row.da = q.value(2).toString();
            row.zgf = q.value(3).toDouble();
            row.zgfzc = q.value(4).toString();
            row.paperB = q.value(5).toString() == QStringLiteral("B卷");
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
            sql::exec(m_db, QStringLiteral("delete from ") + table + QStringLiteral(" where gsbz = ?"),
                      {splitMark(m_subject.kmid)});
            // An examinee who already has a row of the sub-subject's own keeps it: the insert
            // leaves an existing exam number alone.
            m_inserts.append(sql::prepare(m_db, QStringLiteral("insert or ignore into ") + table +
                                                    QStringLiteral(" (kh, bjdm, kgf, da, zgf, zcj, gsbz) "
                                                                   "values (?, ?, ?, ?, ?, ?, ?)")));
        }
    }

    void scoreRows() {
        QSqlQuery update =
            sql::prepare(m_db, QStringLiteral("update ") + m_table +
                                   QStringLiteral(" set kgf = ?, bjdm = ?, zcj = ? where rowid = ?"));
        const QString mark = splitMark(m_subject.kmid);
        for (const Row &row : std::as_const(m_rows)) {
            const ScoreKey &key = row.paperB ? m_keyB : m_keyA;
            const double kgf = key.AccountScore(1, row.da, key.count());
            const QString bjdm = getyzcbf(m_elements, row.kh, ClassElement);
            update.bindValue(0, kgf);
            update.bindValue(1, bjdm);
            update.bindValue(2, kgf + row.zgf);
            update.bindValue(3, row.rowid);
            sql::exec(update);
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
                QSqlQuery &insert = m_inserts[s];
                insert.bindValue(0, row.kh);
                insert.bindValue(1, bjdm);
                insert.bindValue(2, subKgf);
                insert.bindValue(3, subDa);
                insert.bindValue(4, subZgf);
                insert.bindValue(5, subKgf + zgf);
                insert.bindValue(6, mark);
                sql::exec(insert);
                if (insert.numRowsAffected() == 0)
                    ++m_report.keptOwnRows;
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
    QVector<QSqlQuery> m_inserts;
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
