#include "probes/gpu_drm.hpp"

#include <cstring>
#include <limits>

namespace specprobe {
namespace {

template <typename T>
T read_native(std::span<const std::byte> bytes, std::size_t offset) {
    T value{};
    std::memcpy(&value, bytes.data() + offset, sizeof value);
    return value;
}

// The regions of a reply of either driver: they differ only in the header's length and in how
// an unknown size is written.
std::optional<std::uint64_t> local_memory_bytes(std::span<const std::byte> reply, std::size_t header,
                                                std::size_t region, std::uint16_t local_class,
                                                bool all_ones_unknown) {
    if (reply.size() < header) return std::nullopt;
    const std::uint32_t count = read_native<std::uint32_t>(reply, 0);
    if (count > (reply.size() - header) / region) return std::nullopt;
    std::uint64_t total = 0;
    for (std::uint32_t i = 0; i < count; ++i) {
        const std::size_t at = header + static_cast<std::size_t>(i) * region;
        if (read_native<std::uint16_t>(reply, at) != local_class) continue;
        const std::uint64_t size = read_native<std::uint64_t>(reply, at + 8);
        if (all_ones_unknown && size == std::numeric_limits<std::uint64_t>::max()) continue;
        total = size > std::numeric_limits<std::uint64_t>::max() - total
                    ? std::numeric_limits<std::uint64_t>::max()
                    : total + size;
    }
    if (total == 0) return std::nullopt;
    return total;
}

}  // namespace

std::optional<std::uint64_t> xe_local_memory_bytes(std::span<const std::byte> reply) {
    return local_memory_bytes(reply, XE_REGIONS_HEADER_BYTES, XE_REGION_BYTES, XE_MEMORY_CLASS_VRAM, false);
}

std::optional<std::uint64_t> i915_local_memory_bytes(std::span<const std::byte> reply) {
    return local_memory_bytes(reply, I915_REGIONS_HEADER_BYTES, I915_REGION_BYTES,
                              I915_MEMORY_CLASS_DEVICE, true);
}

}  // namespace specprobe
