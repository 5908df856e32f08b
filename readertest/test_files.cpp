/*
 * Keeps the test program's error log, its saved settings and the one-time hand-over from the main
 * program. Log text is encoded to code page 936 before it is padded, so columns are counted in
 * bytes. The log must be started before a run if it is to have a header, since writelog only
 * appends. Failures come back as false from start and write, and as AppError from writelog and
 * takeHandOver.
 */
#include "readertest/test_files.h"

#include "platform/app_error.h"
#include "platform/files/codepage.h"
#include "platform/ini_file.h"
#include "platform/system_errors.h"

#include <QFile>
#include <QFileInfo>

namespace {

const QString pathSection = QStringLiteral("路径");
const QString pathKey = QStringLiteral("path");
const QString pointSection = QStringLiteral("坐标点");
const QString pointKey = QStringLiteral("key");

QByteArray bytes936(const QString &text) {
    // Text that code page 936 cannot hold is written as UTF-8 rather than lost.
    return codepage936::encode(text).value_or(text.toUtf8());
}

QByteArray padded(const QString &text, int width) {
    // The width applies to encoded bytes: "双张错" takes 6 bytes in code page 936, so a width of 16
    // adds 10 blanks.
    QByteArray b = bytes936(text);
    if (b.size() < width)
        b.append(QByteArray(width - b.size(), ' '));
    return b;
}

} // namespace

TestLog::TestLog(QString path) : m_path(std::move(path)) {}

QByteArray TestLog::header() {
    return bytes936(QStringLiteral("张数      错误           时间      累计次数  "));
}

QByteArray TestLog::line(const QString &cards, const QString &errorName, const QString &time, int count) {
    return QByteArray(" ") + padded(cards, 6) + padded(errorName, 16) + padded(time, 15) +
           padded(QString::number(count), 10);
}

bool TestLog::start() {
    QFile f(m_path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    return f.write(header() + "\r\n") >= 0 && f.flush();
}

void TestLog::writelog(const QString &cards, const QString &errorName, const QString &time, int count) {
    // The file is opened and closed for each line, so no handle stays open between errors.
    QFile f(m_path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Append) ||
        f.write(line(cards, errorName, time, count) + "\r\n") < 0 || !f.flush())
        throw AppError(QStringLiteral("不能写入“%1”：%2").arg(m_path, systemerrors::fileText(f)));
}

bool TestSettings::exists(const QString &iniPath) {
    return QFileInfo::exists(iniPath);
}

TestSettings TestSettings::read(const QString &iniPath) {
    TestSettings s;
    if (!exists(iniPath))
        return s;
    IniFile ini(iniPath);
    ini.load();
    s.formatFile = ini.value(pathSection, pathKey);
    s.calibrationPoint = ini.value(pointSection, pointKey);
    return s;
}

bool TestSettings::write(const QString &iniPath, const QString &formatFile, const QString &calibrationPoint,
                         QString *error) {
    IniFile ini(iniPath);
    bool ok = ini.load();
    const QString point = calibrationPoint.trimmed();
    if (ok && !point.isEmpty())
        ok = ini.setValue(pointSection, pointKey, point);
    // The && chain stops at the first failure, so save runs only after the load and the settings
    // before it succeeded.
    ok = ok && ini.setValue(pathSection, pathKey, formatFile) && ini.save();
    if (!ok && error)
        *error = ini.errorString();
    return ok;
}

QString takeHandOver(const QString &handOverPath) {
    const QString program = IniFile::read(handOverPath, QStringLiteral("KVtest"), QStringLiteral("file"));
    if (program.isEmpty())
        return {};
    QString error;
    // Clearing comes before the return: if it fails, the exception keeps the caller from starting
    // a program whose entry is still in the file.
    if (!IniFile::write(handOverPath, QStringLiteral("KVtest"), QStringLiteral("file"), QString(), &error))
        throw AppError(QStringLiteral("不能写入“%1”：%2").arg(handOverPath, error));
    return program;
}
