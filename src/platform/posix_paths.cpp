#include "platform/posix_paths.hpp"

namespace specprobe {

std::optional<std::string> resolve_program_on_path(
    std::string_view name, std::string_view path_variable,
    const std::function<bool(const std::string&)>& is_executable) {
    if (name.empty()) return std::nullopt;
    if (name.find('/') != std::string_view::npos) {
        std::string path(name);
        return is_executable(path) ? std::optional<std::string>(path) : std::nullopt;
    }
    while (true) {
        const std::size_t colon = path_variable.find(':');
        const std::string_view entry = path_variable.substr(0, colon);
        if (!entry.empty() && entry.front() == '/') {
            std::string candidate(entry);
            if (candidate.back() != '/') candidate.push_back('/');
            candidate.append(name);
            if (is_executable(candidate)) return candidate;
        }
        if (colon == std::string_view::npos) return std::nullopt;
        path_variable.remove_prefix(colon + 1);
    }
}

}  // namespace specprobe
