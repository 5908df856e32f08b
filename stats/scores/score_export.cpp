/*
 * Describes what the export wizard can write for the single-subject and multi-subject tables and
 * composes the file names. A single-subject field carries its grid section and an SQL expression,
 * whereas a multi-subject field carries column positions taken from the state, because its columns
 * depend on the subjects shown. File names join the exam, a title and a fixed ending.
 */
#include "stats/scores/score_export.h"

#include "data/score_columns.h"
#include "stats/scores/single_subject.h"
#include "stats/scores/subject_query.h"

using namespace Qt::StringLiterals;

namespace scoreexport {

namespace {

// A box of the single-subject export: the grid section of the column's field, written under the
// column's caption.
ExportField subjectField(const QString &box, const QString &caption, ScoreColumn column,
                         bool enabled = true) {
    // Section and SQL expression come from the same column entry, so they cannot point to
    // different data.
    const FieldTitle &c = scoreColumn(column);
    ExportField f{box, caption, subjectColumnOf(c.field), c.field + u" as "_s + c.title, true};
    f.enabled = enabled;
    return f;
}

} // namespace

QList<ExportField> subjectFields(bool subjectiveShown, bool objectiveShown) {
    return {
        subjectField(u"Checkkh"_s, u"考号"_s, ScoreColumn::ExamNumber),
        subjectField(u"Checkxm"_s, u"姓名"_s, ScoreColumn::Name),
        subjectField(u"Checkbj"_s, u"班级"_s, ScoreColumn::ClassCode),
        subjectField(u"Checkzgf"_s, u"主观分数"_s, ScoreColumn::Subjective, subjectiveShown),
        subjectField(u"Checkkgf"_s, u"客观分数"_s, ScoreColumn::Objective, objectiveShown),
        subjectField(u"Checkzcj"_s, u"成绩"_s, ScoreColumn::Score),
        subjectField(u"Checknjmc"_s, u"年级名次"_s, ScoreColumn::GradeRank),
        subjectField(u"Checkbjmc"_s, u"班级名次"_s, ScoreColumn::ClassRank),
    };
}

QString subjectFileStem(const QString &exam, const QString &exportTitle) {
    return exam + exportTitle + u"成绩数据"_s;
}

QList<ExportField> multiFields(const multisubject::State &state, bool gradeRanksShown, bool classRanksShown) {
    const QStringList names = state.columnNames();
    // indexOf gives -1 for a title that is not among the columns, the same value the entries below
    // use for having no single column.
    const auto column = [&names](ScoreColumn c) { return int(names.indexOf(scoreColumn(c).title)); };
    // The subject columns follow the five fixed ones, three per subject in list order.
    QList<int> scores, gradeRanks, classRanks;
    // Two subjects give scores 5 and 8, grade ranks 6 and 9, and class ranks 7 and 10, the
    // positions XS uses in the grid.
    for (int i = 0; i < state.subjects.size(); ++i) {
        scores << 5 + 3 * i;
        gradeRanks << 6 + 3 * i;
        classRanks << 7 + 3 * i;
    }
    QList<ExportField> fields = {
        {u"Checkkh"_s, u"考号"_s, column(ScoreColumn::ExamNumber), {}, true},
        {u"Checkxm"_s, u"姓名"_s, column(ScoreColumn::Name), {}, true},
        {u"Checkxb"_s, u"班级"_s, column(ScoreColumn::Class), {}, true},
        {u"Checkmz"_s, u"总成绩"_s, column(ScoreColumn::Total), {}, true},
        {u"Checkcsny"_s, u"单科成绩"_s, -1, {}, true, scores},
        {u"CheckJMC"_s, u"单科级名次"_s, -1, {}, false, gradeRanks, gradeRanksShown},
        {u"CheckBMC"_s, u"单科班名次"_s, -1, {}, false, classRanks, classRanksShown},
        {u"Checkzzmm"_s, u"年级名次"_s, -1, {}, false, {}, false},
        {u"Checkkslb"_s, u"班级名次"_s, -1, {}, false, {}, false},
    };
    return fields;
}

// Splits the class label at spaces and drops empty pieces, so a blank label gives no classes and
// the title is made without them.
QString multiExportTitle(const multisubject::State &state) {
    const QStringList classes = state.classLabel.split(u' ', Qt::SkipEmptyParts);
    return exportTitle(state.grade, QString(), !classes.isEmpty(), classes);
}

QString multiFileStem(const QString &exam, const multisubject::State &state) {
    return exam + multiExportTitle(state) + u"多科成绩数据"_s;
}

} // namespace scoreexport
