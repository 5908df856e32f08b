#include "admin_fixture.h"

#include "data/sql.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTimer>
#include <QWidget>

AdminWorld::AdminWorld() {
    m_hadDataHome = qEnvironmentVariableIsSet("XDG_DATA_HOME");
    m_oldDataHome = qgetenv("XDG_DATA_HOME");
    qputenv("XDG_DATA_HOME", dataHome.path().toLocal8Bit());
    dm.openSystemDatabase();
}

AdminWorld::~AdminWorld() {
    if (m_hadDataHome)
        qputenv("XDG_DATA_HOME", m_oldDataHome);
    else
        qunsetenv("XDG_DATA_HOME");
}

void AdminWorld::exec(const QString &sql, const QVariantList &values) {
    sql::exec(dm.sysdb(), sql, values);
}

QVariant AdminWorld::scalar(const QString &sql, const QVariantList &values) {
    return sql::scalar(dm.sysdb(), sql, values);
}

void AdminWorld::addExam(int id, const QString &name, bool active) {
    exec(QStringLiteral("INSERT INTO ksgl (ksID, ksname, ksdate, ksman, TFactive) VALUES (?,?,?,?,?)"),
         {id, name, QStringLiteral("2026-06-01"), QString(), active ? 1 : 0});
}

QString AdminWorld::makeGradeFolder(const QString &exam, int n) {
    const QString folder = home.home() + exam + QStringLiteral("/GRADE") + QString::number(n);
    QDir().mkpath(folder);
    QFile::copy(home.templatePath(), folder + QStringLiteral("/gradedata.db"));
    QFile::setPermissions(folder + QStringLiteral("/gradedata.db"), QFile::ReadOwner | QFile::WriteOwner);
    return folder;
}
