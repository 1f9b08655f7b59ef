#pragma once

#include <cstdint>
#include <optional>

#include "spec/machine_spec.hpp"

namespace specprobe {

// Size and space available to an unprivileged user of a file system, from statvfs's counts.
// None when the block size is 0 or a product overflows 64 bits.
std::optional<StorageInfo> storage_from_statvfs(std::uint64_t fragment_size, std::uint64_t blocks,
                                                std::uint64_t blocks_available);

// The root file system of this machine.
std::optional<StorageInfo> probe_storage_at(const char* mount_point);

}  // namespace specprobe
