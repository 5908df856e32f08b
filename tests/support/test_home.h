#pragma once

#include <QString>
#include <QTemporaryDir>

// A fresh program folder and settings folder for one test: a temporary folder holding a copy of the
// freshly generated sysdata/ (sysdata.db and the gradedata.db template) and an empty formatfile/.
// Sets TESSARINE_HOME and TESSARINE_CONFIG for its lifetime and restores them afterwards.
class TestHome {
public:
    explicit TestHome(bool withDatabases = true);
    ~TestHome();
    TestHome(const TestHome &) = delete;
    TestHome &operator=(const TestHome &) = delete;

    // The program folder, ending in "/".
    QString home() const;
    QString config() const;
    QString sysdataPath() const { return home() + QStringLiteral("sysdata/sysdata.db"); }
    QString templatePath() const { return home() + QStringLiteral("sysdata/gradedata.db"); }
    QString path(const QString &relative) const { return home() + relative; }

    // Writes a file below the program folder, creating folders; returns its full path.
    QString writeFile(const QString &relative, const QByteArray &content) const;

    // The generated databases of the build tree.
    static QString shippedSysdata();
    static QString shippedGradedata();

private:
    QTemporaryDir m_dir;
    QByteArray m_oldHome, m_oldConfig;
    bool m_hadHome = false, m_hadConfig = false;
};
