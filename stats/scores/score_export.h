#pragma once

#include "stats/scores/multi_subject.h"
#include "transfer/export_wizard.h"

#include <QList>
#include <QString>

// The export wizard over the score windows: the boxes of the single-subject query's export and of
// the multi-subject table's export, and the stems of their files. No widget here.
namespace scoreexport {

// The boxes of the single-subject export, in DBF column order, every one ticked; "主观分数" and
// "客观分数" are enabled only while the query shows the subjective and objective scores. Sections
// are those of subjectColumns().
QList<ExportField> subjectFields(bool subjectiveShown, bool objectiveShown);

// exam + title + "成绩数据": the title is the grade, the subject and the ticked classes + "班"
// (exportTitle()).
QString subjectFileStem(const QString &exam, const QString &exportTitle);

// The boxes of the multi-subject export over the columns of state.columnNames(): "考号", "姓名",
// "班级", "总成绩" their column each; "单科成绩" every subject's score column; "单科级名次" and
// "单科班名次" every subject's grade-rank and class-rank column, unticked, enabled while the table
// shows those columns; "年级名次" and "班级名次" unticked, disabled, governing nothing. "备注" has
// no box.
QList<ExportField> multiFields(const multisubject::State &state, bool gradeRanksShown, bool classRanksShown);

// The grade name, then the codes of the class filter run together and "班" when one is in force.
QString multiExportTitle(const multisubject::State &state);

// exam + title + "多科成绩数据".
QString multiFileStem(const QString &exam, const multisubject::State &state);

} // namespace scoreexport
