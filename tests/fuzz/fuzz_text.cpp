// Lenient UTF-8 and UTF-16 decoding, line splitting and trimming on arbitrary bytes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "spec/text.hpp"

namespace {
void require(bool condition) {
    if (!condition) std::abort();
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace specprobe;
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);

    const std::string utf8 = decode_utf8_lenient(bytes);
    require(is_well_formed_utf8(utf8));
    // Valid input passes through unchanged, and decoding is idempotent.
    require(is_well_formed_utf8(bytes) == (utf8 == bytes));
    require(decode_utf8_lenient(utf8) == utf8);

    std::u16string units(size / 2, u'\0');
    for (std::size_t i = 0; i < units.size(); ++i) {
        units[i] = static_cast<char16_t>(data[2 * i] | (data[2 * i + 1] << 8));
    }
    const std::string from_utf16 = decode_utf16_lenient(units);
    require(is_well_formed_utf8(from_utf16));

    std::size_t total = 0;
    for (const std::string_view line : split_lines(utf8)) {
        require(line.find('\n') == std::string_view::npos);
        total += line.size();
        const std::string_view trimmed = trim_white_space(line);
        require(trimmed.size() <= line.size());
        require(is_well_formed_utf8(trimmed));
        require(trim_white_space(trimmed) == trimmed);
    }
    require(total <= utf8.size());
    return 0;
}
