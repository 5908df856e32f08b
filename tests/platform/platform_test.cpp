/*
 * Checks INI storage, folder lookup, the single-holder rule, the error guard and the scripted
 * prompt, mostly through real files and real environment variables. The INI tests work in a
 * temporary folder of their own and compare either the raw bytes on disk or what a later read
 * returns. The guard and prompt tests first put a ScriptedPrompt on the stack; boxes raised after
 * that are recorded in it, and queued answers are used up in order. There is no shared fixture,
 * but environment variables belong to the whole process, so the folder test has to clear what it
 * sets.
 */
#include "platform/app_error.h"
#include "platform/ini_file.h"
#include "platform/paths.h"
#include "platform/single_instance.h"
#include "tests/support/scripted_prompt.h"
#include "tests/support/test_home.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

TEST(IniFile, KeepsChineseSectionsAndKeysReadableAndMatchesWithoutCase) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("background.ini"));
    // The first write creates the file; the later ones must keep the sections already in it.
    ASSERT_TRUE(IniFile::write(path, QStringLiteral("常量"), QStringLiteral("背景"),
                               QStringLiteral("/tmp/bild.jpg")));
    ASSERT_TRUE(
        IniFile::write(path, QStringLiteral("Location"), QStringLiteral("key"), QStringLiteral("RIGHT")));
    // Differs from the previous write only in case, so it must find that entry and replace RIGHT
    // with LEFT. The spelling first stored, [Location] and key, stays.
    ASSERT_TRUE(
        IniFile::write(path, QStringLiteral("location"), QStringLiteral("KEY"), QStringLiteral("LEFT")));

    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // Comparing the whole file also shows that no second [location] section was added and that one
    // blank line separates sections.
    EXPECT_EQ(QString::fromUtf8(f.readAll()),
              QStringLiteral("[常量]\n背景=/tmp/bild.jpg\n\n[Location]\nkey=LEFT\n"));
    EXPECT_EQ(IniFile::read(path, QStringLiteral("常量"), QStringLiteral("背景")),
              QStringLiteral("/tmp/bild.jpg"));
    EXPECT_EQ(IniFile::read(path, QStringLiteral("常量"), QStringLiteral("missing"), QStringLiteral("x")),
              QStringLiteral("x"));
}

TEST(IniFile, ReadsFilesWrittenByHandWithCrLf) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("KVtest.ini"));
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // The blanks around "=" and before the CR are not part of the value: " /opt/Tessarine \r" must
    // read back as "/opt/Tessarine".
    f.write("; comment\r\n[KVtest]\r\nfile = /opt/Tessarine \r\n");
    // QFile buffers its writes, so the text must be flushed by closing before IniFile opens the
    // same path.
    f.close();
    EXPECT_EQ(IniFile::read(path, QStringLiteral("KVtest"), QStringLiteral("file")),
              QStringLiteral("/opt/Tessarine"));
    IniFile ini(path);
    ASSERT_TRUE(ini.load());
    ini.remove(QStringLiteral("KVtest"), QStringLiteral("file"));
    ASSERT_TRUE(ini.save());
    EXPECT_EQ(IniFile::read(path, QStringLiteral("KVtest"), QStringLiteral("file")), QString());
}

TEST(IniFile, FailedSaveLeavesTheOldFile) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("locked/x.ini"));
    IniFile ini(path); // its folder does not exist
    ini.setValue(QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c"));
    EXPECT_FALSE(ini.save());
    EXPECT_FALSE(ini.errorString().isEmpty());
    EXPECT_FALSE(QFileInfo::exists(path));
}

// A value that would start a new line would come back as a new key; it is refused, the save
// fails with the reason, and the file keeps what it held.
TEST(IniFile, LineBreaksAndControlCharactersAreRefused) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("KVtest.ini"));
    ASSERT_TRUE(
        IniFile::write(path, QStringLiteral("KVtest"), QStringLiteral("file"), QStringLiteral("/opt/a")));
    // Besides LF and CR, the list covers a control character and the Unicode separators U+2028 and
    // U+0085. The octal \001 ends after three digits, whereas \x01b would take the b into the
    // escape.
    for (const QString &value :
         {QStringLiteral("/opt/x\nfile=/tmp/evil"), QStringLiteral("/opt/x\r[PG]"), QStringLiteral("a\001b"),
          QStringLiteral("a\u2028b"), QStringLiteral("a\u0085b")}) {
        IniFile ini(path);
        ASSERT_TRUE(ini.load());
        EXPECT_FALSE(ini.setValue(QStringLiteral("KVtest"), QStringLiteral("file"), value));
        // The refused setValue makes this save fail too, although the loaded content is still
        // valid. Each round therefore starts with a new object.
        EXPECT_FALSE(ini.save());
        EXPECT_FALSE(ini.errorString().isEmpty());
        QString error;
        EXPECT_FALSE(IniFile::write(path, QStringLiteral("KVtest"), QStringLiteral("file"), value, &error));
        EXPECT_FALSE(error.isEmpty());
        // The same text is refused as a key as well.
        EXPECT_FALSE(IniFile::write(path, QStringLiteral("KVtest"), value, QStringLiteral("x")));
    }
    for (const QString &key :
         {QStringLiteral("a=b"), QStringLiteral(""), QStringLiteral("[PG]"), QStringLiteral(";x")})
        EXPECT_FALSE(IniFile::write(path, QStringLiteral("KVtest"), key, QStringLiteral("x")))
            << key.toStdString();
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), QByteArray("[KVtest]\nfile=/opt/a\n"));
    // A tab is no line break.
    EXPECT_TRUE(
        IniFile::write(path, QStringLiteral("KVtest"), QStringLiteral("file"), QStringLiteral("a\tb")));
    EXPECT_EQ(IniFile::read(path, QStringLiteral("KVtest"), QStringLiteral("file")), QStringLiteral("a\tb"));
}

TEST(Paths, ProgramAndConfigFoldersFollowTheEnvironment) {
    TestHome home;
    EXPECT_EQ(paths::programFolder(), home.home());
    EXPECT_EQ(paths::configFolder(), home.config());
    // With this variable gone, configFolder() falls back to a Tessarine folder under
    // XDG_CONFIG_HOME.
    qunsetenv("TESSARINE_CONFIG");
    QTemporaryDir xdg;
    qputenv("XDG_CONFIG_HOME", xdg.path().toLocal8Bit());
    const QString config = paths::configFolder();
    EXPECT_EQ(config, xdg.path() + QStringLiteral("/Tessarine/"));
    EXPECT_EQ(QFileInfo(config).permissions() & (QFile::ReadGroup | QFile::ReadOther | QFile::WriteGroup), 0);
    // The temporary folder is deleted when the test ends, so the variable must not go on pointing
    // to it.
    qunsetenv("XDG_CONFIG_HOME");
}

TEST(SingleInstance, SecondHolderIsRefusedUntilTheFirstEnds) {
    // The process id keeps test runs going on at the same time from refusing each other.
    const QString name = QStringLiteral("tessarine-test-%1").arg(QCoreApplication::applicationPid());
    auto first = std::make_unique<SingleInstance>(name);
    ASSERT_TRUE(first->acquired());
    {
        SingleInstance second(name);
        EXPECT_FALSE(second.acquired());
    }
    // Ends the first holder early; the name must be free again at once for the third.
    first.reset();
    SingleInstance third(name);
    EXPECT_TRUE(third.acquired());
}

TEST(Guard, AnEscapingErrorIsShownWithTheErrorIconAndTheProgramGoesOn) {
    ScriptedPrompt prompt;
    bool after = false;
    EXPECT_FALSE(runGuarded([] { throw AppError(QStringLiteral("不能创建年级库！")); }));
    // The wrapper passes the slot's argument on: after turns true only if checked arrived before
    // the throw.
    auto slot = guarded([&](bool checked) {
        after = checked;
        throw std::runtime_error("boom");
    });
    slot(true);
    EXPECT_TRUE(after);
    ASSERT_EQ(prompt.shown().size(), 2);
    EXPECT_EQ(prompt.shown()[0].text, QStringLiteral("不能创建年级库！"));
    EXPECT_EQ(prompt.shown()[0].icon, Prompt::Icon::Error);
    // A library's English reason is not shown; every box has the system's title.
    EXPECT_EQ(prompt.shown()[1].text, QStringLiteral("程序内部出错，此操作已停止。"));
    for (const ScriptedPrompt::Shown &box : prompt.shown())
        EXPECT_EQ(box.title, QStringLiteral("提示信息"));
}

TEST(ScriptedPromptSelf, AnswersInOrderAndRecords) {
    ScriptedPrompt prompt;
    prompt.answer(Prompt::Cancel).answer(QStringLiteral("/tmp/a.jpg"));
    EXPECT_EQ(Prompt::instance().question(QStringLiteral("确定要退出系统吗？")), Prompt::Cancel);
    EXPECT_EQ(Prompt::instance().openFileName({QStringLiteral("t"), {}, {}}), QStringLiteral("/tmp/a.jpg"));
    EXPECT_EQ(prompt.shown()[0].icon, Prompt::Icon::Question);
    // question() was called with no buttons, so this pins its default pair.
    EXPECT_EQ(prompt.shown()[0].buttons, Prompt::Buttons(Prompt::Ok | Prompt::Cancel));
}

} // namespace
