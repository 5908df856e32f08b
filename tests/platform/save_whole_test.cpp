#include "platform/app_error.h"
#include "platform/files/save_file.h"
#include "platform/files/text_file.h"
#include "platform/ini_file.h"
#include "tests/support/full_device.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>

namespace {

QByteArray readAll(const QString &path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

// One writer of a file the user could lose, trying to replace the file at path.
struct Writer {
    const char *name;
    std::function<bool(const QString &path)> save;
    bool big; // writes more than 4,096 bytes
};
void PrintTo(const Writer &w, std::ostream *os) {
    *os << w.name;
}

// Far larger than the device allows, so the write fails part way (at 4,096 bytes).
const QByteArray bigText = QByteArray("\"B/\"\r\n") + QByteArray(6000, 'x') + "\r\n";

const Writer writers[] = {
    {"writeWhole", [](const QString &path) { return savefile::writeWhole(path, bigText); }, true},
    {"iniSmall",
     [](const QString &path) {
         return IniFile::write(path, QStringLiteral("Location"), QStringLiteral("key"),
                               QStringLiteral("LEFT"));
     },
     false},
    {"iniBig",
     [](const QString &path) {
         return IniFile::write(path, QStringLiteral("路径"), QStringLiteral("path"),
                               QString(6000, QLatin1Char('p')));
     },
     true},
    {"textFile",
     [](const QString &path) {
         TextFile::decode(bigText).save(path); // raises on failure
         return true;
     },
     true},
};

class FullDevice : public ::testing::TestWithParam<Writer> {};

// On a full device the save says so and the old file keeps every byte; no temporary file stays.
TEST_P(FullDevice, SaveReportsFailureAndKeepsTheOldFile) {
    QList<qint64> limits{0, 8};
    if (GetParam().big)
        limits << 4096;
    for (const qint64 limit : limits) {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("settings.ini"));
        const QByteArray before("[Location]\nkey=RIGHT\n");
        {
            QFile f(path);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(before);
        }
        EXPECT_EQ(saveOnFullDevice([&] { return GetParam().save(path); }, limit),
                  FullDeviceOutcome::ReportedFailure)
            << "limit " << limit;
        EXPECT_EQ(readAll(path), before) << "limit " << limit;
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{QStringLiteral("settings.ini")});
    }
}

// The same save with room to spare works, so the failure above is the device's.
TEST_P(FullDevice, SaveWithRoomWorks) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("settings.ini"));
    EXPECT_EQ(saveOnFullDevice([&] { return GetParam().save(path); }, 1 << 20),
              FullDeviceOutcome::ReportedSuccess);
    EXPECT_NE(readAll(path), QByteArray("<missing>"));
}

INSTANTIATE_TEST_SUITE_P(Writers, FullDevice, ::testing::ValuesIn(writers),
                         [](const auto &testCase) { return std::string(testCase.param.name); });

TEST(SaveWhole, ErrorSaysWhy) {
    QTemporaryDir dir;
    QString error;
    EXPECT_FALSE(savefile::writeWhole(dir.filePath(QStringLiteral("missing/x.txt")), "x", &error));
    EXPECT_FALSE(error.isEmpty());
}

} // namespace
