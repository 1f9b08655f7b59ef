#include "probes/bandwidth.hpp"

#include <gtest/gtest.h>

#include <string>

namespace specprobe {
namespace {

TEST(EstimateBandwidth, NamesToFigures) {
    struct Case {
        std::string name;
        float gbps;
        const char* why;
    };
    const Case cases[] = {
        {"NVIDIA GeForce RTX 4090", 1008.0f, "row 1"},
        {"NVIDIA GeForce RTX 4080 SUPER", 736.0f, "row 2"},
        {"NVIDIA GeForce RTX 4070 Ti", 504.0f, "row 3"},
        {"NVIDIA GeForce RTX 4060 Ti", 272.0f, "row 4; suffixes are not distinguished"},
        {"NVIDIA GeForce RTX 4060 Laptop GPU", 272.0f, "row 4"},
        {"NVIDIA GeForce RTX 3090", 936.0f, "row 5"},
        {"NVIDIA GeForce RTX 3080 Ti", 760.0f, "row 6"},
        {"NVIDIA GeForce RTX 3070", 448.0f, "row 7"},
        {"NVIDIA GeForce RTX 3060", 360.0f, "row 8"},
        {"AMD Radeon RX 7900 XTX", 960.0f, "row 9, tested before row 10"},
        {"AMD Radeon RX 7900 XT", 800.0f, "row 10"},
        {"amd radeon rx 7900 xtx", 960.0f, "already lowercase"},
        {"AMD Radeon RX 7800 XT", 624.0f, "row 11"},
        {"AMD Radeon RX 6900 XT", 512.0f, "row 12"},
        {"AMD Radeon RX 6800 XT", 512.0f, "row 13"},
        {"Radeon RX 6800/6800 XT / 6900 XT", 512.0f, "row 12 before row 13"},
        {"AMD Radeon RX 7900XTX", 300.0f, "no space, so neither row 9 nor row 10 occurs"},
        {"AMD Radeon RX 7900  XTX", 300.0f, "two spaces"},
        {"AMD Radeon RX 7900\xC2\xA0XTX", 300.0f, "a no-break space is not a space"},
        {"AMD Radeon RX 7900 GRE", 300.0f, "no row matches"},
        {"AMD Radeon RX 6950 XT", 300.0f, "no row matches"},
        {"Intel(R) UHD Graphics 630", 300.0f, "no row matches"},
        {"NVIDIA GeForce GTX 1080", 300.0f, "no row matches"},
        {"", 300.0f, "empty name"},
        {"Model 14090", 1008.0f, "a model text inside a longer number still matches"},
        {"RTX 3060 / RTX 4060", 272.0f, "row 4 comes before row 8, whatever the order in the name"},
        {"\xC4\xB0 7900 XTX", 960.0f, "non-ASCII letters around the model do not matter"},
        {"7900 \xE1\xBA\x8BT", 300.0f, "a non-ASCII x-like letter is not x"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(estimate_bandwidth_gbps(c.name), c.gbps) << c.name << ": " << c.why;
    }
}

}  // namespace
}  // namespace specprobe
