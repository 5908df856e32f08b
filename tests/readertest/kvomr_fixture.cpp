/*
 * Gives each window test its own folder tree and simulated reader. The window itself is built
 * later by makeWindow(), so a test can first load a deck, script statuses or write ini files.
 */
#include "tests/readertest/kvomr_fixture.h"

#include <QDir>
#include <QFile>

void KvomrTest::SetUp() {
    ASSERT_TRUE(dir.isValid());
    for (const char *sub : {"program", "current", "config"})
        ASSERT_TRUE(QDir(dir.path()).mkpath(QString::fromLatin1(sub)));
    places = {dir.filePath(QStringLiteral("program/")), dir.filePath(QStringLiteral("current/")),
              dir.filePath(QStringLiteral("config/")), dir.filePath(QStringLiteral("bin/Tessarine"))};
    link = std::make_unique<SimulatedReaderLink>();
}

void KvomrTest::TearDown() {
    // The window goes first, while the link and the folders it was built on still exist.
    form.reset();
    link.reset();
}

void KvomrTest::makeWindow() {
    form = createTestWindow(places);
}

QString KvomrTest::writeFormat(const QString &name) {
    const QString path = dir.filePath(name);
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("\"B/\"\n\"F 1 2/\"\n");
    return path;
}
