#pragma once

#include <cstdint>

namespace specprobe {

// 2^-30: one byte in GiB. Exact in single precision.
inline constexpr float GIB_PER_BYTE = 0x1p-30f;

// The single-precision value nearest to the count, ties to even, over the whole unsigned range
// (2^64 - 1 becomes 2^64). Done by hand so it does not depend on how a compiler converts
// unsigned 64-bit integers.
float nearest_float(std::uint64_t value);

// A byte count in GiB: rounded to single precision first, then scaled in single precision.
float gib_from_bytes(std::uint64_t bytes);

}  // namespace specprobe
