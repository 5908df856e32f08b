#include "stats/summaries/past_exams.h"

#include "data/data_functions.h"
#include "data/exam_name.h"
#include "data/sql.h"
#include "data/sqlite_statement.h"
#include "data/tables.h"
#include "platform/long_run.h"
#include "stats/summaries/class_summary.h"

#include <QAtomicInt>
#include <QFileInfo>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace {
const QString Title = QStringLiteral(" 历次统计数据显示  ");

// A read-only connection of its own to one exam's grade database, removed when it goes.
class ExamConnection {
public:
    explicit ExamConnection(const QString &path) {
        static QAtomicInt counter;
        m_name = QStringLiteral("past_exam_") + QString::number(counter.fetchAndAddRelaxed(1));
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_name);
        db.setDatabaseName(path);
        db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY"));
        m_open = db.open();
    }
    ~ExamConnection() {
        {
            QSqlDatabase db = QSqlDatabase::database(m_name, false);
            db.close();
        }
        QSqlDatabase::removeDatabase(m_name);
    }
    ExamConnection(const ExamConnection &) = delete;
    ExamConnection &operator=(const ExamConnection &) = delete;
    bool isOpen() const { return m_open; }
    QSqlDatabase db() const { return QSqlDatabase::database(m_name, false); }

private:
    QString m_name;
    bool m_open = false;
};

QStringList columnsOf(const QSqlDatabase &db, const QString &table) {
    QSqlQuery q(db);
    QStringList columns;
    if (!q.exec(QStringLiteral("select * from ") + sql::quoteIdent(table) + QStringLiteral(" where 0")))
        return columns;
    const QSqlRecord record = q.record();
    for (int i = 0; i < record.count(); ++i)
        columns << record.fieldName(i);
    return columns;
}

void readPoint(const QSqlDatabase &db, const ChartRequest &request, ChartPoint &point) {
    const QStringList columns = columnsOf(db, QStringLiteral("zcj"));
    if (columns.isEmpty()) {
        point.status = ChartPoint::Status::NoTotalTable;
        return;
    }
    if (request.scope == ChartScope::ExamNumber) {
        QSqlQuery who = sql::exec(db, QStringLiteral("select xm from zcj where kh = ?"), {request.code});
        if (!who.next()) {
            point.status = ChartPoint::Status::NoExamNumber;
            return;
        }
        point.name = who.value(0).toString();
    }
    const QString column = request.kmid.isEmpty() ? QStringLiteral("zcj") : mergedColumn(request.kmid);
    if (!columns.contains(column, Qt::CaseSensitive)) {
        point.status = ChartPoint::Status::SubjectMissing;
        return;
    }
    QString select = QStringLiteral("select total(") + sql::quoteIdent(column) + QStringLiteral(") from zcj");
    QVariantList values;
    if (request.scope == ChartScope::Class) {
        select += QStringLiteral(" where bjdm = ?");
        values << request.code;
    } else if (request.scope == ChartScope::ExamNumber) {
        select += QStringLiteral(" where kh = ?");
        values << request.code;
    }
    point.value = sql::scalar(db, select, values).toDouble();
}

QString threeColumns(const QString &exam, const QString &subject, const QString &suffix) {
    return exam + subject + suffix;
}
} // namespace

QStringList mergedExams(const QSqlDatabase &sys, const QString &gradeName) {
    QSqlQuery q =
        sql::exec(sys, QStringLiteral("select ksmc from BAK where njmc = ? order by rowid"), {gradeName});
    QStringList exams;
    while (q.next())
        exams << q.value(0).toString().trimmed();
    return exams;
}

QString pastExamDatabase(const QString &examName, const QString &gradeNumber) {
    if (examname::folderProblem(examName) || examName.contains(QLatin1Char('\'')) ||
        !sql::isCode(gradeNumber))
        return {};
    return gradeDatabasePath(examName, gradeNumber);
}

QVector<ChartPoint> chartPoints(const ChartRequest &request) {
    QVector<ChartPoint> points;
    for (const QString &exam : request.exams) {
        ChartPoint point;
        point.exam = exam;
        point.label = exam + request.entry;
        const QString path = pastExamDatabase(exam, request.gradeNumber);
        if (path.isEmpty() || !QFileInfo(path).isFile()) {
            point.status = ChartPoint::Status::MissingDatabase;
        } else {
            ExamConnection connection(path);
            if (!connection.isOpen())
                point.status = ChartPoint::Status::NoTotalTable;
            else
                readPoint(connection.db(), request, point);
        }
        points.append(point);
        if (point.status != ChartPoint::Status::Value && point.status != ChartPoint::Status::SubjectMissing)
            break;
    }
    return points;
}

QString chartMessage(const ChartPoint &point) {
    switch (point.status) {
    case ChartPoint::Status::Value:
        return {};
    case ChartPoint::Status::MissingDatabase:
        return QStringLiteral("系统未找到 ") + point.exam + QStringLiteral(" 的数据!");
    case ChartPoint::Status::NoTotalTable:
        return QStringLiteral("系统未找到 ") + point.exam + QStringLiteral(" 的总成绩库！!");
    case ChartPoint::Status::NoExamNumber:
        return QStringLiteral("无此考号成绩！");
    case ChartPoint::Status::SubjectMissing:
        return point.exam + QStringLiteral(" 没有合成“") + point.label.mid(point.exam.size()) +
               QStringLiteral("”的成绩，图中不显示这次考试。");
    }
    return {};
}

QString chartTitle(ChartScope scope, const QString &gradeName, const QString &code, const QString &name) {
    switch (scope) {
    case ChartScope::Class:
        return QStringLiteral("  ") + gradeName + QLatin1Char(' ') + code + QStringLiteral("班") + Title;
    case ChartScope::ExamNumber:
        return QStringLiteral("  ") + gradeName + QStringLiteral(" 考号:") + code +
               QStringLiteral(" 姓名：") + name + Title;
    case ChartScope::Grade:
        break;
    }
    return QStringLiteral("  ") + gradeName + Title;
}

QString scoreColumn(const QString &exam, const QString &subject) {
    return threeColumns(exam, subject, QStringLiteral("成绩"));
}
QString gradeRankColumn(const QString &exam, const QString &subject) {
    return threeColumns(exam, subject, QStringLiteral("级名次"));
}
QString classRankColumn(const QString &exam, const QString &subject) {
    return threeColumns(exam, subject, QStringLiteral("班名次"));
}

void createReportTable(const QSqlDatabase &sys, const QVector<ReportExam> &exams,
                       const QVector<ReportSubject> &subjects) {
    QString columns;
    for (const ReportExam &e : exams) {
        for (const ReportSubject &s : subjects) {
            columns += QLatin1Char(',') + sql::quoteIdent(scoreColumn(e.name, s.name)) +
                       QStringLiteral(" float,") + sql::quoteIdent(gradeRankColumn(e.name, s.name)) +
                       QStringLiteral(" integer,") + sql::quoteIdent(classRankColumn(e.name, s.name)) +
                       QStringLiteral(" integer");
        }
    }
    try {
        sql::Transaction transaction(sys);
        sql::exec(sys, QStringLiteral("drop table if exists LCzcj"));
        sql::exec(sys,
                  QStringLiteral("create table LCzcj (考号 varchar(20),姓名 varchar(10),班级 varchar(10)") +
                      columns + QLatin1Char(')'));
        sql::exec(sys, QStringLiteral("create index LCzcj_kh on LCzcj (考号)"));
        transaction.commit();
    } catch (const DbError &e) {
        throw AppError(CreateReportFailed + QLatin1Char('\n') + e.message());
    }
}

namespace {
const QString ExamAlias = QStringLiteral("lcexam");
// Exams attached at once, below SQLite's usual limit of ten attached databases.
constexpr qsizetype MaxAttached = 8;
// Tables one statement may join (SQLite allows 64), LCzcj itself not counted.
constexpr qsizetype MaxJoined = 63;

// One exam and subject of the report, its tables reached through the exam's attachment alias.
struct ReportPair {
    QString exam;
    QString alias;
    ReportSubject subject;
    QString source() const { return alias + QLatin1Char('.') + sql::quoteIdent(subject.table); }
};

// Adds the examinees of one pair that LCzcj does not hold yet, within the scope.
void insertExaminees(const QSqlDatabase &sys, const ReportPair &pair, const ReportScope &scope) {
    QString insert = QStringLiteral("insert into LCzcj (考号, 姓名, 班级) select t.kh, t.xm, t.bjdm from ") +
                     pair.source() +
                     QStringLiteral(" t where not exists (select 1 from LCzcj l where l.考号 = t.kh)");
    QVariantList values;
    if (!scope.classCode.isEmpty()) {
        insert += QStringLiteral(" and t.bjdm = ?");
        values << scope.classCode;
    }
    if (!scope.examNumber.isEmpty()) {
        insert += QStringLiteral(" and t.kh = ?");
        values << scope.examNumber;
    }
    sql::exec(sys, insert + QStringLiteral(" order by t.kh"), values);
}

QString setPairColumns(const ReportPair &pair, const QString &from) {
    const QString &e = pair.exam;
    const QString &s = pair.subject.name;
    return sql::quoteIdent(scoreColumn(e, s)) + QStringLiteral(" = ") + from + QStringLiteral("zcj, ") +
           sql::quoteIdent(classRankColumn(e, s)) + QStringLiteral(" = ") + from + QStringLiteral("bjmc, ") +
           sql::quoteIdent(gradeRankColumn(e, s)) + QStringLiteral(" = ") + from + QStringLiteral("njmc");
}

// Writes the score and the two ranks of one pair into the rows of its examinees.
void updatePair(const QSqlDatabase &sys, const ReportPair &pair) {
    sql::exec(sys, QStringLiteral("update LCzcj set ") + setPairColumns(pair, QStringLiteral("t.")) +
                       QStringLiteral(" from ") + pair.source() +
                       QStringLiteral(" t where t.kh = LCzcj.考号"));
}

// Writes every pair with one statement: LCzcj joined with each pair's table. The same values as one
// update a pair run right after the pair's insert (a pair reaches the rows that were there then,
// lastRow[i] being the last rowid after pair i's insert; a pair without the examinee leaves the
// columns empty), but each row of the wide table is rewritten once instead of once a pair.
void updatePairs(const QSqlDatabase &sys, const QVector<ReportPair> &pairs, const QVariantList &lastRow) {
    QString select = QStringLiteral("select l.rowid as r");
    QString joins;
    QString set;
    for (qsizetype i = 0; i < pairs.size(); ++i) {
        const QString t = QStringLiteral("t") + QString::number(i);
        const QString v = QStringLiteral("v") + QString::number(i) + QLatin1Char('_');
        select += QStringLiteral(", ") + t + QStringLiteral(".zcj as ") + v + QStringLiteral("zcj, ") + t +
                  QStringLiteral(".bjmc as ") + v + QStringLiteral("bjmc, ") + t +
                  QStringLiteral(".njmc as ") + v + QStringLiteral("njmc");
        joins += QStringLiteral(" left join ") + pairs[i].source() + QLatin1Char(' ') + t +
                 QStringLiteral(" on ") + t + QStringLiteral(".kh = l.考号 and l.rowid <= ?");
        if (!set.isEmpty())
            set += QStringLiteral(", ");
        set += setPairColumns(pairs[i], QStringLiteral("s.") + v);
    }
    sql::exec(sys,
              QStringLiteral("update LCzcj set ") + set + QStringLiteral(" from (") + select +
                  QStringLiteral(" from LCzcj l") + joins + QStringLiteral(") s where s.r = LCzcj.rowid"),
              lastRow);
}

// Whether one row of the pair's table is one examinee: a unique index, not partial, on kh alone. q
// is KeyedQuery prepared on the connection.
const QString KeyedQuery =
    QStringLiteral("select 1 from pragma_index_list(?1, ?2) l where l.\"unique\" and not l.partial"
                   " and (select count(*) from pragma_index_info(l.name, ?2)) = 1"
                   " and (select name from pragma_index_info(l.name, ?2)) = 'kh' collate nocase");
bool keyedByExamNumber(sqlitedb::Statement &q, const ReportPair &pair) {
    q.bind(1, pair.subject.table);
    q.bind(2, pair.alias);
    const bool keyed = q.next();
    q.reset();
    return keyed;
}

// The examinees that the pairs add to LCzcj, gathered in the order the pairs' inserts would add
// them (pair by pair, each pair's new exam numbers in byte order) into the temporary table lcnew,
// with the first pair that holds each. Every pair's exam numbers are read once from its key index
// and merged with those known so far, instead of probing LCzcj's index for every row of every
// pair. False, with lcnew dropped, when a table cannot promise that: no unique key on kh, or an
// exam number that is missing or not text.
class NewExaminees {
public:
    explicit NewExaminees(sqlite3 *db) : m_db(db) {
        sqlitedb::Statement(db, QStringLiteral("drop table if exists temp.lcnew")).run();
        sqlitedb::Statement(db, QStringLiteral("create temp table lcnew (kh varchar(20), p integer)")).run();
    }
    ~NewExaminees() {
        try {
            sqlitedb::Statement(m_db, QStringLiteral("drop table if exists temp.lcnew")).run();
        } catch (const DbError &) {
        }
    }
    NewExaminees(const NewExaminees &) = delete;
    NewExaminees &operator=(const NewExaminees &) = delete;

    bool gather(const QVector<ReportPair> &pairs, const ReportScope &scope) {
        if (!readKnown())
            return false;
        sqlitedb::Statement add(m_db, QStringLiteral("insert into temp.lcnew (kh, p) values (?, ?)"));
        sqlitedb::Statement keyed(m_db, KeyedQuery);
        for (qsizetype p = 0; p < pairs.size(); ++p) {
            if (!keyedByExamNumber(keyed, pairs[p]))
                return false;
            QString select =
                QStringLiteral("select t.kh from ") + pairs[p].source() + QStringLiteral(" t where 1");
            if (!scope.classCode.isEmpty())
                select += QStringLiteral(" and t.bjdm = ?");
            if (!scope.examNumber.isEmpty())
                select += QStringLiteral(" and t.kh = ?");
            sqlitedb::Statement keys(m_db, select + QStringLiteral(" order by t.kh"));
            int at = 0;
            if (!scope.classCode.isEmpty())
                keys.bind(++at, scope.classCode);
            if (!scope.examNumber.isEmpty())
                keys.bind(++at, scope.examNumber);
            std::vector<std::string> added;
            std::string last;
            bool first = true;
            auto known = m_known.cbegin();
            while (keys.next()) {
                const std::string_view kh = keys.text(0);
                // Byte order, each number once: what the merge below relies on.
                if (sqlite3_column_type(keys.get(), 0) != SQLITE_TEXT || (!first && kh <= last)) {
                    keys.reset();
                    return false;
                }
                first = false;
                last.assign(kh);
                // Both in order: the known numbers are passed over once a pair.
                while (known != m_known.cend() && *known < kh)
                    ++known;
                if (known != m_known.cend() && *known == kh)
                    continue;
                add.bind(1, kh);
                add.bind(2, qint64(p));
                add.run();
                added.emplace_back(kh);
            }
            if (!added.empty()) {
                const auto middle = m_known.insert(m_known.end(), std::make_move_iterator(added.begin()),
                                                   std::make_move_iterator(added.end()));
                std::inplace_merge(m_known.begin(), middle, m_known.end());
            }
        }
        return true;
    }
    bool hadRows() const { return m_hadRows; }

private:
    // The exam numbers LCzcj holds already (from exams written before), sorted.
    bool readKnown() {
        sqlitedb::Statement rows(m_db, QStringLiteral("select 考号 from LCzcj"));
        while (rows.next()) {
            m_hadRows = true;
            if (rows.isNull(0))
                continue;
            if (sqlite3_column_type(rows.get(), 0) != SQLITE_TEXT) {
                rows.reset();
                return false;
            }
            m_known.emplace_back(rows.text(0));
        }
        std::sort(m_known.begin(), m_known.end());
        m_known.erase(std::unique(m_known.begin(), m_known.end()), m_known.end());
        return true;
    }

    sqlite3 *m_db;
    std::vector<std::string> m_known;
    bool m_hadRows = false;
};

// Writes every pair when each pair's table holds an examinee once: the rows already in LCzcj are
// updated with every pair, then the new examinees are inserted whole, each with the name and class
// of the first pair that holds it and the values of that pair and the ones after it. The same rows
// as pair-by-pair inserts and updates, but every row is written once. False, with nothing written,
// when a table cannot promise one row an examinee.
bool fillNewExaminees(const QSqlDatabase &sys, const QVector<ReportPair> &pairs, const ReportScope &scope) {
    sqlite3 *const db = sqlitedb::handleOf(sys);
    NewExaminees examinees(db);
    if (!examinees.gather(pairs, scope))
        return false;
    if (examinees.hadRows()) {
        const QVariant last = sql::scalar(sys, QStringLiteral("select coalesce(max(rowid), 0) from LCzcj"));
        updatePairs(sys, pairs, QVariantList(pairs.size(), last));
    }
    QString columns = QStringLiteral("考号, 姓名, 班级");
    QString name = QStringLiteral("case g.p");
    QString classCode = QStringLiteral("case g.p");
    QString values;
    QString joins;
    for (qsizetype i = 0; i < pairs.size(); ++i) {
        const QString t = QStringLiteral("t") + QString::number(i);
        const QString &e = pairs[i].exam;
        const QString &s = pairs[i].subject.name;
        columns += QStringLiteral(", ") + sql::quoteIdent(scoreColumn(e, s)) + QStringLiteral(", ") +
                   sql::quoteIdent(classRankColumn(e, s)) + QStringLiteral(", ") +
                   sql::quoteIdent(gradeRankColumn(e, s));
        name += QStringLiteral(" when ") + QString::number(i) + QStringLiteral(" then ") + t +
                QStringLiteral(".xm");
        classCode += QStringLiteral(" when ") + QString::number(i) + QStringLiteral(" then ") + t +
                     QStringLiteral(".bjdm");
        values += QStringLiteral(", ") + t + QStringLiteral(".zcj, ") + t + QStringLiteral(".bjmc, ") + t +
                  QStringLiteral(".njmc");
        joins += QStringLiteral(" left join ") + pairs[i].source() + QLatin1Char(' ') + t +
                 QStringLiteral(" on ") + t + QStringLiteral(".kh = g.kh and g.p <= ") + QString::number(i);
    }
    sqlitedb::Statement(
        db, QStringLiteral("insert into LCzcj (") + columns + QStringLiteral(") select g.kh, ") + name +
                QStringLiteral(" end, ") + classCode + QStringLiteral(" end") + values +
                QStringLiteral(" from temp.lcnew g") + joins + QStringLiteral(" order by g.rowid"))
        .run();
    return true;
}

// Every pair at once under a savepoint, in the running transaction; false (with nothing of them
// left) when any statement fails, so that they can be done one by one with a question for the pair
// at fault.
bool fillPairsAtOnce(const QSqlDatabase &sys, const QVector<ReportPair> &pairs, const ReportScope &scope) {
    if (pairs.isEmpty() || pairs.size() > MaxJoined)
        return false;
    sql::exec(sys, QStringLiteral("SAVEPOINT lcpairs"));
    try {
        if (!fillNewExaminees(sys, pairs, scope)) {
            QVariantList lastRow;
            for (const ReportPair &pair : pairs) {
                insertExaminees(sys, pair, scope);
                lastRow << sql::scalar(sys, QStringLiteral("select coalesce(max(rowid), 0) from LCzcj"));
            }
            updatePairs(sys, pairs, lastRow);
        }
        sql::exec(sys, QStringLiteral("RELEASE lcpairs"));
        return true;
    } catch (const AppError &) {
        QSqlQuery undo(sys);
        undo.exec(QStringLiteral("ROLLBACK TO lcpairs"));
        undo.exec(QStringLiteral("RELEASE lcpairs"));
        return false;
    }
}

bool isReadable(const ReportExam &e) {
    // Attaching a missing file would create an empty one.
    return !e.path.isEmpty() && QFileInfo(e.path).isFile();
}

enum class Fill { Done, Failed, Stopped };

// SQLite's virtual-machine steps per row of a pair's table, for the progress of a report.
constexpr qint64 StepsPerPairRow = 18;

// The rows of the pairs' tables together (each table's largest rowid), for the progress.
qint64 pairRows(const QSqlDatabase &sys, const QVector<ReportPair> &pairs) {
    qint64 rows = 0;
    for (const ReportPair &pair : pairs) {
        QSqlQuery q(sys);
        if (q.exec(QStringLiteral("select max(rowid) from ") + pair.source()) && q.next())
            rows += q.value(0).toLongLong();
    }
    return rows;
}

// Watches the statements of some pairs: the run's value moves from `from` to `to` with them and a
// stop interrupts the one running.
std::unique_ptr<sqlitedb::RunWatch> watchPairs(const QSqlDatabase &sys, const QVector<ReportPair> &pairs,
                                               LongRun &run, int from, int to) {
    return std::make_unique<sqlitedb::RunWatch>(sqlitedb::handleOf(sys), run, from, to,
                                                pairRows(sys, pairs) * StepsPerPairRow /
                                                    sqlitedb::RunWatch::Steps);
}

// Several exams attached together and filled in one transaction; Failed with nothing written when
// one of them cannot be attached or read, Stopped with nothing written when the run is stopped.
Fill fillExamsAtOnce(const QSqlDatabase &sys, const QVector<ReportExam> &exams,
                     const QVector<ReportSubject> &subjects, const ReportScope &scope, LongRun &run, int from,
                     int to) {
    if (exams.size() < 2)
        return Fill::Failed;
    std::vector<std::unique_ptr<sql::Attachment>> attached;
    QVector<ReportPair> pairs;
    std::unique_ptr<sqlitedb::RunWatch> watch;
    try {
        for (qsizetype i = 0; i < exams.size(); ++i) {
            if (!isReadable(exams[i]))
                return Fill::Failed;
            const QString alias = ExamAlias + QString::number(i);
            attached.push_back(std::make_unique<sql::Attachment>(sys, exams[i].path, alias));
            for (const ReportSubject &s : subjects)
                pairs.append({exams[i].name, alias, s});
        }
        watch = watchPairs(sys, pairs, run, from, to);
        // Declared after the attachments: it ends before they are detached.
        sql::Transaction transaction(sys);
        if (!fillPairsAtOnce(sys, pairs, scope))
            return watch->stopped() ? Fill::Stopped : Fill::Failed;
        transaction.commit();
        return Fill::Done;
    } catch (const AppError &) {
        return watch && watch->stopped() ? Fill::Stopped : Fill::Failed;
    }
}

// One exam alone: its pairs at once, or pair by pair with a question for each pair at fault.
Fill fillExam(const QSqlDatabase &sys, const ReportExam &e, const QVector<ReportSubject> &subjects,
              const ReportScope &scope, const QString &gradeName, const ReportFailure &onFailure,
              LongRun &run, int from, int to) {
    // One attachment and one transaction an exam. An exam whose every table reads is written at
    // once; otherwise pair by pair, each under a savepoint of its own, so a pair that fails leaves
    // nothing behind and the pairs before it stay.
    std::optional<sql::Attachment> attachment;
    std::optional<sql::Transaction> transaction;
    QVector<ReportPair> pairs;
    for (const ReportSubject &s : subjects)
        pairs.append({e.name, ExamAlias, s});
    std::unique_ptr<sqlitedb::RunWatch> watch;
    try {
        if (isReadable(e)) {
            attachment.emplace(sys, e.path, ExamAlias);
            watch = watchPairs(sys, pairs, run, from, to);
            transaction.emplace(sys);
        }
    } catch (const AppError &) {
        transaction.reset();
        watch.reset();
        attachment.reset();
    }
    const auto stopped = [&] { return watch && watch->stopped(); };
    if (transaction && fillPairsAtOnce(sys, pairs, scope)) {
        transaction->commit();
        return Fill::Done;
    }
    for (const ReportPair &pair : pairs) {
        if (stopped())
            return Fill::Stopped;
        const QString what =
            e.name + QStringLiteral("中") + gradeName + QStringLiteral("内") + pair.subject.name;
        QString stage = QStringLiteral("不能获取") + what + QStringLiteral("的考号数据! 是否继续?");
        bool saved = false;
        try {
            if (!transaction)
                throw DbError(e.path);
            sql::exec(sys, QStringLiteral("SAVEPOINT lcpair"));
            saved = true;
            insertExaminees(sys, pair, scope);
            stage = QStringLiteral("不能更新") + what + QStringLiteral("的成绩数据! 是否继续?");
            updatePair(sys, pair);
            sql::exec(sys, QStringLiteral("RELEASE lcpair"));
        } catch (const AppError &) {
            if (saved) {
                QSqlQuery undo(sys);
                undo.exec(QStringLiteral("ROLLBACK TO lcpair"));
                undo.exec(QStringLiteral("RELEASE lcpair"));
            }
            if (stopped())
                return Fill::Stopped;
            if (!onFailure || !onFailure(stage)) {
                if (transaction)
                    transaction->commit();
                return Fill::Failed;
            }
        }
    }
    if (transaction)
        transaction->commit();
    return Fill::Done;
}
} // namespace

bool fillReportTable(const QSqlDatabase &sys, const QVector<ReportExam> &exams,
                     const QVector<ReportSubject> &subjects, const ReportScope &scope,
                     const QString &gradeName, const ReportFailure &onFailure) {
    LongRun quiet;
    return fillReportTable(sys, exams, subjects, scope, gradeName, onFailure, quiet);
}

bool fillReportTable(const QSqlDatabase &sys, const QVector<ReportExam> &exams,
                     const QVector<ReportSubject> &subjects, const ReportScope &scope,
                     const QString &gradeName, const ReportFailure &onFailure, LongRun &run) {
    // The run's value: a hundred steps an exam and subject pair.
    constexpr int PairSteps = 100;
    const int steps = std::max(int(exams.size() * subjects.size()), 1) * PairSteps;
    run.setRange(0, steps);
    run.setValue(0);
    const auto pairsBefore = [&](qsizetype exam) { return int(exam * subjects.size()) * PairSteps; };
    // Exams go in groups attached together and written at once; a group that cannot be is done exam
    // by exam.
    const qsizetype perGroup =
        std::clamp<qsizetype>(MaxJoined / std::max<qsizetype>(subjects.size(), 1), 1, MaxAttached);
    Fill fill = Fill::Done;
    for (qsizetype first = 0; first < exams.size() && fill != Fill::Stopped; first += perGroup) {
        const QVector<ReportExam> group = exams.mid(first, perGroup);
        fill = fillExamsAtOnce(sys, group, subjects, scope, run, pairsBefore(first),
                               pairsBefore(first + group.size()));
        if (fill == Fill::Failed) {
            fill = Fill::Done;
            for (qsizetype i = 0; i < group.size() && fill == Fill::Done; ++i) {
                fill = fillExam(sys, group[i], subjects, scope, gradeName, onFailure, run,
                                pairsBefore(first + i), pairsBefore(first + i + 1));
                // Failed: the user chose not to go on; what was written stays.
                if (fill == Fill::Failed)
                    return false;
            }
        }
        if (fill != Fill::Stopped)
            run.setValue(pairsBefore(first + group.size()));
    }
    if (fill == Fill::Stopped) {
        // A stopped report keeps no rows: the exams written before the stop go too.
        sql::exec(sys, QStringLiteral("delete from LCzcj"));
        return false;
    }
    run.setValue(steps);
    return true;
}

QVector<ReportColumn> reportColumns(const QVector<ReportExam> &exams, const QVector<ReportSubject> &subjects,
                                    bool gradeRanks, bool classRanks) {
    QVector<ReportColumn> columns = {{QStringLiteral("考号"), {}, QStringLiteral("考号"), 70},
                                     {QStringLiteral("姓名"), {}, QStringLiteral("姓名"), 50},
                                     {QStringLiteral("班级"), {}, QStringLiteral("班级"), 50}};
    for (const ReportExam &e : exams) {
        for (const ReportSubject &s : subjects) {
            columns.append({scoreColumn(e.name, s.name), e.name, s.name, 40});
            if (gradeRanks)
                columns.append(
                    {gradeRankColumn(e.name, s.name), e.name, s.name + QStringLiteral("级名次"), 40});
            if (classRanks)
                columns.append(
                    {classRankColumn(e.name, s.name), e.name, s.name + QStringLiteral("班名次"), 40});
        }
    }
    return columns;
}
