// nvidia-smi output on arbitrary bytes, checked against a second, independent reading: the first
// line, its first two comma-separated fields, the number grammar, and strtof for the value. The
// decimal parser on its own is checked the same way and must read back its shortest digits.
#include <bit>
#include <charconv>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "fuzz_input.hpp"
#include "probes/bandwidth.hpp"
#include "probes/gpu.hpp"
#include "spec/text.hpp"

namespace {

using fuzzing::require;

bool is_digit(char c) { return c >= '0' && c <= '9'; }

bool same_word(std::string_view text, std::string_view lowercase) {
    if (text.size() != lowercase.size()) return false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        const char lower = (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c;
        if (lower != lowercase[i]) return false;
    }
    return true;
}

// [+-]? (inf | infinity | nan | digits with at most one point and at least one digit, then an
// optional exponent e[+-]?digits), and nothing else.
bool matches_number_grammar(std::string_view text) {
    if (!text.empty() && (text[0] == '+' || text[0] == '-')) text.remove_prefix(1);
    if (same_word(text, "inf") || same_word(text, "infinity") || same_word(text, "nan")) return true;
    std::size_t i = 0;
    std::size_t digits = 0;
    std::size_t points = 0;
    for (; i < text.size() && (is_digit(text[i]) || text[i] == '.'); ++i) {
        if (text[i] == '.') ++points; else ++digits;
    }
    if (digits == 0 || points > 1) return false;
    if (i == text.size()) return true;
    if (text[i] != 'e' && text[i] != 'E') return false;
    ++i;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
    if (i == text.size()) return false;
    for (; i < text.size(); ++i) {
        if (!is_digit(text[i])) return false;
    }
    return true;
}

// The C library's reading of text that matches the grammar (the C locale's point is '.').
float reference_value(std::string_view text) {
    const std::string copy(text);
    return std::strtof(copy.c_str(), nullptr);
}

// At most 128 code points of well-formed UTF-8: a new one starts at every byte that is not a
// continuation byte.
std::string at_most_128_code_points(std::string_view text) {
    std::string kept;
    std::size_t starts = 0;
    for (const char c : text) {
        if ((static_cast<unsigned char>(c) & 0xC0) != 0x80 && ++starts > 128) break;
        kept.push_back(c);
    }
    return kept;
}

bool same_float(float a, float b) {
    if (std::isnan(a) || std::isnan(b)) return std::isnan(a) && std::isnan(b);
    return std::bit_cast<std::uint32_t>(a) == std::bit_cast<std::uint32_t>(b);
}

void check_decimal_parser(std::string_view text) {
    const std::optional<float> parsed = specprobe::parse_decimal_float(text);
    require(parsed.has_value() == matches_number_grammar(text));
    if (!parsed) return;
    require(same_float(*parsed, reference_value(text)));
    if (!std::isfinite(*parsed)) return;
    // The shortest digits of the value read back to the very same value.
    char digits[64];
    const auto written = std::to_chars(digits, digits + sizeof digits, *parsed);
    require(written.ec == std::errc());
    const std::optional<float> back =
        specprobe::parse_decimal_float(std::string_view(digits, static_cast<std::size_t>(written.ptr - digits)));
    require(back && same_float(*back, *parsed));
}

void check_nvidia_smi(std::string_view bytes) {
    const std::optional<specprobe::GpuInfo> info = specprobe::parse_nvidia_smi_output(bytes);

    // The first line by hand: up to the first LF, one CR before it dropped; no text, no line.
    const std::string text = specprobe::decode_utf8_lenient(bytes);
    std::optional<specprobe::GpuInfo> expected;
    if (!text.empty()) {
        std::string_view line(text);
        const std::size_t lf = line.find('\n');
        if (lf != std::string_view::npos) {
            line = line.substr(0, lf);
            if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        }
        const std::size_t first_comma = line.find(',');
        if (first_comma != std::string_view::npos) {
            std::string_view second = line.substr(first_comma + 1);
            second = second.substr(0, second.find(','));
            const std::string_view number = specprobe::trim_white_space(second);
            if (matches_number_grammar(number)) {
                specprobe::GpuInfo gpu;
                gpu.name = at_most_128_code_points(specprobe::trim_white_space(line.substr(0, first_comma)));
                gpu.vram_gb = reference_value(number) / 1024.0f;
                gpu.bandwidth_gbps = specprobe::estimate_bandwidth_gbps(gpu.name);
                expected = gpu;
            }
        }
    }

    // A name comes only with a value, and both are what the second reading found.
    require(info.has_value() == expected.has_value());
    if (!info) return;
    require(info->name == expected->name);
    require(specprobe::is_well_formed_utf8(info->name));
    require(info->name.find('\n') == std::string::npos);
    require(same_float(info->vram_gb, expected->vram_gb));
    require(same_float(info->bandwidth_gbps, expected->bandwidth_gbps));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    check_decimal_parser(bytes);
    check_nvidia_smi(bytes);
    return 0;
}
