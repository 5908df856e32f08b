/*
 * Keeps the exam register ksgl and the exam folders beside the program in step. The functions in
 * exams take their naming rules from examname and turn a name into a path; ExamStore changes the
 * rows in the system database. Its changes end in reload, which refreshes the shared KSGL dataset,
 * while find and count query the table directly and leave that dataset's current row alone.
 * Deleting and renaming deal with the folder before the rows, because a file operation can fail
 * and no database transaction covers it.
 */
#include "admin/exams.h"

#include "data/dataset.h"
#include "data/exam_name.h"
#include "data/sql.h"
#include "data/tdm.h"
#include "platform/paths.h"

#include "platform/dates.h"
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlQuery>

namespace exams {

QString invalidNameMessage() {
    return examname::forbiddenCharactersMessage();
}

bool isForbiddenNameChar(QChar c) {
    return examname::isForbiddenChar(c);
}

std::optional<QString> nameProblem(const QString &name) {
    return examname::problem(name);
}

bool isValidName(const QString &name) {
    return !examname::problem(name);
}

// Plain concatenation without a check of the name. Code that moves or deletes the result has to
// test the name first, as remove and rename do with examname::folderProblem.
QString examFolder(const QString &name) {
    return paths::programFolder() + name;
}

QString shortDate(const QDate &date) {
    return dates::shortDate(date);
}

} // namespace exams

namespace {
const QString kSelect = QStringLiteral("select * from ksgl order by ksID");

// Reads the dataset's current row. Only the first ten characters of the date count, so "2024-03-05
// 08:00:00" gives 2024-03-05; text that is no ISO date gives an invalid QDate.
ExamInfo rowOf(const Dataset &d) {
    ExamInfo e;
    e.id = d.value(QStringLiteral("ksID")).toInt();
    e.name = d.text(QStringLiteral("ksname"));
    e.date = QDate::fromString(d.text(QStringLiteral("ksdate")).left(10), Qt::ISODate);
    e.person = d.text(QStringLiteral("ksman"));
    e.active = d.value(QStringLiteral("TFactive")).toInt() != 0;
    return e;
}
} // namespace

ExamStore::ExamStore(Tdm &dm) : m_dm(dm), m_remover(&ExamStore::removeFolder) {}

QSqlDatabase ExamStore::db() const {
    return m_dm.sysdb();
}

// Reading the rows moves the dataset's current row along, so it is put back on the first one at
// the end; the position it had before the call is lost.
QList<ExamInfo> ExamStore::reload() {
    Dataset &k = *m_dm.KSGL;
    k.close();
    k.setSql(kSelect);
    k.open();
    QList<ExamInfo> rows;
    for (int r = 0; r < k.rowCount(); ++r) {
        k.setCurrentRow(r);
        rows << rowOf(k);
    }
    k.first();
    return rows;
}

// Rows with ksID 2, 5, 5 become 1, 2, 3; rowid settles the order of the two fives. The rowids are
// all collected before the first update, so changing the sort key cannot disturb the query being
// read.
void ExamStore::renumber() {
    sql::Transaction t(db());
    QSqlQuery order = sql::exec(db(), QStringLiteral("SELECT rowid FROM ksgl ORDER BY ksID, rowid"));
    QList<qint64> ids;
    while (order.next())
        ids << order.value(0).toLongLong();
    QSqlQuery update = sql::prepare(db(), QStringLiteral("UPDATE ksgl SET ksID = ? WHERE rowid = ?"));
    for (int i = 0; i < ids.size(); ++i) {
        // The values are bound in the order of the question marks: the new number, then the row.
        // The row is addressed by rowid because ksID may repeat while the numbers are changing.
        update.addBindValue(i + 1);
        update.addBindValue(ids[i]);
        sql::exec(update);
    }
    t.commit();
    reload();
}

std::optional<ExamInfo> ExamStore::find(const QString &name) const {
    QSqlQuery q = sql::exec(db(),
                            QStringLiteral("SELECT ksID, ksname, ksdate, ksman, TFactive FROM ksgl WHERE "
                                           "ksname = ? ORDER BY ksID LIMIT 1"),
                            {name});
    if (!q.next())
        return std::nullopt;
    ExamInfo e;
    e.id = q.value(0).toInt();
    e.name = q.value(1).toString();
    e.date = QDate::fromString(q.value(2).toString().left(10), Qt::ISODate);
    e.person = q.value(3).toString();
    e.active = q.value(4).toInt() != 0;
    return e;
}

int ExamStore::count() const {
    return sql::scalar(db(), QStringLiteral("SELECT count(*) FROM ksgl")).toInt();
}

void ExamStore::create(const QString &name, int number, const QDate &date, const QString &person,
                       bool activate) {
    if (const auto problem = exams::nameProblem(name))
        throw AppError(*problem);
    // The row goes in with flag 0 even when it is to be active; setActive then sets its flag and
    // clears the others. Either branch below reloads the dataset.
    sql::exec(db(),
              QStringLiteral("INSERT INTO ksgl (ksID, ksname, ksdate, ksman, TFactive) VALUES (?,?,?,?,0)"),
              {number, name, date.toString(Qt::ISODate), person});
    if (activate)
        setActive(name);
    else
        reload();
}

// One statement sets and clears the flags, so no state with two differently named active exams
// lies in between. A name that matches no row leaves every exam inactive.
void ExamStore::setActive(const QString &name) {
    sql::exec(db(), QStringLiteral("UPDATE ksgl SET TFactive = CASE WHEN ksname = ? THEN 1 ELSE 0 END"),
              {name});
    reload();
}

bool ExamStore::removeFolder(const QString &folder) {
    const QFileInfo info(folder);
    if (info.isSymLink())
        return QFile::remove(folder); // the link only, never what it points to
    if (QFile::moveToTrash(folder))
        return true;
    // Reached only when the trash did not take the folder; this deletion is permanent.
    return QDir(folder).removeRecursively();
}

// The grade connection is closed first because an open database file can block the removal of its
// folder on Windows. A folder that cannot be removed ends the call before any row is touched, so
// the exam stays listed and can be deleted again later.
ExamStore::DeleteResult ExamStore::remove(const QString &name) {
    m_dm.disconnectGradeDatabase();
    // Only a name that is a plain folder name of its own can lead to a folder: anything else
    // (a blank name, "..", "sysdata") would reach beyond the exam.
    if (!examname::folderProblem(name)) {
        const QString folder = exams::examFolder(name);
        const QFileInfo info(folder);
        // isDir follows a link and is false when its target is gone, so links are tested
        // separately. An exam without a folder just loses its rows.
        if (info.isSymLink() || info.isDir()) {
            if (!m_remover(folder))
                return DeleteResult::FolderFailed;
        }
    }
    sql::Transaction t(db());
    sql::exec(db(), QStringLiteral("DELETE FROM ksgl WHERE ksname = ?"), {name});
    sql::exec(db(), QStringLiteral("DELETE FROM BAK WHERE ksmc = ?"), {name});
    t.commit();
    reload();
    return DeleteResult::Deleted;
}

ExamStore::RenameResult ExamStore::rename(const QString &oldName, const QString &newName) {
    if (oldName == newName)
        return RenameResult::Unchanged;
    // Has to come after the comparison above: an unchanged name would find its own row here and
    // count as a duplicate.
    if (find(newName))
        return RenameResult::Duplicate;
    if (!exams::isValidName(newName))
        return RenameResult::InvalidName;
    const QString from = exams::examFolder(oldName);
    const QString to = exams::examFolder(newName);
    // A folder already standing under the new name belongs to no exam we know; taking it over
    // would attach its data to this exam, and renaming onto it could replace it.
    if (QFileInfo::exists(to) || QFileInfo(to).isSymLink())
        return RenameResult::FolderFailed;
    // Records that the folder already bears the new name, so the handler below moves back only
    // what was moved here. An exam that has no folder yet is renamed in the tables alone.
    bool moved = false;
    if (!examname::folderProblem(oldName) && QFileInfo(from).isDir()) {
        m_dm.disconnectGradeDatabase(); // no grade database of the exam stays open under the old path
        if (!QDir().rename(from, to))
            return RenameResult::FolderFailed;
        moved = true;
    }
    try {
        sql::Transaction t(db());
        sql::exec(db(), QStringLiteral("UPDATE ksgl SET ksname = ? WHERE ksname = ?"), {newName, oldName});
        sql::exec(db(), QStringLiteral("UPDATE BAK SET ksmc = ? WHERE ksmc = ?"), {newName, oldName});
        t.commit();
    } catch (...) {
        // The rows keep the old name when the update fails, so the folder has to return to it as
        // well, or the exam would lose its data.
        if (moved)
            QDir().rename(to, from);
        throw;
    }
    reload();
    return RenameResult::Renamed;
}

QString ExamStore::statusText(const QString &name) const {
    const auto e = find(name);
    if (!e)
        return {};
    QString text =
        QStringLiteral("考试名称:") + e->name + QStringLiteral(" 创建日期:") + exams::shortDate(e->date);
    if (!e->person.trimmed().isEmpty())
        text += QStringLiteral(" 负责人:") + e->person;
    text += e->active ? QStringLiteral(" 状态:已激活") : QStringLiteral(" 状态:未激活");
    return text;
}
