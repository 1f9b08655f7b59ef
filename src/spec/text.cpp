/*
 * Provides UTF-8 and UTF-16 text helpers built around one decoder, decode_one, which checks a
 * single code point against Unicode's well-formed byte table. Validation, lenient decoding,
 * white-space trimming and code-point counting all build on it or on its continuation-byte rule.
 * Ill-formed input becomes U+FFFD rather than an error. The line and field splitters only slice
 * the input, so their results borrow the caller's text and must not outlive it.
 */
#include "spec/text.hpp"

#include <cstddef>

namespace specprobe {
namespace {

struct Decoded {
    char32_t code_point;
    std::size_t length;  // bytes taken; a U+FFFD result covers a maximal ill-formed subsequence
    bool valid;
};

// Decodes one code point at the start of the bytes (which must not be empty), following the
// well-formed byte sequence table of the Unicode standard.
Decoded decode_one(std::string_view bytes) {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(bytes[i]); };
    const unsigned char lead = byte(0);
    if (lead < 0x80) {
        return {lead, 1, true};
    }
    std::size_t length = 0;
    unsigned char second_low = 0x80;
    unsigned char second_high = 0xBF;
    char32_t value = 0;
    // C0 and C1 are absent because they could only start overlong two-byte forms.
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        value = lead & 0x1Fu;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        value = lead & 0x0Fu;
        // Narrowing the second byte's range excludes the remaining invalid forms. After E0 it
        // excludes overlong forms, after ED surrogates, after F0 overlong forms, and after F4
        // anything beyond U+10FFFF.
        if (lead == 0xE0) second_low = 0xA0;
        if (lead == 0xED) second_high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        value = lead & 0x07u;
        if (lead == 0xF0) second_low = 0x90;
        if (lead == 0xF4) second_high = 0x8F;
    } else {
        return {REPLACEMENT_CHARACTER, 1, false};
    }
    for (std::size_t i = 1; i < length; ++i) {
        if (i >= bytes.size()) {
            return {REPLACEMENT_CHARACTER, i, false};
        }
        const unsigned char low = i == 1 ? second_low : 0x80;
        const unsigned char high = i == 1 ? second_high : 0xBF;
        // Stopping at i covers only the bytes already accepted. E2 82 41 yields U+FFFD for two
        // bytes, and 'A' is then decoded on its own.
        if (byte(i) < low || byte(i) > high) {
            return {REPLACEMENT_CHARACTER, i, false};
        }
        // Six payload bits per continuation byte. E2 82 AC goes 0x2, then 0x82, then 0x20AC.
        value = (value << 6) | (byte(i) & 0x3Fu);
    }
    return {value, length, true};
}

bool is_high_surrogate(char16_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
bool is_low_surrogate(char16_t unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

}  // namespace

// Chooses 1 to 4 bytes by the code point's size and does not check the value. 0x20AC comes out as
// E2 82 AC.
void append_utf8(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
}

bool is_well_formed_utf8(std::string_view bytes) {
    while (!bytes.empty()) {
        const Decoded d = decode_one(bytes);
        if (!d.valid) return false;
        bytes.remove_prefix(d.length);
    }
    return true;
}

std::string decode_utf8_lenient(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    while (!bytes.empty()) {
        // Copy the longest valid run in one go; most input is plain ASCII or valid UTF-8.
        std::size_t run = 0;
        Decoded d{};
        // When this loop stops on an error, d still holds that error's length, at least 1.
        // Removing it below therefore always makes progress. "A", FF, "B" becomes "A", U+FFFD,
        // "B".
        while (run < bytes.size()) {
            d = decode_one(bytes.substr(run));
            if (!d.valid) break;
            run += d.length;
        }
        out.append(bytes.substr(0, run));
        bytes.remove_prefix(run);
        if (!bytes.empty()) {
            append_utf8(out, REPLACEMENT_CHARACTER);
            bytes.remove_prefix(d.length);
        }
    }
    return out;
}

std::string decode_utf16_lenient(std::u16string_view units) {
    std::string out;
    out.reserve(units.size());
    for (std::size_t i = 0; i < units.size(); ++i) {
        const char16_t unit = units[i];
        // A high surrogate followed by a low one makes one code point. D83D DE00 gives 0x10000 +
        // 0xF400 + 0x200 = 0x1F600. An unpaired surrogate gives U+FFFD.
        if (is_high_surrogate(unit) && i + 1 < units.size() && is_low_surrogate(units[i + 1])) {
            const char32_t cp = 0x10000 + ((static_cast<char32_t>(unit) - 0xD800) << 10) +
                                (static_cast<char32_t>(units[i + 1]) - 0xDC00);
            append_utf8(out, cp);
            ++i;
        } else if (is_high_surrogate(unit) || is_low_surrogate(unit)) {
            append_utf8(out, REPLACEMENT_CHARACTER);
        } else {
            append_utf8(out, unit);
        }
    }
    return out;
}

std::vector<std::string_view> split_lines(std::string_view text) {
    std::vector<std::string_view> lines;
    while (!text.empty()) {
        const std::size_t lf = text.find('\n');
        // The last line needs no '\n'. A trailing '\n' adds no empty line, and empty text gives no
        // lines.
        if (lf == std::string_view::npos) {
            lines.push_back(text);
            break;
        }
        std::string_view line = text.substr(0, lf);
        // Only one '\r' is removed, so "\r\r\n" leaves a '\r' at the end of the line.
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        lines.push_back(line);
        text.remove_prefix(lf + 1);
    }
    return lines;
}

std::vector<std::string_view> split_fields(std::string_view line, char separator) {
    std::vector<std::string_view> fields;
    for (;;) {
        const std::size_t at = line.find(separator);
        // There is always at least one field, so "" gives one empty field and "a,,b" gives a,
        // empty, b.
        fields.push_back(line.substr(0, at));
        if (at == std::string_view::npos) return fields;
        line.remove_prefix(at + 1);
    }
}

bool is_unicode_white_space(char32_t cp) {
    return (cp >= 0x09 && cp <= 0x0D) || cp == 0x20 || cp == 0x85 || cp == 0xA0 ||
           cp == 0x1680 || (cp >= 0x2000 && cp <= 0x200A) || cp == 0x2028 || cp == 0x2029 ||
           cp == 0x202F || cp == 0x205F || cp == 0x3000;
}

std::string_view trim_white_space(std::string_view text) {
    while (!text.empty()) {
        const Decoded d = decode_one(text);
        if (!d.valid || !is_unicode_white_space(d.code_point)) break;
        text.remove_prefix(d.length);
    }
    while (!text.empty()) {
        // The last code point starts at most three continuation bytes before the end.
        std::size_t start = text.size() - 1;
        // Backs up over at most three continuation bytes. The candidate must then decode to
        // exactly the bytes left at the end; otherwise trimming stops and leaves an ill-formed
        // tail alone. A trailing C2 A0, the no-break space, is found and removed this way.
        while (start > 0 && text.size() - start < 4 &&
               (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80) {
            --start;
        }
        const Decoded d = decode_one(text.substr(start));
        if (!d.valid || d.length != text.size() - start || !is_unicode_white_space(d.code_point)) {
            break;
        }
        text.remove_suffix(d.length);
    }
    return text;
}

std::string_view first_code_points(std::string_view text, std::size_t count) {
    std::size_t end = 0;
    for (std::size_t seen = 0; end < text.size(); ++seen) {
        if (seen == count) break;
        // Counts each lead byte with its following continuation bytes as one code point, without
        // validating. A cut never splits such a run, so "h", C3 A9, "llo" with count 2 keeps three
        // bytes.
        ++end;  // the lead byte, then its continuation bytes
        while (end < text.size() && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) ++end;
    }
    return text.substr(0, end);
}

}  // namespace specprobe
