/*
 * Triggers the main window's commands by name and checks, through a scripted prompt, what the user
 * was asked or told, what the window shows and which INI entries were written. Files and settings
 * are laid out first; the first window() call then creates the window from them, answers are
 * queued, and the action is triggered, which uses them up. prompt.shown() collects questions and
 * messages alike, so a count of 2 stands for a question followed by a message.
 */
#include "app_fixture.h"

#include "app/shell_settings.h"
#include "platform/ini_file.h"
#include "platform/paths.h"

#include <QAction>
#include <QDir>
#include <QFile>

using namespace Qt::StringLiterals;

namespace {
QString iniValue(const QString &file, const QString &section, const QString &key) {
    return IniFile::read(file, section, key);
}

// The background setting read when the main window is created.
struct BackgroundCase {
    const char *label;
    const char *ini; // nullptr: no settings file; "%1" stands for the program folder
    // One error prompt is expected, no more; a missing settings file is no error, a file without a
    // usable picture is.
    bool reported;
    bool loaded;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// BackgroundCase; without it a failure prints raw bytes.
void PrintTo(const BackgroundCase &c, std::ostream *os) {
    *os << c.label;
}

class BackgroundAtStart : public ShellTest, public ::testing::WithParamInterface<BackgroundCase> {};

TEST_P(BackgroundAtStart, LoadsThePictureOrReportsOnceAndKeepsTheBuiltInOne) {
    const BackgroundCase &c = GetParam();
    const QString picture = writePicture(QStringLiteral("pictures/picture.png"));
    home.writeFile(QStringLiteral("pictures/garbage.png"), QByteArray("not a picture").repeated(10));
    // home.home() must end in a slash, as the cases join %1 straight to pictures/. Cases without
    // %1 pass through arg() unchanged, with a Qt warning on the console.
    if (c.ini)
        writeBackgroundIni(QString::fromUtf8(c.ini).arg(home.home()).toUtf8());

    Tmain &w = window();
    if (c.reported) {
        ASSERT_EQ(prompt.shown().size(), 1);
        EXPECT_EQ(prompt.last().icon, Prompt::Icon::Error);
        EXPECT_EQ(prompt.last().title, u"提示信息"_s);
    } else {
        EXPECT_TRUE(prompt.shown().isEmpty());
    }
    if (c.loaded) {
        EXPECT_EQ(w.backgroundFile(), picture);
        EXPECT_EQ(w.background().size(), QSize(7, 5));
    } else {
        EXPECT_TRUE(w.backgroundFile().isEmpty());
        // QPixmap has no comparison operator, so the pixels are compared as images.
        EXPECT_EQ(w.background().toImage(), Tmain::builtinBackground().toImage());
    }
}

// Each label becomes part of a test name, so it must be unique and free of spaces and punctuation.
// KeyInAnotherSection names a good picture, so its failure can come from the section alone.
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
    // The stored picture is 3 by 3 and the chosen one 7 by 5, so the size checked below tells
    // which of them is shown.
    const QString old = writePicture(QStringLiteral("old.png"), QSize(3, 3));
    writeBackgroundIni(QStringLiteral("[常量]\n背景=%1\n").arg(old).toUtf8());
    const QString picture = writePicture(QStringLiteral("new picture.png"));
    window();
    prompt.answer(picture);
    window().command(u"B1"_s)->trigger();

    ASSERT_EQ(prompt.shown().size(), 1);
    EXPECT_EQ(prompt.last().kind, u"open"_s);
    EXPECT_TRUE(prompt.last().text.contains(u"*.png"_s));
    EXPECT_TRUE(prompt.last().text.contains(u"*.jpg"_s));
    EXPECT_EQ(window().backgroundFile(), picture);
    EXPECT_EQ(window().background().size(), QSize(7, 5));
    EXPECT_EQ(iniValue(shell::backgroundIniPath(), u"常量"_s, u"背景"_s), picture);
}

TEST_F(BackgroundCommand, WritesTheSettingsFileWhenThereWasNone) {
    const QString picture = writePicture(QStringLiteral("picture.png"));
    window();
    prompt.answer(picture);
    window().command(u"B1"_s)->trigger();
    // Reads through home.config() and the literal file name, which pins down where the file lands
    // without relying on shell::backgroundIniPath().
    EXPECT_EQ(iniValue(home.config() + u"background.ini"_s, u"常量"_s, u"背景"_s), picture);
}

TEST_F(BackgroundCommand, CancelChangesNothing) {
    window();
    // An empty string stands for a cancelled file dialog; no file may be created and no message
    // follows.
    prompt.answer(QString());
    window().command(u"B1"_s)->trigger();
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
    window().command(u"B1"_s)->trigger();

    // The file dialog, then the error. The earlier picture has to survive in the window and in the
    // settings.
    ASSERT_EQ(prompt.shown().size(), 2);
    EXPECT_EQ(prompt.last().icon, Prompt::Icon::Error);
    EXPECT_TRUE(prompt.last().text.contains(bad));
    EXPECT_EQ(window().backgroundFile(), old);
    EXPECT_EQ(iniValue(shell::backgroundIniPath(), u"常量"_s, u"背景"_s), old);
}

TEST_F(BackgroundCommand, SettingThatCannotBeWrittenIsReported) {
    const QString picture = writePicture(QStringLiteral("picture.png"));
    window();
    // Made only after window(), so start-up does not meet the folder and the two prompts below are
    // the dialog and the write error.
    QDir().mkpath(shell::backgroundIniPath()); // a folder in the file's place: the write must fail
    prompt.answer(picture);
    window().command(u"B1"_s)->trigger();
    ASSERT_EQ(prompt.shown().size(), 2);
    EXPECT_EQ(prompt.last().icon, Prompt::Icon::Error);
    EXPECT_TRUE(prompt.last().text.contains(u"background.ini"_s));
}

// A file name may hold a line break; written as it is, it would read back as another key.
TEST_F(BackgroundCommand, PathWithALineBreakIsShownButNotStored) {
    const QString old = writePicture(QStringLiteral("old.png"), QSize(3, 3));
    writeBackgroundIni(QStringLiteral("[常量]\n背景=%1\n").arg(old).toUtf8());
    // Stored raw, this would give the lines 背景=…/two and 背景=lines.png, the second reading as a
    // setting of its own.
    const QString picture = writePicture(QStringLiteral("two\n背景=lines.png"));
    window();
    prompt.answer(picture);
    window().command(u"B1"_s)->trigger();
    ASSERT_EQ(prompt.shown().size(), 2);
    EXPECT_EQ(prompt.last().icon, Prompt::Icon::Error);
    EXPECT_TRUE(prompt.last().text.contains(QStringLiteral("换行符"))) << prompt.last().text.toStdString();
    EXPECT_EQ(iniValue(shell::backgroundIniPath(), u"常量"_s, u"背景"_s), old);
}

using TestProgram = ShellTest;

TEST_F(TestProgram, StartedHandsOverAndEndsWithoutAsking) {
    window();
    prompt.answer(true);
    window().command(u"OMR1"_s)->trigger();
    ASSERT_EQ(prompt.shown().size(), 1);
    EXPECT_EQ(prompt.last().kind, u"program"_s);
    EXPECT_EQ(prompt.last().text, paths::executableFolder() + u"kvomr"_s);
    EXPECT_EQ(iniValue(kvtestIni(), u"KVtest"_s, u"file"_s), paths::executablePath());
    // An absent entry reads as empty, so without this the comparison above would also pass if
    // executablePath() were empty and nothing had been written.
    EXPECT_FALSE(paths::executablePath().isEmpty());
    EXPECT_EQ(ended->count(), 1);
}

TEST_F(TestProgram, NotStartedIsSaidAndNothingElseHappens) {
    window();
    prompt.answer(false);
    window().command(u"OMR1"_s)->trigger();
    // The request to start the program, then the notice that it failed. No hand-over file may
    // appear and the window stays open.
    ASSERT_EQ(prompt.shown().size(), 2);
    EXPECT_EQ(prompt.last().icon, Prompt::Icon::Information);
    EXPECT_TRUE(prompt.last().text.contains(paths::executableFolder() + u"kvomr"_s));
    EXPECT_FALSE(QFile::exists(kvtestIni()));
    EXPECT_EQ(ended->count(), 0);
    EXPECT_TRUE(window().isVisible());
}

TEST_F(TestProgram, HandOverThatCannotBeWrittenIsReportedAndTheProgramStays) {
    window();
    // A folder under the file's name makes the hand-over fail although the program was started;
    // the end, counted once on success, must then not come.
    QDir().mkpath(kvtestIni());
    prompt.answer(true);
    window().command(u"OMR1"_s)->trigger();
    ASSERT_EQ(prompt.shown().size(), 2);
    EXPECT_EQ(prompt.last().icon, Prompt::Icon::Error);
    EXPECT_TRUE(prompt.last().text.contains(u"KVtest.ini"_s));
    EXPECT_EQ(ended->count(), 0);
}

struct DemoCase {
    const char *item;
    const char *program;
    // Section of the hand-over file whose file key must hold this program's path; otherSection
    // belongs to the other case and has to stay empty.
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
    window().command(QString::fromLatin1(c.item))->trigger();
    ASSERT_EQ(prompt.shown().size(), 1);
    EXPECT_EQ(prompt.last().text, home.home() + QString::fromLatin1(c.program));
    // Unlike OMR1, these commands keep the program running: the window is minimised and the ended
    // count stays at 0.
    EXPECT_TRUE(window().isMinimized());
    EXPECT_EQ(iniValue(kvtestIni(), QString::fromLatin1(c.section), u"file"_s), paths::executablePath());
    EXPECT_TRUE(iniValue(kvtestIni(), QString::fromLatin1(c.otherSection), u"file"_s).isEmpty());
    EXPECT_TRUE(iniValue(kvtestIni(), u"KVtest"_s, u"file"_s).isEmpty());
    EXPECT_EQ(ended->count(), 0);
}

TEST_P(DemoProgram, NotStartedIsSaidAndNothingElseHappens) {
    window();
    prompt.answer(false);
    window().command(QString::fromLatin1(GetParam().item))->trigger();
    ASSERT_EQ(prompt.shown().size(), 2);
    EXPECT_EQ(prompt.last().kind, u"message"_s);
    EXPECT_TRUE(prompt.last().text.contains(home.home() + QString::fromLatin1(GetParam().program)));
    EXPECT_FALSE(window().isMinimized());
    EXPECT_FALSE(QFile::exists(kvtestIni()));
}

// The sections are swapped between the two cases: P1 must fill PG and leave FM empty, N22 the
// reverse.
INSTANTIATE_TEST_SUITE_P(Programs, DemoProgram,
                         ::testing::Values(DemoCase{"P1", "Program/Lumeris2.5", "PG", "FM"},
                                           DemoCase{"N22", "Program/Carvolo2.0", "FM", "PG"}),
                         [](const auto &c) { return std::string(c.param.item); });

using Documents = ShellTest;

TEST_F(Documents, HelpAndFeedbackAreHandedToTheDesktop) {
    home.writeFile(QStringLiteral("HelpFile.chm"), "help");
    window();
    prompt.answer(true).answer(false); // whatever the mail handler answers, nothing more is said
    window().command(u"H3"_s)->trigger();
    window().command(u"M3"_s)->trigger();
    // The answers are used in order: true for H3, false for M3. A third entry would mean the
    // refused mail request was reported, as a refused help file is.
    ASSERT_EQ(prompt.shown().size(), 2);
    EXPECT_EQ(prompt.shown()[0].kind, u"document"_s);
    EXPECT_EQ(prompt.shown()[0].text, home.home() + u"HelpFile.chm"_s);
    EXPECT_EQ(prompt.shown()[1].kind, u"document"_s);
    EXPECT_TRUE(prompt.shown()[1].text.startsWith(u"mailto:"_s));
}

TEST_F(Documents, MissingHelpFileIsSaid) {
    window();
    // No answer is queued, because a missing file has to be noticed before the desktop is asked.
    window().command(u"H3"_s)->trigger();
    ASSERT_EQ(prompt.shown().size(), 1);
    EXPECT_EQ(prompt.last().kind, u"message"_s);
    EXPECT_EQ(prompt.last().text,
              QStringLiteral("找不到帮助文件“%1”。").arg(home.home() + u"HelpFile.chm"_s));
}

TEST_F(Documents, HelpFileWithoutAViewerIsSaid) {
    home.writeFile(QStringLiteral("HelpFile.chm"), "help");
    window();
    prompt.answer(false);
    window().command(u"H3"_s)->trigger();
    ASSERT_EQ(prompt.shown().size(), 2);
    EXPECT_EQ(prompt.last().kind, u"message"_s);
    EXPECT_TRUE(prompt.last().text.contains(u"HelpFile.chm"_s));
}

} // namespace
