/*
 * Checks how the holder loads, hands out and releases the two reader drivers, with fake libraries
 * in their place. TESSARINE_LIBDIR tells the holder where to look, and the fakes log the calls
 * that reach them. Tests bind through CKloadDll() and usbloadll(), then compare the logs and the
 * bound state after a call or a release.
 */
#include "reader_fixture.h"

#include "reader/driver_holder.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

class DriverHolderTest : public ::testing::Test {
protected:
    EnvironmentScope libdir{"TESSARINE_LIBDIR", FakeDriver::folder().toUtf8()};
    FakeDriver kvp12{FakeDriver::folder(), QStringLiteral("libKvp12dll.so")};
    FakeDriver scanusb{FakeDriver::folder(), QStringLiteral("libscanusb.so")};
    TFormCKOMR holder;

    void SetUp() override {
        // The fake libraries stay loaded for the whole process, so each test begins by handing
        // both an empty script.
        kvp12.script({});
        scanusb.script({});
    }
    void bindBoth() {
        ASSERT_TRUE(holder.CKloadDll());
        ASSERT_TRUE(holder.usbloadll());
    }
};

TEST_F(DriverHolderTest, BindsNothingByItself) {
    EXPECT_EQ(TFormCKOMR::instance(), &holder);
    EXPECT_FALSE(holder.kvp12Bound());
    EXPECT_FALSE(holder.scanusbBound());
    EXPECT_FALSE(holder.kvp12Functions().valid());
}

TEST_F(DriverHolderTest, BoundFunctionsReachTheDriver) {
    bindBoth();
    char buffer[outside_drivers::minimumBuffer] = "B/";
    holder.scanusbFunctions().send(buffer);
    EXPECT_EQ(scanusb.log(), QStringList{QStringLiteral("send B/")});
    // The other driver's log stays empty, which shows that the two sets of functions are not mixed
    // up.
    EXPECT_TRUE(kvp12.log().isEmpty());
}

TEST_F(DriverHolderTest, MissingDriverStaysUnboundAndIsTriedAgain) {
    QTemporaryDir empty;
    {
        // The inner scope limits the empty folder to the first attempts. Once the old folder is
        // back, binding works, so a failure is not remembered.
        EnvironmentScope elsewhere("TESSARINE_LIBDIR", empty.path().toUtf8());
        EXPECT_FALSE(holder.CKloadDll());
        EXPECT_FALSE(holder.usbloadll());
        EXPECT_FALSE(holder.kvp12Bound());
    }
    EXPECT_TRUE(holder.CKloadDll());
    EXPECT_TRUE(holder.kvp12Bound());
}

TEST_F(DriverHolderTest, DriverLackingItsReleaseIsNotUsed) {
    EnvironmentScope broken("TESSARINE_LIBDIR", FakeDriver::brokenFolder().toUtf8());
    EXPECT_FALSE(holder.CKloadDll());
    EXPECT_FALSE(holder.usbloadll());
    // A driver that lacks one function is refused as a whole; no partly filled set is left valid.
    EXPECT_FALSE(holder.kvp12Functions().valid());
    EXPECT_FALSE(holder.scanusbFunctions().valid());
}

TEST_F(DriverHolderTest, Kvp12ReleaseFreesWithNullGetsItsReplyAndUnloads) {
    bindBoth();
    holder.releaseKvp12();
    EXPECT_EQ(kvp12.log(), (QStringList{QStringLiteral("release (null)"), QStringLiteral("get RELEASED")}));
    // The reply is kept by the holder and can still be read after the driver is unbound.
    EXPECT_EQ(holder.ddeReply(), "RELEASED");
    EXPECT_FALSE(holder.kvp12Bound());
    holder.releaseKvp12(); // nothing more once released
    EXPECT_EQ(kvp12.log().size(), 2);
}

TEST_F(DriverHolderTest, ScanusbReleaseSendsExitAndStaysLoaded) {
    bindBoth();
    holder.releaseScanusb();
    // Unlike the other driver, this one has no reply fetched after its release.
    EXPECT_EQ(scanusb.log(), QStringList{QStringLiteral("release _exit")});
    EXPECT_TRUE(holder.scanusbBound());
}

// The exit calls these for the model the reader setting names, bound or not.
TEST_F(DriverHolderTest, ReleasingADriverNeverBoundDoesNothing) {
    holder.releaseKvp12();
    holder.releaseScanusb();
    EXPECT_TRUE(kvp12.log().isEmpty());
    EXPECT_TRUE(scanusb.log().isEmpty());
}

} // namespace
