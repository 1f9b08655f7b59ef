// wmic output on arbitrary bytes: the chosen drive line is checked against a second reading made
// by hand (lines, the two skipped, fields, the unsigned grammar), and the GiB figures against the
// byte counts of that line.
#include <bit>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz_input.hpp"
#include "probes/storage.hpp"
#include "spec/text.hpp"
#include "spec/units.hpp"

namespace {

using fuzzing::require;

// [+]? digits, at most 2^64 - 1 (leading zeros allowed), compared as digit strings.
std::optional<std::uint64_t> reference_count(std::string_view field) {
    if (!field.empty() && field.front() == '+') field.remove_prefix(1);
    if (field.empty()) return std::nullopt;
    for (const char c : field) {
        if (c < '0' || c > '9') return std::nullopt;
    }
    const std::size_t nonzero = field.find_first_not_of('0');
    const std::string_view significant = nonzero == std::string_view::npos ? "0" : field.substr(nonzero);
    constexpr std::string_view LARGEST = "18446744073709551615";
    if (significant.size() > LARGEST.size() ||
        (significant.size() == LARGEST.size() && significant > LARGEST)) {
        return std::nullopt;
    }
    std::uint64_t value = 0;
    for (const char c : significant) value = value * 10 + static_cast<std::uint64_t>(c - '0');
    return value;
}

std::optional<specprobe::DriveBytes> reference_parse(std::string_view text) {
    std::vector<std::string_view> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        const std::size_t lf = text.find('\n', start);
        if (lf == std::string_view::npos) {
            lines.push_back(text.substr(start));
            break;
        }
        std::string_view line = text.substr(start, lf - start);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        lines.push_back(line);
        start = lf + 1;
    }
    for (std::size_t i = 2; i < lines.size(); ++i) {
        const std::string_view line = lines[i];
        const std::size_t first = line.find(',');
        if (first == std::string_view::npos) continue;
        const std::size_t second = line.find(',', first + 1);
        if (second == std::string_view::npos) continue;
        const std::size_t third = line.find(',', second + 1);
        const auto free_bytes =
            reference_count(specprobe::trim_white_space(line.substr(first + 1, second - first - 1)));
        const auto size_bytes = reference_count(specprobe::trim_white_space(
            line.substr(second + 1, third == std::string_view::npos ? std::string_view::npos : third - second - 1)));
        if (free_bytes && size_bytes) return specprobe::DriveBytes{*free_bytes, *size_bytes};
    }
    return std::nullopt;
}

bool same_bits(float a, float b) { return std::bit_cast<std::uint32_t>(a) == std::bit_cast<std::uint32_t>(b); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const std::string text = specprobe::decode_utf8_lenient(bytes);

    const std::optional<specprobe::DriveBytes> drive = specprobe::parse_wmic_output(text);
    const std::optional<specprobe::DriveBytes> expected = reference_parse(text);
    require(drive.has_value() == expected.has_value());
    if (drive) {
        require(drive->free_bytes == expected->free_bytes);
        require(drive->size_bytes == expected->size_bytes);
    }

    // The captured bytes give the same drive, in GiB, or nothing.
    const std::optional<specprobe::StorageInfo> info = specprobe::storage_info_from_wmic_output(bytes);
    require(info.has_value() == drive.has_value());
    if (info) {
        require(same_bits(info->total_gb, specprobe::gib_from_bytes(drive->size_bytes)));
        require(same_bits(info->free_gb, specprobe::gib_from_bytes(drive->free_bytes)));
        require(info->total_gb >= 0.0f && info->free_gb >= 0.0f);
        require(info->storage_type == "Unknown");
    }
    return 0;
}
