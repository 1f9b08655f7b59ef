#pragma once

#include <string>
#include <string_view>

namespace specprobe {

// RFC 4648 base64url (section 5 alphabet) with "=" padding kept and no line breaks.
std::string base64url_encode(std::string_view bytes);

// The report address: REPORT_BASE_URL, "/my-pc?spec=", then the base64url text of the JSON.
std::string build_report_url(std::string_view json);

// The origin the program was built with.
std::string_view report_base_url();

// The address reaches the Windows shell unescaped, so only a plain origin is allowed:
// "https://", a host of letters, digits, '.' and '-' (no empty label, no label starting or
// ending in '-'), an optional ":port" of 1 to 65535, and nothing after it.
constexpr bool is_safe_report_origin(std::string_view url) {
    constexpr std::string_view scheme = "https://";
    if (url.substr(0, scheme.size()) != scheme) return false;
    url.remove_prefix(scheme.size());
    const std::size_t colon = url.find(':');
    const std::string_view host = url.substr(0, colon);
    if (host.empty() || host.size() > 253) return false;
    std::size_t label_length = 0;
    char previous = '.';
    for (const char c : host) {
        const bool alnum = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
        if (c == '.') {
            if (label_length == 0 || previous == '-') return false;
            label_length = 0;
        } else if (c == '-') {
            if (label_length == 0) return false;
            ++label_length;
        } else if (alnum) {
            ++label_length;
        } else {
            return false;
        }
        if (label_length > 63) return false;
        previous = c;
    }
    if (previous == '.' || previous == '-') return false;
    if (colon == std::string_view::npos) return true;
    const std::string_view port = url.substr(colon + 1);
    if (port.empty() || port.size() > 5) return false;
    unsigned value = 0;
    for (const char c : port) {
        if (c < '0' || c > '9') return false;
        value = value * 10 + static_cast<unsigned>(c - '0');
    }
    return value >= 1 && value <= 65535;
}

}  // namespace specprobe
