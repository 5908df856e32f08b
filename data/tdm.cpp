/*
 * Manages two named SQLite connections and the shared datasets that refer to them by connection
 * name. Constructing a Tdm only creates the datasets and registers the instance;
 * openSystemDatabase and connectGradeDatabase open the files later, both through openDatabaseFile.
 * On the way down, the datasets of a connection are closed before the connection is removed.
 * Listeners learn of a grade database coming or going through gradeConnectionChanged.
 */
#include "data/tdm.h"

#include "data/sql.h"
#include "platform/paths.h"

#include <QFileInfo>
#include <QSqlError>
#include <QSqlQuery>

const QString Tdm::ADOConnection1 = QStringLiteral("ADOConnection1");
const QString Tdm::ADOConnection2 = QStringLiteral("ADOConnection2");

namespace {

Tdm *g_dm = nullptr;

// Closes and forgets the named connection; false when there was none.
bool removeConnection(const QString &name) {
    if (!QSqlDatabase::contains(name))
        return false;
    // Passing false keeps a closed connection from being opened just to be closed. The temporary
    // handle dies with this statement, before removeDatabase, which wants no handle still in use.
    QSqlDatabase::database(name, false).close();
    QSqlDatabase::removeDatabase(name);
    return true;
}

void closeDatasets(const QList<Dataset *> &datasets, const QString &connection) {
    for (Dataset *d : datasets) {
        // Compares the connection name at the time of the call, so a dataset that has been pointed
        // at another connection stays open.
        if (d->connectionName() == connection)
            d->close();
    }
}

} // namespace

QSqlDatabase openDatabaseFile(const QString &connectionName, const QString &file) {
    const QFileInfo info(file);
    // Checked before the old connection of this name is dropped: a missing file or a folder raises
    // and leaves that connection as it was.
    if (!info.isFile())
        throw DbError(QStringLiteral("文件不存在: ") + file);
    removeConnection(connectionName);
    // Declared outside the block because it must outlive db and probe, which have to be gone
    // before removeDatabase runs below.
    QString error;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connectionName);
        db.setDatabaseName(info.absoluteFilePath());
        // A statement that meets another connection's lock waits up to 5000 ms before it fails as
        // busy.
        db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=5000"));
        if (db.open()) {
            QSqlQuery probe(db);
            // SQLite puts off reading the file until a statement needs it, so open() can succeed
            // on a file that is no database; this query forces the first read.
            if (probe.exec(QStringLiteral("SELECT count(*) FROM sqlite_master")) && probe.next())
                return db;
            error = probe.lastError().text();
            probe.finish();
            db.close();
        } else {
            error = db.lastError().text();
        }
    }
    QSqlDatabase::removeDatabase(connectionName);
    throw DbError(file + QStringLiteral(": ") + error);
}

void useGradeJournal(const QSqlDatabase &db) {
    // Not checked: a connection that cannot switch (a read-only file) still reads, and its writes
    // fail where they are made, with the database's own reason.
    QSqlQuery(db).exec(QStringLiteral("PRAGMA journal_mode=WAL"));
    // Unlike WAL mode, which the file itself remembers, the synchronous level belongs to the
    // connection and has to be set after each open.
    QSqlQuery(db).exec(QStringLiteral("PRAGMA synchronous=FULL"));
}

Tdm::Tdm(QObject *parent) : QObject(parent) {
    setObjectName(QStringLiteral("dm"));
    // Every shared dataset in declaration order: its member, its name, its connection (1 system,
    // 2 grade) and the SQL it opens with (empty where the code that uses it sets its own).
    struct Shared {
        Dataset *Tdm::*member;
        QStringView name;
        int connection;
        QStringView sql;
    };
    static constexpr Shared shared[] = {
        {&Tdm::KHDY, u"KHDY", 1, u"select * from KHDY order by khID"},
        {&Tdm::NJZD, u"NJZD", 1, u"select * from NJZD order by NJID;"},
        {&Tdm::KMZD, u"KMZD", 1, u"select * from KMZD"},
        {&Tdm::GSWJ, u"GSWJ", 1, u"select * from GSWJ order by WJID"},
        {&Tdm::Omrlx, u"Omrlx", 1, u"select * from OMRLX;"},
        {&Tdm::xmk, u"xmk", 1, {}},
        {&Tdm::csk, u"csk", 2, u"select * from csk;"},
        {&Tdm::Creattable, u"Creattable", 2, {}},
        {&Tdm::fssz, u"fssz", 2, {}},
        {&Tdm::CreatCJKTable, u"CreatCJKTable", 2, {}},
        {&Tdm::ReadCard, u"ReadCard", 2, {}},
        {&Tdm::NJMC, u"NJMC", 2, {}},
        {&Tdm::BJMC, u"BJMC", 2, {}},
        {&Tdm::InsertCJB, u"InsertCJB", 2, {}},
        {&Tdm::CreatZCJ, u"CreatZCJ", 2, {}},
        {&Tdm::HelpHC, u"HelpHC", 2, {}},
        {&Tdm::ZCJ, u"ZCJ", 2, {}},
        {&Tdm::DeleteTalbe, u"DeleteTalbe", 2, {}},
        {&Tdm::BAK, u"BAK", 1, u"select * from BAK"},
        {&Tdm::FSX, u"FSX", 2, u"select * from FSX;"},
        {&Tdm::DKCLS, u"DKCLS", 2, {}},
        {&Tdm::HelpDKCl, u"HelpDKCl", 2, {}},
        {&Tdm::DKCLM, u"DKCLM", 2, {}},
        {&Tdm::ZCJ2, u"ZCJ2", 2, {}},
        {&Tdm::BJZH, u"BJZH", 2, {}},
        {&Tdm::LCBJ, u"LCBJ", 2, {}},
        {&Tdm::FSDTJ, u"FSDTJ", 2, {}},
        {&Tdm::ZDL, u"ZDL", 2, u"select * from ZDL order by ID"},
        {&Tdm::ZGFDL, u"ZGFDL", 2, {}},
        {&Tdm::DKYJ, u"DKYJ", 2, {}},
        {&Tdm::BFF, u"BFF", 2, {}},
        {&Tdm::DJFX, u"DJFX", 2, {}},
        {&Tdm::INSERTzgf, u"INSERTzgf", 2, {}},
        {&Tdm::QKWJ, u"QKWJ", 2, {}},
        {&Tdm::KSGL, u"KSGL", 1, {}},
        {&Tdm::CreateSYSTable, u"CreateSYSTable", 1, {}},
        {&Tdm::BZFdk, u"BZFdk", 2, {}},
        {&Tdm::ZCJbzf, u"ZCJbzf", 2, {}},
        {&Tdm::LCzcj, u"LCzcj", 1, {}},
        {&Tdm::bfsz, u"bfsz", 2, {}},
        {&Tdm::ADOC, u"ADOC", 2, {}},
    };
    // The csk row, for example, becomes csk = make("csk", 2, "select * from csk;"). The dataset
    // members have no initialisers, so a new one needs a row above or its pointer stays undefined.
    for (const Shared &d : shared)
        this->*d.member = make(d.name.toString(), d.connection, d.sql.toString());
    g_dm = this;
}

Tdm::~Tdm() {
    // Closes the whole list first, which also covers a dataset now on a connection other than the
    // two closed below.
    for (Dataset *d : std::as_const(m_datasets))
        d->close();
    disconnectGradeDatabase();
    closeSystemDatabase();
    // An instance created later has replaced the pointer and must keep it.
    if (g_dm == this)
        g_dm = nullptr;
}

Tdm &Tdm::instance() {
    if (!g_dm)
        throw AppError(QStringLiteral("数据模块未创建"));
    return *g_dm;
}

bool Tdm::exists() {
    return g_dm != nullptr;
}

Dataset *Tdm::make(const QString &name, int connection, const QString &sql) {
    auto *d = new Dataset(name, connection == 1 ? ADOConnection1 : ADOConnection2, sql, this);
    m_datasets << d;
    return d;
}

QString Tdm::systemDatabasePath() {
    return paths::programFolder() + QStringLiteral("sysdata/sysdata.db");
}

QString Tdm::gradeTemplatePath() {
    return paths::programFolder() + QStringLiteral("sysdata/gradedata.db");
}

void Tdm::openSystemDatabase() {
    QSqlDatabase db = openDatabaseFile(ADOConnection1, systemDatabasePath());
    // A database of another program is no system database either.
    QSqlQuery probe(db);
    // openDatabaseFile proves only that the file is SQLite. This statement fails when there is no
    // ksgl table; an empty one passes.
    if (!probe.exec(QStringLiteral("SELECT count(*) FROM ksgl"))) {
        const QString error = probe.lastError().text();
        probe.finish();
        closeSystemDatabase();
        throw DbError(error);
    }
}

void Tdm::closeSystemDatabase() {
    closeDatasets(m_datasets, ADOConnection1);
    removeConnection(ADOConnection1);
}

QSqlDatabase Tdm::sysdb() const {
    return QSqlDatabase::database(ADOConnection1, false);
}

QSqlDatabase Tdm::gradedb() const {
    return QSqlDatabase::database(ADOConnection2, false);
}

bool Tdm::gradeConnected() const {
    return QSqlDatabase::contains(ADOConnection2) && gradedb().isOpen();
}

void Tdm::connectGradeDatabase(const QString &file) {
    // The old grade goes first, so if opening the new file raises, no grade is connected and
    // m_gradeFile still names the previous one. Switching from one grade to another emits the
    // signal twice: here with gradeConnected() false, and at the end, once the file and connection
    // string are updated.
    disconnectGradeDatabase();
    useGradeJournal(openDatabaseFile(ADOConnection2, file));
    m_gradeFile = QFileInfo(file).absoluteFilePath();
    m_gradeConnection = QStringLiteral("Data Source=") + m_gradeFile;
    Q_EMIT gradeConnectionChanged();
}

void Tdm::disconnectGradeDatabase() {
    closeDatasets(m_datasets, ADOConnection2);
    // Emitted after the removal, so listeners already see gradeConnected() as false; a call with
    // nothing connected stays silent.
    if (removeConnection(ADOConnection2))
        Q_EMIT gradeConnectionChanged();
}

const QStringList &Tdm::AnswerComboNames() {
    // Not in alphabetical order: ADE stands before ABD, and BDE before BCE. The sequence is that
    // of the key tables, so keep it when editing.
    static const QStringList names = {
        QStringLiteral("A"),    QStringLiteral("B"),    QStringLiteral("C"),     QStringLiteral("D"),
        QStringLiteral("E"),    QStringLiteral("AB"),   QStringLiteral("AC"),    QStringLiteral("AD"),
        QStringLiteral("AE"),   QStringLiteral("BC"),   QStringLiteral("BD"),    QStringLiteral("BE"),
        QStringLiteral("CD"),   QStringLiteral("CE"),   QStringLiteral("DE"),    QStringLiteral("ABC"),
        QStringLiteral("ACD"),  QStringLiteral("ADE"),  QStringLiteral("ABD"),   QStringLiteral("ABE"),
        QStringLiteral("ACE"),  QStringLiteral("BCD"),  QStringLiteral("BDE"),   QStringLiteral("BCE"),
        QStringLiteral("CDE"),  QStringLiteral("ABCD"), QStringLiteral("ABCE"),  QStringLiteral("ABDE"),
        QStringLiteral("ACDE"), QStringLiteral("BCDE"), QStringLiteral("ABCDE"),
    };
    return names;
}
