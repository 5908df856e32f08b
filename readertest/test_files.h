#pragma once

#include <QString>

// The test program's files: its error log, its own settings and the hand-over file that the main
// program leaves when it starts the test program.

// "logfile.txt": a header line, then one line per reader error, in code page 936.
class TestLog {
public:
    explicit TestLog(QString path);

    // Creates or empties the file and writes the header. False when that fails.
    bool start();
    // Appends one error line; raises AppError when the file cannot be written.
    void writelog(const QString &cards, const QString &errorName, const QString &time, int count);

    // One error line without its line end: a blank, then the columns padded with blanks to 6, 16,
    // 15 and 10 bytes (code page 936; a longer value stays whole).
    static QByteArray line(const QString &cards, const QString &errorName, const QString &time, int count);
    static QByteArray header();

    const QString &path() const { return m_path; }

private:
    QString m_path;
};

// "inifile.ini" beside the program.
struct TestSettings {
    QString formatFile;       // "路径"/"path"
    QString calibrationPoint; // "坐标点"/"key"

    // Empty settings when the file does not exist.
    static TestSettings read(const QString &iniPath);
    static bool exists(const QString &iniPath);
    // Writes the path always and the calibration point only when it is not blank (trimmed). False,
    // with the reason in error when given, when the file cannot be written whole.
    static bool write(const QString &iniPath, const QString &formatFile, const QString &calibrationPoint,
                      QString *error = nullptr);
};

// Reads "KVtest"/"file" of the hand-over file and, when it names a program, clears the value (the
// key stays) so the main program is started only once. Returns the program to start, or empty.
QString takeHandOver(const QString &handOverPath);
