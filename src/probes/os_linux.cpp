#include "probes/os_linux.hpp"

#include <sys/utsname.h>

#include "probes/os.hpp"
#include "probes/sysfs_linux.hpp"
#include "spec/text.hpp"

namespace specprobe {

std::optional<std::string> parse_os_release_pretty_name(std::string_view text) {
    std::optional<std::string> result;
    for (std::string_view line : split_lines(text)) {
        line = trim_white_space(line);
        constexpr std::string_view key = "PRETTY_NAME=";
        if (line.substr(0, key.size()) != key) continue;
        std::string_view value = line.substr(key.size());
        std::string unquoted;
        if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
            value.back() == value.front()) {
            const char quote = value.front();
            value = value.substr(1, value.size() - 2);
            for (std::size_t i = 0; i < value.size(); ++i) {
                // Inside double quotes a backslash escapes the next character.
                if (quote == '"' && value[i] == '\\' && i + 1 < value.size()) ++i;
                unquoted.push_back(value[i]);
            }
        } else {
            unquoted = std::string(value);
        }
        result = unquoted;  // the last assignment wins, as when the file is sourced
    }
    if (result && result->empty()) return std::nullopt;
    if (result) result = decode_utf8_lenient(*result);
    return result;
}

std::string compose_linux_os_text(std::string_view kernel_release,
                                  const std::optional<std::string>& pretty_name) {
    std::string text = "Linux";
    if (!kernel_release.empty()) {
        text += ' ';
        text.append(kernel_release);
    }
    if (pretty_name) {
        text += " (";
        text += *pretty_name;
        text += ")";
    }
    return text;
}

std::optional<std::string> read_os_pretty_name(const std::filesystem::path& root) {
    for (const char* relative : {"etc/os-release", "usr/lib/os-release"}) {
        if (const auto text = read_small_file(root / relative)) {
            return parse_os_release_pretty_name(*text);
        }
    }
    return std::nullopt;
}

std::string probe_os_linux(const std::filesystem::path& root) {
    struct utsname names{};
    std::string release;
    if (::uname(&names) == 0) release = decode_utf8_lenient(names.release);
    return compose_linux_os_text(release, read_os_pretty_name(root));
}

std::string probe_os() { return probe_os_linux("/"); }

std::string_view fallback_os_text() { return "Linux"; }

}  // namespace specprobe
