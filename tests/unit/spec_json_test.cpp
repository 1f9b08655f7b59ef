#include "report/spec_json.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "spec/units.hpp"

namespace specprobe {
namespace {

MachineSpec worked_example() {
    MachineSpec spec;
    spec.cpu = "12th Gen Intel(R) Core(TM) i7-12700K";
    spec.cpu_cores = 12;
    spec.cpu_threads = 20;
    spec.cpu_avx2 = true;
    spec.cpu_avx512 = false;
    spec.ram_gb = 32;
    spec.gpu = "NVIDIA GeForce RTX 3070";
    spec.vram_gb = 7.853515625f;
    spec.os = "Windows 11 (22631)";
    spec.bandwidth_gbps = 448.0f;
    spec.storage_total_gb = gib_from_bytes(1000202039296);
    spec.storage_free_gb = gib_from_bytes(255398883328);
    spec.storage_type = "Unknown";
    return spec;
}

TEST(EncodeSpecJson, WorkedExampleByteForByte) {
    const std::string expected =
        R"j({"cpu":"12th Gen Intel(R) Core(TM) i7-12700K","cpu_cores":12,"cpu_threads":20,)j"
        R"j("cpu_avx2":true,"cpu_avx512":false,"ram_gb":32,"gpu":"NVIDIA GeForce RTX 3070",)j"
        R"j("vram_gb":7.8535156,"os":"Windows 11 (22631)","chip":null,"bandwidth_gbps":448.0,)j"
        R"j("storage_total_gb":931.51074,"storage_free_gb":237.85875,"storage_type":"Unknown"})j";
    const std::string json = encode_spec_json(worked_example());
    EXPECT_EQ(json.size(), 320u);
    EXPECT_EQ(json, expected);
}

TEST(EncodeSpecJson, EmptyResultsAreNullWithEveryKeyKept) {
    MachineSpec spec = worked_example();
    spec.gpu.reset();
    spec.vram_gb.reset();
    spec.bandwidth_gbps.reset();
    spec.storage_total_gb.reset();
    spec.storage_free_gb.reset();
    spec.storage_type.reset();
    EXPECT_EQ(encode_spec_json(spec),
              R"j({"cpu":"12th Gen Intel(R) Core(TM) i7-12700K","cpu_cores":12,"cpu_threads":20,)j"
              R"j("cpu_avx2":true,"cpu_avx512":false,"ram_gb":32,"gpu":null,"vram_gb":null,)j"
              R"j("os":"Windows 11 (22631)","chip":null,"bandwidth_gbps":null,)j"
              R"j("storage_total_gb":null,"storage_free_gb":null,"storage_type":null})j");
}

TEST(EncodeSpecJson, AllFallbacksAndExtremeValues) {
    MachineSpec spec;
    spec.cpu = "Unknown CPU ";
    spec.cpu_cores = 4;
    spec.cpu_threads = 0;
    spec.ram_gb = 4294967295u;
    spec.os = "Windows 0 ()";
    spec.vram_gb = std::numeric_limits<float>::quiet_NaN();  // set but not finite
    spec.bandwidth_gbps = std::numeric_limits<float>::infinity();
    spec.gpu = "";
    EXPECT_EQ(encode_spec_json(spec),
              R"j({"cpu":"Unknown CPU ","cpu_cores":4,"cpu_threads":0,"cpu_avx2":false,)j"
              R"j("cpu_avx512":false,"ram_gb":4294967295,"gpu":"","vram_gb":null,)j"
              R"j("os":"Windows 0 ()","chip":null,"bandwidth_gbps":null,)j"
              R"j("storage_total_gb":null,"storage_free_gb":null,"storage_type":null})j");
}

TEST(WriteJsonString, EscapesControlBytesQuotesAndBackslashesOnly) {
    struct Case {
        std::string input;
        std::string expected;
        const char* why;
    };
    const std::vector<Case> cases = {
        {"", R"j("")j", "empty text"},
        {"a\"b\\c\td", R"j("a\"b\\c\td")j", "quote, backslash, tab"},
        {"\b\f\n\r", R"j("\b\f\n\r")j", "short escapes"},
        {"\x01\x1F\x1B", R"j("\u0001\u001f\u001b")j", "other control bytes in lowercase hex"},
        {std::string("\0", 1), R"j("\u0000")j", "NUL"},
        {"caf\xC3\xA9", "\"caf\xC3\xA9\"", "non-ASCII stays raw UTF-8"},
        {"/\x7F", "\"/\x7F\"", "slash and DEL are not escaped"},
        {"trailing ", R"j("trailing ")j", "spaces are kept"},
    };
    for (const auto& c : cases) {
        std::string out = "prefix";
        write_json_string(out, c.input);
        EXPECT_EQ(out, "prefix" + c.expected) << c.why;
    }
}

float from_bits(std::uint32_t bits) { return std::bit_cast<float>(bits); }

TEST(FormatJsonFloat, ExampleTable) {
    struct Case {
        float value;
        const char* expected;
    };
    const Case cases[] = {
        {1008.0f, "1008.0"},
        {465.62f, "465.62"},
        {23.98828125f, "23.988281"},
        {7.853515625f, "7.8535156"},
        {476.0f, "476.0"},
        {0.5f, "0.5"},
        {0.1f, "0.1"},
        {0.0009765625f, "0.0009765625"},
        {0.00001f, "0.00001"},
        {0.000001f, "0.000001"},
        {0.0000001f, "1e-7"},
        {0.00000025f, "2.5e-7"},
        {1e12f, "1000000000000.0"},
        {9999999000000.0f, "9999999000000.0"},
        {1e13f, "1e+13"},
        {1.5e13f, "1.5e+13"},
        {123456789.0f, "123456790.0"},
        {4294967296.0f, "4294967300.0"},
        {16777217.0f, "16777216.0"},
        {from_bits(0x7F7FFFFF), "3.4028235e+38"},
        {from_bits(0x00800000), "1.1754944e-38"},
        {from_bits(0x00000001), "1e-45"},
        {-1.5f, "-1.5"},
        {-1e20f, "-1e+20"},
        {0.0f, "0.0"},
        {-0.0f, "-0.0"},
        {12.0f, "12.0"},
        {gib_from_bytes(123456789504), "114.978096"},
        {std::numeric_limits<float>::infinity(), "null"},
        {-std::numeric_limits<float>::infinity(), "null"},
        {std::numeric_limits<float>::quiet_NaN(), "null"},
        {from_bits(0xFFC00001), "null"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(format_json_float(c.value), c.expected) << std::bit_cast<std::uint32_t>(c.value);
    }
}

// Checks one value: the text reads back to the same bits, and its layout is the one its decimal
// exponent calls for.
void check_round_trip_and_layout(std::uint32_t bits) {
    const float value = from_bits(bits);
    const std::string text = format_json_float(value);
    if (!std::isfinite(value)) {
        ASSERT_EQ(text, "null") << bits;
        return;
    }
    float back = 0.0f;
    const auto result = std::from_chars(text.data(), text.data() + text.size(), back);
    ASSERT_EQ(result.ec, std::errc()) << text;
    ASSERT_EQ(result.ptr, text.data() + text.size()) << text;
    ASSERT_EQ(std::bit_cast<std::uint32_t>(back), bits) << text;

    // Recover the digits and the decimal exponent E from the text and check the layout rule.
    std::string_view rest(text);
    if (!rest.empty() && rest.front() == '-') rest.remove_prefix(1);
    ASSERT_EQ(std::signbit(value), text[0] == '-') << text;
    if (value == 0.0f) {
        ASSERT_EQ(rest, "0.0") << text;
        return;
    }
    int exponent = 0;
    std::string digits;
    const std::size_t e = rest.find('e');
    if (e != std::string_view::npos) {
        ASSERT_TRUE(rest[e + 1] == '+' || rest[e + 1] == '-') << text;
        ASSERT_NE(rest[e + 2], '0') << text;
        exponent = std::stoi(std::string(rest.substr(e + 2)));
        if (rest[e + 1] == '-') exponent = -exponent;
        ASSERT_TRUE(exponent >= 13 || exponent <= -7) << text;
        ASSERT_TRUE(e == 1 || (rest[1] == '.' && e > 2)) << text;
        digits = std::string(rest.substr(0, 1)) + std::string(rest.substr(e == 1 ? 1 : 2, e == 1 ? 0 : e - 2));
    } else {
        const std::size_t point = rest.find('.');
        ASSERT_NE(point, std::string_view::npos) << text;
        const std::string_view whole = rest.substr(0, point);
        const std::string_view fraction = rest.substr(point + 1);
        ASSERT_FALSE(fraction.empty()) << text;
        if (whole != "0") {
            ASSERT_NE(whole[0], '0') << text;
            exponent = static_cast<int>(whole.size()) - 1;
            ASSERT_TRUE(exponent >= 0 && exponent <= 12) << text;
            digits = std::string(whole) + (fraction == "0" ? "" : std::string(fraction));
            while (digits.size() > 1 && digits.back() == '0') digits.pop_back();
            ASSERT_TRUE(fraction == "0" || fraction.back() != '0') << text;
        } else {
            const std::size_t first = fraction.find_first_not_of('0');
            ASSERT_NE(first, std::string_view::npos) << text;
            exponent = -static_cast<int>(first) - 1;
            ASSERT_TRUE(exponent >= -6 && exponent <= -1) << text;
            digits = std::string(fraction.substr(first));
        }
    }
    ASSERT_NE(digits.front(), '0') << text;
    ASSERT_TRUE(digits.size() == 1 || digits.back() != '0') << text;
    ASSERT_LE(digits.size(), 9u) << text;
}

TEST(FormatJsonFloat, RoundTripsAndLaysOutMillionsOfBitPatterns) {
    std::mt19937 random(2026);
    // Every exponent, both signs, subnormals included: random mantissas and the edges of each
    // binade.
    for (std::uint32_t sign = 0; sign < 2; ++sign) {
        for (std::uint32_t exponent = 0; exponent < 256; ++exponent) {
            const std::uint32_t base = (sign << 31) | (exponent << 23);
            for (std::uint32_t mantissa : {0u, 1u, 2u, 0x400000u, 0x7FFFFEu, 0x7FFFFFu}) {
                check_round_trip_and_layout(base | mantissa);
            }
            for (int i = 0; i < 4000; ++i) {
                check_round_trip_and_layout(base | (random() & 0x7FFFFFu));
            }
        }
    }
    // A plain stride over the whole 32-bit space.
    for (std::uint64_t bits = 0; bits <= 0xFFFFFFFFu; bits += 4099) {
        check_round_trip_and_layout(static_cast<std::uint32_t>(bits));
    }
    // The decimal boundaries of the layout rules.
    for (float edge : {1e13f, 1e-6f, 1e-7f, 1e12f, 1.0f, 10.0f}) {
        const std::uint32_t bits = std::bit_cast<std::uint32_t>(edge);
        for (std::uint32_t d = 0; d < 2000; ++d) {
            check_round_trip_and_layout(bits + d);
            check_round_trip_and_layout(bits - d);
        }
    }
}

}  // namespace
}  // namespace specprobe
