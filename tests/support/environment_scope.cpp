/*
 * Swaps an environment variable on construction and puts the earlier state back on destruction.
 */
#include "tests/support/environment_scope.h"

#include <QtGlobal>

// The old value is read before the body overwrites it. The name is kept as a pointer, so its text
// must outlive the object. m_had tells an empty variable from an absent one.
EnvironmentScope::EnvironmentScope(const char *name, const QByteArray &value)
    : m_name(name), m_old(qgetenv(name)), m_had(qEnvironmentVariableIsSet(name)) {
    qputenv(name, value);
}

EnvironmentScope::~EnvironmentScope() {
    if (m_had)
        qputenv(m_name, m_old);
    else
        qunsetenv(m_name);
}
