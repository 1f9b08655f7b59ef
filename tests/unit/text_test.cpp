#include "spec/text.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace specprobe {
namespace {

const std::string FFFD = "\xEF\xBF\xBD";

struct Utf8Case {
    std::string input;
    std::string expected;
    const char* why;
};

TEST(DecodeUtf8Lenient, ReplacesEachMaximalIllFormedSubsequence) {
    const std::vector<Utf8Case> cases = {
        {"", "", "empty"},
        {"plain ASCII", "plain ASCII", "ASCII passes through"},
        {"caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80", "caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80",
         "two, three and four byte forms pass through"},
        {"\x61\xF1\x80\x80\xE1\x80\xC2\x62\x80\x63\x80\xBF\x64",
         "a" + FFFD + FFFD + FFFD + "b" + FFFD + "c" + FFFD + FFFD + "d",
         "truncated sequences and stray continuation bytes"},
        {"\xC0\xAF", FFFD + FFFD, "overlong two-byte form: C0 is never valid"},
        {"\xE0\x80\xAF", FFFD + FFFD + FFFD, "overlong three-byte form"},
        {"\xF0\x80\x80\xAF", FFFD + FFFD + FFFD + FFFD, "overlong four-byte form"},
        {"\xED\xA0\x80", FFFD + FFFD + FFFD, "UTF-16 surrogate encoded in UTF-8"},
        {"\xF4\x90\x80\x80", FFFD + FFFD + FFFD + FFFD, "above U+10FFFF"},
        {"\xF5\xFF", FFFD + FFFD, "bytes F5..FF never occur"},
        {"\xE2\x82", FFFD, "truncated at the end"},
        {"\xF0\x9F\x98", FFFD, "truncated four-byte form at the end"},
        {"x\xC3", "x" + FFFD, "lead byte last"},
        {std::string("a\0b", 3), std::string("a\0b", 3), "NUL is a valid character"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(decode_utf8_lenient(c.input), c.expected) << c.why;
        EXPECT_TRUE(is_well_formed_utf8(decode_utf8_lenient(c.input))) << c.why;
        EXPECT_EQ(is_well_formed_utf8(c.input), c.input == c.expected) << c.why;
    }
}

TEST(DecodeUtf16Lenient, PairsSurrogatesAndReplacesUnpairedOnes) {
    struct Case {
        std::u16string input;
        std::string expected;
        const char* why;
    };
    const std::vector<Case> cases = {
        {u"", "", "empty"},
        {u"GeForce", "GeForce", "ASCII"},
        {u"\u00E9\u20AC", "\xC3\xA9\xE2\x82\xAC", "BMP characters"},
        {std::u16string{0xD83D, 0xDE00}, "\xF0\x9F\x98\x80", "a valid pair is one character"},
        {std::u16string{0xD83D}, FFFD, "high surrogate in the last position"},
        {std::u16string{0xDE00, u'a'}, FFFD + "a", "low surrogate without a high one"},
        {std::u16string{0xD83D, u'a'}, FFFD + "a", "the unit after a lone high surrogate stands alone"},
        {std::u16string{0xD83D, 0xD83D, 0xDE00}, FFFD + "\xF0\x9F\x98\x80",
         "a lone high surrogate before a valid pair"},
        {std::u16string{0xDBFF, 0xDFFF}, "\xF4\x8F\xBF\xBF", "U+10FFFF"},
        {std::u16string{u'a', 0, u'b'}, std::string("a\0b", 3), "NUL is kept; callers cut at it"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(decode_utf16_lenient(c.input), c.expected) << c.why;
    }
}

TEST(SplitLines, EndsAtLfAndDropsOneCarriageReturn) {
    using Lines = std::vector<std::string_view>;
    struct Case {
        std::string_view input;
        Lines expected;
        const char* why;
    };
    const std::vector<Case> cases = {
        {"", {}, "empty text has no line"},
        {"\n", {""}, "one empty line"},
        {"a", {"a"}, "text without LF is a line"},
        {"a\n", {"a"}, "nothing after the last LF: no extra line"},
        {"a\r\nb\r\n", {"a", "b"}, "CR LF"},
        {"a\r\r\n", {"a\r"}, "only the CR next to the LF goes"},
        {"a\rb\n", {"a\rb"}, "a CR elsewhere stays"},
        {"a\nb\r", {"a", "b\r"}, "a CR at the end without LF stays"},
        {"\na", {"", "a"}, "leading LF gives an empty first line"},
        {"a\n\nb", {"a", "", "b"}, "empty lines in the middle count"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(split_lines(c.input), c.expected) << c.why;
    }
}

TEST(SplitFields, CountsEmptyFields) {
    using Fields = std::vector<std::string_view>;
    EXPECT_EQ(split_fields("", ','), (Fields{""}));
    EXPECT_EQ(split_fields("a", ','), (Fields{"a"}));
    EXPECT_EQ(split_fields(",", ','), (Fields{"", ""}));
    EXPECT_EQ(split_fields("a,,b,", ','), (Fields{"a", "", "b", ""}));
}

TEST(TrimWhiteSpace, RemovesTheUnicodeWhiteSpaceSetAtBothEnds) {
    struct Case {
        std::string input;
        std::string expected;
        const char* why;
    };
    const std::vector<Case> cases = {
        {"", "", "empty"},
        {" \t\r\n\v\f", "", "only ASCII white space"},
        {"  a b  ", "a b", "inner space stays"},
        {"\xC2\x85x\xC2\xA0", "x", "U+0085 and U+00A0"},
        {"\xE1\x9A\x80x\xE2\x80\x8A", "x", "U+1680 and U+200A"},
        {"\xE2\x80\xA8\xE2\x80\xA9x\xE2\x80\xAF\xE2\x81\x9F\xE3\x80\x80", "x",
         "U+2028, U+2029, U+202F, U+205F, U+3000"},
        {"\xE2\x80\x8Bx\xE2\x80\x8B", "\xE2\x80\x8Bx\xE2\x80\x8B", "U+200B is not White_Space"},
        {"\xEF\xBB\xBFx", "\xEF\xBB\xBFx", "U+FEFF is not White_Space"},
        {std::string("\0x\0", 3), std::string("\0x\0", 3), "NUL is not White_Space"},
        {"\x1C\x1Fx", "\x1C\x1Fx", "U+001C..U+001F are not White_Space"},
        {" \xA0", "\xA0", "a stray byte stops the trim"},
        {"12\r", "12", "trailing CR"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(trim_white_space(c.input), c.expected) << c.why;
    }
    for (char32_t cp = 0; cp < 0x3100; ++cp) {
        if (cp >= 0xD800 && cp <= 0xDFFF) continue;
        std::string text;
        append_utf8(text, cp);
        EXPECT_EQ(trim_white_space(text).empty(), is_unicode_white_space(cp)) << static_cast<unsigned>(cp);
    }
}

}  // namespace
}  // namespace specprobe
