/*
 * Redirects XDG_DATA_HOME to the fixture's temporary folder while a test object lives, then
 * restores the earlier value, and forwards SQL helpers to the system database.
 */
#include "admin_fixture.h"

#include "data/sql.h"

AdminWorld::AdminWorld() {
    // Presence is recorded apart from the value, because qgetenv returns an empty array for an
    // unset variable and an empty one alike.
    m_hadDataHome = qEnvironmentVariableIsSet("XDG_DATA_HOME");
    m_oldDataHome = qgetenv("XDG_DATA_HOME");
    qputenv("XDG_DATA_HOME", dataHome.path().toLocal8Bit());
}

AdminWorld::~AdminWorld() {
    if (m_hadDataHome)
        qputenv("XDG_DATA_HOME", m_oldDataHome);
    else
        qunsetenv("XDG_DATA_HOME");
}

void AdminWorld::exec(const QString &sql, const QVariantList &values) {
    sql::exec(sysdb(), sql, values);
}

QVariant AdminWorld::scalar(const QString &sql, const QVariantList &values) {
    return sql::scalar(sysdb(), sql, values);
}
