#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace specprobe {

// Reads a small text file (sysfs attribute, os-release) whole, at most max_bytes; none when it
// cannot be opened.
std::optional<std::string> read_small_file(const std::filesystem::path& path,
                                           std::size_t max_bytes = 1 << 20);

// An unsigned decimal or 0x-prefixed hexadecimal number with surrounding white space, as sysfs
// writes them; none for anything else.
std::optional<std::uint64_t> parse_sysfs_number(std::string_view text);

// A CPU list such as "0-3,8,10-11" (sysfs "online"); none when malformed or absurdly large.
std::optional<std::vector<std::uint32_t>> parse_cpu_list(std::string_view text);

}  // namespace specprobe
