#include "platform/ini_file.h"

#include <QFile>
#include <QSaveFile>
#include <QTextStream>

IniFile::IniFile(QString path) : m_path(std::move(path)) {}

bool IniFile::load() {
    m_sections.clear();
    QFile file(m_path);
    if (!file.exists())
        return true;
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        m_error = file.errorString();
        return false;
    }
    QTextStream in(&file);
    Section *current = nullptr;
    while (!in.atEnd()) {
        const QString line = in.readLine().trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char(';')))
            continue;
        if (line.startsWith(QLatin1Char('[')) && line.endsWith(QLatin1Char(']'))) {
            const QString name = line.mid(1, line.size() - 2).trimmed();
            current = find(name);
            if (!current) {
                m_sections.append({name, {}});
                current = &m_sections.last();
            }
            continue;
        }
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        if (eq <= 0 || !current)
            continue;
        const QString key = line.left(eq).trimmed();
        const QString value = line.mid(eq + 1).trimmed();
        bool replaced = false;
        for (auto &entry : current->entries) {
            if (entry.first.compare(key, Qt::CaseInsensitive) == 0) {
                entry.second = value;
                replaced = true;
            }
        }
        if (!replaced)
            current->entries.append({key, value});
    }
    return true;
}

bool IniFile::save() {
    QSaveFile file(m_path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Text)) {
        m_error = file.errorString();
        return false;
    }
    QTextStream out(&file);
    bool first = true;
    for (const Section &section : std::as_const(m_sections)) {
        if (!first)
            out << '\n';
        first = false;
        out << '[' << section.name << "]\n";
        for (const auto &entry : section.entries)
            out << entry.first << '=' << entry.second << '\n';
    }
    out.flush();
    if (!file.commit()) {
        m_error = file.errorString();
        return false;
    }
    return true;
}

IniFile::Section *IniFile::find(const QString &section) {
    for (Section &s : m_sections) {
        if (s.name.compare(section, Qt::CaseInsensitive) == 0)
            return &s;
    }
    return nullptr;
}

const IniFile::Section *IniFile::find(const QString &section) const {
    return const_cast<IniFile *>(this)->find(section);
}

QString IniFile::value(const QString &section, const QString &key, const QString &fallback) const {
    if (const Section *s = find(section)) {
        for (const auto &entry : s->entries) {
            if (entry.first.compare(key, Qt::CaseInsensitive) == 0)
                return entry.second;
        }
    }
    return fallback;
}

bool IniFile::contains(const QString &section, const QString &key) const {
    if (const Section *s = find(section)) {
        for (const auto &entry : s->entries) {
            if (entry.first.compare(key, Qt::CaseInsensitive) == 0)
                return true;
        }
    }
    return false;
}

void IniFile::setValue(const QString &section, const QString &key, const QString &value) {
    Section *s = find(section);
    if (!s) {
        m_sections.append({section, {}});
        s = &m_sections.last();
    }
    for (auto &entry : s->entries) {
        if (entry.first.compare(key, Qt::CaseInsensitive) == 0) {
            entry.second = value;
            return;
        }
    }
    s->entries.append({key, value});
}

void IniFile::remove(const QString &section, const QString &key) {
    if (Section *s = find(section)) {
        s->entries.removeIf(
            [&](const auto &entry) { return entry.first.compare(key, Qt::CaseInsensitive) == 0; });
    }
}

QString IniFile::read(const QString &path, const QString &section, const QString &key,
                      const QString &fallback) {
    IniFile ini(path);
    ini.load();
    return ini.value(section, key, fallback);
}

bool IniFile::write(const QString &path, const QString &section, const QString &key, const QString &value) {
    IniFile ini(path);
    if (!ini.load())
        return false;
    ini.setValue(section, key, value);
    return ini.save();
}
