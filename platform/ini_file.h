#pragma once

#include <QList>
#include <QString>

#include <utility>

// A small INI file: "[section]" headers and "key=value" lines, UTF-8, kept in file order.
// Section and key names are matched without regard to case, as the program's INI files always were.
// QSettings is not used because it escapes non-ASCII keys ("背景", "常量") in ways other tools and
// people editing the file would not expect.
class IniFile {
public:
    explicit IniFile(QString path);

    // Reads the file; a missing file reads as empty. False when it exists but cannot be read.
    bool load();
    // Writes the file whole or not at all, through a temporary name; false on failure, and after a
    // refused setValue() (errorString() says why). The old file then stays as it was.
    bool save();

    QString value(const QString &section, const QString &key, const QString &fallback = {}) const;
    bool contains(const QString &section, const QString &key) const;
    // Refuses (false, nothing stored, and the next save() fails) a section, key or value that the
    // file could not give back as it was: a line break or other control character would start a new
    // line, and so a new key, when the file is read again; a key needs a name without "=".
    bool setValue(const QString &section, const QString &key, const QString &value);
    void remove(const QString &section, const QString &key);

    const QString &path() const { return m_path; }
    const QString &errorString() const { return m_error; }

    // One-shot helpers.
    static QString read(const QString &path, const QString &section, const QString &key,
                        const QString &fallback = {});
    static bool write(const QString &path, const QString &section, const QString &key, const QString &value,
                      QString *error = nullptr);

private:
    struct Section {
        QString name;
        QList<std::pair<QString, QString>> entries;
    };
    Section *find(const QString &section);
    const Section *find(const QString &section) const;

    QString m_path;
    QString m_error;
    bool m_refused = false;
    QList<Section> m_sections;
};
