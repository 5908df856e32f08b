#pragma once

#include <QSqlDatabase>
#include <QString>

#include <optional>

class Dataset;
class LongRun;

// One pass that changes one column of every row a dataset shows: the rows of the registration
// processing window's current query. Positions are 1-based positions of bytes in the value's code
// page 936 text, where every Chinese character takes two.
struct BulkEdit {
    enum class Mode {
        Replace = 1,      // every occurrence of from becomes to, letters matched without regard to case
        ReplaceRange = 2, // the same, only within positions start..end
        Insert = 3,       // text inserted so that it begins at position
        Delete = 4,       // count positions deleted from position on
    };

    Mode mode = Mode::Replace;
    QString field; // column of the name table
    QString from;
    QString to;
    int start = 0;
    int end = 0;
    int position = 0;
    QString text;
    int count = 0;
};

// The column of each item of the column choice: 0 kh, 1 ksname, 2 xb, 3 mz, 4 zzmm, 5 kslb, 6 csny,
// 7 lxdh. Empty for any other index.
QString XGzdm(int index);

// The message of every refusal of a position: a range that starts before the first position, after
// its end or past the value it is checked on, and an edit that would cut a Chinese character in two.
QString outOfRangeMessage();

// The value after the edit; nullopt when the edit would cut a character in two or the value has
// no code page 936 text. A null value is edited as an empty one.
std::optional<QString> transformValue(const BulkEdit &edit, const QString &value);

// Why a range (mode 2) cannot be used: it starts before 1 or after its end, or starts or ends past
// the value of the row the cursor stands on. nullopt for the other modes.
std::optional<QString> refuseRangeOnCurrentRow(const BulkEdit &edit, const Dataset &rows);

// Why the edit cannot run on these rows, checked before anything changes: a range (mode 2) that
// starts before 1 or after its end, or ends past the value of the row the cursor stands on; an edit
// that would cut a character in two in any row. nullopt when it can run.
std::optional<QString> refuseBulkEdit(const BulkEdit &edit, const Dataset &rows);

// Runs the edit over every row of rows in their order, in one transaction on db (the rows'
// connection), reporting to run the range 0..rows and, after each row, the rows done. The pass is
// one change: it runs to its end (run is never asked to stop). The rows show the new values afterwards
// without being queried again. When any row is refused (by the name table's column checks or by the database,
// for example two exam numbers made equal) nothing is stored, the rows are read again as they
// are, and AppError names the row and the reason.
void runBulkEdit(const BulkEdit &edit, Dataset &rows, const QSqlDatabase &db, LongRun &run);
