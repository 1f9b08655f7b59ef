/*
 * Holds small helpers for reading Linux pseudo-files and parsing their contents. A whole small
 * file is read as text, a sysfs number is parsed in decimal or 0x hex, and a CPU range list is
 * expanded into explicit CPU numbers. The list parser uses the number parser for each bound, so
 * each bound may itself be hex and may carry white space.
 */
#include "probes/sysfs_linux.hpp"

#include <cstdio>
#include <limits>

#include "spec/text.hpp"

namespace specprobe {

std::optional<std::string> read_small_file(const std::filesystem::path& path, std::size_t max_bytes) {
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) return std::nullopt;
    std::string text;
    char buffer[4096];
    std::size_t n = 0;
    // Reads in 4096-byte chunks and stops once max_bytes is reached, so the last chunk can
    // overshoot by up to 4095 bytes before the cut below. An empty file yields an empty string,
    // not none.
    while (text.size() < max_bytes && (n = std::fread(buffer, 1, sizeof buffer, file)) > 0) {
        text.append(buffer, n);
    }
    std::fclose(file);
    if (text.size() > max_bytes) text.resize(max_bytes);
    return text;
}

std::optional<std::uint64_t> parse_sysfs_number(std::string_view text) {
    text = trim_white_space(text);
    unsigned base = 10;
    // The size must exceed 2, so a bare "0x" stays decimal and then fails on 'x'. "0x1F" gives 31.
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        base = 16;
        text.remove_prefix(2);
    }
    if (text.empty()) return std::nullopt;
    std::uint64_t value = 0;
    for (const char c : text) {
        unsigned digit = 0;
        if (c >= '0' && c <= '9') {
            digit = static_cast<unsigned>(c - '0');
        } else if (base == 16 && c >= 'a' && c <= 'f') {
            digit = static_cast<unsigned>(c - 'a' + 10);
        } else if (base == 16 && c >= 'A' && c <= 'F') {
            digit = static_cast<unsigned>(c - 'A' + 10);
        } else {
            return std::nullopt;
        }
        // Same overflow guard as a multiply-and-add in the current base: the check fails exactly
        // when value * base + digit would exceed 2^64 - 1.
        if (value > (std::numeric_limits<std::uint64_t>::max() - digit) / base) return std::nullopt;
        value = value * base + digit;
    }
    return value;
}

std::optional<std::vector<std::uint32_t>> parse_cpu_list(std::string_view text) {
    constexpr std::uint64_t MAX_CPU = 1u << 20;  // far beyond any machine; bounds a hostile list
    std::vector<std::uint32_t> cpus;
    text = trim_white_space(text);
    // An empty or all-white-space list is a valid empty set, not an error.
    if (text.empty()) return cpus;
    for (const std::string_view part : split_fields(text, ',')) {
        const std::size_t dash = part.find('-');
        const auto first = parse_sysfs_number(part.substr(0, dash));
        // A part without '-' is a single CPU. "3-" or "-3" leaves an empty side, which parses to
        // none.
        const auto last = dash == std::string_view::npos ? first : parse_sysfs_number(part.substr(dash + 1));
        // Both bounds must be below 2^20 and the vector may hold at most 2^20 entries after this
        // range. That bounds the memory and keeps the uint32 cast exact. Duplicates and order are
        // kept as given, so "0,0" gives two zeros.
        if (!first || !last || *first > *last || *last >= MAX_CPU ||
            cpus.size() + (*last - *first) >= MAX_CPU) {
            return std::nullopt;
        }
        for (std::uint64_t cpu = *first; cpu <= *last; ++cpu) cpus.push_back(static_cast<std::uint32_t>(cpu));
    }
    return cpus;
}

}  // namespace specprobe
