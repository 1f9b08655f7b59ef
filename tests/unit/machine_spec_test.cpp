/*
 * Checks that assemble_machine_spec copies the CPU, RAM, GPU, storage and OS results into one
 * MachineSpec field for field, and that an absent GPU or storage result leaves all of that group's
 * fields empty while chip stays unset.
 */
#include "spec/machine_spec.hpp"

#include <gtest/gtest.h>

namespace specprobe {
namespace {

TEST(AssembleMachineSpec, MovesEveryResultUnchanged) {
    // Values must pass through untouched: the CPU name keeps its surrounding spaces, and the
    // fractional VRAM and free space are compared exactly, so any trimming or rounding fails here.
    const MachineSpec spec =
        assemble_machine_spec(CpuInfo{" Brand ", 8, 16, true, true}, 31,
                              GpuInfo{"GPU", 23.98828125f, 1008.0f},
                              StorageInfo{476.0f, 114.978096f, "Unknown"}, "Windows 11 (22631)");
    EXPECT_EQ(spec.cpu, " Brand ");
    EXPECT_EQ(spec.cpu_cores, 8u);
    EXPECT_EQ(spec.cpu_threads, 16u);
    EXPECT_TRUE(spec.cpu_avx2);
    EXPECT_TRUE(spec.cpu_avx512);
    EXPECT_EQ(spec.ram_gb, 31u);
    EXPECT_EQ(spec.gpu, "GPU");
    EXPECT_EQ(spec.vram_gb, 23.98828125f);
    EXPECT_EQ(spec.bandwidth_gbps, 1008.0f);
    EXPECT_EQ(spec.os, "Windows 11 (22631)");
    EXPECT_FALSE(spec.chip.has_value());
    EXPECT_EQ(spec.storage_total_gb, 476.0f);
    EXPECT_EQ(spec.storage_free_gb, 114.978096f);
    EXPECT_EQ(spec.storage_type, "Unknown");
}

TEST(AssembleMachineSpec, MissingGpuAndStorageEmptyTheirFieldsTogether) {
    const MachineSpec spec = assemble_machine_spec(CpuInfo{"Unknown CPU", 4, 0, false, false}, 0,
                                                   std::nullopt, std::nullopt, "Windows 0 ()");
    EXPECT_EQ(spec.cpu, "Unknown CPU");
    EXPECT_EQ(spec.cpu_cores, 4u);
    EXPECT_FALSE(spec.gpu || spec.vram_gb || spec.bandwidth_gbps);
    EXPECT_FALSE(spec.storage_total_gb || spec.storage_free_gb || spec.storage_type);
    EXPECT_FALSE(spec.chip.has_value());
    EXPECT_EQ(spec.os, "Windows 0 ()");
}

}  // namespace
}  // namespace specprobe
