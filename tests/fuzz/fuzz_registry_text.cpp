// Registry data of any bytes and any claimed size: the text is well-formed UTF-8 without a
// trailing NUL and is the UTF-16 decoding of exactly the units the data and the size allow. The
// build-number parser accepts exactly an optional "+" and digits whose value fits in 32 bits.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz_input.hpp"
#include "probes/os.hpp"
#include "spec/text.hpp"

namespace {

using fuzzing::require;

std::optional<std::uint32_t> reference_build_number(std::string_view text) {
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    if (text.empty() || text.find_first_not_of("0123456789") != std::string_view::npos) return std::nullopt;
    const std::size_t nonzero = text.find_first_not_of('0');
    const std::string_view significant = nonzero == std::string_view::npos ? "0" : text.substr(nonzero);
    constexpr std::string_view LARGEST = "4294967295";
    if (significant.size() > LARGEST.size() || (significant.size() == LARGEST.size() && significant > LARGEST)) {
        return std::nullopt;
    }
    std::uint32_t value = 0;
    for (const char c : significant) value = value * 10 + static_cast<std::uint32_t>(c - '0');
    return value;
}

void check_build_number(std::string_view text) {
    const std::optional<std::uint32_t> parsed = specprobe::parse_build_number(text);
    const std::optional<std::uint32_t> expected = reference_build_number(text);
    require(parsed == expected);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzzing::FuzzInput input(data, size);
    // The claimed size may say more or less than the data holds, odd sizes included.
    const std::size_t claimed = input.take_u16();
    const std::string_view rest = input.take_rest();
    // A copy of exactly the data, so reading one byte past it is caught.
    const std::vector<std::uint8_t> bytes(rest.begin(), rest.end());

    const std::string text = specprobe::decode_registry_text(std::span<const std::uint8_t>(bytes), claimed);
    require(specprobe::is_well_formed_utf8(text));
    require(text.empty() || text.back() != '\0');

    const std::size_t unit_count = std::min(claimed, bytes.size()) / 2;
    std::u16string units;
    for (std::size_t i = 0; i < unit_count; ++i) {
        units.push_back(static_cast<char16_t>(bytes[2 * i] | (bytes[2 * i + 1] << 8)));
    }
    std::string expected = specprobe::decode_utf16_lenient(units);
    while (!expected.empty() && expected.back() == '\0') expected.pop_back();
    require(text == expected);

    check_build_number(text);
    check_build_number(rest);

    // Whatever the text, the composed result keeps it whole between the parentheses.
    const std::string os = specprobe::compose_os_text(text, 11);
    require(os.size() == text.size() + 13 && os.compare(0, 12, "Windows 11 (") == 0 && os.back() == ')');

    // The probe shows at most 128 code points of the value, and decides the major version on
    // the whole value.
    const std::string probed = specprobe::probe_os_with(specprobe::OsVersionReaders{
        [&] { return std::optional<std::string>(text); }, [] { return std::optional<std::uint32_t>(10); }});
    const std::optional<std::uint32_t> build = specprobe::parse_build_number(text);
    const std::string prefix = build && *build >= 22000 ? "Windows 11 (" : "Windows 10 (";
    require(probed.compare(0, prefix.size(), prefix) == 0 && probed.back() == ')');
    const std::string_view shown(probed.data() + prefix.size(), probed.size() - prefix.size() - 1);
    require(text.compare(0, shown.size(), shown) == 0);
    std::size_t code_points = 0;
    for (const char c : shown) code_points += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    require(code_points <= 128 && specprobe::is_well_formed_utf8(shown));
    require(shown.size() == text.size() || code_points == 128);
    return 0;
}
