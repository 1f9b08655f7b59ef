#pragma once

// Text from outside the program (driver strings, registry data, other programs' output) is
// decoded here. Nothing in this file fails: bad input becomes U+FFFD or is left alone.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace specprobe {

inline constexpr char32_t REPLACEMENT_CHARACTER = U'\uFFFD';

// Appends the UTF-8 form of a Unicode scalar value.
void append_utf8(std::string& out, char32_t code_point);

// True when the bytes are well-formed UTF-8 (no overlongs, no surrogates, nothing above U+10FFFF).
bool is_well_formed_utf8(std::string_view bytes);

// UTF-8 with each maximal ill-formed subsequence replaced by one U+FFFD.
std::string decode_utf8_lenient(std::string_view bytes);

// UTF-16 code units to UTF-8; each unpaired surrogate becomes U+FFFD and the unit after an
// unpaired high surrogate is decoded on its own.
std::string decode_utf16_lenient(std::u16string_view units);

// Lines end at LF; one CR right before the LF is dropped. Text after the last LF is a line only
// when it is not empty, so "" has no line and "\n" has one empty line.
std::vector<std::string_view> split_lines(std::string_view text);

// Splits at every occurrence of the separator; k separators give k + 1 fields.
std::vector<std::string_view> split_fields(std::string_view line, char separator);

// True for the code points of the Unicode White_Space property.
bool is_unicode_white_space(char32_t code_point);

// Removes White_Space code points at both ends of UTF-8 text. Ill-formed bytes are not white
// space and stop the trimming.
std::string_view trim_white_space(std::string_view text);

// Texts that other programs or the registry hand over are kept to this many code points in the
// record. The record travels in the command line that opens the report page, and Windows limits
// a command line to 32767 units (cmd to 8191): one unbounded value would keep the page from
// opening at all. Real adapter names and build numbers are far shorter.
inline constexpr std::size_t MAX_OUTSIDE_TEXT_CODE_POINTS = 128;

// The longest prefix of well-formed UTF-8 text that holds at most `count` code points.
std::string_view first_code_points(std::string_view text, std::size_t count);

}  // namespace specprobe
