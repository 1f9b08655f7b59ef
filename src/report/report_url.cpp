/*
 * Builds the report address from a base URL fixed at compile time. The JSON bytes are
 * base64url-encoded and appended after a fixed path and query prefix. The static_assert rejects at
 * build time any base URL that is not a plain https origin, so no check is needed at run time.
 */
#include "report/report_url.hpp"

#ifndef SPECPROBE_REPORT_BASE_URL
#error "SPECPROBE_REPORT_BASE_URL must be set by the build (the REPORT_BASE_URL cache setting)"
#endif

namespace specprobe {
namespace {

constexpr std::string_view REPORT_BASE_URL = SPECPROBE_REPORT_BASE_URL;
static_assert(is_safe_report_origin(REPORT_BASE_URL),
              "REPORT_BASE_URL must be https:// and a plain host with an optional :port");

constexpr std::string_view REPORT_PATH_AND_QUERY = "/my-pc?spec=";

}  // namespace

std::string base64url_encode(std::string_view bytes) {
    static constexpr char ALPHABET[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
    std::string out;
    // Four characters per started group of three bytes, which is the exact length including
    // padding.
    out.reserve((bytes.size() + 2) / 3 * 4);
    const auto at = [&](std::size_t i) { return static_cast<unsigned char>(bytes[i]); };
    std::size_t i = 0;
    for (; i + 3 <= bytes.size(); i += 3) {
        // Packs three bytes into 24 bits, then emits four 6-bit indices from the top down.
        const unsigned group = (at(i) << 16) | (at(i + 1) << 8) | at(i + 2);
        out.push_back(ALPHABET[(group >> 18) & 0x3F]);
        out.push_back(ALPHABET[(group >> 12) & 0x3F]);
        out.push_back(ALPHABET[(group >> 6) & 0x3F]);
        out.push_back(ALPHABET[group & 0x3F]);
    }
    const std::size_t rest = bytes.size() - i;
    // One leftover byte gives two characters and "==". "M", which is 0x4D, gives indices 19 and
    // 16, so "TQ==".
    if (rest == 1) {
        const unsigned group = at(i) << 16;
        out.push_back(ALPHABET[(group >> 18) & 0x3F]);
        out.push_back(ALPHABET[(group >> 12) & 0x3F]);
        out += "==";
    } else if (rest == 2) {
        const unsigned group = (at(i) << 16) | (at(i + 1) << 8);
        out.push_back(ALPHABET[(group >> 18) & 0x3F]);
        out.push_back(ALPHABET[(group >> 12) & 0x3F]);
        out.push_back(ALPHABET[(group >> 6) & 0x3F]);
        out.push_back('=');
    }
    return out;
}

std::string_view report_base_url() { return REPORT_BASE_URL; }

std::string build_report_url(std::string_view json) {
    std::string url;
    const std::string encoded = base64url_encode(json);
    // The origin has nothing after host and port, so the path's leading '/' joins it directly.
    url.reserve(REPORT_BASE_URL.size() + REPORT_PATH_AND_QUERY.size() + encoded.size());
    url += REPORT_BASE_URL;
    url += REPORT_PATH_AND_QUERY;
    url += encoded;
    return url;
}

}  // namespace specprobe
