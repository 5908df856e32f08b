#include "stats/scores/multi_subject.h"

#include "data/sql.h"
#include "data/tables.h"
#include "platform/app_error.h"
#include "platform/long_run.h"
#include "reading/ranks.h"
#include "stats/scores/single_subject.h"

#include <QCoreApplication>
#include <QHash>
#include <QSqlQuery>
#include <QSqlRecord>

#include <algorithm>
#include <optional>

namespace multisubject {

namespace {

QString column(const QString &kmid, const QString &suffix) {
    return sql::quoteIdent(QStringLiteral("km") + kmid + suffix);
}

bool isNumber(const QString &text) {
    bool ok = false;
    text.toLongLong(&ok);
    return ok;
}

// Competition ranks of the rows (by index) into ranks, counted over the given indexes.
void rankGroup(const QList<double> &totals, const QList<qsizetype> &indexes, QList<int> &ranks) {
    QVector<double> group;
    group.reserve(indexes.size());
    for (qsizetype i : indexes)
        group.append(totals[i]);
    const QVector<int> r = competitionRanks(group);
    for (qsizetype k = 0; k < indexes.size(); ++k)
        ranks[indexes[k]] = r[k];
}

} // namespace

QList<Subject> mergedSubjects(const QSqlDatabase &gradedb, const QSqlDatabase &sysdb) {
    QStringList columns;
    const QSqlRecord record = gradedb.record(tables::Total);
    for (int i = 0; i < record.count(); ++i)
        columns << record.fieldName(i);
    QList<Subject> out;
    QSqlQuery q = sql::exec(sysdb, QStringLiteral("select KMID, KMName, TFKM from KMZD order by KMID"));
    while (q.next()) {
        const Subject s{q.value(0).toString().trimmed(), q.value(1).toString().trimmed(),
                        q.value(2).toInt() != 0};
        if (columns.contains(QStringLiteral("km") + s.kmid + QStringLiteral("_zcj")))
            out.append(s);
    }
    return out;
}

std::optional<QString> filterRefusal(const Filter &f) {
    switch (f.kind) {
    case Filter::Kind::All:
        return std::nullopt;
    case Filter::Kind::Classes:
        return f.classes.isEmpty() ? std::optional<QString>(NoClassMessage) : std::nullopt;
    case Filter::Kind::Range: {
        const QString from = f.from.trimmed(), to = f.to.trimmed();
        if (from.isEmpty() || to.isEmpty())
            return NoRangeMessage;
        if (!sql::isCode(from) || !sql::isCode(to) || compareExamNumbers(to, from) < 0)
            return BadRangeMessage;
        return std::nullopt;
    }
    case Filter::Kind::Partial: {
        const QString b = f.begin.trimmed(), e = f.end.trimmed(), t = f.digits.trimmed();
        if (b.isEmpty() || e.isEmpty() || t.isEmpty())
            return NoPartialMessage;
        // Positions count from 1: a start of 0 reads nothing sensible.
        if (!isNumber(b) || !isNumber(e) || b.toInt() < 1 || b.toInt() > e.toInt())
            return BadPartialMessage;
        return std::nullopt;
    }
    }
    return std::nullopt;
}

bool needsSubset(int ticked, int listed) {
    return ticked > 0 && ticked < listed;
}

QStringList State::columnNames() const {
    QStringList names{QStringLiteral("考号"), QStringLiteral("姓名"), QStringLiteral("备注"),
                      QStringLiteral("班级"), QStringLiteral("总成绩")};
    for (const Subject &s : subjects)
        names << s.name << s.name + QStringLiteral("级名次") << s.name + QStringLiteral("班名次");
    return names;
}

QString State::sqlWithoutOrder() const {
    QStringList sources{QStringLiteral("kh"), QStringLiteral("xm"), QStringLiteral("BZ"),
                        QStringLiteral("bjdm"), QStringLiteral("zcj")};
    for (const Subject &s : subjects)
        sources << column(s.kmid, QStringLiteral("_zcj")) << column(s.kmid, QStringLiteral("_njmc"))
                << column(s.kmid, QStringLiteral("_bjmc"));
    const QStringList names = columnNames();
    QStringList out;
    for (qsizetype i = 0; i < sources.size(); ++i)
        out << sources[i] + QStringLiteral(" as ") + sql::quoteIdent(names[i]);
    QString text = QStringLiteral("select ") + out.join(QStringLiteral(", ")) + QStringLiteral(" from ") +
                   sql::quoteIdent(source);
    if (!where.isEmpty())
        text += QStringLiteral(" where ") + where;
    return text;
}

QString State::sql() const {
    switch (order) {
    case Order::GradeRank:
        return sqlWithoutOrder() + QStringLiteral(" order by njmc, kh");
    case Order::ClassRank:
        return sqlWithoutOrder() + QStringLiteral(" order by bjdm, bjmc, kh");
    case Order::ExamNumber:
        break;
    }
    return sqlWithoutOrder() + QStringLiteral(" order by kh");
}

State makeState(const QString &grade, const QList<Subject> &listed, const QList<Subject> &ticked,
                bool subsetBuilt, const Filter &filter, Order order) {
    State s;
    s.grade = grade;
    s.ticked = ticked;
    s.subjects = subsetBuilt ? ticked : listed;
    s.source = subsetBuilt ? Subset : tables::Total;
    s.order = order;
    switch (filter.kind) {
    case Filter::Kind::All:
        break;
    case Filter::Kind::Classes:
        s.where = QStringLiteral("bjdm in (") +
                  QStringList(filter.classes.size(), QStringLiteral("?")).join(u',') + QLatin1Char(')');
        for (const QString &c : filter.classes) {
            s.values << c;
            s.classLabel += c + QLatin1Char(' ');
        }
        break;
    case Filter::Kind::Range: {
        // Exam numbers compare as digit strings (length first), as the single-subject query does.
        const QString from = filter.from.trimmed(), to = filter.to.trimmed();
        const ExamNumberRange range = examNumberRange(from, to);
        s.where = range.where;
        s.values = range.values;
        break;
    }
    case Filter::Kind::Partial: {
        const int b = filter.begin.trimmed().toInt();
        const int e = filter.end.trimmed().toInt();
        s.where = QStringLiteral("substr(kh, ?, ?) = ?");
        s.values = {b, e - b + 1, filter.digits.trimmed()};
        break;
    }
    }
    return s;
}

namespace {

// One examinee of the subset, gathered in memory before zcj2 is written.
struct SubsetRow {
    QString kh;
    QVariant bjdm;
    QVariant xm, bz;
    QList<double> scores;
    QList<int> gradeRanks, classRanks;
    double total = 0;
    int gradeRank = 0, classRank = 0;
};

bool blank(const QVariant &v) {
    return v.isNull() || v.toString().trimmed().isEmpty();
}

// Grade and class ranks of the totals through the one rank helper; a row without a class code has
// no class to rank in and is first of its own.
void rankRows(QList<SubsetRow> &rows) {
    QList<double> totals;
    QList<qsizetype> all;
    QHash<QString, QList<qsizetype>> classes;
    for (qsizetype i = 0; i < rows.size(); ++i) {
        totals.append(rows[i].total);
        all.append(i);
        if (rows[i].bjdm.isNull())
            rows[i].classRank = 1;
        else
            classes[rows[i].bjdm.toString()].append(i);
    }
    QList<int> grade(rows.size()), inClass(rows.size(), 1);
    rankGroup(totals, all, grade);
    for (auto it = classes.cbegin(); it != classes.cend(); ++it)
        rankGroup(totals, it.value(), inClass);
    for (qsizetype i = 0; i < rows.size(); ++i) {
        rows[i].gradeRank = grade[i];
        rows[i].classRank = inClass[i];
    }
}

} // namespace

void buildSubset(const QSqlDatabase &db, const QSqlDatabase &sysdb, const QString &gradeNumber,
                 const QList<Subject> &ticked, LongRun &run) {
    const auto count = int(ticked.size());
    const int maximum = 3 * count + 5;
    run.setRange(0, maximum);
    int step = 0;
    const auto advance = [&](int by) {
        step += by;
        run.setValue(step);
        QCoreApplication::processEvents();
    };

    // Every examinee found in any ticked subject, in the order first met; a subject without a
    // row (or without a score) for an examinee counts 0 with ranks 0.
    QList<SubsetRow> rows;
    QHash<QString, qsizetype> index;
    for (qsizetype k = 0; k < ticked.size(); ++k) {
        QSqlQuery q = sql::exec(db, QStringLiteral("select kh, bjdm, zcj, njmc, bjmc from ") +
                                        sql::quoteIdent(tables::score(ticked[k].kmid)) +
                                        QStringLiteral(" order by rowid"));
        while (q.next()) {
            const QString kh = q.value(0).toString();
            auto it = index.find(kh);
            if (it == index.end()) {
                it = index.insert(kh, rows.size());
                SubsetRow row;
                row.kh = kh;
                row.bjdm = q.value(1);
                row.scores = QList<double>(count, 0);
                row.gradeRanks = QList<int>(count, 0);
                row.classRanks = QList<int>(count, 0);
                rows.append(row);
            }
            SubsetRow &row = rows[*it];
            // The class code is the first non-empty one: an absentee row may have none.
            if (blank(row.bjdm) && !blank(q.value(1)))
                row.bjdm = q.value(1);
            if (!q.value(2).isNull()) {
                row.scores[k] = q.value(2).toDouble();
                row.gradeRanks[k] = q.value(3).toInt();
                row.classRanks[k] = q.value(4).toInt();
            }
        }
        advance(3);
    }
    // Combined papers count in no total; with only those ticked the total is 0.
    for (SubsetRow &row : rows) {
        for (qsizetype k = 0; k < ticked.size(); ++k) {
            if (!ticked[k].tfkm)
                row.total += row.scores[k];
        }
    }
    rankRows(rows);
    advance(1);

    const QString names = tables::names(gradeNumber);
    if (hasTable(sysdb, names)) {
        const bool remarks = sysdb.record(names).contains(QStringLiteral("BZ"));
        QSqlQuery q = sql::exec(sysdb, QStringLiteral("select kh, ksname") +
                                           (remarks ? QStringLiteral(", BZ") : QString()) +
                                           QStringLiteral(" from ") + sql::quoteIdent(names));
        while (q.next()) {
            const auto it = index.constFind(q.value(0).toString());
            if (it == index.cend())
                continue;
            rows[*it].xm = q.value(1);
            if (remarks)
                rows[*it].bz = q.value(2);
        }
    }
    advance(1);

    if (hasTable(db, Subset)) {
        try {
            sql::exec(db, QStringLiteral("drop table zcj2"));
        } catch (const DbError &e) {
            throw AppError(DropSubsetFailedMessage + QLatin1Char('\n') + e.message());
        }
    }
    sql::Transaction transaction(db);
    QString columns;
    for (const Subject &s : ticked)
        columns += QLatin1Char(',') + column(s.kmid, QStringLiteral("_zcj")) + QStringLiteral(" float,") +
                   column(s.kmid, QStringLiteral("_njmc")) + QStringLiteral(" integer,") +
                   column(s.kmid, QStringLiteral("_bjmc")) + QStringLiteral(" integer");
    try {
        sql::exec(db, QStringLiteral("create table zcj2 (kh varchar(20), xm varchar(10), BZ varchar(50), "
                                     "bjdm varchar(10), zcj float, bjmc integer, njmc integer") +
                          columns + QLatin1Char(')'));
        sql::exec(db, QStringLiteral("create unique index zcj_kh on zcj2 (kh)"));
    } catch (const DbError &e) {
        throw AppError(CreateSubsetFailedMessage + QLatin1Char('\n') + e.message());
    }
    const int width = 7 + 3 * count;
    QSqlQuery insert = sql::prepare(db, QStringLiteral("insert into zcj2 values (") +
                                            QStringList(width, QStringLiteral("?")).join(QLatin1Char(',')) +
                                            QLatin1Char(')'));
    const qsizetype chunk = std::max<qsizetype>(1, rows.size() / 3 + 1);
    for (qsizetype i = 0; i < rows.size(); ++i) {
        const SubsetRow &r = rows[i];
        const QVariantList head{r.kh, r.xm, r.bz, r.bjdm, r.total, r.classRank, r.gradeRank};
        for (int c = 0; c < 7; ++c)
            insert.bindValue(c, head[c]);
        for (int k = 0; k < count; ++k) {
            insert.bindValue(7 + 3 * k, r.scores[k]);
            insert.bindValue(8 + 3 * k, r.gradeRanks[k]);
            insert.bindValue(9 + 3 * k, r.classRanks[k]);
        }
        sql::exec(insert);
        if ((i + 1) % chunk == 0)
            advance(step < maximum - 1 ? 1 : 0);
    }
    transaction.commit();
    run.setValue(maximum);
}

double fullMark(const QSqlDatabase &gradedb, const QList<Subject> &ticked, const QList<Subject> &shown) {
    double total = 0;
    for (const Subject &s : ticked.isEmpty() ? shown : ticked) {
        if (s.tfkm)
            continue;
        const QVariant zfs =
            sql::scalar(gradedb, QStringLiteral("select zfs from csk where kmmc = ?"), {s.name});
        const QString text = zfs.toString().trimmed();
        if (text.isEmpty())
            continue;
        bool ok = false;
        const double v = text.toDouble(&ok);
        if (!ok)
            throw AppError(QStringLiteral("科目“%1”的满分“%2”不是有效的数字").arg(s.name, text));
        total += v;
    }
    return total;
}

StandardScoresRun multiStandardScores(const QSqlDatabase &db, const State &state,
                                      const zscores::ZeroClassQuestion &askZeroClass) {
    sql::exec(db, QStringLiteral("drop table if exists zcjbzf"));
    QString columns, copied;
    for (const Subject &s : state.ticked) {
        columns += QLatin1Char(',') + column(s.kmid, QStringLiteral("_zcj")) + QStringLiteral(" float,") +
                   column(s.kmid, QStringLiteral("_njbzf")) + QStringLiteral(" float,") +
                   column(s.kmid, QStringLiteral("_bjbzf")) + QStringLiteral(" float");
        copied += QLatin1Char(',') + column(s.kmid, QStringLiteral("_zcj"));
    }
    try {
        if (state.ticked.isEmpty())
            throw DbError(QStringLiteral("没有选中任何科目"));
        sql::exec(db, QStringLiteral("create table zcjbzf (kh varchar(20), xm varchar(20), bjdm varchar(10), "
                                     "zcj float, bjmc integer, njmc integer, njbzf float, bjbzf float") +
                          columns + QLatin1Char(')'));
        sql::exec(db, QStringLiteral("insert into zcjbzf (kh, xm, bjdm, zcj, bjmc, njmc") + copied +
                          QStringLiteral(") select kh, xm, bjdm, zcj, bjmc, njmc") + copied +
                          QStringLiteral(" from ") + sql::quoteIdent(state.source));
    } catch (const DbError &e) {
        throw AppError(zscores::TotalTableFailedMessage + QLatin1Char('\n') + e.message());
    }
    const QString table = QStringLiteral("zcjbzf");
    StandardScoresRun run;
    run.total = zscores::writeStandardScores(
        db, table, {QStringLiteral("zcj"), QStringLiteral("njbzf"), QStringLiteral("bjbzf")}, askZeroClass);
    if (run.total != zscores::Outcome::Done)
        return run;
    for (const Subject &s : state.ticked) {
        const QString k = QStringLiteral("km") + s.kmid;
        run.subjects = zscores::writeStandardScores(
            db, table,
            {k + QStringLiteral("_zcj"), k + QStringLiteral("_njbzf"), k + QStringLiteral("_bjbzf")},
            askZeroClass);
        if (run.subjects != zscores::Outcome::Done) {
            run.subjectStopped = s.name;
            break;
        }
    }
    return run;
}

QList<std::pair<QString, QString>> standardColumns(const State &state) {
    QList<std::pair<QString, QString>> out{{QStringLiteral("kh"), QStringLiteral("考号")},
                                           {QStringLiteral("xm"), QStringLiteral("姓名")},
                                           {QStringLiteral("bjdm"), QStringLiteral("班级")},
                                           {QStringLiteral("zcj"), QStringLiteral("总成绩|成绩")},
                                           {QStringLiteral("njmc"), QStringLiteral("总成绩|年级名次")},
                                           {QStringLiteral("bjmc"), QStringLiteral("总成绩|班级名次")},
                                           {QStringLiteral("njbzf"), QStringLiteral("总成绩|年级标准分")},
                                           {QStringLiteral("bjbzf"), QStringLiteral("总成绩|班级标准分")}};
    for (const Subject &s : state.ticked) {
        const QString k = QStringLiteral("km") + s.kmid;
        out.append({k + QStringLiteral("_zcj"), s.name + QStringLiteral("|成绩")});
        out.append({k + QStringLiteral("_njbzf"), s.name + QStringLiteral("|年级标准分")});
        out.append({k + QStringLiteral("_bjbzf"), s.name + QStringLiteral("|班级标准分")});
    }
    return out;
}

QString standardQuery(const State &state) {
    QStringList fields;
    for (const auto &[field, title] : standardColumns(state))
        fields << sql::quoteIdent(field);
    QString text =
        QStringLiteral("select ") + fields.join(QStringLiteral(", ")) + QStringLiteral(" from zcjbzf");
    if (!state.where.isEmpty())
        text += QStringLiteral(" where ") + state.where;
    switch (state.order) {
    case Order::GradeRank:
        return text + QStringLiteral(" order by njmc, kh");
    case Order::ClassRank:
        return text + QStringLiteral(" order by bjdm, bjmc, kh");
    case Order::ExamNumber:
        break;
    }
    return text + QStringLiteral(" order by kh");
}

} // namespace multisubject
