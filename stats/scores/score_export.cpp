#include "stats/scores/score_export.h"

#include "stats/scores/single_subject.h"
#include "stats/scores/subject_query.h"

using namespace Qt::StringLiterals;

namespace scoreexport {

namespace {

int subjectSection(const QString &field) {
    const QList<SubjectColumn> &columns = subjectColumns();
    for (int c = 0; c < columns.size(); ++c) {
        if (columns[c].field == field)
            return c;
    }
    return -1;
}

ExportField subjectField(const QString &box, const QString &caption, const QString &field,
                         const QString &alias, bool enabled = true) {
    ExportField f{box, caption, subjectSection(field), field + u" as "_s + alias, true};
    f.enabled = enabled;
    return f;
}

} // namespace

QList<ExportField> subjectFields(bool subjectiveShown, bool objectiveShown) {
    return {
        subjectField(u"Checkkh"_s, u"考号"_s, u"kh"_s, u"考号"_s),
        subjectField(u"Checkxm"_s, u"姓名"_s, u"xm"_s, u"姓名"_s),
        subjectField(u"Checkbj"_s, u"班级"_s, u"bjdm"_s, u"班级代码"_s),
        subjectField(u"Checkzgf"_s, u"主观分数"_s, u"zgf"_s, u"主观分"_s, subjectiveShown),
        subjectField(u"Checkkgf"_s, u"客观分数"_s, u"kgf"_s, u"客观分"_s, objectiveShown),
        subjectField(u"Checkzcj"_s, u"成绩"_s, u"zcj"_s, u"成绩"_s),
        subjectField(u"Checknjmc"_s, u"年级名次"_s, u"njmc"_s, u"年级名次"_s),
        subjectField(u"Checkbjmc"_s, u"班级名次"_s, u"bjmc"_s, u"班级名次"_s),
    };
}

QString subjectFileStem(const QString &exam, const QString &exportTitle) {
    return exam + exportTitle + u"成绩数据"_s;
}

QList<ExportField> multiFields(const multisubject::State &state, bool gradeRanksShown, bool classRanksShown) {
    const QStringList names = state.columnNames();
    const auto column = [&names](const QString &name) { return int(names.indexOf(name)); };
    // The subject columns follow the five fixed ones, three per subject in list order.
    QList<int> scores, gradeRanks, classRanks;
    for (int i = 0; i < state.subjects.size(); ++i) {
        scores << 5 + 3 * i;
        gradeRanks << 6 + 3 * i;
        classRanks << 7 + 3 * i;
    }
    QList<ExportField> fields = {
        {u"Checkkh"_s, u"考号"_s, column(u"考号"_s), {}, true},
        {u"Checkxm"_s, u"姓名"_s, column(u"姓名"_s), {}, true},
        {u"Checkxb"_s, u"班级"_s, column(u"班级"_s), {}, true},
        {u"Checkmz"_s, u"总成绩"_s, column(u"总成绩"_s), {}, true},
        {u"Checkcsny"_s, u"单科成绩"_s, -1, {}, true, scores},
        {u"CheckJMC"_s, u"单科级名次"_s, -1, {}, false, gradeRanks, gradeRanksShown},
        {u"CheckBMC"_s, u"单科班名次"_s, -1, {}, false, classRanks, classRanksShown},
        {u"Checkzzmm"_s, u"年级名次"_s, -1, {}, false, {}, false},
        {u"Checkkslb"_s, u"班级名次"_s, -1, {}, false, {}, false},
    };
    return fields;
}

QString multiExportTitle(const multisubject::State &state) {
    const QStringList classes = state.classLabel.split(u' ', Qt::SkipEmptyParts);
    return exportTitle(state.grade, QString(), !classes.isEmpty(), classes);
}

QString multiFileStem(const QString &exam, const multisubject::State &state) {
    return exam + multiExportTitle(state) + u"多科成绩数据"_s;
}

} // namespace scoreexport
