#include "platform/large_pages.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace {

using Large = LargePageAllocator<std::int64_t>;

std::uintptr_t address(const void *p) {
    return reinterpret_cast<std::uintptr_t>(p);
}

// Growing one entry at a time takes a vector from ordinary blocks to huge-page blocks and through
// several of those; every value survives each move, and every large block starts on a huge page.
TEST(LargePageAllocator, GrowingAcrossTheThresholdKeepsEveryValue) {
    std::vector<std::int64_t, Large> values;
    constexpr std::int64_t count = 3 * std::int64_t(Large::HugePage / sizeof(std::int64_t)) + 7;
    bool sawSmall = false, sawLarge = false;
    const std::int64_t *block = nullptr;
    for (std::int64_t i = 0; i < count; ++i) {
        values.push_back(i * 7 - 3);
        if (values.data() == block)
            continue;
        block = values.data();
        if (values.capacity() * sizeof(std::int64_t) < Large::Threshold) {
            sawSmall = true;
        } else {
            sawLarge = true;
            EXPECT_EQ(address(block) % Large::HugePage, 0U) << values.capacity();
        }
    }
    EXPECT_TRUE(sawSmall);
    EXPECT_TRUE(sawLarge);
    for (std::int64_t i = 0; i < count; ++i) {
        ASSERT_EQ(values[std::size_t(i)], i * 7 - 3) << i;
    }
}

// A request whose size in bytes overflows is refused rather than served short.
TEST(LargePageAllocator, ARequestBeyondTheAddressSpaceIsRefused) {
    Large allocator;
    EXPECT_THROW((void)allocator.allocate(std::size_t(-1) / sizeof(std::int64_t)), std::bad_array_new_length);
}

} // namespace
