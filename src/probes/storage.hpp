#pragma once

#include <optional>

#include "spec/machine_spec.hpp"

namespace specprobe {

// Size and free space of the system drive, or none.
std::optional<StorageInfo> probe_storage();

}  // namespace specprobe
