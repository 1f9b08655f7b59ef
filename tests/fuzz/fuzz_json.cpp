// The JSON writer on arbitrary text and arbitrary float bits: the string is valid JSON that
// decodes back to the text, and the number reads back to the same bits (or is null).
#include <bit>
#include <charconv>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "report/spec_json.hpp"
#include "spec/text.hpp"

namespace {

void require(bool condition) {
    if (!condition) std::abort();
}

int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

// A strict reader of the JSON strings the writer produces (escapes below U+0020 only).
std::string read_json_string(std::string_view json) {
    require(json.size() >= 2 && json.front() == '"' && json.back() == '"');
    std::string out;
    for (std::size_t i = 1; i + 1 < json.size(); ++i) {
        const char c = json[i];
        require(static_cast<unsigned char>(c) >= 0x20 && c != '"');
        if (c != '\\') {
            out.push_back(c);
            continue;
        }
        require(i + 2 < json.size());
        const char e = json[++i];
        switch (e) {
            case '"': out.push_back('"'); break;
            case '\\': out.push_back('\\'); break;
            case 'b': out.push_back('\b'); break;
            case 't': out.push_back('\t'); break;
            case 'n': out.push_back('\n'); break;
            case 'f': out.push_back('\f'); break;
            case 'r': out.push_back('\r'); break;
            case 'u': {
                require(i + 5 < json.size() && json[i + 1] == '0' && json[i + 2] == '0');
                const int high = hex_value(json[i + 3]);
                const int low = hex_value(json[i + 4]);
                require(high >= 0 && high <= 1 && low >= 0);
                out.push_back(static_cast<char>(high * 16 + low));
                i += 4;
                break;
            }
            default: require(false);
        }
    }
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace specprobe;
    const std::string text = decode_utf8_lenient(std::string_view(reinterpret_cast<const char*>(data), size));
    std::string json;
    write_json_string(json, text);
    require(is_well_formed_utf8(json));
    require(read_json_string(json) == text);

    for (std::size_t at = 0; at + 4 <= size; at += 4) {
        std::uint32_t bits = 0;
        std::memcpy(&bits, data + at, 4);
        const float value = std::bit_cast<float>(bits);
        const std::string number = format_json_float(value);
        if (!std::isfinite(value)) {
            require(number == "null");
            continue;
        }
        float back = 0.0f;
        const auto result = std::from_chars(number.data(), number.data() + number.size(), back);
        require(result.ec == std::errc() && result.ptr == number.data() + number.size());
        require(std::bit_cast<std::uint32_t>(back) == bits);
        require(number.find_first_not_of("0123456789.e+-") == std::string::npos);
    }
    return 0;
}
