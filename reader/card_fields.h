#pragma once

#include "platform/app_error.h"

#include <QSqlDatabase>
#include <QString>
#include <QVector>

// One exam-number element that is placed on the card: its name and number of digits.
struct TElement {
    QString ysmc;
    int khLength = 0;
};

// Raised when the element list cannot be filled: an element's length is not a whole number.
class ElementListError : public AppError {
public:
    ElementListError() : AppError(QStringLiteral("考号无素表异常！")) {}
};

// The elements of KHDY whose KHPosition is set, in KHPosition order. Raises DbError when KHDY
// cannot be read, ElementListError when a placed element's KHLength (read as text, trimmed) is not
// a whole number.
QVector<TElement> CreateElementArray(const QSqlDatabase &sysdb);

// Sum of the element lengths: the length of an exam number.
int examNumberLength(const QVector<TElement> &elements);

// The segment of exam number kh that the element named name occupies: the characters after the
// lengths of all earlier elements, as many as the element's length (fewer when kh is shorter).
// Empty when no element has that name.
QString getyzcbf(const QVector<TElement> &elements, const QString &kh, const QString &name);

// Names of the elements the program finds by name.
inline const QString GradeElement = QStringLiteral("年级代码");
inline const QString ClassElement = QStringLiteral("班级代码");
inline const QString SequenceElement = QStringLiteral("顺序号");

// The exam-number field of a card record: 18 characters from the second one (0-based 1 to 18).
constexpr int ExamNumberFieldStart = 1;
constexpr int ExamNumberFieldLength = 18;

// The exam number of length characters cut from its field in a card record: the first characters
// of the field when the number is filled in left-aligned, else the ones that end the field. A
// record that ends inside the field gives what it holds there. Empty when length is outside 1 to
// 18. Every card that carries an exam number (registration, marking, subjective scores) is read
// through this.
QString examNumberInRecord(const QString &record, int length, bool leftAligned);

// "Position.ini" in the program folder: where the exam number sits in its field on the card.
QString positionIniPath();
// Whether the exam number is filled in left-aligned: section "Location", key "key" holds "LEFT";
// anything else (or no file) is right-aligned. Registration and marking read it the same way.
bool examNumberLeftAligned();
// Stores in "Position.ini" whether the exam number is filled in left-aligned ("LEFT" or "RIGHT"),
// keeping the file's other entries. Raises AppError when the file cannot be read or written.
void writePositionLeft(bool left);
