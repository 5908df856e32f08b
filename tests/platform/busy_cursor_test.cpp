// The wait cursor: shown for the life of the value, the cursor from before back afterwards, also
// when an error leaves the scope or the window releases it early for a message.
#include "platform/ui/busy_cursor.h"

#include <QCursor>
#include <QGuiApplication>

#include <optional>

#include <stdexcept>

#include <gtest/gtest.h>

namespace {

// The shape of the cursor the program shows over every window, or nothing when none is set.
std::optional<Qt::CursorShape> overrideShape() {
    const QCursor *cursor = QGuiApplication::overrideCursor();
    return cursor ? std::optional(cursor->shape()) : std::nullopt;
}

TEST(BusyCursor, WaitsForItsScopeAndRestoresTheCursorBefore) {
    ASSERT_EQ(overrideShape(), std::nullopt);
    QGuiApplication::setOverrideCursor(Qt::CrossCursor);
    {
        const BusyCursor busy;
        EXPECT_EQ(overrideShape(), Qt::WaitCursor);
    }
    EXPECT_EQ(overrideShape(), Qt::CrossCursor);
    QGuiApplication::restoreOverrideCursor();
    EXPECT_EQ(overrideShape(), std::nullopt);
}

TEST(BusyCursor, AnErrorLeavingTheScopeRestoresTheCursor) {
    EXPECT_THROW(
        {
            const BusyCursor busy;
            throw std::runtime_error("disk full");
        },
        std::runtime_error);
    EXPECT_EQ(overrideShape(), std::nullopt);
}

TEST(BusyCursor, ReleasedEarlyTheScopeEndRestoresNothingMore) {
    QGuiApplication::setOverrideCursor(Qt::CrossCursor);
    {
        BusyCursor busy;
        busy.release();
        EXPECT_EQ(overrideShape(), Qt::CrossCursor); // the message is shown under the usual cursor
        busy.release();
        EXPECT_EQ(overrideShape(), Qt::CrossCursor);
    }
    // Had the end of the scope restored once more, the cursor set before would be gone too.
    EXPECT_EQ(overrideShape(), Qt::CrossCursor);
    QGuiApplication::restoreOverrideCursor();
}

} // namespace
