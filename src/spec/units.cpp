#include "spec/units.hpp"

#include <cmath>

namespace specprobe {

float nearest_float(std::uint64_t value) {
    // Keep the top 24 significant bits and round the rest to nearest, ties to even.
    int shift = 0;
    while ((value >> shift) >= (std::uint64_t{1} << 24)) ++shift;
    if (shift == 0) return static_cast<float>(static_cast<std::uint32_t>(value));
    std::uint64_t kept = value >> shift;
    const std::uint64_t rest = value & ((std::uint64_t{1} << shift) - 1);
    const std::uint64_t half = std::uint64_t{1} << (shift - 1);
    if (rest > half || (rest == half && (kept & 1) != 0)) ++kept;  // may reach 2^24: still exact
    return std::ldexp(static_cast<float>(static_cast<std::uint32_t>(kept)), shift);
}

float gib_from_bytes(std::uint64_t bytes) { return nearest_float(bytes) * GIB_PER_BYTE; }

}  // namespace specprobe
