#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>

namespace specprobe {

// The online logical processors listed in SYS/devices/system/cpu/online; none when unreadable.
std::optional<std::uint32_t> online_processor_count_at(const std::filesystem::path& sys_root);

// Physical cores: the distinct (package, core) pairs of the online processors' topology under
// SYS/devices/system/cpu. None when the list or any online processor's topology is unreadable.
std::optional<std::uint32_t> physical_core_count_at(const std::filesystem::path& sys_root);

}  // namespace specprobe
