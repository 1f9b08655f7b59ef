#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace specprobe {

// PRETTY_NAME of an os-release file's text: the value unquoted ("..." or '...', with the
// backslash escapes of the format), or none when the key is missing or empty.
std::optional<std::string> parse_os_release_pretty_name(std::string_view text);

// "Linux", the kernel release, and the distribution's name in parentheses when known:
// "Linux 6.1.0-18-amd64 (Debian GNU/Linux 12 (bookworm))".
std::string compose_linux_os_text(std::string_view kernel_release,
                                  const std::optional<std::string>& pretty_name);

// The distribution's PRETTY_NAME from ROOT/etc/os-release, else ROOT/usr/lib/os-release.
std::optional<std::string> read_os_pretty_name(const std::filesystem::path& root);

// The Linux OS text of this machine, reading os-release under the given root.
std::string probe_os_linux(const std::filesystem::path& root);

}  // namespace specprobe
