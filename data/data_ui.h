#pragma once

#include "data/data_functions.h"

#include <QStringList>

class Dataset;
class QComboBox;

// Window-side forms of the data functions that take the grade combo box itself.

// Points ADOConnection2 at the grade chosen in gradeCombo. Without an active exam it shows the
// message and clears the combo's choice, leaving the grade connection as it was; returns false then.
// Raises what the logic form raises.
bool Adoinit(QComboBox *gradeCombo);

// The grade code of the grade named by the combo's current text.
QString GetComboNJID(QComboBox *combo);

// The field of every row of dataset, trimmed, in the dataset's order; the dataset is opened anew.
QStringList datasetTexts(Dataset &dataset, const QString &field);

// Every grade name (NJZD.NJName, trimmed, in the dataset's order) or subject name (subjectList)
// into the emptied combo, with nothing chosen.
void fillGradeNames(QComboBox *combo);
void fillSubjectNames(QComboBox *combo);
