// The processor and memory readers against what the host itself says about this machine. Under
// Wine, Z:\ is the Unix root, so the kernel's own files are readable from here.
#include <windows.h>

#if defined(_MSC_VER)
#include <intrin.h>
#else
#include <cpuid.h>
#endif

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <utility>

#include "probes/cpu.hpp"

namespace specprobe {
namespace {

std::optional<std::string> read_host_file(const char* path) {
    std::FILE* file = std::fopen(path, "rb");
    if (file == nullptr) return std::nullopt;
    std::string content;
    char chunk[4096];
    std::size_t got = 0;
    while ((got = std::fread(chunk, 1, sizeof chunk, file)) > 0) content.append(chunk, got);
    std::fclose(file);
    return content;
}

// The "key : value" lines of /proc/cpuinfo, in order.
std::vector<std::pair<std::string, std::string>> host_cpuinfo() {
    const auto text = read_host_file("Z:\\proc\\cpuinfo");
    if (!text) return {};
    std::vector<std::pair<std::string, std::string>> fields;
    std::istringstream lines(*text);
    for (std::string line; std::getline(lines, line);) {
        const auto colon = line.find(':');
        if (colon == std::string::npos) continue;
        std::string key = line.substr(0, colon);
        while (!key.empty() && (key.back() == ' ' || key.back() == '\t')) key.pop_back();
        const std::string value = colon + 2 <= line.size() ? line.substr(colon + 2) : std::string();
        fields.emplace_back(key, value);
    }
    return fields;
}

bool host_has_flag(const std::string& flag) {
    for (const auto& [key, value] : host_cpuinfo()) {
        if (key != "flags") continue;
        std::istringstream words(value);
        for (std::string word; words >> word;) {
            if (word == flag) return true;
        }
        return false;
    }
    ADD_FAILURE() << "no flags line in /proc/cpuinfo";
    return false;
}

class HostCpu : public ::testing::Test {
protected:
    void SetUp() override {
        cpuinfo_ = host_cpuinfo();
        if (cpuinfo_.empty()) GTEST_SKIP() << "Z:\\proc\\cpuinfo is not readable: not running under Wine on Linux";
    }
    std::vector<std::pair<std::string, std::string>> cpuinfo_;
};

TEST_F(HostCpu, LogicalProcessorsAreTheHostsProcessors) {
    std::uint32_t processors = 0;
    for (const auto& field : cpuinfo_) processors += field.first == "processor" ? 1 : 0;
    EXPECT_EQ(logical_processor_count(), processors);
    EXPECT_EQ(probe_cpu().threads, processors);
}

TEST_F(HostCpu, PhysicalCoresAreTheHostsDistinctCores) {
    std::set<std::pair<std::string, std::string>> cores;  // (physical id, core id)
    std::string package;
    for (const auto& [key, value] : cpuinfo_) {
        if (key == "physical id") package = value;
        if (key == "core id") cores.emplace(package, value);
    }
    if (cores.empty()) GTEST_SKIP() << "the host does not list core ids";
    EXPECT_EQ(physical_core_count(), static_cast<std::uint32_t>(cores.size()));
    EXPECT_EQ(probe_cpu().cores, static_cast<std::uint32_t>(cores.size()));
}

TEST_F(HostCpu, BrandIsTheProcessorsOwnBrandBytes) {
    // Executed here rather than taken from the kernel, whose model name may be a different text.
    unsigned int regs[12] = {};
    for (unsigned int i = 0; i < 3; ++i) {
#if defined(_MSC_VER)
        int r[4];
        __cpuid(r, static_cast<int>(0x80000002 + i));
        std::memcpy(&regs[4 * i], r, sizeof r);
#else
        __get_cpuid(0x80000002 + i, &regs[4 * i], &regs[4 * i + 1], &regs[4 * i + 2], &regs[4 * i + 3]);
#endif
    }
    char bytes[49] = {};
    std::memcpy(bytes, regs, 48);
    const std::string expected(bytes);  // up to the first zero byte
    ASSERT_FALSE(expected.empty()) << "this processor reports no brand";
    EXPECT_EQ(read_cpu_brand(), expected);
    EXPECT_EQ(probe_cpu().brand, expected);
}

TEST_F(HostCpu, AvxFlagsAgreeWithTheHost) {
    const bool avx2 = host_has_flag("avx2");
    const bool avx512f = host_has_flag("avx512f");
    const CpuInfo info = probe_cpu();
    EXPECT_EQ(info.avx2, avx2);
    EXPECT_EQ(info.avx512, avx2 && avx512f);
    EXPECT_EQ(detect_avx_support().avx512f, avx512f);
}

TEST(HostMemory, TotalIsTheHostsMemTotal) {
    const auto meminfo = read_host_file("Z:\\proc\\meminfo");
    if (!meminfo) GTEST_SKIP() << "Z:\\proc\\meminfo is not readable: not running under Wine on Linux";
    const auto at = meminfo->find("MemTotal:");
    ASSERT_NE(at, std::string::npos);
    const std::uint64_t kib = std::stoull(meminfo->substr(at + 9));
    // Both count whole pages of the same total, but not necessarily at the same moment or
    // with the same pages set aside: allow a few MiB.
    const std::uint64_t bytes = total_physical_memory();
    const std::uint64_t host = kib * 1024;
    EXPECT_LE((bytes > host ? bytes - host : host - bytes), std::uint64_t{16} << 20) << bytes << " vs " << host;
    EXPECT_EQ(probe_memory(), ram_gb_from_bytes(kib * 1024));
    EXPECT_GT(probe_memory(), 0u);
}

}  // namespace
}  // namespace specprobe
