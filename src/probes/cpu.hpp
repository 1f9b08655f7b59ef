#pragma once

#include <cstdint>

#include "spec/machine_spec.hpp"

namespace specprobe {

// Brand, physical cores, logical processors and AVX2 / AVX-512 support. Never fails: what cannot
// be measured takes its fallback.
CpuInfo probe_cpu();

// Installed memory in whole GiB; 0 when it cannot be read.
std::uint32_t probe_memory();

}  // namespace specprobe
