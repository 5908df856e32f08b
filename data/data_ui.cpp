#include "data/data_ui.h"

#include "data/dataset.h"
#include "data/tdm.h"
#include "platform/prompt.h"

#include <QComboBox>

using namespace Qt::StringLiterals;

namespace {
void fillNames(QComboBox *combo, Dataset &dataset, const QString &field) {
    combo->clear();
    combo->addItems(datasetTexts(dataset, field));
    combo->setCurrentIndex(-1);
}
} // namespace

bool Adoinit(QComboBox *gradeCombo) {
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
        dataset.setCurrentRow(r);
        texts << dataset.text(field).trimmed();
    }
    return texts;
}

void fillGradeNames(QComboBox *combo) {
    fillNames(combo, *Tdm::instance().NJZD, u"NJName"_s);
}

void fillSubjectNames(QComboBox *combo) {
    fillNames(combo, *Tdm::instance().KMZD, u"KMName"_s);
}
