#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace specprobe {

// Finds a program on a colon-separated PATH: each absolute entry in order. The current
// directory is never searched: empty entries (which a shell reads as ".") and relative ones are
// skipped. A name with a slash is taken as it is. The first candidate the predicate accepts wins.
std::optional<std::string> resolve_program_on_path(
    std::string_view name, std::string_view path_variable,
    const std::function<bool(const std::string&)>& is_executable);

}  // namespace specprobe
