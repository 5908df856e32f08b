#pragma once

#include <QByteArray>

// Sets an environment variable for a scope and restores it (or its absence) afterwards.
class EnvironmentScope {
public:
    EnvironmentScope(const char *name, const QByteArray &value);
    ~EnvironmentScope();
    EnvironmentScope(const EnvironmentScope &) = delete;
    EnvironmentScope &operator=(const EnvironmentScope &) = delete;

private:
    const char *m_name;
    QByteArray m_old;
    bool m_had;
};
