/*
 * Tests the report address. base64url_encode is checked against standard vectors and against
 * length, padding and alphabet rules for inputs of 0 to 399 bytes. build_report_url is checked on
 * JSON from encode_spec_json. is_safe_report_origin decides whether a base address may be used,
 * and report_base_url itself must pass it.
 */
#include "report/report_url.hpp"

#include <gtest/gtest.h>

#include <string>

#include "report/spec_json.hpp"

namespace specprobe {
namespace {

TEST(Base64urlEncode, Rfc4648TestVectorsInTheUrlAlphabet) {
    const std::pair<std::string, std::string> cases[] = {
        {"", ""},
        {"f", "Zg=="},
        {"fo", "Zm8="},
        {"foo", "Zm9v"},
        {"foob", "Zm9vYg=="},
        {"fooba", "Zm9vYmE="},
        {"foobar", "Zm9vYmFy"},
        {"\xFB\xFF\xBF", "-_-_"},  // 62 and 63 map to '-' and '_', never '+' and '/'
        {std::string("\0\0\0", 3), "AAAA"},
    };
    for (const auto& [input, expected] : cases) {
        EXPECT_EQ(base64url_encode(input), expected) << input;
    }
}

TEST(Base64urlEncode, LengthAndAlphabetForEveryLength) {
    std::string input;
    for (int n = 0; n < 400; ++n) {
        const std::string text = base64url_encode(input);
        // Four characters per started group of three bytes, so 5 bytes give (5 + 2) / 3 * 4 = 8
        // characters with one '='; padding appears only as the final run.
        EXPECT_EQ(text.size(), (input.size() + 2) / 3 * 4);
        const std::size_t padding = input.size() % 3 == 0 ? 0 : 3 - input.size() % 3;
        EXPECT_EQ(text.find('='), padding == 0 ? std::string::npos : text.size() - padding);
        EXPECT_EQ(text.find_first_not_of(
                      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_="),
                  std::string::npos);
        // The byte is appended after encoding, so the first round covers the empty input. n * 37 +
        // 0x80 varies the bytes, including values above 0x7F.
        input.push_back(static_cast<char>(n * 37 + 0x80));
    }
}

TEST(BuildReportUrl, AddressOfARealRecord) {
    MachineSpec spec;
    spec.cpu = "12th Gen Intel(R) Core(TM) i7-12700K";
    spec.cpu_cores = 12;
    spec.cpu_threads = 20;
    spec.cpu_avx2 = true;
    spec.ram_gb = 32;
    spec.gpu = "NVIDIA GeForce RTX 3070";
    spec.vram_gb = 7.853515625f;
    spec.os = "Windows 11 (22631)";
    spec.bandwidth_gbps = 448.0f;
    spec.storage_total_gb = 931.5107421875f;
    spec.storage_free_gb = 237.85874938964844f;
    spec.storage_type = "Unknown";
    const std::string json = encode_spec_json(spec);
    ASSERT_EQ(json.size(), 320u);

    const std::string url = build_report_url(json);
    const std::string prefix = std::string(report_base_url()) + "/my-pc?spec=";
    ASSERT_EQ(url.substr(0, prefix.size()), prefix);
    const std::string encoded = url.substr(prefix.size());
    // The 320 JSON bytes make 428 characters by the same rule, and 320 leaves a remainder of 2, so
    // a single '=' sits at the last index, 427.
    EXPECT_EQ(encoded.size(), 428u);
    EXPECT_EQ(encoded.substr(0, 10), "eyJjcHUiOi");
    EXPECT_EQ(encoded.find('='), 427u);
    EXPECT_EQ(encoded.find_first_of("+/\r\n"), std::string::npos);

    // A record with empty fields and a non-ASCII name starts the same way.
    MachineSpec other;
    other.cpu = "\xC3\xA9";
    // Ten characters hold 60 bits, the first 7.5 bytes, so two records whose JSON opens with the
    // same bytes share this prefix.
    EXPECT_EQ(build_report_url(encode_spec_json(other)).substr(prefix.size(), 10), "eyJjcHUiOi");
}

TEST(IsSafeReportOrigin, OnlyPlainHttpsOrigins) {
    struct Case {
        const char* url;
        bool safe;
    };
    // Accepted origins use lowercase https and dot-separated labels of letters, digits and inner
    // hyphens, with an optional port from 1 to 65535. Any path, query, fragment, userinfo, percent
    // escape, space, characters such as &, |, ^ or a quote, an empty label, or a bad port rejects
    // the origin.
    const Case cases[] = {
        {"https://example.com", true},
        {"https://report.example.org:8443", true},
        {"https://a-b.c0", true},
        {"https://localhost:1", true},
        {"https://x.y:65535", true},
        {"http://example.com", false},
        {"https://", false},
        {"https://example.com/", false},
        {"https://example.com/my-pc", false},
        {"https://example.com?x=1", false},
        {"https://example.com#x", false},
        {"https://exa mple.com", false},
        {"https://example.com&calc", false},
        {"https://example.com\"", false},
        {"https://example.com|x", false},
        {"https://example.com^", false},
        {"https://user@example.com", false},
        {"https://example..com", false},
        {"https://.example.com", false},
        {"https://example.com.", false},
        {"https://-example.com", false},
        {"https://example-.com", false},
        {"https://example.com:", false},
        {"https://example.com:0", false},
        {"https://example.com:65536", false},
        {"https://example.com:12a", false},
        {"https://example.com:1:2", false},
        {"HTTPS://example.com", false},
        {"https://ex%41mple.com", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(is_safe_report_origin(c.url), c.safe) << c.url;
    }
    EXPECT_TRUE(is_safe_report_origin(report_base_url()));
}

}  // namespace
}  // namespace specprobe
