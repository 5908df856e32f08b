#include "data/data_ui.h"

#include "platform/prompt.h"

#include <QComboBox>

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
