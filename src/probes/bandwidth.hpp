#pragma once

#include <array>
#include <string_view>

namespace specprobe {

struct BandwidthRow {
    std::string_view model;  // lowercase ASCII, looked for as a plain substring
    float gbps;
};

// Order matters: the first row whose model text occurs in the name wins, which is what tells
// "7900 xtx" from "7900 xt".
inline constexpr std::array<BandwidthRow, 13> BANDWIDTH_TABLE{{
    {"4090", 1008.0f},
    {"4080", 736.0f},
    {"4070", 504.0f},
    {"4060", 272.0f},
    {"3090", 936.0f},
    {"3080", 760.0f},
    {"3070", 448.0f},
    {"3060", 360.0f},
    {"7900 xtx", 960.0f},
    {"7900 xt", 800.0f},
    {"7800", 624.0f},
    {"6900", 512.0f},
    {"6800", 512.0f},
}};

inline constexpr float DEFAULT_BANDWIDTH_GBPS = 300.0f;

// Estimated memory bandwidth in GB/s for an adapter name (UTF-8). Every model text is made of
// ASCII digits, space, 'x' and 't', and no non-ASCII character lowercases to any of those, so
// lowercasing A-Z alone gives the same answer as full Unicode lowercasing.
float estimate_bandwidth_gbps(std::string_view name);

}  // namespace specprobe
