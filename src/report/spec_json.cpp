/*
 * Serialises a MachineSpec to compact JSON by hand, so the bytes are fixed. encode_spec_json
 * writes each key through append_key, which puts the commas in place, and then the value. Strings
 * go through write_json_string, and the optional fields through append_optional, which writes null
 * when they are empty. Floats are formatted by format_json_float, which rebuilds to_chars'
 * shortest scientific form as plain decimal where the value's size allows.
 */
#include "report/spec_json.hpp"

#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <optional>
#include <system_error>

namespace specprobe {
namespace {

void append_uint(std::string& out, std::uint32_t value) {
    // Ten characters hold the largest uint32, 4294967295, so to_chars cannot run out of room here.
    std::array<char, 10> digits{};
    const auto result = std::to_chars(digits.data(), digits.data() + digits.size(), value);
    out.append(digits.data(), result.ptr);
}

void append_float(std::string& out, float value) { out += format_json_float(value); }

template <typename T, typename Append>
void append_optional(std::string& out, const std::optional<T>& value, Append append) {
    if (value) {
        append(out, *value);
    } else {
        out += "null";
    }
}

// Every key but the first is preceded by a comma; the key itself goes through the same string
// escaping as values.
void append_key(std::string& out, std::string_view key, bool first) {
    if (!first) out.push_back(',');
    write_json_string(out, key);
    out.push_back(':');
}

}  // namespace

void write_json_string(std::string& out, std::string_view text) {
    static constexpr char HEX[] = "0123456789abcdef";
    out.push_back('"');
    std::size_t run_start = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto byte = static_cast<unsigned char>(text[i]);
        // Plain bytes, including every byte at or above 0x80, are only collected into a run. The
        // run is copied in one append just before the next escape, or at the end.
        if (byte >= 0x20 && byte != '"' && byte != '\\') continue;
        out.append(text.substr(run_start, i - run_start));
        run_start = i + 1;
        out.push_back('\\');
        switch (byte) {
            case '"': out.push_back('"'); break;
            case '\\': out.push_back('\\'); break;
            case 0x08: out.push_back('b'); break;
            case 0x09: out.push_back('t'); break;
            case 0x0A: out.push_back('n'); break;
            case 0x0C: out.push_back('f'); break;
            case 0x0D: out.push_back('r'); break;
            default:
                out += "u00";
                out.push_back(HEX[byte >> 4]);
                out.push_back(HEX[byte & 0x0F]);
                break;
        }
    }
    out.append(text.substr(run_start));
    out.push_back('"');
}

std::string format_json_float(float value) {
    if (!std::isfinite(value)) return "null";
    // Keeps the sign of negative zero. to_chars would also give a single digit here, but the fixed
    // text avoids the general path.
    if (value == 0.0f) return std::signbit(value) ? "-0.0" : "0.0";

    // Scientific form without a precision gives the shortest round-trip digits of the float
    // itself: "d[.ddd]e[+-]XX".
    std::array<char, 32> buffer{};
    const auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value,
                                      std::chars_format::scientific);
    const std::string_view sci(buffer.data(), static_cast<std::size_t>(result.ptr - buffer.data()));

    std::string out;
    std::size_t pos = 0;
    if (sci[pos] == '-') {
        out.push_back('-');
        ++pos;
    }
    // Gathers the significant digits with the point removed. For 1234.5 the text "1.2345e+03"
    // gives digits 12345 and exponent 3.
    const std::size_t e_at = sci.find('e', pos);
    std::string digits;
    for (std::size_t i = pos; i < e_at; ++i) {
        if (sci[i] != '.') digits.push_back(sci[i]);
    }
    int exponent = 0;
    const char* exp_first = sci.data() + e_at + 1;
    // from_chars does not accept a leading '+', so it is skipped. A leading zero as in "07" parses
    // normally.
    if (*exp_first == '+') ++exp_first;
    std::from_chars(exp_first, sci.data() + sci.size(), exponent);

    const int n = static_cast<int>(digits.size());
    // Exponent 13 or more, or -7 or less, means |x| is at least 1e13 or below 1e-6. The exponent
    // is written without padding, so 1.5e-7 stays "1.5e-7".
    if (exponent >= 13 || exponent <= -7) {
        out.push_back(digits[0]);
        if (n >= 2) {
            out.push_back('.');
            out.append(digits, 1, std::string::npos);
        }
        out.push_back('e');
        out.push_back(exponent > 0 ? '+' : '-');
        append_uint(out, static_cast<std::uint32_t>(exponent > 0 ? exponent : -exponent));
    } else if (exponent >= 0 && n <= exponent + 1) {
        out += digits;
        out.append(static_cast<std::size_t>(exponent + 1 - n), '0');
        out += ".0";
    } else if (exponent >= 0) {
        out.append(digits, 0, static_cast<std::size_t>(exponent + 1));
        out.push_back('.');
        out.append(digits, static_cast<std::size_t>(exponent + 1), std::string::npos);
    } else {
        out += "0.";
        out.append(static_cast<std::size_t>(-exponent - 1), '0');
        out += digits;
    }
    return out;
}

std::string encode_spec_json(const MachineSpec& spec) {
    // Adapts write_json_string to the (out, value) call shape that append_optional uses.
    const auto append_string = [](std::string& out, const std::string& text) {
        write_json_string(out, text);
    };
    const auto append_bool = [](std::string& out, bool value) { out += value ? "true" : "false"; };

    std::string out;
    out.reserve(128);
    out.push_back('{');
    append_key(out, "cpu", true);
    write_json_string(out, spec.cpu);
    append_key(out, "cpu_cores", false);
    append_uint(out, spec.cpu_cores);
    append_key(out, "cpu_threads", false);
    append_uint(out, spec.cpu_threads);
    append_key(out, "cpu_avx2", false);
    append_bool(out, spec.cpu_avx2);
    append_key(out, "cpu_avx512", false);
    append_bool(out, spec.cpu_avx512);
    append_key(out, "ram_gb", false);
    append_uint(out, spec.ram_gb);
    append_key(out, "gpu", false);
    append_optional(out, spec.gpu, append_string);
    append_key(out, "vram_gb", false);
    append_optional(out, spec.vram_gb, append_float);
    append_key(out, "os", false);
    write_json_string(out, spec.os);
    append_key(out, "chip", false);
    append_optional(out, spec.chip, append_string);
    append_key(out, "bandwidth_gbps", false);
    append_optional(out, spec.bandwidth_gbps, append_float);
    append_key(out, "storage_total_gb", false);
    append_optional(out, spec.storage_total_gb, append_float);
    append_key(out, "storage_free_gb", false);
    append_optional(out, spec.storage_free_gb, append_float);
    append_key(out, "storage_type", false);
    append_optional(out, spec.storage_type, append_string);
    out.push_back('}');
    return out;
}

}  // namespace specprobe
