/*
 * Turns wmic's comma-separated listing for drive C: into storage values. Raw output bytes are
 * first decoded leniently, so bad UTF-8 becomes U+FFFD instead of failing. They are then split
 * into lines and fields, and the Free and Size columns of the first usable row are parsed. Both
 * byte counts are then converted to GiB.
 */
#include "probes/storage.hpp"

#include <limits>
#include <string>
#include <vector>

#include "spec/text.hpp"
#include "spec/units.hpp"

namespace specprobe {
namespace {

// An optional '+', then ASCII digits only, at most 2^64 - 1. Leading zeros are fine.
std::optional<std::uint64_t> parse_byte_count(std::string_view field) {
    if (!field.empty() && field.front() == '+') field.remove_prefix(1);
    if (field.empty()) return std::nullopt;
    constexpr std::uint64_t MAX = std::numeric_limits<std::uint64_t>::max();
    std::uint64_t value = 0;
    for (const char c : field) {
        if (c < '0' || c > '9') return std::nullopt;
        const auto digit = static_cast<std::uint64_t>(c - '0');
        // Rejects before multiplying, so the value never wraps. With value 1844674407370955161,
        // digit 5 passes and gives exactly 2^64 - 1, while digit 6 fails because (MAX - 6) / 10 is
        // one less.
        if (value > (MAX - digit) / 10) return std::nullopt;
        value = value * 10 + digit;
    }
    return value;
}

}  // namespace

std::optional<DriveBytes> parse_wmic_output(std::string_view text) {
    const std::vector<std::string_view> lines = split_lines(text);
    // The first two lines are an empty line and the header, whatever they hold.
    for (std::size_t i = 2; i < lines.size(); ++i) {
        const std::vector<std::string_view> fields = split_fields(lines[i], ',');
        // A blank line splits into one field and is skipped here, like any short row; field 0, the
        // node name, is never read.
        if (fields.size() < 3) continue;
        // Trimming also drops any carriage return split_lines left behind, since 0x0D counts as
        // white space.
        const auto free_bytes = parse_byte_count(trim_white_space(fields[1]));
        const auto size_bytes = parse_byte_count(trim_white_space(fields[2]));
        if (free_bytes && size_bytes) return DriveBytes{*free_bytes, *size_bytes};
    }
    return std::nullopt;
}

StorageInfo storage_info_from_drive_bytes(const DriveBytes& bytes) {
    // DriveBytes lists free before size, while StorageInfo wants total before free, hence the
    // crossed order.
    return StorageInfo{gib_from_bytes(bytes.size_bytes), gib_from_bytes(bytes.free_bytes), "Unknown"};
}

std::optional<StorageInfo> storage_info_from_wmic_output(std::string_view stdout_bytes) {
    const std::optional<DriveBytes> bytes = parse_wmic_output(decode_utf8_lenient(stdout_bytes));
    if (!bytes) return std::nullopt;
    return storage_info_from_drive_bytes(*bytes);
}

}  // namespace specprobe
