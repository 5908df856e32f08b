#include "stats/scores/multi_subject.h"

#include "data/score_columns.h"
#include "data/score_sum.h"
#include "data/sql.h"
#include "data/sqlite_statement.h"
#include "data/tables.h"
#include "platform/app_error.h"
#include "platform/long_run.h"
#include "stats/scores/single_subject.h"

#include <QSqlQuery>
#include <QSqlRecord>

#include <QScopeGuard>

#include <algorithm>
#include <cmath>
#include <optional>
#include <string>
#include <unordered_map>

namespace multisubject {

namespace {

QString column(const QString &kmid, const QString &suffix) {
    return sql::quoteIdent(QStringLiteral("km") + kmid + suffix);
}

// The fixed columns of the table, before the three of each subject.
const QList<FieldTitle> &fixedColumns() {
    using enum ScoreColumn;
    static const QList<FieldTitle> columns = scoreColumns({ExamNumber, Name, Remark, Class, Total});
    return columns;
}

bool isNumber(const QString &text) {
    bool ok = false;
    text.toLongLong(&ok);
    return ok;
}

} // namespace

QList<SubjectRef> mergedSubjects(const QSqlDatabase &gradedb, const QSqlDatabase &sysdb) {
    QStringList columns;
    const QSqlRecord record = gradedb.record(tables::Total);
    for (int i = 0; i < record.count(); ++i)
        columns << record.fieldName(i);
    QList<SubjectRef> out;
    for (const SubjectRef &s : subjectList(sysdb)) {
        if (columns.contains(QStringLiteral("km") + s.code + QStringLiteral("_zcj")))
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
    QStringList names = titlesOf(fixedColumns());
    for (const SubjectRef &s : subjects)
        names << s.name << s.name + QStringLiteral("级名次") << s.name + QStringLiteral("班名次");
    return names;
}

QStringList State::sources() const {
    QStringList out;
    for (const FieldTitle &c : fixedColumns())
        out << c.field;
    for (const SubjectRef &s : subjects)
        out << column(s.code, QStringLiteral("_zcj")) << column(s.code, QStringLiteral("_njmc"))
            << column(s.code, QStringLiteral("_bjmc"));
    return out;
}

QString State::sqlWithoutOrder() const {
    const QStringList from = sources();
    const QStringList names = columnNames();
    QStringList out;
    for (qsizetype i = 0; i < from.size(); ++i)
        out << from[i] + QStringLiteral(" as ") + sql::quoteIdent(names[i]);
    QString text = QStringLiteral("select ") + out.join(QStringLiteral(", ")) + QStringLiteral(" from ") +
                   sql::quoteIdent(source);
    if (!where.isEmpty())
        text += QStringLiteral(" where ") + where;
    return text;
}

QString State::orderClause() const {
    switch (order) {
    case Order::GradeRank:
        return QStringLiteral("njmc, kh");
    case Order::ClassRank:
        return QStringLiteral("bjdm, bjmc, kh");
    case Order::ExamNumber:
        break;
    }
    return QStringLiteral("kh");
}

QString State::sql() const {
    return sqlWithoutOrder() + QStringLiteral(" order by ") + orderClause();
}

PagedQuery State::paged() const {
    return {sql::quoteIdent(source), sources(), where, values, orderClause()};
}

State makeState(const QString &grade, const QList<SubjectRef> &listed, const QList<SubjectRef> &ticked,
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

// The statement that fills zcj2: one row per exam number found in any ticked subject, its class
// code the first non-empty one in list order (else the code of the first subject that holds the
// examinee), the total over the subjects that are not combined papers (exact to the scores'
// decimals: scoresum), and each subject's score
// and ranks as stored, 0 for all three where the subject has no score for the examinee. The
// total's competition ranks come from window functions: rank() is one plus the number of strictly
// higher totals; a row without a class code is first of its own class. names is the attached name
// table, or empty; namesKeyed that it holds an exam number once (a unique index on kh): then it is
// joined as it is, read in exam number order along its index, rather than grouped by exam number
// into a temporary table that needs an index of its own, a sort that grows faster than the rows.
QString subsetInsert(const QList<SubjectRef> &ticked, const QString &names, bool remarks, bool namesKeyed) {
    QStringList keys, firstCode, anyCode, values, joins, total, targets, outputs;
    for (qsizetype k = 0; k < ticked.size(); ++k) {
        const QString c = QStringLiteral("c%1").arg(k);
        const QString table = sql::quoteIdent(tables::score(ticked[k].code));
        keys << QStringLiteral("select kh from ") + table;
        firstCode << QStringLiteral("case when trim(%1.bjdm) <> '' then %1.bjdm end").arg(c);
        anyCode << QStringLiteral("when %1.kh is not null then %1.bjdm").arg(c);
        values << QStringLiteral("case when %1.zcj is null then 0 else %1.zcj end as s%2, "
                                 "case when %1.zcj is null then 0 else %1.njmc end as n%2, "
                                 "case when %1.zcj is null then 0 else %1.bjmc end as b%2")
                      .arg(c)
                      .arg(k);
        joins << QStringLiteral(" left join %1 as %2 on %2.kh = k.kh").arg(table, c);
        if (!ticked[k].combined)
            total << QStringLiteral("%1.zcj").arg(c);
        targets << column(ticked[k].code, QStringLiteral("_zcj"))
                << column(ticked[k].code, QStringLiteral("_njmc"))
                << column(ticked[k].code, QStringLiteral("_bjmc"));
        outputs << QStringLiteral("s%1, n%1, b%1").arg(k);
    }
    // Ordered by exam number, the union merges the subjects' key indexes in one pass instead of
    // collecting every subject's exam numbers in a temporary index (the same rows, in the same
    // order).
    QString from = QStringLiteral(" from (") + keys.join(QStringLiteral(" union ")) +
                   QStringLiteral(" order by 1) as k") + joins.join(QString());
    if (!names.isEmpty() && namesKeyed)
        from += QStringLiteral(" left join ") + names + QStringLiteral(" as n on n.kh = k.kh");
    else if (!names.isEmpty())
        from += QStringLiteral(" left join (select kh, ksname") +
                (remarks ? QStringLiteral(", BZ") : QString()) + QStringLiteral(" from ") + names +
                QStringLiteral(" group by kh) as n on n.kh = k.kh");
    const QString rows = QStringLiteral("select k.kh as kh, ") +
                         (names.isEmpty() ? QStringLiteral("null") : QStringLiteral("n.ksname")) +
                         QStringLiteral(" as xm, ") +
                         (!names.isEmpty() && remarks ? QStringLiteral("n.BZ") : QStringLiteral("null")) +
                         QStringLiteral(" as bz, coalesce(") + firstCode.join(QStringLiteral(", ")) +
                         QStringLiteral(", case ") + anyCode.join(QLatin1Char(' ')) +
                         QStringLiteral(" end) as bjdm, scoresum(") + total.join(QStringLiteral(", ")) +
                         QStringLiteral(") as total, ") + values.join(QStringLiteral(", ")) + from;
    return QStringLiteral("insert into zcj2 (kh, xm, BZ, bjdm, zcj, bjmc, njmc, ") +
           targets.join(QStringLiteral(", ")) +
           QStringLiteral(
               ") select kh, xm, bz, bjdm, total, case when bjdm is null then 1 else rank() over "
               "(partition by bjdm order by total desc) end, rank() over (order by total desc), ") +
           outputs.join(QStringLiteral(", ")) + QStringLiteral(" from (") + rows + QLatin1Char(')');
}

// Whether each row of a table is one exam number: a unique index, not partial, on kh alone.
bool keyedByExamNumber(const QSqlDatabase &db, const QString &table) {
    return sql::scalar(
               db,
               QStringLiteral("select exists (select 1 from pragma_index_list(?1) l where l.\"unique\" and "
                              "not l.partial and (select count(*) from pragma_index_info(l.name)) = 1 "
                              "and (select name from pragma_index_info(l.name)) = 'kh' collate nocase)"),
               {table})
        .toBool();
}

// The page caches (main and temporary store, each) of the multi-subject builds. They run while the
// windows are open, so they stay small beside what a window holds: larger caches save little time,
// as the sorts spill to the temporary store in order and the tables are written in order.
constexpr int WindowCacheKiB = 16 * 1024;

// SQLite's virtual-machine steps per examinee and subject of the subset build, for its progress.
constexpr qint64 SubsetStepsPerCell = 120;

} // namespace

bool buildSubset(const QSqlDatabase &db, const QSqlDatabase &sysdb, const QString &gradeNumber,
                 const QList<SubjectRef> &ticked, LongRun &run) {
    const auto count = int(ticked.size());
    const int maximum = 3 * count + 5;
    run.setRange(0, maximum);
    run.setValue(0);
    sqlite3 *handle = sqlitedb::handleOf(db);
    const sqlitedb::BulkCache cache(handle, WindowCacheKiB);

    // Names and remarks come from the system database's name table, attached for the statement.
    const QString nameTable = tables::names(gradeNumber);
    std::optional<sql::Attachment> names;
    bool remarks = false, namesKeyed = false;
    if (hasTable(sysdb, nameTable)) {
        remarks = sysdb.record(nameTable).contains(QStringLiteral("BZ"));
        namesKeyed = keyedByExamNumber(sysdb, nameTable);
        names.emplace(db, sysdb.databaseName(), QStringLiteral("sysnames"));
    }
    qint64 examinees = 0;
    for (const SubjectRef &s : ticked)
        examinees = std::max(examinees, sql::scalar(db, QStringLiteral("select max(rowid) from ") +
                                                            sql::quoteIdent(tables::score(s.code)))
                                            .toLongLong());
    scoresum::install(db);
    run.setValue(1);

    // One transaction from the drop to the index: a stop or a failure leaves the previous zcj2.
    sql::Transaction transaction(db);
    if (hasTable(db, Subset)) {
        try {
            sql::exec(db, QStringLiteral("drop table zcj2"));
        } catch (const DbError &e) {
            throw AppError(DropSubsetFailedMessage + QLatin1Char('\n') + e.message());
        }
    }
    run.setValue(2);
    QString columns;
    for (const SubjectRef &s : ticked)
        columns += QLatin1Char(',') + column(s.code, QStringLiteral("_zcj")) + QStringLiteral(" float,") +
                   column(s.code, QStringLiteral("_njmc")) + QStringLiteral(" integer,") +
                   column(s.code, QStringLiteral("_bjmc")) + QStringLiteral(" integer");
    try {
        sql::exec(db, QStringLiteral("create table zcj2 (kh varchar(20), xm varchar(10), BZ varchar(50), "
                                     "bjdm varchar(10), zcj float, bjmc integer, njmc integer") +
                          columns + QLatin1Char(')'));
    } catch (const DbError &e) {
        throw AppError(CreateSubsetFailedMessage + QLatin1Char('\n') + e.message());
    }
    run.setValue(3);
    {
        const sqlitedb::RunWatch watch(handle, run, 3, maximum - 1,
                                       examinees * count * SubsetStepsPerCell / sqlitedb::RunWatch::Steps);
        try {
            sql::exec(
                db, subsetInsert(ticked,
                                 names ? QStringLiteral("sysnames.") + sql::quoteIdent(nameTable) : QString(),
                                 remarks, namesKeyed));
        } catch (const DbError &) {
            if (watch.stopped())
                return false;
            throw;
        }
    }
    run.setValue(maximum - 1);
    // The index is built once the rows are in: one sort of the exam numbers.
    try {
        sql::exec(db, QStringLiteral("create unique index zcj_kh on zcj2 (kh)"));
    } catch (const DbError &e) {
        throw AppError(CreateSubsetFailedMessage + QLatin1Char('\n') + e.message());
    }
    transaction.commit();
    run.setValue(maximum);
    return true;
}

double fullMark(const QSqlDatabase &gradedb, const QList<SubjectRef> &ticked,
                const QList<SubjectRef> &shown) {
    double total = 0;
    for (const SubjectRef &s : ticked.isEmpty() ? shown : ticked) {
        if (s.combined)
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

namespace {

// Progress of a standard-score run: the two passes, then the statement that writes the table.
constexpr int ZSteps = 100, ZFirstPass = 15, ZRead = 30;
// SQLite's virtual-machine steps per row and column of the statement, for its progress.
constexpr qint64 ZStepsPerCell = 60;

StandardScoresRun stoppedRun() {
    StandardScoresRun run;
    run.stopped = true;
    return run;
}

} // namespace

StandardScoresRun multiStandardScores(const QSqlDatabase &db, const State &state,
                                      const zscores::ZeroClassQuestion &askZeroClass) {
    LongRun quiet;
    return multiStandardScores(db, state, askZeroClass, quiet);
}

StandardScoresRun multiStandardScores(const QSqlDatabase &db, const State &state,
                                      const zscores::ZeroClassQuestion &askZeroClass, LongRun &progress) {
    if (state.ticked.isEmpty())
        throw AppError(zscores::TotalTableFailedMessage);
    QStringList fields{QStringLiteral("zcj")};
    for (const SubjectRef &s : state.ticked)
        fields << QStringLiteral("km") + s.code + QStringLiteral("_zcj");
    progress.setRange(0, ZSteps);
    progress.setValue(0);
    std::optional<zscores::Sums> read;
    try {
        read = zscores::readSums(db, state.source, fields, QStringLiteral("rowid"), progress, ZFirstPass);
    } catch (const DbError &e) {
        throw AppError(zscores::TotalTableFailedMessage + QLatin1Char('\n') + e.message());
    }
    if (!read)
        return stoppedRun();
    const zscores::Sums &sums = *read;
    progress.setValue(ZRead);

    // The questions come first, in the order the columns and classes are scored; then the table is
    // written in one statement with what was decided.
    StandardScoresRun run;
    QList<zscores::ColumnPlan> plans(fields.size());
    run.total = zscores::planColumn(sums, 0, askZeroClass, plans[0]);
    if (run.total == zscores::Outcome::Done) {
        for (qsizetype k = 0; k < state.ticked.size(); ++k) {
            run.subjects = zscores::planColumn(sums, int(k) + 1, askZeroClass, plans[k + 1]);
            if (run.subjects != zscores::Outcome::Done) {
                run.subjectStopped = state.ticked[k].name;
                break;
            }
        }
    }
    zscores::installScoreFunction(db);
    const sqlitedb::BulkCache cache(sqlitedb::handleOf(db), WindowCacheKiB);
    const auto dropClasses = qScopeGuard([&db] {
        QSqlQuery q(db);
        q.exec(QStringLiteral("drop table if exists temp.zcjbzf_classes"));
    });
    sql::Transaction transaction(db);
    zscores::writeClassTable(db, QStringLiteral("zcjbzf_classes"), sums, plans);
    QString columns, targets;
    QStringList selected{QStringLiteral("a.kh"),  QStringLiteral("a.xm"),   QStringLiteral("a.bjdm"),
                         QStringLiteral("a.zcj"), QStringLiteral("a.bjmc"), QStringLiteral("a.njmc")};
    QVariantList values;
    for (qsizetype c = 0; c < fields.size(); ++c) {
        const QString x = QStringLiteral("a.") + sql::quoteIdent(fields[c]);
        if (c > 0) {
            const SubjectRef &s = state.ticked[c - 1];
            columns += QLatin1Char(',') + column(s.code, QStringLiteral("_zcj")) + QStringLiteral(" float,") +
                       column(s.code, QStringLiteral("_njbzf")) + QStringLiteral(" float,") +
                       column(s.code, QStringLiteral("_bjbzf")) + QStringLiteral(" float");
            targets += QLatin1Char(',') + column(s.code, QStringLiteral("_zcj")) + QLatin1Char(',') +
                       column(s.code, QStringLiteral("_njbzf")) + QLatin1Char(',') +
                       column(s.code, QStringLiteral("_bjbzf"));
            selected << x;
        }
        selected << QStringLiteral("zscore4(%1, ?, ?)").arg(x)
                 << QStringLiteral("zscore4(%1, c.m%2, c.s%2)").arg(x).arg(c);
        values << zscores::planned(plans[c].grade, false) << zscores::planned(plans[c].grade, true);
    }
    const qint64 cells = qint64(sums.grade.isEmpty() ? 0 : sums.grade[0].count + 1) * fields.size();
    const sqlitedb::RunWatch watch(sqlitedb::handleOf(db), progress, ZRead, ZSteps - 1,
                                   cells * ZStepsPerCell / sqlitedb::RunWatch::Steps);
    try {
        sql::exec(db, QStringLiteral("drop table if exists zcjbzf"));
        sql::exec(db, QStringLiteral("create table zcjbzf (kh varchar(20), xm varchar(20), bjdm varchar(10), "
                                     "zcj float, bjmc integer, njmc integer, njbzf float, bjbzf float") +
                          columns + QLatin1Char(')'));
        sql::exec(db,
                  QStringLiteral("insert into zcjbzf (kh, xm, bjdm, zcj, bjmc, njmc, njbzf, bjbzf") +
                      targets + QStringLiteral(") select ") + selected.join(QStringLiteral(", ")) +
                      QStringLiteral(" from ") + sql::quoteIdent(state.source) +
                      QStringLiteral(" as a left join temp.zcjbzf_classes as c on c.bjdm = trim(a.bjdm) "
                                     "order by a.rowid"),
                  values);
    } catch (const DbError &e) {
        if (watch.stopped())
            return stoppedRun();
        throw AppError(zscores::TotalTableFailedMessage + QLatin1Char('\n') + e.message());
    }
    transaction.commit();
    progress.setValue(ZSteps);
    return run;
}

QList<FieldTitle> standardColumns(const State &state) {
    using enum ScoreColumn;
    QList<FieldTitle> out = scoreColumns({ExamNumber, Name, Class});
    // The total's and each subject's columns under a group caption: "总成绩|成绩".
    const auto grouped = [&out](const QString &prefix, const QString &group, ScoreColumn c) {
        const FieldTitle &column = scoreColumn(c);
        out.append({prefix + column.field, group + u'|' + column.title});
    };
    const QString total = scoreColumn(Total).title;
    for (ScoreColumn c : {Score, GradeRank, ClassRank, GradeStandard, ClassStandard})
        grouped({}, total, c);
    for (const SubjectRef &s : state.ticked) {
        for (ScoreColumn c : {Score, GradeStandard, ClassStandard})
            grouped(QStringLiteral("km") + s.code + u'_', s.name, c);
    }
    return out;
}

PagedQuery standardQuery(const State &state) {
    QStringList fields;
    for (const auto &[field, title] : standardColumns(state))
        fields << sql::quoteIdent(field);
    return {QStringLiteral("zcjbzf"), fields, state.where, state.values, state.orderClause()};
}

} // namespace multisubject
