#include "probes/os.hpp"

#include <algorithm>
#include <new>
#include <vector>

#include "spec/text.hpp"

namespace specprobe {

std::string decode_registry_text(std::span<const std::uint8_t> data, std::size_t size) {
    const std::size_t unit_count = std::min(size, data.size()) / 2;
    std::u16string units(unit_count, u'\0');
    for (std::size_t i = 0; i < unit_count; ++i) {
        units[i] = static_cast<char16_t>(data[2 * i] | (data[2 * i + 1] << 8));
    }
    std::string text = decode_utf16_lenient(units);
    // Stored strings usually carry their terminator, sometimes several.
    while (!text.empty() && text.back() == '\0') text.pop_back();
    return text;
}

std::optional<std::uint32_t> parse_build_number(std::string_view text) {
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    if (text.empty()) return std::nullopt;
    std::uint64_t value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + static_cast<std::uint64_t>(c - '0');
        if (value > 0xFFFFFFFFu) return std::nullopt;
    }
    return static_cast<std::uint32_t>(value);
}

std::string compose_os_text(std::string_view build_text, std::uint32_t major_version) {
    std::string text = "Windows ";
    text += std::to_string(major_version);
    text += " (";
    text += build_text;
    text += ')';
    return text;
}

std::optional<std::string> query_registry_text(const RegistryValueQuery& query) {
    try {
        std::vector<std::uint8_t> buffer(FIRST_TEXT_BUFFER_BYTES);
        std::uint32_t size = FIRST_TEXT_BUFFER_BYTES;
        for (;;) {
            const std::uint32_t result = query(buffer.data(), size);
            if (result == 0) break;
            if (result != MORE_DATA_ERROR) return std::nullopt;
            // The value may have grown since the last query, or the answer may be smaller than
            // what was offered: the buffer only grows, so it always holds the size offered.
            if (buffer.size() < size) buffer.resize(size);
        }
        return decode_registry_text(buffer, size);
    } catch (const std::bad_alloc&) {
        return std::nullopt;
    }
}

std::optional<std::uint32_t> query_registry_dword(const RegistryValueQuery& query) {
    std::uint8_t bytes[4] = {0, 0, 0, 0};
    std::uint32_t size = sizeof bytes;
    if (query(bytes, size) != 0) return std::nullopt;
    return static_cast<std::uint32_t>(bytes[0]) | (static_cast<std::uint32_t>(bytes[1]) << 8) |
           (static_cast<std::uint32_t>(bytes[2]) << 16) | (static_cast<std::uint32_t>(bytes[3]) << 24);
}

std::string probe_os_with(const OsVersionReaders& readers) {
    const std::string stored_build = readers.read_build_text().value_or(std::string());
    // Only the text shown is shortened; the Windows 11 test reads the value whole.
    const std::string_view build_text = first_code_points(stored_build, MAX_OUTSIDE_TEXT_CODE_POINTS);
    std::optional<std::uint32_t> major;
    if (const std::optional<std::string> again = readers.read_build_text()) {
        const std::optional<std::uint32_t> build = parse_build_number(*again);
        if (build && *build >= WINDOWS_11_FIRST_BUILD) major = WINDOWS_11_MAJOR_VERSION;
    }
    if (!major) major = readers.read_major_version().value_or(0);
    return compose_os_text(build_text, *major);
}

}  // namespace specprobe
