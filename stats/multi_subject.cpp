/*
 * Turns a choice of grade, subjects, filter and order into SQL, and builds the tables that this
 * SQL reads. filterRefusal should pass a filter before makeState converts it, since makeState does
 * no checking of its own. When only some subjects are ticked, buildSubset must have filled zcj2
 * before a state that names it is queried. multiStandardScores copies the state's source into
 * zcjbzf, and standardQuery reads that copy with the same filter. Filter values travel beside the
 * text in State::values, so whoever runs a query must bind them in order.
 */
#include "stats/multi_subject.h"

#include "data/sql.h"
#include "data/tables.h"
#include "platform/app_error.h"
#include "platform/long_run.h"
#include "reading/ranks.h"
#include "stats/single_subject.h"

#include <QCoreApplication>
#include <QHash>
#include <QSqlQuery>
#include <QSqlRecord>

#include <optional>

namespace multisubject {

namespace {

// Column names cannot be bound as values, so the subject id is joined in and the result quoted: id
// 3 with "_zcj" gives km3_zcj.
QString column(const QString &kmid, const QString &suffix) {
    return sql::quoteIdent(QStringLiteral("km") + kmid + suffix);
}

// Accepts a whole number that fits 64 bits, signs included; empty text and "12a" fail. The caller
// has to check the range.
bool isNumber(const QString &text) {
    bool ok = false;
    text.toLongLong(&ok);
    return ok;
}

// Competition ranks of the rows (by index) into ranks, counted over the given indexes.
void rankGroup(const QList<double> &totals, const QList<qsizetype> &indexes, QList<int> &ranks) {
    // The group is collected in the order of the indexes, so result k belongs to row indexes[k].
    // With indexes 0 and 2, the two results go to ranks[0] and ranks[2], and ranks[1] is left
    // alone.
    QVector<double> group;
    group.reserve(indexes.size());
    for (qsizetype i : indexes)
        group.append(totals[i]);
    const QVector<int> r = competitionRanks(group);
    for (qsizetype k = 0; k < indexes.size(); ++k)
        ranks[indexes[k]] = r[k];
}

// The total's grade and class ranks of zcj2 through the one rank helper; rows without a class
// code rank among themselves as one group.
void rankSubset(const QSqlDatabase &db) {
    // Position i means the same row in ids, totals and both rank lists, and the class groups hold
    // such positions. All rows are read into memory before the first update, and rowid leads back
    // to each.
    QList<qint64> ids;
    QList<double> totals;
    QHash<QString, QList<qsizetype>> classes;
    QList<qsizetype> all;
    QSqlQuery q = sql::exec(db, QStringLiteral("select rowid, bjdm, zcj from zcj2"));
    QList<qsizetype> noClass;
    while (q.next()) {
        // The size before the append is the position this row is about to take.
        all.append(ids.size());
        // A row without a class code has no class to rank in: it is first of its own.
        (q.value(1).isNull() ? noClass : classes[q.value(1).toString()]).append(ids.size());
        ids.append(q.value(0).toLongLong());
        totals.append(q.value(2).toDouble());
    }
    QList<int> grade(ids.size()), inClass(ids.size());
    rankGroup(totals, all, grade);
    for (auto it = classes.cbegin(); it != classes.cend(); ++it)
        rankGroup(totals, it.value(), inClass);
    for (qsizetype i : std::as_const(noClass))
        inClass[i] = 1;
    // One prepared statement serves all rows, with its three values bound afresh each time.
    // buildSubset calls this inside its transaction, so the updates are not committed one by one.
    QSqlQuery update = sql::prepare(db, QStringLiteral("update zcj2 set njmc = ?, bjmc = ? where rowid = ?"));
    for (qsizetype i = 0; i < ids.size(); ++i) {
        update.bindValue(0, grade[i]);
        update.bindValue(1, inClass[i]);
        update.bindValue(2, ids[i]);
        sql::exec(update);
    }
}

} // namespace

// Keeps the subjects that have a score column in the grade's total table, in KMID order. Subject 3
// is listed only if km3_zcj exists; a missing total table has no columns and so gives an empty
// list.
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

// An empty optional means the filter is accepted; otherwise it holds the message to show. Fields
// are trimmed here just as makeState trims them, so both judge the same text.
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
        // Equal ends are allowed and select a single number; a reversed range is refused.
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
    // Reached only by a kind outside the enum.
    return std::nullopt;
}

// With no subject ticked, or with all of them, the total table already serves. Of five subjects,
// three ticked need a subset; none or five do not.
bool needsSubset(int ticked, int listed) {
    return ticked > 0 && ticked < listed;
}

// Five fixed columns come first, then three for each subject: score, grade rank and class rank.
// For id 3 named 数学 these are km3_zcj as "数学", km3_njmc as "数学级名次" and km3_bjmc as "数学班名次". The
// aliases are what code wrapping this query has to name, so renaming one affects that code too.
QString State::sqlWithoutOrder() const {
    QStringList out{QStringLiteral("kh as \"考号\""), QStringLiteral("xm as \"姓名\""),
                    QStringLiteral("BZ as \"备注\""), QStringLiteral("bjdm as \"班级\""),
                    QStringLiteral("zcj as \"总成绩\"")};
    for (const Subject &s : subjects) {
        out << column(s.kmid, QStringLiteral("_zcj")) + QStringLiteral(" as ") + sql::quoteIdent(s.name)
            << column(s.kmid, QStringLiteral("_njmc")) + QStringLiteral(" as ") +
                   sql::quoteIdent(s.name + QStringLiteral("级名次"))
            << column(s.kmid, QStringLiteral("_bjmc")) + QStringLiteral(" as ") +
                   sql::quoteIdent(s.name + QStringLiteral("班名次"));
    }
    QString text = QStringLiteral("select ") + out.join(QStringLiteral(", ")) + QStringLiteral(" from ") +
                   sql::quoteIdent(source);
    // The condition still holds question marks, which are filled from values when the query is
    // run.
    if (!where.isEmpty())
        text += QStringLiteral(" where ") + where;
    return text;
}

// The ranks are not among the selected columns but are sorted on in the source table. Equal ranks
// fall back to kh, which keeps the row order stable, and class rank sorts by class first because
// its ranks start again in each class.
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
    // The subjects must fit the source, since each one becomes three selected columns. zcj2 has
    // columns for the ticked subjects only, while the total table serves the whole list. The ticks
    // are kept apart because full marks and standard scores go by them.
    s.subjects = subsetBuilt ? ticked : listed;
    s.source = subsetBuilt ? Subset : tables::Total;
    s.order = order;
    switch (filter.kind) {
    case Filter::Kind::All:
        break;
    case Filter::Kind::Classes:
        // One placeholder is made for each class, so three classes give "bjdm in (?,?,?)". An
        // empty list is turned away earlier by filterRefusal.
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
        s.where = QStringLiteral("(length(kh) > ? or (length(kh) = ? and kh >= ?)) and "
                                 "(length(kh) < ? or (length(kh) = ? and kh <= ?))");
        // The six values follow the placeholders from left to right. A range from 98 to 102 binds
        // 2, 2, "98", 3, 3, "102". Number 100 passes because it is longer than two digits and, at
        // three, not above "102"; plain text order would put "102" before "98" and find nothing.
        s.values = {int(from.size()), int(from.size()), from, int(to.size()), int(to.size()), to};
        break;
    }
    case Filter::Kind::Partial: {
        const int b = filter.begin.trimmed().toInt();
        const int e = filter.end.trimmed().toInt();
        s.where = QStringLiteral("substr(kh, ?, ?) = ?");
        // SQL's substr takes a start and a length, hence end - begin + 1. Positions 3 to 4 give
        // length 2, so number 120534 is compared by its "05".
        s.values = {b, e - b + 1, filter.digits.trimmed()};
        break;
    }
    }
    return s;
}

// Builds zcj2 with one row for each exam number found in any ticked subject, then fills scores,
// total, ranks and names in that order. Each stage reads what the one before it wrote.
void buildSubset(const QSqlDatabase &db, const QSqlDatabase &sysdb, const QString &gradeNumber,
                 const QList<Subject> &ticked, LongRun &run) {
    const auto count = int(ticked.size());
    // Each subject advances the bar three times and the ranking once. Two subjects make a range of
    // 11 and seven steps, and the last setValue fills the rest.
    run.setRange(0, 3 * count + 5);
    int step = 0;
    const auto advance = [&] {
        run.setValue(++step);
        // Lets the window repaint during the build, but other waiting events are handled here as
        // well.
        QCoreApplication::processEvents();
    };
    // The old table is dropped before the transaction begins, so a failure later in the build does
    // not bring it back.
    if (hasTable(db, Subset)) {
        try {
            sql::exec(db, QStringLiteral("drop table zcj2"));
        } catch (const DbError &e) {
            throw AppError(DropSubsetFailedMessage + QLatin1Char('\n') + e.message());
        }
    }
    // Attached before the transaction: SQLite attaches no database inside one.
    const QString names = tables::names(gradeNumber);
    // Declared before the transaction so that it is destroyed after it, because SQLite cannot
    // detach a database inside one either. Without a names table it stays empty, and names and
    // remarks are left NULL.
    std::optional<sql::Attachment> attached;
    if (hasTable(sysdb, names))
        attached.emplace(db, sysdb.databaseName(), QStringLiteral("sys"));
    sql::Transaction transaction(db);
    QString columns;
    // Each piece starts with a comma because it is appended to the fixed columns.
    for (const Subject &s : ticked)
        columns += QLatin1Char(',') + column(s.kmid, QStringLiteral("_zcj")) + QStringLiteral(" float,") +
                   column(s.kmid, QStringLiteral("_njmc")) + QStringLiteral(" integer,") +
                   column(s.kmid, QStringLiteral("_bjmc")) + QStringLiteral(" integer");
    try {
        sql::exec(db, QStringLiteral("create table zcj2 (kh varchar(20), xm varchar(10), BZ varchar(50), "
                                     "bjdm varchar(10), zcj float, bjmc integer, njmc integer") +
                          columns + QLatin1Char(')'));
        // Keeps one row to an exam number and speeds up the matching on kh below. A score table
        // that repeats a number makes its insert fail.
        sql::exec(db, QStringLiteral("create unique index zcj_kh on zcj2 (kh)"));
    } catch (const DbError &e) {
        throw AppError(CreateSubsetFailedMessage + QLatin1Char('\n') + e.message());
    }
    for (const Subject &s : ticked) {
        const QString cj = sql::quoteIdent(tables::score(s.kmid));
        // Adds only the numbers not yet present. If one subject has 101 and 102 and the next has
        // 102 and 103, the table ends with 101, 102 and 103, and 101 has no score in the second
        // subject yet.
        sql::exec(db, QStringLiteral("insert into zcj2 (kh, bjdm) select kh, bjdm from ") + cj +
                          QStringLiteral(" where kh not in (select kh from zcj2)"));
        // The class code is the first non-empty one: an absentee row may have none in a subject.
        sql::exec(db, QStringLiteral("update zcj2 set bjdm = b.bjdm from ") + cj +
                          QStringLiteral(" as b where zcj2.kh = b.kh and trim(coalesce(zcj2.bjdm, '')) = '' "
                                         "and trim(coalesce(b.bjdm, '')) <> ''"));
        advance();
        sql::exec(db, QStringLiteral("update zcj2 set ") + column(s.kmid, QStringLiteral("_zcj")) +
                          QStringLiteral(" = b.zcj, ") + column(s.kmid, QStringLiteral("_bjmc")) +
                          QStringLiteral(" = b.bjmc, ") + column(s.kmid, QStringLiteral("_njmc")) +
                          QStringLiteral(" = b.njmc from ") + cj +
                          QStringLiteral(" as b where zcj2.kh = b.kh"));
        advance();
    }
    for (const Subject &s : ticked) {
        // In SQL a sum with NULL is NULL, so one missed subject would wipe out the whole total.
        // With zeros in place, 80 and a missing score add up to 80. This has to come before the
        // total is written.
        sql::exec(db,
                  QStringLiteral("update zcj2 set %1 = 0, %2 = 0, %3 = 0 where %1 is null")
                      .arg(column(s.kmid, QStringLiteral("_zcj")), column(s.kmid, QStringLiteral("_bjmc")),
                           column(s.kmid, QStringLiteral("_njmc"))));
        advance();
    }
    QStringList terms;
    for (const Subject &s : ticked) {
        if (!s.tfkm)
            terms << column(s.kmid, QStringLiteral("_zcj"));
    }
    // Combined papers count in no total; with only those ticked the total is 0.
    sql::exec(db, QStringLiteral("update zcj2 set zcj = ") +
                      (terms.isEmpty() ? QStringLiteral("0") : terms.join(QLatin1Char('+'))));
    // The ranks are taken from zcj, so the total must already be in place.
    rankSubset(db);
    advance();
    if (attached) {
        // The remarks column is optional in the names table, and naming it when absent would make
        // the update fail.
        const bool remarks = sysdb.record(names).contains(QStringLiteral("BZ"));
        sql::exec(db, QStringLiteral("update zcj2 set xm = n.ksname") +
                          (remarks ? QStringLiteral(", BZ = n.BZ") : QString()) +
                          QStringLiteral(" from sys.") + sql::quoteIdent(names) +
                          QStringLiteral(" as n where zcj2.kh = n.kh"));
    }
    // The table, its scores, ranks and names are committed together.
    transaction.commit();
    run.setValue(3 * count + 5);
}

// Sums the full marks of the ticked subjects, or of those shown when none is ticked. Combined
// papers are left out, as they are from the total in buildSubset, so that mark and total cover the
// same subjects.
double fullMark(const QSqlDatabase &gradedb, const QList<Subject> &ticked, const QList<Subject> &shown) {
    double total = 0;
    for (const Subject &s : ticked.isEmpty() ? shown : ticked) {
        if (s.tfkm)
            continue;
        // The mark is looked up by subject name, not by id, so the names in csk must agree with
        // those in the subject list.
        const QVariant zfs =
            sql::scalar(gradedb, QStringLiteral("select zfs from csk where kmmc = ?"), {s.name});
        const QString text = zfs.toString().trimmed();
        // A blank mark adds nothing: 100, 150 and a blank give 250. Text that is not a number
        // stops the sum with an error instead.
        if (text.isEmpty())
            continue;
        bool ok = false;
        const double v = text.toDouble(&ok);
        if (!ok)
            throw AppError(QStringLiteral("'%1' is not a valid floating point value").arg(text));
        total += v;
    }
    return total;
}

// Works on every row of the source and leaves the state's filter out, so a filtered view still
// shows scores measured against the whole source. standardQuery applies the filter afterwards.
zscores::Outcome multiStandardScores(const QSqlDatabase &db, const State &state,
                                     const zscores::ZeroClassQuestion &askZeroClass) {
    // The result table is made anew on each run, since its columns depend on the ticked subjects.
    sql::exec(db, QStringLiteral("drop table if exists zcjbzf"));
    QString columns, copied;
    for (const Subject &s : state.ticked) {
        columns += QLatin1Char(',') + column(s.kmid, QStringLiteral("_zcj")) + QStringLiteral(" float,") +
                   column(s.kmid, QStringLiteral("_njbzf")) + QStringLiteral(" float,") +
                   column(s.kmid, QStringLiteral("_bjbzf")) + QStringLiteral(" float");
        // The same list serves both the insert and the select, which keeps source and target
        // columns in step.
        copied += QLatin1Char(',') + column(s.kmid, QStringLiteral("_zcj"));
    }
    try {
        // Thrown inside the try, so an empty choice is reported with the same message as a failed
        // table.
        if (state.ticked.isEmpty())
            throw DbError(QStringLiteral("no subject ticked"));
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
    // The three names are the score to read and the grade and class columns for the results. The
    // total goes first, and unless it is done no subject is tried.
    const zscores::Outcome total = zscores::writeStandardScores(
        db, table, {QStringLiteral("zcj"), QStringLiteral("njbzf"), QStringLiteral("bjbzf")}, askZeroClass);
    if (total != zscores::Outcome::Done)
        return total;
    for (const Subject &s : state.ticked) {
        const QString k = QStringLiteral("km") + s.kmid;
        const zscores::Outcome outcome = zscores::writeStandardScores(
            db, table,
            {k + QStringLiteral("_zcj"), k + QStringLiteral("_njbzf"), k + QStringLiteral("_bjbzf")},
            askZeroClass);
        // A subject that does not finish ends the loop, and the standard score columns of the
        // subjects after it stay NULL. The total's outcome is still returned, so the caller goes
        // on to show the table.
        if (outcome != zscores::Outcome::Done)
            break;
    }
    return total;
}

// Pairs each field of zcjbzf with its title, in display order. The order is shared by the select
// list in standardQuery and the headers in the window. Eight fixed columns and three for each
// ticked subject make 14 for two subjects.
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

// The state's condition can be reused unchanged because zcjbzf has the kh and bjdm columns it
// names; its values still have to be bound by the caller.
QString standardQuery(const State &state) {
    QStringList fields;
    for (const auto &[field, title] : standardColumns(state))
        fields << sql::quoteIdent(field);
    QString text =
        QStringLiteral("select ") + fields.join(QStringLiteral(", ")) + QStringLiteral(" from zcjbzf");
    if (!state.where.isEmpty())
        text += QStringLiteral(" where ") + state.where;
    // Sorts by the same keys as State::sql, so both tables list the rows alike.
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
