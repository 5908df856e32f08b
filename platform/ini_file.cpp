/*
 * Parses an INI file into an in-memory list of sections, answers lookups from that list and writes
 * it back as text. An edit is load(), then setValue() or remove(), then save(); the file does not
 * change before save(), which writes what the list holds, so comment lines skipped by load() are
 * not written back. Once setValue() refuses something, m_refused stays set and save() fails for
 * that object from then on.
 */
#include "platform/ini_file.h"

#include "platform/files/save_file.h"
#include "platform/system_errors.h"

#include <QFile>
#include <QTextStream>

IniFile::IniFile(QString path) : m_path(std::move(path)) {}

bool IniFile::load() {
    // Clearing first makes a second load() replace the earlier contents instead of merging with
    // them, and leaves the list empty when the file cannot be opened.
    m_sections.clear();
    QFile file(m_path);
    if (!file.exists())
        return true;
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        m_error = systemerrors::fileText(file);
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
            // A repeated header continues the section already there: "[A]" and a later "[a]" fill
            // one section, named "A".
            current = find(name);
            if (!current) {
                m_sections.append({name, {}});
                // Points into m_sections, and append() may move its elements, so the pointer is
                // taken again after each append.
                current = &m_sections.last();
            }
            continue;
        }
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        // Drops lines without "=" (eq is -1), lines with nothing before it (eq is 0) and entries
        // ahead of the first header.
        if (eq <= 0 || !current)
            continue;
        // The first "=" splits the line, so "a = b=c" gives the key "a" and the value "b=c".
        const QString key = line.left(eq).trimmed();
        const QString value = line.mid(eq + 1).trimmed();
        bool replaced = false;
        // For a duplicate key the last value wins, but the entry keeps the place and spelling of
        // the first.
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
    if (m_refused)
        return false;
    QByteArray out;
    bool first = true;
    for (const Section &section : std::as_const(m_sections)) {
        if (!first)
            out += '\n';
        first = false;
        out += '[' + section.name.toUtf8() + "]\n";
        for (const auto &entry : section.entries)
            out += entry.first.toUtf8() + '=' + entry.second.toUtf8() + '\n';
    }
    return savefile::writeWhole(m_path, out, &m_error);
}

IniFile::Section *IniFile::find(const QString &section) {
    for (Section &s : m_sections) {
        if (s.name.compare(section, Qt::CaseInsensitive) == 0)
            return &s;
    }
    return nullptr;
}

const IniFile::Section *IniFile::find(const QString &section) const {
    // Shares the search of the other overload, which changes nothing, so casting const away is
    // harmless.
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

namespace {
// Text that reads back as written from one line of the file.
bool fitsOnOneLine(const QString &text) {
    // U+2028 and U+2029 are named separately because their category is not Other_Control.
    for (const QChar c : text) {
        if ((c.category() == QChar::Other_Control && c != QLatin1Char('\t')) || c == QChar::LineSeparator ||
            c == QChar::ParagraphSeparator)
            return false;
    }
    return true;
}
} // namespace

bool IniFile::setValue(const QString &section, const QString &key, const QString &value) {
    if (!fitsOnOneLine(section) || !fitsOnOneLine(key) || !fitsOnOneLine(value)) {
        m_refused = true;
        m_error = QStringLiteral("设置含有换行符或控制字符，不能写入“%1”").arg(m_path);
        return false;
    }
    // Checked trimmed because load() trims a line before looking at its first character: " ;x"
    // would come back as a comment.
    const QString name = key.trimmed();
    if (name.isEmpty() || name.contains(QLatin1Char('=')) || name.startsWith(QLatin1Char('[')) ||
        name.startsWith(QLatin1Char(';'))) {
        m_refused = true;
        m_error = QStringLiteral("“%1”不能作为设置的名称，不能写入“%2”").arg(key, m_path);
        return false;
    }
    Section *s = find(section);
    if (!s) {
        m_sections.append({section, {}});
        s = &m_sections.last();
    }
    for (auto &entry : s->entries) {
        if (entry.first.compare(key, Qt::CaseInsensitive) == 0) {
            entry.second = value;
            return true;
        }
    }
    s->entries.append({key, value});
    return true;
}

void IniFile::remove(const QString &section, const QString &key) {
    if (Section *s = find(section)) {
        // The section stays even when its last entry goes, so save() still writes its header.
        s->entries.removeIf(
            [&](const auto &entry) { return entry.first.compare(key, Qt::CaseInsensitive) == 0; });
    }
}

QString IniFile::read(const QString &path, const QString &section, const QString &key,
                      const QString &fallback) {
    IniFile ini(path);
    // The result can be ignored: a file that cannot be read leaves no sections, and value() then
    // returns the fallback.
    ini.load();
    return ini.value(section, key, fallback);
}

bool IniFile::write(const QString &path, const QString &section, const QString &key, const QString &value,
                    QString *error) {
    IniFile ini(path);
    // The order matters: a failed load() stops the chain before save(), which would otherwise
    // replace an unreadable file with this one setting.
    const bool saved = ini.load() && ini.setValue(section, key, value) && ini.save();
    if (!saved && error)
        *error = ini.errorString();
    return saved;
}
