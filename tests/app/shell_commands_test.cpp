#include "app_fixture.h"

#include "app/shell_settings.h"
#include "platform/ini_file.h"
#include "platform/paths.h"

#include <QAction>
#include <QDir>
#include <QFile>

namespace {
QString iniValue(const QString &file, const QString &section, const QString &key) {
    return IniFile::read(file, section, key);
}

// The background setting read when the main window is created.
struct BackgroundCase {
    const char *label;
    const char *ini; // nullptr: no settings file; "%1" stands for the program folder
    bool reported;
    bool loaded;
};

void PrintTo(const BackgroundCase &c, std::ostream *os) {
    *os << c.label;
}

class BackgroundAtStart : public ShellTest, public ::testing::WithParamInterface<BackgroundCase> {};

TEST_P(BackgroundAtStart, LoadsThePictureOrReportsOnceAndKeepsTheBuiltInOne) {
    const BackgroundCase &c = GetParam();
    const QString picture = writePicture(QStringLiteral("pictures/picture.png"));
    home.writeFile(QStringLiteral("pictures/garbage.png"), QByteArray("not a picture").repeated(10));
    if (c.ini)
        writeBackgroundIni(QString::fromUtf8(c.ini).arg(home.home()).toUtf8());

    Tmain &w = window();
    if (c.reported) {
        ASSERT_EQ(prompt.shown().size(), 1);
        EXPECT_EQ(prompt.last().icon, Prompt::Icon::Error);
        EXPECT_EQ(prompt.last().title, "提示信息");
    } else {
        EXPECT_TRUE(prompt.shown().isEmpty());
    }
    if (c.loaded) {
        EXPECT_EQ(w.backgroundFile(), picture);
        EXPECT_EQ(w.background().size(), QSize(7, 5));
    } else {
        EXPECT_TRUE(w.backgroundFile().isEmpty());
        EXPECT_EQ(w.background().toImage(), Tmain::builtinBackground().toImage());
    }
}

INSTANTIATE_TEST_SUITE_P(
    Settings, BackgroundAtStart,
    ::testing::Values(BackgroundCase{"NoSettingsFile", nullptr, false, false},
                      BackgroundCase{"NoKey", "[常量]\n", true, false},
                      BackgroundCase{"KeyInAnotherSection", "[其它]\n背景=%1pictures/picture.png\n", true,
                                     false},
                      BackgroundCase{"BlankKey", "[常量]\n背景=\n", true, false},
                      BackgroundCase{"MissingPicture", "[常量]\n背景=%1pictures/gone.png\n", true, false},
                      BackgroundCase{"NoPicture", "[常量]\n背景=%1pictures/garbage.png\n", true, false},
                      BackgroundCase{"Picture", "[常量]\n背景=%1pictures/picture.png\n", false, true}),
    [](const auto &c) { return std::string(c.param.label); });

using BackgroundCommand = ShellTest;

TEST_F(BackgroundCommand, ChosenPictureIsShownAndStored) {
    const QString old = writePicture(QStringLiteral("old.png"), QSize(3, 3));
    writeBackgroundIni(QStringLiteral("[常量]\n背景=%1\n").arg(old).toUtf8());
    const QString picture = writePicture(QStringLiteral("new picture.png"));
    window();
    prompt.answer(picture);
    window().command("B1")->trigger();

    ASSERT_EQ(prompt.shown().size(), 1);
    EXPECT_EQ(prompt.last().kind, "open");
    EXPECT_TRUE(prompt.last().text.contains("*.png"));
    EXPECT_TRUE(prompt.last().text.contains("*.jpg"));
    EXPECT_EQ(window().backgroundFile(), picture);
    EXPECT_EQ(window().background().size(), QSize(7, 5));
    EXPECT_EQ(iniValue(shell::backgroundIniPath(), "常量", "背景"), picture);
}

TEST_F(BackgroundCommand, WritesTheSettingsFileWhenThereWasNone) {
    const QString picture = writePicture(QStringLiteral("picture.png"));
    window();
    prompt.answer(picture);
    window().command("B1")->trigger();
    EXPECT_EQ(iniValue(home.config() + "background.ini", "常量", "背景"), picture);
}

TEST_F(BackgroundCommand, CancelChangesNothing) {
    window();
    prompt.answer(QString());
    window().command("B1")->trigger();
    EXPECT_EQ(prompt.shown().size(), 1);
    EXPECT_FALSE(QFile::exists(shell::backgroundIniPath()));
    EXPECT_TRUE(window().backgroundFile().isEmpty());
}

TEST_F(BackgroundCommand, PictureThatCannotBeLoadedIsReportedAndNotStored) {
    const QString old = writePicture(QStringLiteral("old.png"), QSize(3, 3));
    writeBackgroundIni(QStringLiteral("[常量]\n背景=%1\n").arg(old).toUtf8());
    const QString bad = home.writeFile(QStringLiteral("bad.jpg"), "no picture here");
    window();
    prompt.answer(bad);
    window().command("B1")->trigger();

    ASSERT_EQ(prompt.shown().size(), 2);
    EXPECT_EQ(prompt.last().icon, Prompt::Icon::Error);
    EXPECT_TRUE(prompt.last().text.contains(bad));
    EXPECT_EQ(window().backgroundFile(), old);
    EXPECT_EQ(iniValue(shell::backgroundIniPath(), "常量", "背景"), old);
}

TEST_F(BackgroundCommand, SettingThatCannotBeWrittenIsReported) {
    const QString picture = writePicture(QStringLiteral("picture.png"));
    window();
    QDir().mkpath(shell::backgroundIniPath()); // a folder in the file's place: the write must fail
    prompt.answer(picture);
    window().command("B1")->trigger();
    ASSERT_EQ(prompt.shown().size(), 2);
    EXPECT_EQ(prompt.last().icon, Prompt::Icon::Error);
    EXPECT_TRUE(prompt.last().text.contains("background.ini"));
}

// A file name may hold a line break; written as it is, it would read back as another key.
TEST_F(BackgroundCommand, PathWithALineBreakIsShownButNotStored) {
    const QString old = writePicture(QStringLiteral("old.png"), QSize(3, 3));
    writeBackgroundIni(QStringLiteral("[常量]\n背景=%1\n").arg(old).toUtf8());
    const QString picture = writePicture(QStringLiteral("two\n背景=lines.png"));
    window();
    prompt.answer(picture);
    window().command("B1")->trigger();
    ASSERT_EQ(prompt.shown().size(), 2);
    EXPECT_EQ(prompt.last().icon, Prompt::Icon::Error);
    EXPECT_TRUE(prompt.last().text.contains(QStringLiteral("换行符"))) << prompt.last().text.toStdString();
    EXPECT_EQ(iniValue(shell::backgroundIniPath(), "常量", "背景"), old);
}

using TestProgram = ShellTest;

TEST_F(TestProgram, StartedHandsOverAndEndsWithoutAsking) {
    window();
    prompt.answer(true);
    window().command("OMR1")->trigger();
    ASSERT_EQ(prompt.shown().size(), 1);
    EXPECT_EQ(prompt.last().kind, "program");
    EXPECT_EQ(prompt.last().text, paths::executableFolder() + "kvomr");
    EXPECT_EQ(iniValue(kvtestIni(), "KVtest", "file"), paths::executablePath());
    EXPECT_FALSE(paths::executablePath().isEmpty());
    EXPECT_EQ(ended->count(), 1);
}

TEST_F(TestProgram, NotStartedIsSaidAndNothingElseHappens) {
    window();
    prompt.answer(false);
    window().command("OMR1")->trigger();
    ASSERT_EQ(prompt.shown().size(), 2);
    EXPECT_EQ(prompt.last().icon, Prompt::Icon::Information);
    EXPECT_TRUE(prompt.last().text.contains(paths::executableFolder() + "kvomr"));
    EXPECT_FALSE(QFile::exists(kvtestIni()));
    EXPECT_EQ(ended->count(), 0);
    EXPECT_TRUE(window().isVisible());
}

TEST_F(TestProgram, HandOverThatCannotBeWrittenIsReportedAndTheProgramStays) {
    window();
    QDir().mkpath(kvtestIni());
    prompt.answer(true);
    window().command("OMR1")->trigger();
    ASSERT_EQ(prompt.shown().size(), 2);
    EXPECT_EQ(prompt.last().icon, Prompt::Icon::Error);
    EXPECT_TRUE(prompt.last().text.contains("KVtest.ini"));
    EXPECT_EQ(ended->count(), 0);
}

struct DemoCase {
    const char *item;
    const char *program;
    const char *section;
    const char *otherSection;
};

void PrintTo(const DemoCase &c, std::ostream *os) {
    *os << c.item;
}

class DemoProgram : public ShellTest, public ::testing::WithParamInterface<DemoCase> {};

TEST_P(DemoProgram, StartedMinimisesAndHandsOver) {
    const DemoCase &c = GetParam();
    window();
    prompt.answer(true);
    window().command(c.item)->trigger();
    ASSERT_EQ(prompt.shown().size(), 1);
    EXPECT_EQ(prompt.last().text, home.home() + c.program);
    EXPECT_TRUE(window().isMinimized());
    EXPECT_EQ(iniValue(kvtestIni(), c.section, "file"), paths::executablePath());
    EXPECT_TRUE(iniValue(kvtestIni(), c.otherSection, "file").isEmpty());
    EXPECT_TRUE(iniValue(kvtestIni(), "KVtest", "file").isEmpty());
    EXPECT_EQ(ended->count(), 0);
}

TEST_P(DemoProgram, NotStartedIsSaidAndNothingElseHappens) {
    window();
    prompt.answer(false);
    window().command(GetParam().item)->trigger();
    ASSERT_EQ(prompt.shown().size(), 2);
    EXPECT_EQ(prompt.last().kind, "message");
    EXPECT_TRUE(prompt.last().text.contains(home.home() + GetParam().program));
    EXPECT_FALSE(window().isMinimized());
    EXPECT_FALSE(QFile::exists(kvtestIni()));
}

INSTANTIATE_TEST_SUITE_P(Programs, DemoProgram,
                         ::testing::Values(DemoCase{"P1", "Program/Lumeris2.5", "PG", "FM"},
                                           DemoCase{"N22", "Program/Carvolo2.0", "FM", "PG"}),
                         [](const auto &c) { return std::string(c.param.item); });

using Documents = ShellTest;

TEST_F(Documents, HelpAndFeedbackAreHandedToTheDesktop) {
    home.writeFile(QStringLiteral("HelpFile.chm"), "help");
    window();
    prompt.answer(true).answer(false); // whatever the mail handler answers, nothing more is said
    window().command("H3")->trigger();
    window().command("M3")->trigger();
    ASSERT_EQ(prompt.shown().size(), 2);
    EXPECT_EQ(prompt.shown()[0].kind, "document");
    EXPECT_EQ(prompt.shown()[0].text, home.home() + "HelpFile.chm");
    EXPECT_EQ(prompt.shown()[1].kind, "document");
    EXPECT_TRUE(prompt.shown()[1].text.startsWith("mailto:"));
}

TEST_F(Documents, MissingHelpFileIsSaid) {
    window();
    window().command("H3")->trigger();
    ASSERT_EQ(prompt.shown().size(), 1);
    EXPECT_EQ(prompt.last().kind, "message");
    EXPECT_EQ(prompt.last().text, QStringLiteral("找不到帮助文件“%1”。").arg(home.home() + "HelpFile.chm"));
}

TEST_F(Documents, HelpFileWithoutAViewerIsSaid) {
    home.writeFile(QStringLiteral("HelpFile.chm"), "help");
    window();
    prompt.answer(false);
    window().command("H3")->trigger();
    ASSERT_EQ(prompt.shown().size(), 2);
    EXPECT_EQ(prompt.last().kind, "message");
    EXPECT_TRUE(prompt.last().text.contains("HelpFile.chm"));
}

} // namespace
