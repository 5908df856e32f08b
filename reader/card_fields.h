#pragma once

#include <QSqlDatabase>
#include <QString>
#include <QVector>

// One exam-number element that is placed on the card: its name and number of digits.
struct TElement {
    QString ysmc;
    int khLength = 0;
};

// The elements of KHDY whose KHPosition is set, in KHPosition order. Raises DbError when KHDY
// cannot be read.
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

// "Position.ini" in the program folder: where the exam number sits in its field on the card.
QString positionIniPath();
// Whether the exam number is filled in left-aligned: section "Location", key "key" holds "LEFT";
// anything else (or no file) is right-aligned. Registration and marking read it the same way.
bool examNumberLeftAligned();
