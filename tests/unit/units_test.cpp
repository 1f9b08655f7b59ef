#include "spec/units.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <random>

namespace specprobe {
namespace {

TEST(NearestFloat, RoundsToNearestTiesToEvenOverTheWholeRange) {
    struct Case {
        std::uint64_t bytes;
        float expected;
        const char* why;
    };
    const Case cases[] = {
        {0, 0.0f, "zero"},
        {16777216, 16777216.0f, "2^24 is exact"},
        {16777217, 16777216.0f, "halfway: ties to even (down)"},
        {16777219, 16777220.0f, "halfway: ties to even (up)"},
        {(std::uint64_t{1} << 29) + 32, 0x1p29f, "2^29 + 32 is still 2^29"},
        {(std::uint64_t{1} << 29) + 33, 0x1p29f + 64.0f, "2^29 + 33 rounds up"},
        {123456789504, 123456790528.0f, "the drive example"},
        {std::uint64_t{1} << 63, 0x1p63f, "2^63"},
        {(std::uint64_t{1} << 63) + 1, 0x1p63f, "just above 2^63"},
        {std::numeric_limits<std::uint64_t>::max(), 0x1p64f, "2^64 - 1 becomes 2^64"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(nearest_float(c.bytes), c.expected) << c.why;
    }
}

TEST(NearestFloat, MatchesCorrectlyRoundedConversionThroughLongDouble) {
    // x87 long double holds 64 significant bits, so the conversion to it is exact and the
    // rounding to float is a single correct rounding.
    if (std::numeric_limits<long double>::digits < 64) GTEST_SKIP() << "no 64-bit long double";
    std::mt19937_64 random(7);
    for (int i = 0; i < 200000; ++i) {
        const std::uint64_t value = random() >> (random() % 64);
        EXPECT_EQ(nearest_float(value), static_cast<float>(static_cast<long double>(value))) << value;
    }
}

TEST(GibFromBytes, ScalesTheRoundedCountInSinglePrecision) {
    EXPECT_EQ(gib_from_bytes(25757220864), 23.98828125f);
    EXPECT_EQ(gib_from_bytes(511101108224), 476.0f);
    EXPECT_EQ(gib_from_bytes(536870912), 0.5f);
    EXPECT_GT(gib_from_bytes(536870945), 0.5f);
    EXPECT_EQ(gib_from_bytes(std::numeric_limits<std::uint64_t>::max()), 0x1p34f);
    EXPECT_EQ(GIB_PER_BYTE, 1.0f / 1073741824.0f);
}

}  // namespace
}  // namespace specprobe
