// The run's measuring steps with injected probes: a probe that throws leaves exactly its own
// fallback values, every other probe still runs, and nothing escapes.

#include "main/collect.hpp"

#include <gtest/gtest.h>

#include <new>
#include <stdexcept>
#include <string>
#include <vector>

#include "report/spec_json.hpp"

namespace specprobe {
namespace {

// Which probes ran, in order, across one collection.
std::vector<std::string> ran;

CpuInfo good_cpu() {
    ran.push_back("cpu");
    return CpuInfo{"Test CPU", 16, 32, true, true};
}
std::uint32_t good_memory() {
    ran.push_back("memory");
    return 64;
}
std::optional<GpuInfo> good_gpu() {
    ran.push_back("gpu");
    return GpuInfo{"Test GPU", 24.0f, 1008.0f};
}
std::optional<StorageInfo> good_storage() {
    ran.push_back("storage");
    return StorageInfo{476.0f, 100.5f, "Unknown"};
}
std::string good_os() {
    ran.push_back("os");
    return "Test OS 1";
}

template <typename Result>
Result out_of_memory() {
    ran.push_back("throws");
    throw std::bad_alloc();
}
template <typename Result>
Result runtime_failure() {
    ran.push_back("throws");
    throw std::runtime_error("probe failed");
}
template <typename Result>
Result odd_throw() {
    ran.push_back("throws");
    throw 42;  // not even an exception class
}

const MachineProbes GOOD{good_cpu, good_memory, good_gpu, good_storage, good_os, "Fallback OS"};

// The JSON record from its parts, in key order.
struct Parts {
    std::string cpu = R"("cpu":"Test CPU","cpu_cores":16,"cpu_threads":32,"cpu_avx2":true,"cpu_avx512":true,)";
    std::string ram = "64";
    std::string gpu = R"("Test GPU","vram_gb":24.0)";
    std::string os = "Test OS 1";
    std::string bandwidth = "1008.0";
    std::string drive = R"("storage_total_gb":476.0,"storage_free_gb":100.5,"storage_type":"Unknown")";
    std::string json() const {
        return "{" + cpu + R"("ram_gb":)" + ram + R"(,"gpu":)" + gpu + R"(,"os":")" + os +
               R"(","chip":null,"bandwidth_gbps":)" + bandwidth + "," + drive + "}";
    }
};

const std::string FALLBACK_CPU =
    R"("cpu":"Unknown CPU","cpu_cores":4,"cpu_threads":0,"cpu_avx2":false,"cpu_avx512":false,)";
const std::string NO_GPU = R"(null,"vram_gb":null)";
const std::string NO_DRIVE = R"("storage_total_gb":null,"storage_free_gb":null,"storage_type":null)";

MachineProbes with(void (*change)(MachineProbes&)) {
    MachineProbes probes = GOOD;
    change(probes);
    return probes;
}

TEST(CollectMachineSpec, AThrowingProbeLeavesItsFallbackAndEveryOtherValue) {
    struct Case {
        const char* step;
        MachineProbes probes;
        Parts expected;
    };
    Parts no_cpu, no_memory, no_gpu, no_storage, no_os;
    no_cpu.cpu = FALLBACK_CPU;
    no_memory.ram = "0";
    no_gpu.gpu = NO_GPU;
    no_gpu.bandwidth = "null";
    no_storage.drive = NO_DRIVE;
    no_os.os = "Fallback OS";
    const Case cases[] = {
        {"nothing throws", GOOD, Parts{}},
        {"cpu", with([](MachineProbes& p) { p.cpu = out_of_memory<CpuInfo>; }), no_cpu},
        {"memory", with([](MachineProbes& p) { p.memory = runtime_failure<std::uint32_t>; }), no_memory},
        {"gpu", with([](MachineProbes& p) { p.gpu = odd_throw<std::optional<GpuInfo>>; }), no_gpu},
        {"storage", with([](MachineProbes& p) { p.storage = out_of_memory<std::optional<StorageInfo>>; }), no_storage},
        {"os", with([](MachineProbes& p) { p.os = runtime_failure<std::string>; }), no_os},
    };
    for (const Case& c : cases) {
        ran.clear();
        EXPECT_EQ(encode_spec_json(collect_machine_spec_with(c.probes)), c.expected.json()) << c.step;
        // Every step ran once, the failing one included.
        EXPECT_EQ(ran.size(), 5u) << c.step;
    }
}

TEST(CollectMachineSpec, EveryProbeThrowingGivesTheAllFallbackRecord) {
    ran.clear();
    const MachineSpec spec = collect_machine_spec_with(
        MachineProbes{out_of_memory<CpuInfo>, odd_throw<std::uint32_t>, runtime_failure<std::optional<GpuInfo>>,
                      odd_throw<std::optional<StorageInfo>>, out_of_memory<std::string>, "Windows 0 ()"});
    const Parts expected{FALLBACK_CPU, "0", NO_GPU, "Windows 0 ()", "null", NO_DRIVE};
    EXPECT_EQ(encode_spec_json(spec), expected.json());
    EXPECT_EQ(ran, std::vector<std::string>(5, "throws"));
}

TEST(CollectMachineSpec, ProbesRunInTheFixedOrder) {
    ran.clear();
    collect_machine_spec_with(GOOD);
    EXPECT_EQ(ran, (std::vector<std::string>{"cpu", "memory", "gpu", "storage", "os"}));
}

}  // namespace
}  // namespace specprobe
