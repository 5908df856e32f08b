/*
 * Links combo boxes to the data functions: the chosen text goes in as a grade name, and lists come
 * back from a reopened dataset or a fresh subject query.
 */
#include "data/data_ui.h"

#include "data/dataset.h"
#include "data/tdm.h"
#include "platform/prompt.h"

#include <QComboBox>

using namespace Qt::StringLiterals;

bool Adoinit(QComboBox *gradeCombo) {
    // With nothing chosen the name is empty, yet the active-exam check still runs.
    const QString name =
        gradeCombo->currentIndex() >= 0 ? gradeCombo->itemText(gradeCombo->currentIndex()) : QString();
    if (Adoinit(name) == AdoinitResult::NoActiveExam) {
        Prompt::instance().information(noActiveExamMessage());
        gradeCombo->setCurrentIndex(-1);
        return false;
    }
    return true;
}

QString GetComboNJID(QComboBox *combo) {
    return GetComboNJID(combo->currentText());
}

QStringList datasetTexts(Dataset &dataset, const QString &field) {
    dataset.close();
    dataset.open();
    QStringList texts;
    for (int r = 0; r < dataset.rowCount(); ++r) {
        // Moves the dataset's own cursor, which ends on the last row.
        dataset.setCurrentRow(r);
        texts << dataset.text(field).trimmed();
    }
    return texts;
}

void fillGradeNames(QComboBox *combo) {
    combo->clear();
    combo->addItems(datasetTexts(*Tdm::instance().NJZD, u"NJName"_s));
    // Qt selects the first item added to an empty combo, so the choice is cleared last.
    combo->setCurrentIndex(-1);
}

void fillSubjectNames(QComboBox *combo) {
    combo->clear();
    for (const SubjectRef &s : subjectList(Tdm::instance().sysdb()))
        combo->addItem(s.name);
    combo->setCurrentIndex(-1);
}
