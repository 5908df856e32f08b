#pragma once

#include <QList>
#include <QString>
#include <QStringList>

// Two-level column titles. A grid whose header names a column "总成绩|成绩" shows "总成绩" in an upper
// row spanning every neighbouring column of that group, and "成绩" below it; a title without "|"
// takes both rows. The grid's header view, its print and its export read titles the same way.
namespace columngroups {

struct Title {
    QString group; // empty: the column has no upper title
    QString title;
};

// Splits a header text at its first "|".
Title split(const QString &text);

// A run of neighbouring columns under one upper title: positions first .. first + count - 1 of the
// list it was found in.
struct Span {
    QString group;
    qsizetype first = 0;
    qsizetype count = 0;
    friend bool operator==(const Span &, const Span &) = default;
};

// The runs of equal, non-empty groups in a list of columns' groups, in order. The same group
// twice with another column between gives two runs.
QList<Span> spans(const QStringList &groups);

} // namespace columngroups
