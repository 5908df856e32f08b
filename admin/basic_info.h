#pragma once

#include <QList>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

class Dataset;

// The master data kept by the basic-information window: exam-number elements and their order on
// the card, grades, subjects and answer-card types, and "Position.ini".
namespace basicinfo {

constexpr int kMaxExamNumberLength = 18;
// khID of the last built-in element; built-in elements cannot be deleted.
constexpr int kBuiltInElements = 5;

QString gradeElementName(); // "年级代码"

// --- Exam-number elements and their order ---

struct Element {
    qint64 rowid = 0; // stays the same when khID is renumbered
    int khID = 0;
    QString name; // trimmed
    int length = 0;
};

// The two order lists: elements not on the card (in khID order) and elements on the card (in
// position order). Moves change only the lists; save() writes the positions.
class ElementOrder {
public:
    // Fills both lists from KHDY.
    void load(const QSqlDatabase &db);
    // Takes fresh names and lengths from KHDY while keeping the user's order: elements that are
    // gone leave the lists, new elements join the end of the undefined list.
    void reconcile(const QSqlDatabase &db);

    const QList<Element> &undefinedList() const { return m_undefined; }
    const QList<Element> &definedList() const { return m_defined; }

    // Moves an element to the end of the other list; false when the index is out of range.
    bool define(int undefinedIndex);
    bool undefine(int definedIndex);
    // Moves a defined element one place up (the first goes to the end) or down (the last goes to
    // the top); returns its new index, -1 for an index out of range.
    int moveUp(int definedIndex);
    int moveDown(int definedIndex);

    // Sum of the lengths of the defined elements.
    int total() const;
    // The message refusing the order, or empty text when it may be saved.
    QString check() const;
    // Writes KHPosition (index in the defined list, NULL for the others) in one transaction.
    // Raises AppError with check()'s message when the order may not be saved.
    void save(const QSqlDatabase &db) const;

private:
    QList<Element> m_undefined;
    QList<Element> m_defined;
};

// Renumbers khID 1, 2, 3 ... in the grid's (stored) order.
void renumberElements(const QSqlDatabase &db);

// --- Grades ---

// KHLength of the element "年级代码", 0 when there is none.
int gradeCodeWidth(const QSqlDatabase &db);
// The same, read from a dataset over KHDY including the row being edited.
int gradeCodeWidth(const Dataset &khdy);
// number zero-padded on the left to width; a longer number unpadded.
QString padCode(int number, int width);
// The code a new grade gets when count grades exist; nothing when it would not fit the width.
std::optional<QString> newGradeCode(int count, int width);
QString tooManyGradesMessage(); // "现有的年级个数已超界！"
// Renumbers the grades 1, 2, 3 ... in NJID order (new rows last), padded to the grade-code width.
void renumberGrades(const QSqlDatabase &db);
// The message refusing a grade-code width under which an existing grade would change its number
// (two grades sharing one code, or a grade moving onto another's folders), or empty text.
QString gradeWidthProblem(const QStringList &codes, int width);
QStringList gradeCodes(const QSqlDatabase &db);
// Pads or cuts every grade code to the grade-code width. Raises AppError with
// gradeWidthProblem's message, changing nothing, when a grade's number would change.
void adjustGradeCodes(const QSqlDatabase &db);

// --- Subjects and card types ---

void renumberSubjects(const QSqlDatabase &db);  // KMID 0, 1, 2 ... in stored order
void renumberCardTypes(const QSqlDatabase &db); // WJID 1, 2, 3 ... in WJID order
// KMID for a subject added after a last row with that code (blank or none: 0).
int nextSubjectCode(const QVariant &lastCode);

// --- Deleting grades and subjects ---

// Codes are positions: deleting the row at index (of codes in order) renumbers the rows after it
// onto lower codes. True when that would move data, i.e. when some row follows and the deleted
// code or a later one holds data.
bool deletionMovesData(const QStringList &codesInOrder, int index,
                       const std::function<bool(const QString &code)> &hasData);
// True when some exam has a folder for the grade, or its name table exists.
bool gradeHasData(const QSqlDatabase &sysdb, const QString &code);
// True when some grade database of some exam holds tables or settings of the subject.
bool subjectHasData(const QSqlDatabase &sysdb, const QString &code);
QString gradeDeleteRefusedMessage();
QString subjectDeleteRefusedMessage();

// --- Checks before a row is posted while the window is shown ---
// Each returns the message to show, or empty text when the row may be posted.
QString checkElementRow(const Dataset &khdy);
QString checkGradeRow(const Dataset &njzd);
QString checkSubjectRow(const Dataset &kmzd);
QString checkCardTypeRow(const Dataset &gswj);

// True when text can name a format file inside "formatfile": not blank, no path separators, no "..".
bool isPlainFileName(const QString &text);
QString badFileNameMessage();
// The refusal of a format name whose file path is too long for the reader's upload command.
QString formatPathTooLongMessage(const QString &name);

} // namespace basicinfo
