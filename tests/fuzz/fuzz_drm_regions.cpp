// Intel's memory-region replies on arbitrary bytes, checked against a second reading that
// assembles each field from its bytes: both drivers' layouts, any count, any length.
#include <bit>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <span>

#include "fuzz_input.hpp"
#include "probes/gpu_drm.hpp"

namespace {

using fuzzing::require;

// The unsigned integer of N bytes at AT, in the byte order of this machine.
std::uint64_t field(std::span<const std::byte> bytes, std::size_t at, std::size_t n) {
    std::uint64_t value = 0;
    for (std::size_t i = 0; i < n; ++i) {
        const std::size_t shift = std::endian::native == std::endian::little ? i : n - 1 - i;
        value |= std::to_integer<std::uint64_t>(bytes[at + i]) << (8 * shift);
    }
    return value;
}

std::optional<std::uint64_t> expected(std::span<const std::byte> bytes, std::size_t header,
                                      bool all_ones_unknown) {
    if (bytes.size() < header) return std::nullopt;
    const std::uint64_t count = field(bytes, 0, 4);
    if (header + count * 88 > bytes.size()) return std::nullopt;
    std::uint64_t total = 0;
    bool saturated = false;
    for (std::uint64_t i = 0; i < count; ++i) {
        const std::size_t at = header + static_cast<std::size_t>(i) * 88;
        if (field(bytes, at, 2) != 1) continue;
        const std::uint64_t size = field(bytes, at + 8, 8);
        if (all_ones_unknown && size == std::numeric_limits<std::uint64_t>::max()) continue;
        if (size > std::numeric_limits<std::uint64_t>::max() - total) saturated = true;
        total += size;
    }
    if (saturated) return std::numeric_limits<std::uint64_t>::max();
    if (total == 0) return std::nullopt;
    return total;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::span<const std::byte> bytes(reinterpret_cast<const std::byte*>(data), size);
    require(specprobe::xe_local_memory_bytes(bytes) == expected(bytes, 8, false));
    require(specprobe::i915_local_memory_bytes(bytes) == expected(bytes, 16, true));
    return 0;
}
