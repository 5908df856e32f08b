#pragma once

#include <QList>
#include <QString>

class Dataset;

// The reader setting: the one reader model the system works with and its reading speed, kept in
// the one-row table OMRLX of the system database.

// A reader model the setting offers, in the order of the setting window's radio buttons.
struct ReaderModel {
    int id;          // omrID
    QString caption; // radio button caption
    QString library; // omrlx written for it
    QString panel;   // object name of its description panel
};
const QList<ReaderModel> &readerModels();

// The stored library name for a model id; the first model's for an id outside the table.
QString readerModelLibrary(int model);

// Which reading loop a window's read button runs for a stored library name (OmrDllName).
enum class ReadPath {
    NotSet,   // no model chosen yet
    Scanlink, // the serial model, over the link library
    Kvp12,    // the P10/12 model, through the driver holder
    Scanusb,  // the SU10/12 model, through the driver holder
    None,     // a model without a read path: the read button does nothing
};
// The name is compared in any letter case, blanks around ignored. It only selects one of the known
// drivers: libraries are always loaded by their own fixed file names.
ReadPath readPathFor(const QString &omrDllName);

// What a reading window takes when it is shown.
struct ReaderSetting {
    QString omrDllName; // omrlx, trimmed of blanks
    int model = 0;      // omrID
    int speed = 1;      // OmrSpeed
};
// Reads the stored setting from the system database (empty name when the table has no row).
ReaderSetting readReaderSetting();

// Writes model and speed through the Omrlx dataset (opened when closed): edits the row, or appends
// it when the table is empty, and posts. Raises DbError when the database refuses.
void saveReaderSetting(Dataset &omrlx, int model, int speed);
