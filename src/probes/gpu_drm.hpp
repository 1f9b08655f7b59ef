#pragma once

// Replies of the Linux DRM drivers of Intel's adapters to their memory-region queries: how much
// memory of its own a discrete card has, which the mainline xe and i915 drivers tell only there.
// The layouts are the kernel's (include/uapi/drm/xe_drm.h and i915_drm.h), in the byte order of
// the machine that asked.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

namespace specprobe {

// The xe driver's DRM_XE_DEVICE_QUERY_MEM_REGIONS reply (struct drm_xe_query_mem_regions):
// a 32-bit count and pad, then 88-byte regions whose 16-bit class is 1 for the card's own
// memory and whose usable size sits at byte 8.
inline constexpr std::size_t XE_REGIONS_HEADER_BYTES = 8;
inline constexpr std::size_t XE_REGION_BYTES = 88;
inline constexpr std::uint16_t XE_MEMORY_CLASS_VRAM = 1;

// The i915 driver's DRM_I915_QUERY_MEMORY_REGIONS reply (struct drm_i915_query_memory_regions):
// a 32-bit count and three reserved words, then 88-byte regions whose 16-bit class is 1 for the
// card's own memory and whose probed size (all ones when unknown) sits at byte 8.
inline constexpr std::size_t I915_REGIONS_HEADER_BYTES = 16;
inline constexpr std::size_t I915_REGION_BYTES = 88;
inline constexpr std::uint16_t I915_MEMORY_CLASS_DEVICE = 1;

// The bytes of the card's own memory, summed over its regions (one per tile); none when the
// reply is shorter than its count says, names no such region (an integrated adapter), or its
// sizes add up to nothing.
std::optional<std::uint64_t> xe_local_memory_bytes(std::span<const std::byte> reply);
std::optional<std::uint64_t> i915_local_memory_bytes(std::span<const std::byte> reply);

}  // namespace specprobe
