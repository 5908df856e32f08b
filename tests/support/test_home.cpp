/*
 * Points the program at a temporary folder by building a small tree, copying the databases into it
 * and swapping two environment variables. The constructor saves the old values before it
 * overwrites them, and the destructor puts them back before the members, and with them the folder,
 * are destroyed.
 */
#include "tests/support/test_home.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

QString TestHome::shippedSysdata() {
    return QStringLiteral(TESS_SHARE_DIR "/sysdata/sysdata.db");
}
QString TestHome::shippedGradedata() {
    return QStringLiteral(TESS_SHARE_DIR "/sysdata/gradedata.db");
}

TestHome::TestHome(bool withDatabases) {
    // EXPECT rather than ASSERT, because a failing ASSERT returns from the function, which a
    // constructor does not allow.
    EXPECT_TRUE(m_dir.isValid());
    QDir root(m_dir.path());
    root.mkpath(QStringLiteral("home/sysdata"));
    root.mkpath(QStringLiteral("home/formatfile"));
    root.mkpath(QStringLiteral("config"));
    if (withDatabases) {
        for (const auto &[src, name] : {std::pair{shippedSysdata(), QStringLiteral("sysdata.db")},
                                        std::pair{shippedGradedata(), QStringLiteral("gradedata.db")}}) {
            const QString dst = home() + QStringLiteral("sysdata/") + name;
            EXPECT_TRUE(QFile::copy(src, dst)) << src.toStdString();
            // QFile::copy carries the source's permissions over, so a copy of a read-only file
            // could not be written without this.
            QFile::setPermissions(dst, QFile::ReadOwner | QFile::WriteOwner);
        }
    }
    // qgetenv gives an empty value for an unset variable and for an empty one; the flag lets the
    // destructor tell them apart.
    m_hadHome = qEnvironmentVariableIsSet("TESSARINE_HOME");
    m_oldHome = qgetenv("TESSARINE_HOME");
    m_hadConfig = qEnvironmentVariableIsSet("TESSARINE_CONFIG");
    m_oldConfig = qgetenv("TESSARINE_CONFIG");
    qputenv("TESSARINE_HOME", home().toLocal8Bit());
    qputenv("TESSARINE_CONFIG", config().toLocal8Bit());
}

TestHome::~TestHome() {
    if (m_hadHome)
        qputenv("TESSARINE_HOME", m_oldHome);
    else
        qunsetenv("TESSARINE_HOME");
    if (m_hadConfig)
        qputenv("TESSARINE_CONFIG", m_oldConfig);
    else
        qunsetenv("TESSARINE_CONFIG");
}

QString TestHome::home() const {
    return m_dir.path() + QStringLiteral("/home/");
}

QString TestHome::config() const {
    return m_dir.path() + QStringLiteral("/config/");
}

QString TestHome::writeFile(const QString &relative, const QByteArray &content) const {
    const QString full = home() + relative;
    // The path is absolute, so the current folder that QDir() stands for does not matter.
    QDir().mkpath(QFileInfo(full).absolutePath());
    QFile f(full);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly)) << full.toStdString();
    f.write(content);
    return full;
}
