// The memory-region replies of Intel's Linux drivers, built byte by byte as the kernel lays
// them out.

#include "probes/gpu_drm.hpp"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <optional>
#include <vector>

namespace specprobe {
namespace {

constexpr std::uint64_t GIB = 1ull << 30;
constexpr std::uint64_t UNKNOWN = std::numeric_limits<std::uint64_t>::max();

struct Region {
    std::uint16_t memory_class;
    std::uint64_t size;
};

template <typename T>
void put(std::vector<std::byte>& bytes, std::size_t at, T value) {
    std::memcpy(bytes.data() + at, &value, sizeof value);
}

// A reply of COUNT regions (the count may claim more than are there) with the given header length.
std::vector<std::byte> reply(std::size_t header, std::uint32_t count, const std::vector<Region>& regions) {
    std::vector<std::byte> bytes(header + regions.size() * 88, std::byte{0xA5});
    put<std::uint32_t>(bytes, 0, count);
    for (std::size_t i = 0; i < regions.size(); ++i) {
        const std::size_t at = header + i * 88;
        put<std::uint16_t>(bytes, at, regions[i].memory_class);
        put<std::uint16_t>(bytes, at + 2, static_cast<std::uint16_t>(i));
        put<std::uint64_t>(bytes, at + 8, regions[i].size);
    }
    return bytes;
}

TEST(IntelLocalMemory, SumsTheCardsOwnRegionsOfEitherDriversReply) {
    struct Case {
        const char* why;
        std::uint32_t count;
        std::vector<Region> regions;
        std::optional<std::uint64_t> bytes;
    };
    // Class 0 is system memory to both drivers; 2 and 3 are i915's stolen memory.
    const std::vector<Case> cases = {
        {"a discrete card: system memory and 16 GiB of its own", 2, {{0, 64 * GIB}, {1, 16 * GIB}}, 16 * GIB},
        {"two tiles, each with its own memory", 3, {{0, 64 * GIB}, {1, 24 * GIB}, {1, 24 * GIB}}, 48 * GIB},
        {"an integrated adapter: system memory only", 1, {{0, 32 * GIB}}, std::nullopt},
        {"stolen memory is not the card's own", 2, {{0, 32 * GIB}, {2, 64u << 20}}, std::nullopt},
        {"no regions", 0, {}, std::nullopt},
        {"a count beyond the reply's length", 3, {{0, 64 * GIB}, {1, 16 * GIB}}, std::nullopt},
        {"a count of 2^32 - 1", 0xFFFFFFFFu, {{1, 16 * GIB}}, std::nullopt},
        {"regions past the count are not read", 1, {{0, 64 * GIB}, {1, 16 * GIB}}, std::nullopt},
        {"a region of no bytes", 2, {{0, 64 * GIB}, {1, 0}}, std::nullopt},
        {"sizes whose sum passes 2^64 give the largest count", 2, {{1, UNKNOWN - 1}, {1, 8 * GIB}}, UNKNOWN},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(xe_local_memory_bytes(reply(XE_REGIONS_HEADER_BYTES, c.count, c.regions)), c.bytes)
            << c.why;
        EXPECT_EQ(i915_local_memory_bytes(reply(I915_REGIONS_HEADER_BYTES, c.count, c.regions)), c.bytes)
            << c.why;
    }
}

TEST(IntelLocalMemory, ReadsEachDriversOwnLayout) {
    // i915's header is 16 bytes and xe's 8: read with the other's layout, a reply does not give its figure.
    const std::vector<std::byte> i915 = reply(I915_REGIONS_HEADER_BYTES, 2, {{0, 64 * GIB}, {1, 16 * GIB}});
    EXPECT_NE(xe_local_memory_bytes(i915), std::optional<std::uint64_t>(16 * GIB));
    // i915 writes all ones for a size it does not know; xe has no such value.
    const std::vector<Region> unknown = {{1, UNKNOWN}, {1, 8 * GIB}};
    EXPECT_EQ(i915_local_memory_bytes(reply(I915_REGIONS_HEADER_BYTES, 2, unknown)), 8 * GIB);
    EXPECT_EQ(xe_local_memory_bytes(reply(XE_REGIONS_HEADER_BYTES, 2, unknown)), UNKNOWN);
    // Shorter than a header.
    EXPECT_EQ(xe_local_memory_bytes(std::vector<std::byte>(7)), std::nullopt);
    EXPECT_EQ(i915_local_memory_bytes(std::vector<std::byte>(15)), std::nullopt);
}

}  // namespace
}  // namespace specprobe
