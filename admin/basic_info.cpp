/*
 * Keeps the basic tables of the system database in order: the elements that make up an exam number
 * (KHDY), grades (NJZD), subjects (KMZD) and card types (GSWJ). ElementOrder holds an arrangement
 * in memory until save writes it. Codes follow from row order, so deleting a row and renumbering
 * shifts the codes behind it; the hasData functions and deletionMovesData tell whether exam data
 * hangs on those codes. The check functions return an empty string for a row that may be posted
 * and otherwise the message to show.
 */
#include "admin/basic_info.h"

#include "reader/card_fields.h"
#include "reader/reader_session.h"

#include "data/data_functions.h"
#include "data/dataset.h"
#include "data/sql.h"
#include "data/tables.h"
#include "platform/app_error.h"
#include "platform/ini_file.h"
#include "platform/paths.h"

#include <QDir>
#include <QFileInfo>
#include <QSqlQuery>
#include <QUuid>

#include <algorithm>

namespace basicinfo {

// The ysmc text that marks the KHDY row whose length is the width of grade codes. Both
// gradeCodeWidth overloads look for it, so changing it cuts the link to stored rows.
QString gradeElementName() {
    return QStringLiteral("年级代码");
}

// --- Element order ---

namespace {
// where and order are pasted into the SQL, so they must be fixed text and not input. The rowid is
// read along because it identifies an element later, when khID may have been renumbered.
QList<Element> readElements(const QSqlDatabase &db, const QString &where, const QString &order) {
    QSqlQuery q = sql::exec(db, QStringLiteral("SELECT rowid, khID, ysmc, KHLength FROM KHDY WHERE ") +
                                    where + QStringLiteral(" ORDER BY ") + order);
    QList<Element> list;
    while (q.next())
        list << Element{q.value(0).toLongLong(), q.value(1).toInt(), q.value(2).toString().trimmed(),
                        q.value(3).toInt()};
    return list;
}

bool isDigits(const QString &s) {
    return sql::isCode(s);
}
} // namespace

// Splits the rows by KHPosition: null means not part of the exam number, otherwise it gives the
// place. This replaces both lists, so an unsaved arrangement is lost; reconcile keeps it.
void ElementOrder::load(const QSqlDatabase &db) {
    m_undefined = readElements(db, QStringLiteral("KHPosition IS NULL"), QStringLiteral("khID, rowid"));
    m_defined =
        readElements(db, QStringLiteral("KHPosition IS NOT NULL"), QStringLiteral("KHPosition, rowid"));
}

// Brings the lists up to date with the table without losing the unsaved arrangement, so KHPosition
// is not consulted. Deleted rows drop out, changed names and lengths are taken over, and new rows
// join the end of the undefined list.
void ElementOrder::reconcile(const QSqlDatabase &db) {
    const QList<Element> all = readElements(db, QStringLiteral("1"), QStringLiteral("khID, rowid"));
    // Walks the old list rather than the table, which keeps the user's order; an element whose
    // rowid is gone from the table is left out.
    auto refresh = [&all](QList<Element> &list) {
        QList<Element> kept;
        for (const Element &e : std::as_const(list)) {
            for (const Element &fresh : all) {
                if (fresh.rowid == e.rowid) {
                    kept << fresh;
                    break;
                }
            }
        }
        list = kept;
    };
    refresh(m_undefined);
    refresh(m_defined);
    for (const Element &fresh : all) {
        auto known = [&fresh](const QList<Element> &list) {
            return std::any_of(list.begin(), list.end(),
                               [&](const Element &e) { return e.rowid == fresh.rowid; });
        };
        if (!known(m_undefined) && !known(m_defined))
            m_undefined << fresh;
    }
}

// Appends the element to the defined list, so it becomes the last part of the exam number. An
// index out of range, such as -1 for no selection, changes nothing.
bool ElementOrder::define(int undefinedIndex) {
    if (undefinedIndex < 0 || undefinedIndex >= m_undefined.size())
        return false;
    m_defined << m_undefined.takeAt(undefinedIndex);
    return true;
}

// The element goes to the end of the undefined list, not back to its place by khID; that order
// returns with the next load.
bool ElementOrder::undefine(int definedIndex) {
    if (definedIndex < 0 || definedIndex >= m_defined.size())
        return false;
    m_undefined << m_defined.takeAt(definedIndex);
    return true;
}

// Moving the first element up wraps it to the end: a, b, c becomes b, c, a and 2 is returned. The
// result is the element's new index, or -1 when i is out of range.
int ElementOrder::moveUp(int i) {
    if (i < 0 || i >= m_defined.size())
        return -1;
    const int to = i == 0 ? int(m_defined.size()) - 1 : i - 1;
    m_defined.move(i, to);
    return to;
}

// The counterpart of moveUp: moving the last element down wraps it to the front, so a, b, c
// becomes c, a, b and 0 is returned.
int ElementOrder::moveDown(int i) {
    if (i < 0 || i >= m_defined.size())
        return -1;
    const int to = i == m_defined.size() - 1 ? 0 : i + 1;
    m_defined.move(i, to);
    return to;
}

int ElementOrder::total() const {
    int sum = 0;
    for (const Element &e : m_defined)
        sum += e.length;
    return sum;
}

// Returns the reason why the order cannot be saved, or an empty string. A total equal to the limit
// passes. The message spells out 18, so it has to be changed together with kMaxExamNumberLength.
QString ElementOrder::check() const {
    if (m_defined.isEmpty())
        return QStringLiteral("请定义考号顺序！");
    if (total() > kMaxExamNumberLength)
        return QStringLiteral("系统最大支持到18位考号，请重新设定!");
    return {};
}

// Checks before the transaction starts, so a refused order leaves the table alone.
void ElementOrder::save(const QSqlDatabase &db) const {
    const QString problem = check();
    if (!problem.isEmpty())
        throw AppError(problem);
    sql::Transaction t(db);
    // Clears every position first: elements moved to the undefined list are not visited by the
    // loop below and would otherwise keep their old place.
    sql::exec(db, QStringLiteral("UPDATE KHDY SET KHPosition = NULL"));
    QSqlQuery q = sql::prepare(db, QStringLiteral("UPDATE KHDY SET KHPosition = ? WHERE rowid = ?"));
    for (int i = 0; i < m_defined.size(); ++i) {
        // Positions count from 0. The values are bound in the order of the question marks,
        // position and then rowid.
        q.addBindValue(i);
        q.addBindValue(m_defined[i].rowid);
        sql::exec(q);
    }
    t.commit();
}

// --- Renumbering ---

namespace {
// Sets column to valueAt(0), valueAt(1) ... over the rows of table in the given order, in one
// transaction. table, column and order are fixed text of this file.
void renumber(const QSqlDatabase &db, const QString &table, const QString &column, const QString &order,
              const std::function<QVariant(int)> &valueAt) {
    sql::Transaction t(db);
    QSqlQuery rows =
        sql::exec(db, QStringLiteral("SELECT rowid FROM ") + table + QStringLiteral(" ORDER BY ") + order);
    // The rowids are collected before the first update, because the column being rewritten can
    // also be the one the rows are sorted by.
    QList<qint64> ids;
    while (rows.next())
        ids << rows.value(0).toLongLong();
    QSqlQuery update = sql::prepare(db, QStringLiteral("UPDATE ") + table + QStringLiteral(" SET ") + column +
                                            QStringLiteral(" = ? WHERE rowid = ?"));
    for (int i = 0; i < ids.size(); ++i) {
        update.addBindValue(valueAt(i));
        update.addBindValue(ids[i]);
        sql::exec(update);
    }
    t.commit();
}
} // namespace

// Numbers from 1 in rowid order.
void renumberElements(const QSqlDatabase &db) {
    renumber(db, QStringLiteral("KHDY"), QStringLiteral("khID"), QStringLiteral("rowid"),
             [](int i) { return QVariant(i + 1); });
}

// Subject codes count from 0, unlike the others. After code 1 is deleted from 0, 1, 2, 3, the old
// 2 becomes 1 and the old 3 becomes 2.
void renumberSubjects(const QSqlDatabase &db) {
    renumber(db, QStringLiteral("KMZD"), QStringLiteral("KMID"), QStringLiteral("rowid"),
             [](int i) { return QVariant(i); });
}

// Sorting by the present WJID keeps the order and closes gaps: 1, 3, 4 becomes 1, 2, 3.
void renumberCardTypes(const QSqlDatabase &db) {
    renumber(db, QStringLiteral("GSWJ"), QStringLiteral("WJID"), QStringLiteral("WJID, rowid"),
             [](int i) { return QVariant(i + 1); });
}

// Starts at 0 when there is no last code, in step with renumberSubjects; after 7 comes 8.
int nextSubjectCode(const QVariant &lastCode) {
    const QString text = lastCode.toString().trimmed();
    if (lastCode.isNull() || text.isEmpty())
        return 0;
    return text.toInt() + 1;
}

// --- Grades ---

int gradeCodeWidth(const QSqlDatabase &db) {
    // Reads the width stored in the table; the overload for a dataset also sees a row that is
    // still being edited. If several rows carry the name, the one with the lowest khID counts.
    return sql::scalar(
               db,
               QStringLiteral("SELECT KHLength FROM KHDY WHERE trim(ysmc) = ? ORDER BY khID, rowid LIMIT 1"),
               {gradeElementName()})
        .toInt();
}

// Gives the width as it would be after posting. The current row in Edit state is read through text
// and value, the other rows from their cells.
int gradeCodeWidth(const Dataset &khdy) {
    const int nameCol = khdy.fieldIndex(QStringLiteral("ysmc"));
    const int lengthCol = khdy.fieldIndex(QStringLiteral("KHLength"));
    const bool editing = khdy.state() == Dataset::State::Edit;
    for (int r = 0; r < khdy.rowCount(); ++r) {
        const bool buffered = editing && r == khdy.currentRow();
        const QString name = buffered ? khdy.text(QStringLiteral("ysmc")) : khdy.cell(r, nameCol).toString();
        if (name.trimmed() == gradeElementName())
            return (buffered ? khdy.value(QStringLiteral("KHLength")) : khdy.cell(r, lengthCol)).toInt();
    }
    // A row being inserted is looked at last, so a grade element already among the rows wins over
    // it.
    if (khdy.state() == Dataset::State::Insert &&
        khdy.text(QStringLiteral("ysmc")).trimmed() == gradeElementName())
        return khdy.value(QStringLiteral("KHLength")).toInt();
    // No grade element means width 0, which gradeWidthProblem refuses as soon as a numeric grade
    // code exists.
    return 0;
}

// Pads but does not cut: number 3 with width 2 gives 03, while 12 with width 1 stays 12. Callers
// that need a fixed width must test it themselves.
QString padCode(int number, int width) {
    return QStringLiteral("%1").arg(number, width, 10, QLatin1Char('0'));
}

// Gives the code after count grades: 2 grades and width 2 give 03. With 9 grades and width 1 the
// code 10 does not fit and nothing is returned, and width 0 fits no code.
std::optional<QString> newGradeCode(int count, int width) {
    const QString digits = QString::number(count + 1);
    if (digits.size() > width)
        return std::nullopt;
    return padCode(count + 1, width);
}

QString tooManyGradesMessage() {
    return QStringLiteral("现有的年级个数已超界！");
}

// Closes gaps while keeping the order: with width 2, codes 01 and 03 become 01 and 02. Data stored
// under a moved number does not move along, which is why deletions are checked beforehand.
void renumberGrades(const QSqlDatabase &db) {
    const int width = gradeCodeWidth(db);
    renumber(db, QStringLiteral("NJZD"), QStringLiteral("NJID"), QStringLiteral("NJID, rowid"),
             [width](int i) { return QVariant(padCode(i + 1, width)); });
}

// Uses the same order as renumberGrades, so a position in this list is the position the
// renumbering works with. The codes are returned untrimmed.
QStringList gradeCodes(const QSqlDatabase &db) {
    QSqlQuery q = sql::exec(db, QStringLiteral("SELECT NJID FROM NJZD ORDER BY NJID, rowid"));
    QStringList codes;
    while (q.next())
        codes << q.value(0).toString();
    return codes;
}

// Tells whether fitting the codes to width would change the number of a grade. With width 2, 003
// may be cut to 03; with width 1, 12 would turn into 2 and is refused.
QString gradeWidthProblem(const QStringList &codes, int width) {
    static const QString message =
        QStringLiteral("年级代码长度不足以容纳现有的年级编号，缩短后年级编号将会改变，请重新设定!");
    for (const QString &raw : codes) {
        const QString code = raw.trimmed();
        if (!isDigits(code))
            continue;
        // Needs its own test: the right part of length 0 is empty and converts to 0, so code 0
        // would pass the comparison below, and a negative length returns the whole code.
        if (width <= 0)
            return message;
        if (code.size() > width && code.right(width).toLongLong() != code.toLongLong())
            return message;
    }
    return {};
}

// Fits the stored codes to the width now in KHDY by adding or cutting characters on the left. With
// width 2, both 1 and 001 become 01. The check runs before the transaction, so a refusal changes
// no row.
void adjustGradeCodes(const QSqlDatabase &db) {
    const int width = gradeCodeWidth(db);
    const QString problem = gradeWidthProblem(gradeCodes(db), width);
    if (!problem.isEmpty())
        throw AppError(problem);
    sql::Transaction t(db);
    QSqlQuery rows = sql::exec(db, QStringLiteral("SELECT rowid, NJID FROM NJZD"));
    QSqlQuery update = sql::prepare(db, QStringLiteral("UPDATE NJZD SET NJID = ? WHERE rowid = ?"));
    while (rows.next()) {
        const QString code = rows.value(1).toString().trimmed();
        QString adjusted = code;
        if (code.size() < width)
            adjusted = QString(width - code.size(), QLatin1Char('0')) + code;
        else if (code.size() > width)
            adjusted = code.right(width);
        // Compares with the untrimmed value, so a code of the right length is still rewritten when
        // it has blanks around it.
        if (adjusted == rows.value(1).toString())
            continue;
        update.addBindValue(adjusted);
        update.addBindValue(rows.value(0));
        sql::exec(update);
    }
    t.commit();
}

// --- Deleting grades and subjects ---

bool deletionMovesData(const QStringList &codesInOrder, int index,
                       const std::function<bool(const QString &)> &hasData) {
    if (index < 0 || index >= codesInOrder.size() - 1)
        return false; // the last row (or none): no code moves
    // Starts at the deleted row itself, since the next row takes over its code and would inherit
    // its data. With codes 01, 02, 03 and index 1, data under 02 or 03 gives true.
    for (int i = index; i < codesInOrder.size(); ++i) {
        if (hasData(codesInOrder[i].trimmed()))
            return true;
    }
    return false;
}

namespace {
// Names come back as stored and may be blank; both users skip blank ones before building a path.
QStringList examNames(const QSqlDatabase &sysdb) {
    QSqlQuery q = sql::exec(sysdb, QStringLiteral("SELECT ksname FROM ksgl"));
    QStringList names;
    while (q.next())
        names << q.value(0).toString();
    return names;
}

// The grade databases of every exam, as files.
QStringList gradeDatabases(const QSqlDatabase &sysdb) {
    QStringList files;
    for (const QString &exam : examNames(sysdb)) {
        // An empty name would make the program folder itself pass for an exam folder.
        if (exam.trimmed().isEmpty())
            continue;
        const QDir dir(paths::programFolder() + exam);
        const QStringList grades =
            dir.entryList({QStringLiteral("GRADE*")}, QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
        for (const QString &g : grades) {
            // A grade folder without its database file is left out, as there is nothing to probe
            // in it.
            const QString file = gradeDatabaseIn(dir.filePath(g));
            if (QFileInfo(file).isFile())
                files << file;
        }
    }
    return files;
}

// Runs probe on a read-only connection to file; false when the file cannot be opened.
bool probeDatabase(const QString &file, const std::function<bool(const QSqlDatabase &)> &probe) {
    // The random part keeps this connection apart from others, because adding a connection under a
    // name in use replaces the existing one.
    const QString name = QStringLiteral("probe-") + QUuid::createUuid().toString(QUuid::WithoutBraces);
    bool result = false;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(file);
        // Read-only mode also keeps SQLite from creating an empty database when the file is
        // missing.
        db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY"));
        if (db.open()) {
            try {
                result = probe(db);
            } catch (const DbError &) {
                result = false;
            }
            db.close();
        }
    }
    // Must stay outside the block above: Qt wants all QSqlDatabase objects of a connection
    // destroyed before the connection is removed.
    QSqlDatabase::removeDatabase(name);
    return result;
}
} // namespace

// A grade counts as having data when its names table exists in the system database or an exam has
// its folder. The folder alone is enough, even without a database in it.
bool gradeHasData(const QSqlDatabase &sysdb, const QString &code) {
    if (!isDigits(code))
        return false;
    // Drops leading zeros, since tables and folders use the plain number: code 03 leads to GRADE3.
    const QString n = QString::number(code.toLongLong());
    if (hasTable(sysdb, tables::names(n)))
        return true;
    for (const QString &exam : examNames(sysdb)) {
        if (!exam.trimmed().isEmpty() &&
            QFileInfo::exists(paths::programFolder() + exam + QStringLiteral("/GRADE") + n))
            return true;
    }
    return false;
}

// Searches the grade databases of all exams and stops at the first hit. One of the subject's four
// tables, or a row for it in csk, counts as data.
bool subjectHasData(const QSqlDatabase &sysdb, const QString &code) {
    if (!isDigits(code))
        return false;
    const QString k = QString::number(code.toLongLong());
    const QStringList subjectTables = {tables::score(k), tables::subjective(k),
                                       tables::key(k, QLatin1Char('A')), tables::key(k, QLatin1Char('B'))};
    for (const QString &file : gradeDatabases(sysdb)) {
        const bool found = probeDatabase(file, [&](const QSqlDatabase &db) {
            if (std::any_of(subjectTables.begin(), subjectTables.end(),
                            [&](const QString &t) { return hasTable(db, t); }))
                return true;
            // Reached only when none of the four tables exists. trim yields text in SQLite, so the
            // code is bound as text; an integer would not compare equal.
            return sql::scalar(db, QStringLiteral("SELECT count(*) FROM csk WHERE trim(kmid) = ?"), {k})
                       .toInt() > 0;
        });
        if (found)
            return true;
    }
    return false;
}

QString gradeDeleteRefusedMessage() {
    return QStringLiteral("此年级或其后的年级已有考试数据，删除后其后年级的编号将会改变，"
                          "数据会归入其他年级，不允许删除！");
}

QString subjectDeleteRefusedMessage() {
    return QStringLiteral("此科目或其后的科目已有考试数据，删除后其后科目的代码将会改变，"
                          "数据会归入其他科目，不允许删除！");
}

// --- Checks before posting ---

namespace {
const QString kEmpty = QStringLiteral("字段值不可以为空");

// Does not trim, so a value made of spaces is not blank here.
bool blank(const Dataset &d, const QString &field) {
    return d.value(field).isNull() || d.text(field).isEmpty();
}
} // namespace

QString checkElementRow(const Dataset &khdy) {
    if (blank(khdy, QStringLiteral("ysmc")))
        return QStringLiteral("前三个字段值不可以为空");
    const QString length = khdy.text(QStringLiteral("KHLength")).trimmed();
    // An empty length is let through; only text that is present has to be numeric.
    if (!length.isEmpty() && !isDigits(length))
        return QStringLiteral("元素长度只能是数字！");
    // Only a change of the grade-code width can move grades onto other codes.
    const QSqlDatabase db = QSqlDatabase::database(khdy.connectionName(), false);
    // Compares the width after posting with the stored one. Renaming the only grade element counts
    // as a change too: the width falls to 0 and is refused while numeric grade codes exist.
    const int width = gradeCodeWidth(khdy);
    if (width == gradeCodeWidth(db))
        return {};
    return gradeWidthProblem(gradeCodes(db), width);
}

QString checkGradeRow(const Dataset &njzd) {
    if (blank(njzd, QStringLiteral("NJID")) || blank(njzd, QStringLiteral("NJName")))
        return kEmpty;
    return {};
}

QString checkSubjectRow(const Dataset &kmzd) {
    // TFKM is tested for null only, so a false or zero value is accepted.
    if (blank(kmzd, QStringLiteral("KMID")) || blank(kmzd, QStringLiteral("KMName")) ||
        kmzd.value(QStringLiteral("TFKM")).isNull())
        return kEmpty;
    return {};
}

QString checkCardTypeRow(const Dataset &gswj) {
    if (blank(gswj, QStringLiteral("WJName")) || blank(gswj, QStringLiteral("WJPath")))
        return kEmpty;
    const QString name = gswj.text(QStringLiteral("WJPath"));
    // Tested before the length, because the name must be a bare file name before a full path is
    // built from it.
    if (!isPlainFileName(name))
        return badFileNameMessage();
    // The serial reader's link takes the format file's full path in its upload command.
    if (!ReaderSession::uploadPathFits(name))
        return formatPathTooLongMessage(name);
    return {};
}

// Refuses two dots in a row wherever they stand, so a..b fails while a.b passes. Both kinds of
// slash and characters below 0x20 are refused as well.
bool isPlainFileName(const QString &text) {
    if (text.trimmed().isEmpty() || text.contains(QLatin1String("..")))
        return false;
    for (const QChar c : text) {
        if (c == QLatin1Char('/') || c == QLatin1Char('\\') || c.unicode() < 0x20)
            return false;
    }
    return true;
}

// Shows the full path rather than the name alone, because the limit applies to the path. It is
// counted in bytes, so a name in Chinese uses it up faster than its number of characters suggests.
QString formatPathTooLongMessage(const QString &name) {
    return QStringLiteral("“类型定义”太长：格式文件的路径“%1”超过阅读机连接库可接受的 %2 个字节，"
                          "请填写较短的名称！")
        .arg(ReaderSession::formatFilePath(name))
        .arg(ReaderSession::MaxUploadPathBytes);
}

QString badFileNameMessage() {
    return QStringLiteral("“类型定义”只能填写格式文件的名称，不能包含路径、“..”或控制字符！");
}

} // namespace basicinfo
