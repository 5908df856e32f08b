/*
 * Builds a grade's total score table out of the score tables of its chosen subjects. mergeGrade()
 * passes the request to a Merge, whose run() fills a work table subject by subject, sums and ranks
 * it, copies in names, then puts it in place of the old total table and records the exam in the
 * system database. One transaction spans these changes and is committed last. The order matters:
 * missing scores are zeroed before the sum, and the ranking needs the totals.
 */
#include "reading/grade_merge.h"

#include "data/score_sum.h"
#include "data/sql.h"
#include "data/sqlite_statement.h"
#include "data/tables.h"
#include "reading/ranks.h"
#include "reading/score_tables.h"

#include <QSqlQuery>

namespace {

// The steps of a merge: two per subject entry and five for the whole.
int mergeSteps(const GradeMergeRequest &request) {
    // Entries that are skipped count too, because both loops in run() step for them as well. With
    // 9 entries the maximum is 23: 18 from the loops, then one each after ranking, names, swap,
    // registration and commit.
    return 2 * int(request.subjects.size()) + 5;
}

const QString SysAlias = QStringLiteral("sys");

// The code of a work score table that does not exist yet: the new total table is built and ranked
// under this name (the rank operations work on score tables "cj" + code) and renamed to zcj at the
// end. It lives only inside the merge's transaction.
QString freeWorkCode(const QSqlDatabase &db) {
    // Takes the first number whose score table is absent: if 900000 is taken, 900001 is tried
    // next.
    for (int code = 900000;; ++code) {
        const QString candidate = QString::number(code);
        if (!hasTable(db, tables::score(candidate)))
            return candidate;
    }
}

// "km" + code + suffix, after checking the code.
QString subjectColumn(const QString &code, const QString &suffix) {
    // Column names cannot be bound as SQL parameters, so the code goes into the statement text
    // itself and has to be checked here.
    return sql::codeTable(QStringLiteral("km"), code, suffix);
}

// Serves a single run: m_value only counts up, and the request and progress are held by reference,
// so both must outlive the object.
class Merge {
public:
    Merge(const QSqlDatabase &db, const GradeMergeRequest &request, LongRun &progress)
        : m_db(db), m_request(request), m_progress(progress), m_maximum(mergeSteps(request)) {}

    GradeMergeResult run() {
        m_progress.setRange(0, m_maximum);
        step(0);
        // The pointers refer into the request's own list, which stays unchanged during the run.
        QVector<const Tkmsz *> chosen;
        for (const Tkmsz &s : m_request.subjects) {
            if (s.exists && s.chosen)
                chosen.append(&s);
        }
        // Refusing here comes before the database is touched. create() also relies on it: with no
        // subject columns its statement would end in a stray comma.
        if (chosen.isEmpty())
            throw MergeRefused(NoSubjectToMerge);

        // These locals are destroyed in reverse order, so the transaction object goes before the
        // attachment whose tables it writes to.
        const sqlitedb::BulkCache cache(sqlitedb::handleOf(m_db));
        const sql::Attachment attachment(m_db, m_request.systemDatabase, SysAlias);
        sql::Transaction t(m_db);
        const QString code = freeWorkCode(m_db);
        const QString work = sql::quoteIdent(tables::score(code));
        create(work, chosen);

        // Every examinee of any chosen subject gets a row, with the class code of the first
        // subject table that has them.
        for (const Tkmsz &s : m_request.subjects) {
            if (s.exists && s.chosen)
                fill(work, s.code);
            step(++m_value);
        }
        QStringList terms;
        // This needs its own loop after the filling: a later subject can add examinees whose
        // columns for earlier subjects are still null. Someone with 80 in the first subject and no
        // row in the second gets 0 for the second score and for both its ranks.
        for (const Tkmsz &s : m_request.subjects) {
            if (s.exists && s.chosen) {
                const QString zcj = subjectColumn(s.code, QStringLiteral("_zcj"));
                sql::exec(m_db, QStringLiteral("update ") + work + QStringLiteral(" set ") + zcj +
                                    QStringLiteral("=0,") + subjectColumn(s.code, QStringLiteral("_bjmc")) +
                                    QStringLiteral("=0,") + subjectColumn(s.code, QStringLiteral("_njmc")) +
                                    QStringLiteral("=0 where ") + zcj + QStringLiteral(" is null"));
                // A combined paper keeps its three columns in the table but is left out of the
                // sum.
                if (!s.combined)
                    terms << zcj;
            }
            step(++m_value);
        }
        // Combined papers add nothing; when only they are chosen the total is 0. The total is exact
        // to the scores' decimals.
        scoresum::install(m_db);
        sql::exec(m_db, QStringLiteral("update ") + work + QStringLiteral(" set zcj=scoresum(") +
                            terms.join(QLatin1Char(',')) + QLatin1Char(')'));

        // Both calls take the bare code, not the table name, so they must run before swap()
        // renames the table.
        TJNJMC(m_db, code);
        TJBJMC(m_db, code);
        step(++m_value);

        GradeMergeResult result;
        // Names are optional. Without a valid grade number or a names table, xm and BZ stay null
        // and the merge goes on.
        if (sql::isCode(m_request.gradeNumber)) {
            const QString names = tables::names(m_request.gradeNumber);
            if (hasTable(m_db, names, SysAlias)) {
                sql::exec(m_db, QStringLiteral("update ") + work +
                                    QStringLiteral(" set xm = b.ksname, BZ = b.BZ from ") + SysAlias +
                                    QLatin1Char('.') + sql::quoteIdent(names) +
                                    QStringLiteral(" as b where ") + work + QStringLiteral(".kh = b.kh"));
                // Tells that the names table was used, not that each examinee was found in it;
                // unmatched rows keep a null name.
                result.names = true;
            }
        }
        step(++m_value);

        swap(work);
        step(++m_value);
        // Registration comes before the commit, so when it fails the exception leaves run() with
        // the swap still uncommitted.
        registerMerge();
        step(++m_value);

        // kh is the primary key, so this counts distinct examinees. The same connection already
        // sees its uncommitted rows.
        result.rows =
            sql::scalar(m_db, QStringLiteral("select count(*) from ") + sql::quoteIdent(tables::Total))
                .toInt();
        for (const Tkmsz *s : std::as_const(chosen))
            result.merged << s->code;
        t.commit();
        // The bar reaches its maximum only once the commit has returned.
        step(m_maximum);
        return result;
    }

private:
    void step(int value) { m_progress.setValue(value); }

    void create(const QString &work, const QVector<const Tkmsz *> &chosen) {
        QString columns;
        for (const Tkmsz *s : chosen) {
            columns += subjectColumn(s->code, QStringLiteral("_zcj")) + QStringLiteral(" float") +
                       QLatin1Char(',') + subjectColumn(s->code, QStringLiteral("_njmc")) +
                       QStringLiteral(" integer,") + subjectColumn(s->code, QStringLiteral("_bjmc")) +
                       QStringLiteral(" integer") + QLatin1Char(',');
        }
        // Drops the comma after the last column, since the closing bracket follows directly.
        columns.chop(1);
        try {
            sql::exec(m_db, QStringLiteral("Create Table ") + work +
                                QStringLiteral(
                                    "(kh varchar(20) PRIMARY KEY not null ,xm varchar(10),BZ varchar(50),"
                                    "bjdm varchar(10),zcj float,bjmc integer,njmc integer,") +
                                columns + QLatin1Char(')'));
        } catch (const DbError &e) {
            // A MergeRefused reaches the caller with this text, whereas a plain DbError would get
            // the general message from mergeGrade().
            throw MergeRefused(CreateTotalTableFailed + QLatin1Char('\n') + e.message());
        }
    }

    void fill(const QString &work, const QString &kmid) {
        const QString cj = sql::quoteIdent(tables::score(kmid));
        // With examinees 1 and 2 in the first subject and 2 and 3 in the second, the second call
        // adds only 3. The test is reliable because kh is not null in the work table; a null in
        // the list would make "not in" match nothing.
        sql::exec(m_db, QStringLiteral("insert into ") + work +
                            QStringLiteral("(kh,bjdm) select kh,bjdm from ") + cj +
                            QStringLiteral(" where kh not in (select kh from ") + work + QStringLiteral(")"));
        // An examinee's class code is the first non-empty one in subject order: an absentee row may
        // have none in the subject that came first.
        sql::exec(m_db, QStringLiteral("update ") + work + QStringLiteral(" set bjdm = b.bjdm from ") + cj +
                            QStringLiteral(" as b where ") + work +
                            QStringLiteral(".kh = b.kh and trim(coalesce(") + work +
                            QStringLiteral(".bjdm, '')) = '' and trim(coalesce(b.bjdm, '')) <> ''"));
        // Rows without a match in this subject keep null in its columns, which is what the zeroing
        // step in run() looks for.
        sql::exec(m_db, QStringLiteral("update ") + work + QStringLiteral(" set ") +
                            subjectColumn(kmid, QStringLiteral("_zcj")) + QStringLiteral("=b.zcj,") +
                            subjectColumn(kmid, QStringLiteral("_bjmc")) + QStringLiteral("=b.bjmc,") +
                            subjectColumn(kmid, QStringLiteral("_njmc")) + QStringLiteral("=b.njmc from ") +
                            cj + QStringLiteral(" as b where ") + work + QStringLiteral(".kh=b.kh"));
    }

    // The old total table goes and the new one takes its name, inside the running transaction.
    void swap(const QString &work) {
        // The old table must go first, as the rename needs its name free. On a first merge there
        // is none to drop.
        if (hasTable(m_db, tables::Total)) {
            try {
                sql::exec(m_db, QStringLiteral("drop table ") + sql::quoteIdent(tables::Total));
            } catch (const DbError &e) {
                throw MergeRefused(DropTotalTableFailed + QLatin1Char('\n') + e.message());
            }
        }
        try {
            sql::exec(m_db, QStringLiteral("alter table ") + work + QStringLiteral(" rename to ") +
                                sql::quoteIdent(tables::Total));
            // SQLite drops a table's indexes along with it, so this index name is free again after
            // the old table is gone.
            sql::exec(m_db, QStringLiteral("create index zcj_zcj on zcj (zcj)"));
        } catch (const DbError &e) {
            throw MergeRefused(CreateTotalTableFailed + QLatin1Char('\n') + e.message());
        }
    }

    // One BAK row per grade name and exam name: edited when it exists, else added.
    void registerMerge() {
        const QString bak = SysAlias + QStringLiteral(".BAK");
        const QString date = m_request.date.toString(Qt::ISODate);
        try {
            QSqlQuery update =
                sql::exec(m_db,
                          QStringLiteral("update ") + bak +
                              QStringLiteral(
                                  " set njmc = ?, ksmc = ?, ksdate = ?, bak = ? where njmc = ? and ksmc = ?"),
                          {m_request.gradeName, m_request.examName, date, m_request.connectionString,
                           m_request.gradeName.trimmed(), m_request.examName});
            // SQLite counts matched rows even when their values stay the same, so repeating a
            // merge with identical data does not add a second row.
            if (update.numRowsAffected() == 0) {
                sql::exec(m_db,
                          QStringLiteral("insert into ") + bak +
                              QStringLiteral(" (njmc, ksmc, ksdate, bak) values (?, ?, ?, ?)"),
                          {m_request.gradeName, m_request.examName, date, m_request.connectionString});
            }
        } catch (const DbError &e) {
            throw MergeRefused(registerMergeFailed(m_request.examName) + QLatin1Char('\n') + e.message());
        }
    }

    QSqlDatabase m_db;
    const GradeMergeRequest &m_request;
    LongRun &m_progress;
    int m_maximum;
    int m_value = 0;
};

} // namespace

QString registerMergeFailed(const QString &examName) {
    return QStringLiteral("创建本次 ") + examName + QStringLiteral(" 备份文件失败!");
}

QVector<Tkmsz> subjectEntries(const QSqlDatabase &sysdb, const QSqlDatabase &gradedb) {
    QVector<Tkmsz> entries;
    for (const SubjectRef &subject : subjectList(sysdb)) {
        Tkmsz entry{subject};
        // The code is checked first, so an invalid one is never turned into a table name. Subjects
        // without a score table stay in the list with exists false, and run() passes over them.
        entry.exists = sql::isCode(entry.code) && hasTable(gradedb, tables::score(entry.code));
        entries.append(entry);
    }
    return entries;
}

GradeMergeResult mergeGrade(const QSqlDatabase &gradedb, const GradeMergeRequest &request,
                            LongRun &progress) {
    // A refused or failed merge leaves the bar at its start.
    const auto reset = [&] {
        progress.setRange(0, mergeSteps(request));
        progress.setValue(0);
    };
    try {
        return Merge(gradedb, request, progress).run();
    } catch (const MergeRefused &) {
        // Refusals already carry their own message and go on unchanged; other database errors are
        // wrapped below.
        reset();
        throw;
    } catch (const DbError &e) {
        reset();
        throw AppError(QStringLiteral("成绩合成失败！\n") + e.message());
    }
}

GradeMergeResult mergeGrade(const QSqlDatabase &gradedb, const GradeMergeRequest &request,
                            const MergeProgress &progress) {
    // The callback sees each step with the maximum, as a bar's range and value.
    class CallbackRun final : public LongRun {
    public:
        explicit CallbackRun(const MergeProgress &callback) : m_callback(callback) {}
        // Only the maximum is kept, so this must be called before setValue(), as run() and the
        // reset after a failure both do.
        void setRange(int, int maximum) override { m_maximum = maximum; }
        void setValue(int value) override {
            // An empty callback is allowed and simply gets no reports. After a failed merge the
            // callback sees the value return to 0.
            if (m_callback)
                m_callback(value, m_maximum);
        }

    private:
        const MergeProgress &m_callback;
        int m_maximum = 0;
    };
    CallbackRun run(progress);
    return mergeGrade(gradedb, request, run);
}
