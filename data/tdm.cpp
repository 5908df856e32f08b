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
}

QSqlDatabase openDatabaseFile(const QString &connectionName, const QString &file) {
    const QFileInfo info(file);
    if (!info.isFile())
        throw DbError(QStringLiteral("文件不存在: ") + file);
    if (QSqlDatabase::contains(connectionName)) {
        QSqlDatabase::database(connectionName, false).close();
        QSqlDatabase::removeDatabase(connectionName);
    }
    QString error;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connectionName);
        db.setDatabaseName(info.absoluteFilePath());
        db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=5000"));
        if (db.open()) {
            QSqlQuery probe(db);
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
    QSqlQuery(db).exec(QStringLiteral("PRAGMA synchronous=FULL"));
}

Tdm::Tdm(QObject *parent) : QObject(parent) {
    setObjectName(QStringLiteral("dm"));
    KHDY = make(QStringLiteral("KHDY"), 1, QStringLiteral("select * from KHDY order by khID"));
    NJZD = make(QStringLiteral("NJZD"), 1, QStringLiteral("select * from NJZD order by NJID;"));
    KMZD = make(QStringLiteral("KMZD"), 1, QStringLiteral("select * from KMZD"));
    GSWJ = make(QStringLiteral("GSWJ"), 1, QStringLiteral("select * from GSWJ order by WJID"));
    Omrlx = make(QStringLiteral("Omrlx"), 1, QStringLiteral("select * from OMRLX;"));
    xmk = make(QStringLiteral("xmk"), 1);
    csk = make(QStringLiteral("csk"), 2, QStringLiteral("select * from csk;"));
    Creattable = make(QStringLiteral("Creattable"), 2);
    fssz = make(QStringLiteral("fssz"), 2);
    CreatCJKTable = make(QStringLiteral("CreatCJKTable"), 2);
    ReadCard = make(QStringLiteral("ReadCard"), 2);
    NJMC = make(QStringLiteral("NJMC"), 2);
    BJMC = make(QStringLiteral("BJMC"), 2);
    InsertCJB = make(QStringLiteral("InsertCJB"), 2);
    CreatZCJ = make(QStringLiteral("CreatZCJ"), 2);
    HelpHC = make(QStringLiteral("HelpHC"), 2);
    ZCJ = make(QStringLiteral("ZCJ"), 2);
    DeleteTalbe = make(QStringLiteral("DeleteTalbe"), 2);
    BAK = make(QStringLiteral("BAK"), 1, QStringLiteral("select * from BAK"));
    FSX = make(QStringLiteral("FSX"), 2, QStringLiteral("select * from FSX;"));
    DKCLS = make(QStringLiteral("DKCLS"), 2);
    HelpDKCl = make(QStringLiteral("HelpDKCl"), 2);
    DKCLM = make(QStringLiteral("DKCLM"), 2);
    ZCJ2 = make(QStringLiteral("ZCJ2"), 2);
    BJZH = make(QStringLiteral("BJZH"), 2);
    LCBJ = make(QStringLiteral("LCBJ"), 2);
    FSDTJ = make(QStringLiteral("FSDTJ"), 2);
    ZDL = make(QStringLiteral("ZDL"), 2, QStringLiteral("select * from ZDL order by ID"));
    ZGFDL = make(QStringLiteral("ZGFDL"), 2);
    DKYJ = make(QStringLiteral("DKYJ"), 2);
    BFF = make(QStringLiteral("BFF"), 2);
    DJFX = make(QStringLiteral("DJFX"), 2);
    INSERTzgf = make(QStringLiteral("INSERTzgf"), 2);
    QKWJ = make(QStringLiteral("QKWJ"), 2);
    KSGL = make(QStringLiteral("KSGL"), 1);
    CreateSYSTable = make(QStringLiteral("CreateSYSTable"), 1);
    BZFdk = make(QStringLiteral("BZFdk"), 2);
    ZCJbzf = make(QStringLiteral("ZCJbzf"), 2);
    LCzcj = make(QStringLiteral("LCzcj"), 1);
    bfsz = make(QStringLiteral("bfsz"), 2);
    ADOC = make(QStringLiteral("ADOC"), 2);
    g_dm = this;
}

Tdm::~Tdm() {
    for (Dataset *d : std::as_const(m_datasets))
        d->close();
    disconnectGradeDatabase();
    closeSystemDatabase();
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

Dataset *Tdm::dataset(const QString &name) const {
    for (Dataset *d : m_datasets) {
        if (d->name() == name)
            return d;
    }
    return nullptr;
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
    if (!probe.exec(QStringLiteral("SELECT count(*) FROM ksgl"))) {
        const QString error = probe.lastError().text();
        probe.finish();
        closeSystemDatabase();
        throw DbError(error);
    }
}

void Tdm::closeSystemDatabase() {
    for (Dataset *d : std::as_const(m_datasets)) {
        if (d->connectionName() == ADOConnection1)
            d->close();
    }
    if (QSqlDatabase::contains(ADOConnection1)) {
        QSqlDatabase::database(ADOConnection1, false).close();
        QSqlDatabase::removeDatabase(ADOConnection1);
    }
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
    disconnectGradeDatabase();
    useGradeJournal(openDatabaseFile(ADOConnection2, file));
    m_gradeFile = QFileInfo(file).absoluteFilePath();
    m_gradeConnection = QStringLiteral("Data Source=") + m_gradeFile;
    Q_EMIT gradeConnectionChanged();
}

void Tdm::disconnectGradeDatabase() {
    for (Dataset *d : std::as_const(m_datasets)) {
        if (d->connectionName() == ADOConnection2)
            d->close();
    }
    if (QSqlDatabase::contains(ADOConnection2)) {
        QSqlDatabase::database(ADOConnection2, false).close();
        QSqlDatabase::removeDatabase(ADOConnection2);
        Q_EMIT gradeConnectionChanged();
    }
}

const QStringList &Tdm::AnswerComboNames() {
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
