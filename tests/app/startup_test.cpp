/*
 * Runs the start sequence, startTessarine(), against a temporary home and checks the Startup it
 * returns: a maximized main window with data module and driver holder, or a failure with one error
 * prompt and nothing left open. The Startup object holds what was opened, and the lock stays taken
 * until it is destroyed. It is declared after TestHome, so it is destroyed while the home still
 * exists, and an inner scope decides when a running copy ends.
 */
#include "app/main_window.h"
#include "app/startup_windows.h"
#include "data/tdm.h"
#include "platform/single_instance.h"
#include "reader/driver_holder.h"
#include "tests/support/scripted_prompt.h"
#include "tests/support/test_home.h"

#include <QApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QUuid>

#include <gtest/gtest.h>

#include <optional>

using namespace Qt::StringLiterals;

namespace {
// Every test takes a lock of its own, so test programs running side by side never meet.
QString uniqueLockName() {
    return QStringLiteral("tessarine-test-") + QUuid::createUuid().toString(QUuid::WithoutBraces);
}

// Names and contents of the files in a folder, to see that nothing was created or changed.
QStringList snapshot(const QString &folder) {
    QStringList out;
    const QDir dir(folder);
    // Hidden entries count too, and the default order is by name, so two snapshots of an unchanged
    // folder compare equal.
    for (const QString &name : dir.entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden)) {
        QFile f(dir.filePath(name));
        // An entry that cannot be opened for reading, such as a folder, gets ? in place of a
        // digest, so its presence is still recorded.
        const QByteArray digest =
            f.open(QIODevice::ReadOnly)
                ? QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256).toHex()
                : QByteArray("?");
        out << name + QLatin1Char(' ') + QString::fromLatin1(digest);
    }
    return out;
}

bool mainWindowAroundOrShown() {
    for (QWidget *w : QApplication::topLevelWidgets()) {
        // A Tmain counts even while hidden; other top-level widgets count when visible.
        if (qobject_cast<Tmain *>(w) || w->isVisible())
            return true;
    }
    return false;
}

TEST(Startup, OpensTheMainWindowMaximizedWithDataModuleAndDriverHolder) {
    TestHome home;
    ScriptedPrompt prompt;
    Startup s = startTessarine(uniqueLockName());
    ASSERT_TRUE(s.started());
    EXPECT_TRUE(prompt.shown().isEmpty());
    ASSERT_TRUE(s.mainWindow);
    EXPECT_EQ(s.mainWindow->windowTitle(), u"Tessarine2.8  For windows"_s);
    EXPECT_TRUE(s.mainWindow->isVisible());
    EXPECT_TRUE(s.mainWindow->windowState().testFlag(Qt::WindowMaximized));
    EXPECT_EQ(QCoreApplication::applicationName(), u"Tessarine2.8 For Windows"_s);
    ASSERT_TRUE(s.dm);
    EXPECT_EQ(&Tdm::instance(), s.dm.get());
    EXPECT_TRUE(s.dm->sysdb().isOpen());
    EXPECT_FALSE(s.dm->gradeConnected());
    EXPECT_EQ(TFormCKOMR::instance(), s.driverHolder.get());
    // Needed beside the line above, which would also hold if both pointers were null.
    EXPECT_NE(s.driverHolder, nullptr);
}

TEST(Startup, SecondCopyIsRefusedAndTheFirstKeepsItsLock) {
    TestHome home;
    ScriptedPrompt prompt;
    const QString lock = uniqueLockName();
    // The lock is held within this same process, so the refusal does not need a second program.
    SingleInstance first(lock);
    ASSERT_TRUE(first.acquired());

    Startup s = startTessarine(lock);
    EXPECT_EQ(s.result, Startup::Result::AlreadyRunning);
    EXPECT_FALSE(s.mainWindow);
    EXPECT_FALSE(s.dm);
    EXPECT_FALSE(s.driverHolder);
    EXPECT_FALSE(Tdm::exists());
    EXPECT_FALSE(mainWindowAroundOrShown());
    ASSERT_EQ(prompt.shown().size(), 1);
    EXPECT_EQ(prompt.last().text, u"Tessarine System already running!"_s);
    EXPECT_EQ(prompt.last().title, u"Tessarine2.8 For Windows"_s);
    EXPECT_EQ(prompt.last().icon, Prompt::Icon::Error);
    EXPECT_EQ(prompt.last().buttons, Prompt::Buttons(Prompt::Ok));
    EXPECT_TRUE(first.acquired());
}

TEST(Startup, RunningCopyHoldsTheLockUntilItEnds) {
    TestHome home;
    ScriptedPrompt prompt;
    const QString lock = uniqueLockName();
    {
        Startup running = startTessarine(lock);
        ASSERT_TRUE(running.started());
        Startup second = startTessarine(lock);
        EXPECT_EQ(second.result, Startup::Result::AlreadyRunning);
        EXPECT_TRUE(running.mainWindow->isVisible());
        EXPECT_EQ(Tdm::exists(), true);
    }
    // Drops the refusal of second, so the empty check below judges the third start alone.
    prompt.clear();
    Startup again = startTessarine(lock);
    EXPECT_TRUE(again.started());
    EXPECT_TRUE(prompt.shown().isEmpty());
}

struct BadDatabase {
    const char *label;
    // An empty QByteArray is a case of its own: the file exists with zero bytes.
    std::optional<QByteArray> content; // nullopt: the file is missing
};

void PrintTo(const BadDatabase &c, std::ostream *os) {
    *os << c.label;
}

class StartupWithBadSystemDatabase : public ::testing::TestWithParam<BadDatabase> {};

TEST_P(StartupWithBadSystemDatabase, ReportsOnceShowsNoWindowAndCreatesNothing) {
    TestHome home;
    QFile::remove(home.sysdataPath());
    if (GetParam().content)
        home.writeFile(QStringLiteral("sysdata/sysdata.db"), *GetParam().content);
    // Taken once the bad file is in place. SQLite by default creates a missing database when
    // opening it, which the comparison at the end would show.
    const QStringList before = snapshot(home.path(QStringLiteral("sysdata")));
    ScriptedPrompt prompt;

    Startup s = startTessarine(uniqueLockName());
    EXPECT_EQ(s.result, Startup::Result::DatabaseFailed);
    EXPECT_FALSE(s.mainWindow);
    EXPECT_FALSE(s.dm);
    EXPECT_FALSE(s.driverHolder);
    EXPECT_FALSE(Tdm::exists());
    EXPECT_FALSE(QSqlDatabase::contains(Tdm::ADOConnection1));
    EXPECT_FALSE(mainWindowAroundOrShown());
    ASSERT_EQ(prompt.shown().size(), 1);
    EXPECT_EQ(prompt.last().text, u"数据库链接失败,请检查数据库文件是否丢失或已被破坏！"_s);
    EXPECT_EQ(prompt.last().title, u"提示信息"_s);
    EXPECT_EQ(prompt.last().icon, Prompt::Icon::Error);
    EXPECT_EQ(snapshot(home.path(QStringLiteral("sysdata"))), before);
}

// The explicit length 16 keeps the zero byte that ends the SQLite signature; with the 84 filler
// bytes that makes 100, the size of the file header alone, so no table data follows.
INSTANTIATE_TEST_SUITE_P(
    Files, StartupWithBadSystemDatabase,
    ::testing::Values(BadDatabase{"Missing", std::nullopt}, BadDatabase{"Empty", QByteArray()},
                      BadDatabase{"Garbage", QByteArray("this is no database at all\n").repeated(200)},
                      BadDatabase{"TruncatedHeader",
                                  QByteArray("SQLite format 3\0", 16) + QByteArray(84, '\x01')}),
    [](const auto &c) { return std::string(c.param.label); });
} // namespace
