#pragma once

#include "data/paged_rows_model.h"
#include "data/score_columns.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariantList>

// The order of the single-subject query, in the order of its list.
enum class SubjectOrder {
    ExamNumber = 0, // "按学生考号": by kh
    GradeRank = 1,  // "按年级名次": by njmc
    ClassRank = 2,  // "按班级名次": by bjdm, then bjmc
};

// What the single-subject query shows: the subject's score table, the restriction with its bound
// values and the order, plus the names and class label its titles use and the grid columns shown.
// The windows opened from the query (statistics, export, printouts) read this instead of SQL text:
// they run sql() as it is, or wrap it as a derived table with derived() and bind values() in the
// same order, so they see exactly the rows the query shows. Nothing here is ever parsed back.
struct SubjectQuery {
    QString kmid;    // subject code (KMZD.kmid): the score table is "cj" + kmid
    QString grade;   // grade name as chosen
    QString subject; // subject name as chosen
    // Restriction on the score table's columns with "?" placeholders, empty for every row; and
    // its values, in placeholder order.
    QString where;
    QVariantList values;
    SubjectOrder order = SubjectOrder::ExamNumber;
    // Class codes of the last class restriction built, in list order, and whether the class list
    // is enabled (the range "指定班级"). Titles name classes only while the list is enabled.
    QStringList classCodes;
    bool classListEnabled = false;
    // Fields of the grid columns shown, in visual order.
    QStringList visibleColumns;

    // True once a subject is chosen.
    bool isOpen() const { return !kmid.isEmpty(); }

    // The order clause without "order by". Rows of equal key follow the exam number, and rows
    // without a rank (NULL) come before the ranked ones.
    QString orderClause() const;
    // The query as run: every column of the score table, restricted and ordered.
    QString sql() const;
    // The same restriction and order applied to another table of the grade database that holds
    // the columns they name (kh, bjdm, njmc, bjmc); table is quoted here.
    QString sqlOn(const QString &table, const QString &columns = QStringLiteral("*")) const;
    // The query in brackets, to stand as a derived table: "select max(zcj) from " + derived().
    QString derived() const;
    // The query for a paged grid: the grid columns (subjectColumns()) of its rows, in its order.
    PagedQuery paged() const;

    // The class codes separated by blanks while the class list is enabled, else empty.
    QString classLabel() const;
};

// The grid columns of the query: field and title, in grid order. kgf and zgf are hidden unless
// their boxes are ticked.
const QList<FieldTitle> &subjectColumns();
QStringList subjectColumnTitles();
// The grid column that shows a field, or -1.
int subjectColumnOf(const QString &field);
