#pragma once

#include <optional>

#include "spec/machine_spec.hpp"

namespace specprobe {

// The adapter the report is about, or none.
std::optional<GpuInfo> probe_gpu();

}  // namespace specprobe
