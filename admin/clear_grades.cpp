/*
 * Removes the results of the active exam for the chosen grades. clearGrades checks the exam name,
 * then connects to one grade database after another and lets clearConnected drop or empty its
 * tables in a transaction of its own, so grades finished before a failure stay cleared. Which
 * tables go is decided by two fixed lists and by subjectTablePattern, which recognises subject
 * tables by the shape of their names. Last, the LCzcj table is dropped from the system database.
 */
#include "admin/clear_grades.h"

#include "data/data_functions.h"
#include "data/exam_name.h"
#include "data/sql.h"
#include "data/tables.h"
#include "data/tdm.h"

#include <QFileInfo>
#include <QRegularExpression>
#include <QSqlQuery>

#include <functional>
#include <map>

using namespace Qt::StringLiterals;

namespace clearing {

namespace {

// Subject code of a subject table's name, by its shape.
const QRegularExpression &subjectTablePattern() {
    // "cj3", "cjzgf3", "3a" and "3B" all carry the code 3, each in a different group. The anchors
    // keep out names that merely contain such a part, for example "zcj2".
    static const QRegularExpression pattern(u"^(?:cj(\\d+)|cjzgf(\\d+)|(\\d+)[ab])$"_s,
                                            QRegularExpression::CaseInsensitiveOption);
    return pattern;
}

// The subject tables of the grade database, by subject code; the names as stored.
std::map<QString, QStringList> subjectTables(const QSqlDatabase &db) {
    // Collects the names in full before the caller drops anything, since SQLite will not drop a
    // table while a select is still being read.
    std::map<QString, QStringList> out;
    QSqlQuery q = sql::exec(db, u"select name from sqlite_master where type = 'table'"_s);
    while (q.next()) {
        const QString name = q.value(0).toString();
        const QRegularExpressionMatch m = subjectTablePattern().match(name);
        if (!m.hasMatch())
            continue;
        // Only one of the three alternatives can match, so the other groups are empty and the
        // first non-empty one is the code.
        QString code = m.captured(1);
        if (code.isEmpty())
            code = m.captured(2);
        if (code.isEmpty())
            code = m.captured(3);
        out[code] << name;
    }
    return out;
}

void dropTable(const QSqlDatabase &db, const QString &name) {
    // The name needs quoting because a subject table's name may begin with a digit, as in "3a".
    sql::exec(db, u"drop table "_s + sql::quoteIdent(name));
}

// Clears the connected grade database; steps the progress once per subject of the list.
void clearConnected(const QSqlDatabase &db, int subjects, const std::function<void()> &stepped) {
    sql::Transaction transaction(db);
    for (const QString &table : droppedTables()) {
        // A grade database need not hold every listed table, and dropping a missing one would fail
        // and undo the whole grade.
        if (hasTable(db, table))
            dropTable(db, table);
    }
    for (const QString &table : emptiedTables()) {
        if (hasTable(db, table))
            sql::exec(db, u"delete from "_s + sql::quoteIdent(table));
    }
    std::map<QString, QStringList> found = subjectTables(db);
    for (int k = 0; k < subjects; ++k) {
        if (stepped)
            stepped();
        // Codes are compared as text: k = 3 finds "cj3", while "cj03" has the code "03" and is
        // left for the loop over the remaining codes.
        const auto it = found.find(QString::number(k));
        if (it == found.end())
            continue;
        for (const QString &table : it->second)
            dropTable(db, table);
        // Taken out of the map so that the loop below does not drop the same tables a second time.
        found.erase(it);
    }
    // Codes the subject list no longer has (it was longer once, or numbered otherwise) left tables
    // that a new marking would meet; they go too.
    for (const auto &[code, names] : found) {
        for (const QString &table : names)
            dropTable(db, table);
    }
    transaction.commit();
}

} // namespace

QString question(const QStringList &grades) {
    if (grades.isEmpty())
        return u"没有选择年级。确定要清除历次成绩比较数据吗？"_s;
    return u"确定要清除以下年级的全部成绩、标准答案和分数线吗？\n%1\n清除后不能恢复（报名信息保留）。"_s.arg(
        grades.join(u"、"_s));
}

QString doneMessage() {
    return u"成绩清除完毕！"_s;
}

const QStringList &droppedTables() {
    static const QStringList names = {u"zcj"_s, u"zcj2"_s, u"zcjbzf"_s, u"bzfdk"_s, u"bjzh"_s};
    return names;
}

const QStringList &emptiedTables() {
    static const QStringList names = {u"fsx"_s, u"csk"_s};
    return names;
}

bool isSubjectTable(const QString &name) {
    return subjectTablePattern().match(name).hasMatch();
}

Result clearGrades(Tdm &dm, const QStringList &grades, LongRun &run) {
    const QString exam = GetActiveName();
    if (exam.trimmed().isEmpty())
        return Result::NoActiveExam;
    // The name becomes part of the database path, so it is checked before any path is built or any
    // grade touched.
    if (const auto problem = examname::folderProblem(exam))
        throw AppError(u"考试名称“%1”不能使用：%2"_s.arg(exam, *problem));
    const int subjects = int(subjectList(dm.sysdb()).size());
    const int total = int(grades.size()) * subjects;
    int done = 0;
    run.setRange(0, total);
    run.setValue(0);
    const auto stepped = [&] { run.setValue(++done); };
    for (const QString &name : grades) {
        // Done before the lookups, so a grade that is then skipped does not leave the previous
        // grade's database connected.
        dm.disconnectGradeDatabase();
        const std::optional<GradeRef> grade = findGrade(name);
        if (!grade)
            continue;
        const QString file = gradeDatabasePath(exam, grade->numberText());
        if (!QFileInfo(file).isFile())
            continue;
        dm.connectGradeDatabase(file);
        clearConnected(dm.gradedb(), subjects, stepped);
    }
    // Runs whatever the grades were; with an empty list this is the only thing cleared.
    if (hasTable(dm.sysdb(), u"LCzcj"_s)) {
        // The dataset is closed first, because an open query on the table could block the drop.
        dm.LCzcj->close();
        sql::exec(dm.sysdb(), u"drop table LCzcj"_s);
    }
    // Skipped grades add no steps. With 3 grades of 9 subjects the total is 27; if one has no
    // database file, done stops at 18 and the bar is filled here.
    if (done < total)
        run.setValue(total);
    return Result::Cleared;
}

} // namespace clearing
