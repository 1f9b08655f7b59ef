/*
 * Tests the Windows version probe in layers. decode_registry_text turns UTF-16LE registry bytes
 * into UTF-8, and parse_build_number and compose_os_text build the "Windows N (build)" text.
 * probe_os_with decides the major version from readers that stand in for the registry, and
 * query_registry_text and query_registry_dword drive a query callback through its buffer-size
 * negotiation. The fakes record every read and every size offered, so the tests check call counts
 * and the order of offers as well as results.
 */
#include "probes/os.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

namespace specprobe {
namespace {

using namespace std::string_literals;

const std::string FFFD = "\xEF\xBF\xBD";

// UTF-16LE bytes of the code units.
std::vector<std::uint8_t> utf16le(std::u16string_view units) {
    std::vector<std::uint8_t> bytes;
    for (const char16_t unit : units) {
        // Low byte first, so u'2' gives 0x32 then 0x00; surrogates pass through as raw units,
        // which lets the cases build invalid sequences.
        bytes.push_back(static_cast<std::uint8_t>(unit & 0xFF));
        bytes.push_back(static_cast<std::uint8_t>(unit >> 8));
    }
    return bytes;
}

TEST(DecodeRegistryText, DecodesUtf16AndDropsOnlyTrailingNuls) {
    struct Case {
        std::u16string units;
        std::size_t size;
        std::string expected;
        const char* why;
    };
    // Sizes count bytes, not code units. Size 7 over the 8 bytes of "22\0\0" keeps three whole
    // units, and the NUL among them is then dropped. An invalid surrogate becomes one FFFD
    // sequence, and the unit after it decodes on its own.
    const std::vector<Case> cases = {
        {u"22\0\0"s, 8, "22", "terminators removed"},
        {u"22\0\0"s, 7, "22", "odd last byte ignored, the remaining NUL removed"},
        {u"22631\0\0\0\0\0"s, 20, "22631", "however many NULs there are"},
        {u"2\0" "2\0"s, 8, "2\0" "2"s, "a NUL followed by text stays"},
        {u" 22631 "s, 14, " 22631 ", "spaces are not trimmed"},
        {u"\xD800"s, 2, FFFD, "lone high surrogate"},
        {u"\xD800" "1"s, 4, FFFD + "1", "unit after an unpaired high surrogate decoded on its own"},
        {u"\xDC00" "1"s, 4, FFFD + "1", "low surrogate without a high one"},
        {u"\xD83D\xDE00"s, 4, "\xF0\x9F\x98\x80", "a pair is one character"},
        {u"\xD83D\xDE00"s, 2, FFFD, "the size cuts the pair"},
        {u"7601"s, 100, "7601", "a size beyond the data reads only the data"},
        {u""s, 0, "", "empty"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(decode_registry_text(utf16le(c.units), c.size), c.expected) << c.why;
    }
}

TEST(ParseBuildNumber, AcceptsOptionalPlusAndDigitsOnly) {
    struct Case {
        std::string text;
        std::optional<std::uint32_t> expected;
    };
    // Overflow is judged on the value, not the digit count: 32 characters with leading zeros still
    // give 4294967295, the largest uint32, while 4294967296 fails. Whitespace, a minus, a doubled
    // plus or any non-digit byte rejects the whole text.
    const std::vector<Case> cases = {
        {"22631", 22631u},      {"+22631", 22631u},     {"022631", 22631u},
        {"0", 0u},              {"4294967295", 4294967295u},
        {"00000000000000000000004294967295", 4294967295u},
        {"4294967296", std::nullopt},                   {"99999999999", std::nullopt},
        {"", std::nullopt},     {"+", std::nullopt},    {"++22631", std::nullopt},
        {"-22631", std::nullopt},                       {"22-631", std::nullopt},
        {" 22631", std::nullopt}, {"22631 ", std::nullopt}, {"22631a", std::nullopt},
        {"0x10", std::nullopt}, {"22631\n", std::nullopt}, {"\xEF\xBC\x92", std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(parse_build_number(c.text), c.expected) << '"' << c.text << '"';
    }
}

TEST(ComposeOsText, NameMajorAndBuildAsGiven) {
    EXPECT_EQ(compose_os_text("22631", 11), "Windows 11 (22631)");
    EXPECT_EQ(compose_os_text("", 0), "Windows 0 ()");
    EXPECT_EQ(compose_os_text("+022631 ", 4294967295u), "Windows 4294967295 (+022631 )");
}

// What the two registry reads give; an empty optional is an unreadable value.
struct FakeVersionValues {
    std::optional<std::string> build;
    std::optional<std::uint32_t> major;
    int build_reads = 0;
    int major_reads = 0;

    // The readers capture this, so each call bumps the counter in the object being probed before
    // returning its stored value.
    std::string probe() {
        return probe_os_with(OsVersionReaders{[this] { ++build_reads; return build; },
                                              [this] { ++major_reads; return major; }});
    }
};

TEST(ProbeOsWith, Windows11FromTheBuildElseTheStoredMajorVersion) {
    struct Case {
        std::optional<std::string> build;
        std::optional<std::uint32_t> major;
        std::string expected;
        bool major_read;
    };
    // The raw build text always reaches the output, even when it cannot be parsed. Only a build
    // that parses to 22000 or more gives 11, and then the stored major is never read. Otherwise
    // the major is read, and a missing major prints as 0; for example, 21999 with major 10 gives
    // Windows 10.
    const std::vector<Case> cases = {
        {"22631", 10u, "Windows 11 (22631)", false},
        {"19045", 10u, "Windows 10 (19045)", true},
        {"22000", 10u, "Windows 11 (22000)", false},
        {"21999", 10u, "Windows 10 (21999)", true},
        {std::nullopt, std::nullopt, "Windows 0 ()", true},
        {"9600", std::nullopt, "Windows 0 (9600)", true},
        {"+22631", 10u, "Windows 11 (+22631)", false},
        {"022631", 10u, "Windows 11 (022631)", false},
        {" 22631", 10u, "Windows 10 ( 22631)", true},
        {"22631 ", 10u, "Windows 10 (22631 )", true},
        {"-22631", 10u, "Windows 10 (-22631)", true},
        {"22631a", 10u, "Windows 10 (22631a)", true},
        {"", 10u, "Windows 10 ()", true},
        {"99999999999", 10u, "Windows 10 (99999999999)", true},
        {std::nullopt, 10u, "Windows 10 ()", true},
    };
    for (const auto& c : cases) {
        FakeVersionValues values{c.build, c.major};
        EXPECT_EQ(values.probe(), c.expected) << c.expected;
        EXPECT_EQ(values.build_reads, 2) << c.expected << ": the build is read twice, separately";
        EXPECT_EQ(values.major_reads, c.major_read ? 1 : 0) << c.expected;
    }
}

TEST(ProbeOsWith, TheTextComesFromTheFirstReadAndTheDecisionFromTheSecond) {
    // The first read gives 19045, which becomes the text. The second gives 22631, which parses to
    // at least 22000, so the result says 11 while showing 19045.
    std::vector<std::optional<std::string>> answers = {"19045", "22631"};
    std::size_t read = 0;
    const std::string text = probe_os_with(
        OsVersionReaders{[&] { return answers[read++]; }, [] { return std::optional<std::uint32_t>(10); }});
    EXPECT_EQ(text, "Windows 11 (19045)");
}

// A registry value as the query sees it: its content at each query (the last one stays), and
// the sizes it was offered. Answers like the registry: MORE_DATA with the size required when the
// value does not fit, otherwise the bytes and their count.
struct FakeRegistryValue {
    std::vector<std::vector<std::uint8_t>> contents;
    std::vector<std::uint32_t> offered{};

    // The content used is the entry for this query, counting from one and clamped to the last
    // entry. Data is copied only after the size check, so the fake writes no more than the size
    // offered.
    std::uint32_t operator()(std::uint8_t* buffer, std::uint32_t& size) {
        offered.push_back(size);
        const auto& data = contents[std::min(offered.size(), contents.size()) - 1];
        if (data.size() > size) {
            size = static_cast<std::uint32_t>(data.size());
            return MORE_DATA_ERROR;
        }
        std::copy(data.begin(), data.end(), buffer);
        size = static_cast<std::uint32_t>(data.size());
        return 0;
    }
};

// Digits 0 to 9 repeat, followed by a terminating NUL, so the value is 2n + 2 bytes: 1500 digits
// give 3002.
std::vector<std::uint8_t> digits_value(std::size_t digit_count) {
    std::u16string units;
    for (std::size_t i = 0; i < digit_count; ++i) units.push_back(static_cast<char16_t>(u'0' + i % 10));
    units.push_back(u'\0');
    return utf16le(units);
}

// The same digits without the NUL, which is what decoding the matching digits_value must return.
std::string digits_text(std::size_t digit_count) {
    std::string text;
    for (std::size_t i = 0; i < digit_count; ++i) text.push_back(static_cast<char>('0' + i % 10));
    return text;
}

TEST(QueryRegistryText, ReadsAValueThatFitsInOneQuery) {
    FakeRegistryValue value{{utf16le(u"22631\0"s)}};
    EXPECT_EQ(query_registry_text(std::ref(value)), "22631");
    // The first offer is 2048 bytes, so a value that fits needs exactly one query.
    EXPECT_EQ(value.offered, std::vector<std::uint32_t>{2048});
}

TEST(QueryRegistryText, ReadsALongValueWholeThroughASecondQuery) {
    FakeRegistryValue value{{digits_value(1500)}};  // 3002 bytes
    EXPECT_EQ(query_registry_text(std::ref(value)), digits_text(1500));
    EXPECT_EQ(value.offered, (std::vector<std::uint32_t>{2048, 3002}));
}

TEST(QueryRegistryText, FollowsAValueThatGrowsBetweenQueries) {
    FakeRegistryValue value{{digits_value(1100), digits_value(2000), digits_value(5000), digits_value(5000)}};
    EXPECT_EQ(query_registry_text(std::ref(value)), digits_text(5000));
    // Each offer is the size the previous query reported: 2202 bytes for 1100 digits, then 4002,
    // then 10002, which finally fits on the fourth query.
    EXPECT_EQ(value.offered, (std::vector<std::uint32_t>{2048, 2202, 4002, 10002}));
}

TEST(QueryRegistryText, StaysInsideTheBufferWhatEverSizeTheQueryReports) {
    // A value that shrinks after asking for less than was offered, then for more: the size offered
    // is always the one the query set, and the buffer never shrinks below it.
    std::vector<std::uint32_t> offered;
    const std::vector<std::uint32_t> asked = {10, 5000, 0};
    auto query = [&](std::uint8_t* buffer, std::uint32_t& size) -> std::uint32_t {
        offered.push_back(size);
        std::memset(buffer, 0, size);  // the whole offer must be writable
        // The first two queries ask for 10 and then 5000 bytes. The third writes 8 bytes but
        // reports 100000, and the result still stops at the data written.
        if (offered.size() <= asked.size() - 1) {
            size = asked[offered.size() - 1];
            return MORE_DATA_ERROR;
        }
        const auto data = utf16le(u"7601");
        std::copy(data.begin(), data.end(), buffer);
        size = 100000;  // claims more than any buffer offered
        return 0;
    };
    EXPECT_EQ(query_registry_text(query), "7601");
    EXPECT_EQ(offered, (std::vector<std::uint32_t>{2048, 10, 5000}));
}

TEST(QueryRegistryText, OtherErrorsGiveNothing) {
    constexpr std::uint32_t FILE_NOT_FOUND = 2;
    std::vector<std::uint32_t> results = {MORE_DATA_ERROR, FILE_NOT_FOUND};
    std::size_t calls = 0;
    auto query = [&](std::uint8_t*, std::uint32_t& size) {
        size = 4096;
        return results[calls++];
    };
    // A MORE_DATA answer leads to a second query, but any other code ends the read with no value
    // and no third call.
    EXPECT_EQ(query_registry_text(query), std::nullopt);
    EXPECT_EQ(calls, 2u);
}

TEST(QueryRegistryDword, ReadsUpToFourBytesInOneQuery) {
    struct Case {
        std::vector<std::uint8_t> data;
        std::optional<std::uint32_t> expected;
        const char* why;
    };
    // Each case offers exactly 4 bytes, once. Shorter data leaves the upper bytes zero. The 8-byte
    // value makes the fake answer MORE_DATA, which the dword read treats as a failure rather than
    // retrying.
    const std::vector<Case> cases = {
        {{0x0A, 0x00, 0x00, 0x00}, 10u, "a REG_DWORD"},
        {{0x0A, 0x00}, 10u, "two bytes: the high bytes stay 0"},
        {{0x78, 0x56, 0x34, 0x12}, 0x12345678u, "little-endian"},
        {{}, 0u, "an empty value reads as 0"},
        {{0x0A, 0, 0, 0, 0, 0, 0, 0}, std::nullopt, "longer than 4 bytes fails, no second query"},
    };
    for (const auto& c : cases) {
        FakeRegistryValue value{{c.data}};
        EXPECT_EQ(query_registry_dword(std::ref(value)), c.expected) << c.why;
        EXPECT_EQ(value.offered, std::vector<std::uint32_t>{4}) << c.why;
    }
}

TEST(QueryRegistryDword, AFailedQueryGivesNothing) {
    int calls = 0;
    auto missing = [&](std::uint8_t* buffer, std::uint32_t&) -> std::uint32_t {
        ++calls;
        buffer[0] = 7;  // whatever it left behind is not used
        return 2;
    };
    EXPECT_EQ(query_registry_dword(missing), std::nullopt);
    EXPECT_EQ(calls, 1);
}

}  // namespace
}  // namespace specprobe
