// base64url on arbitrary bytes: the alphabet, the length, and decoding back to the input.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "report/report_url.hpp"

namespace {
void require(bool condition) {
    if (!condition) std::abort();
}

int sextet(char c) {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '-') return 62;
    if (c == '_') return 63;
    return -1;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const std::string text = specprobe::base64url_encode(input);
    require(text.size() == (size + 2) / 3 * 4);
    const std::size_t padding = text.size() - text.find_last_not_of('=') - 1;
    require(size == 0 || padding == (3 - size % 3) % 3);

    std::string back;
    unsigned bits = 0;
    int count = 0;
    for (const char c : std::string_view(text).substr(0, text.size() - (size == 0 ? 0 : padding))) {
        const int value = sextet(c);
        require(value >= 0);
        bits = (bits << 6) | static_cast<unsigned>(value);
        count += 6;
        if (count >= 8) {
            count -= 8;
            back.push_back(static_cast<char>((bits >> count) & 0xFF));
        }
    }
    require((bits & ((1u << count) - 1)) == 0);  // the unused bits are zero
    require(back == input);

    const std::string url = specprobe::build_report_url(input);
    require(url.find_first_of(" \t\r\n\"&|<>^%") == std::string::npos);
    return 0;
}
