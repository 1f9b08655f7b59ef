#include "probes/bandwidth.hpp"

#include <string>

namespace specprobe {

float estimate_bandwidth_gbps(std::string_view name) {
    std::string lower(name);
    for (char& c : lower) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    for (const BandwidthRow& row : BANDWIDTH_TABLE) {
        if (lower.find(row.model) != std::string::npos) return row.gbps;
    }
    return DEFAULT_BANDWIDTH_GBPS;
}

}  // namespace specprobe
