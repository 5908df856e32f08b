#pragma once

#include "data/dataset.h"

#include <QObject>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>

// The data module: the one object through which the main program reaches its databases. It owns the
// connection to the system database (ADOConnection1), the connection to the grade database of the
// grade chosen last (ADOConnection2) and the shared datasets that windows borrow: they set the SQL,
// open, use and close them, and never own them. One instance lives from start-up to exit.
class Tdm final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(Tdm)
public:
    // Connection names of the two databases.
    static const QString ADOConnection1;
    static const QString ADOConnection2;

    explicit Tdm(QObject *parent = nullptr);
    ~Tdm() override;

    // The running data module; raises AppError when there is none.
    static Tdm &instance();
    static bool exists();

    // Opens the system database: the file must exist and be a readable database of the system.
    // Raises DbError with the reason otherwise; nothing is created in its place.
    void openSystemDatabase();
    void closeSystemDatabase();

    QSqlDatabase sysdb() const;   // ADOConnection1
    QSqlDatabase gradedb() const; // ADOConnection2 (may be closed)
    bool gradeConnected() const;

    // Connects ADOConnection2 to the given grade database file; raises DbError when it is missing or
    // not a database. The connection string is kept for the merge register.
    void connectGradeDatabase(const QString &file);
    void disconnectGradeDatabase();
    // "Data Source=<file>" of the current grade connection, empty when never connected.
    const QString &gradeConnectionString() const { return m_gradeConnection; }
    const QString &gradeFile() const { return m_gradeFile; }

    // Paths of the shipped databases in the program folder.
    static QString systemDatabasePath();
    static QString gradeTemplatePath();

    const QList<Dataset *> &datasets() const { return m_datasets; }

    // The 31 answer-combination column names of the answer keys, in key-table order.
    static const QStringList &AnswerComboNames();

    // Shared datasets, in declaration order; on connection 1 or 2 as their comment says.
    Dataset *KHDY;           // 1
    Dataset *NJZD;           // 1
    Dataset *KMZD;           // 1
    Dataset *GSWJ;           // 1
    Dataset *Omrlx;          // 1
    Dataset *xmk;            // 1
    Dataset *csk;            // 2
    Dataset *Creattable;     // 2
    Dataset *fssz;           // 2
    Dataset *CreatCJKTable;  // 2
    Dataset *ReadCard;       // 2
    Dataset *NJMC;           // 2
    Dataset *BJMC;           // 2
    Dataset *InsertCJB;      // 2
    Dataset *CreatZCJ;       // 2
    Dataset *HelpHC;         // 2
    Dataset *ZCJ;            // 2
    Dataset *DeleteTalbe;    // 2
    Dataset *BAK;            // 1
    Dataset *FSX;            // 2
    Dataset *DKCLS;          // 2
    Dataset *HelpDKCl;       // 2
    Dataset *DKCLM;          // 2
    Dataset *ZCJ2;           // 2
    Dataset *BJZH;           // 2
    Dataset *LCBJ;           // 2, or a past exam's database of its own
    Dataset *FSDTJ;          // 2
    Dataset *ZDL;            // 2
    Dataset *ZGFDL;          // 2
    Dataset *DKYJ;           // 2
    Dataset *BFF;            // 2
    Dataset *DJFX;           // 2
    Dataset *INSERTzgf;      // 2
    Dataset *QKWJ;           // 2
    Dataset *KSGL;           // 1
    Dataset *CreateSYSTable; // 1
    Dataset *BZFdk;          // 2
    Dataset *ZCJbzf;         // 2
    Dataset *LCzcj;          // 1
    Dataset *bfsz;           // 2
    Dataset *ADOC;           // 2, statements without rows

Q_SIGNALS:
    void gradeConnectionChanged();

private:
    Dataset *make(const QString &name, int connection, const QString &sql = {});

    QList<Dataset *> m_datasets;
    QString m_gradeConnection;
    QString m_gradeFile;
};

// Opens an SQLite file under a connection name after checking that the file exists and answers a
// probe, so a missing or damaged file fails here instead of being replaced by an empty database.
// Raises DbError. The connection is removed again when opening fails.
QSqlDatabase openDatabaseFile(const QString &connectionName, const QString &file);

// Puts a grade database connection on SQLite's write-ahead log with full syncing: a card that marking
// commits costs one flush of the log and survives a crash or a power cut as soon as its commit
// returns. SQLite folds the log back into the database and removes it when the last connection
// closes, so a closed grade database is still one file. A connection that cannot change its journal
// (a read-only file) keeps the one it has.
void useGradeJournal(const QSqlDatabase &db);
