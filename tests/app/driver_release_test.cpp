/*
 * Checks which reader driver gets released for a stored model name, using counting callbacks in
 * place of real drivers. The table-driven test passes the name in directly, while the last test
 * lets the exit routine read it from the settings table.
 */
#include "app/driver_release.h"

#include "data/sql.h"
#include "data/tdm.h"
#include "tests/support/test_home.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace {
struct Calls {
    int kvp12 = 0;
    int scanusb = 0;
};

// Fills ReaderDriverOps by position: the bound query, the KVP12 release, then the scanusb release.
// The callbacks hold a reference to calls, which must outlive the returned object.
ReaderDriverOps watching(Calls &calls, bool kvp12Bound, bool throwing = false) {
    return {[kvp12Bound] { return kvp12Bound; },
            [&calls, throwing] {
                // Counted before the throw, so a failing release still shows as attempted and both
                // runs can expect the same numbers.
                ++calls.kvp12;
                if (throwing)
                    throw std::runtime_error("driver failed");
            },
            [&calls, throwing] {
                ++calls.scanusb;
                if (throwing)
                    throw std::runtime_error("driver failed");
            }};
}

struct ReleaseCase {
    const char *label;
    const char *stored;
    bool kvp12Bound;
    int kvp12Releases;
    int scanusbReleases;
};

void PrintTo(const ReleaseCase &c, std::ostream *os) {
    *os << c.label;
}

class ReleaseReaderDriver : public ::testing::TestWithParam<ReleaseCase> {};

TEST_P(ReleaseReaderDriver, ReleasesOnlyTheNamedModel) {
    const ReleaseCase &c = GetParam();
    // Each case runs twice, the second time with releases that throw: the exception must not leave
    // releaseReaderDriver.
    for (bool throwing : {false, true}) {
        Calls calls;
        EXPECT_NO_THROW(
            releaseReaderDriver(QString::fromUtf8(c.stored), watching(calls, c.kvp12Bound, throwing)));
        EXPECT_EQ(calls.kvp12, c.kvp12Releases) << "throwing " << throwing;
        EXPECT_EQ(calls.scanusb, c.scanusbReleases) << "throwing " << throwing;
    }
}

// The bound flag matters only for KVP12: unbound, it expects 0 releases, while scanusb expects 1
// either way. Case and surrounding blanks are ignored, so "  KVP12DLL.DLL " still gives 1, but the
// name without ".dll" gives 0.
INSTANTIATE_TEST_SUITE_P(Models, ReleaseReaderDriver,
                         ::testing::Values(ReleaseCase{"Kvp12Bound", "Kvp12dll.dll", true, 1, 0},
                                           ReleaseCase{"Kvp12NeverBound", "Kvp12dll.dll", false, 0, 0},
                                           ReleaseCase{"Kvp12UpperWithBlanks", "  KVP12DLL.DLL ", true, 1, 0},
                                           ReleaseCase{"ScanusbBound", "scanusb.dll", true, 0, 1},
                                           ReleaseCase{"ScanusbNeverBound", "scanusb.dll", false, 0, 1},
                                           ReleaseCase{"SerialLinkNeverReleased", "scanlink.dll", true, 0, 0},
                                           ReleaseCase{"NoModel", "", true, 0, 0},
                                           ReleaseCase{"Kvp12WithoutSuffix", "Kvp12dll", true, 0, 0}),
                         [](const auto &c) { return std::string(c.param.label); });

TEST(ReleaseReaderDriver, NoHolderReleasesNothing) {
    // With a null holder, both model names must pass through without an exception.
    EXPECT_NO_THROW(releaseReaderDriver(QStringLiteral("scanusb.dll"), ReaderDriverOps::of(nullptr)));
    EXPECT_NO_THROW(releaseReaderDriver(QStringLiteral("Kvp12dll.dll"), ReaderDriverOps::of(nullptr)));
}

TEST(ReleaseReaderDriverOnExit, ReadsTheCurrentSettingAndClosesIt) {
    TestHome home;
    Tdm dm;
    dm.openSystemDatabase();
    dm.Omrlx->open(); // opened before the setting changes: the exit must not use this stale row
    sql::exec(dm.sysdb(), QStringLiteral("UPDATE OMRLX SET omrlx = ?"), {QStringLiteral("scanusb.dll")});

    Calls calls;
    // KVP12 is reported as unbound, so the single scanusb count can come only from the updated
    // row.
    releaseReaderDriverOnExit(dm, watching(calls, false));
    EXPECT_EQ(calls.scanusb, 1);
    EXPECT_EQ(calls.kvp12, 0);
    EXPECT_FALSE(dm.Omrlx->isOpen());
}
} // namespace
