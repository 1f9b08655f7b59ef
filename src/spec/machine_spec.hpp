#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace specprobe {

// What probe_cpu measures.
struct CpuInfo {
    std::string brand;
    std::uint32_t cores = 0;
    std::uint32_t threads = 0;
    bool avx2 = false;
    bool avx512 = false;
};

// The adapter the report is about; probe_gpu yields at most one.
struct GpuInfo {
    std::string name;
    float vram_gb = 0.0f;
    float bandwidth_gbps = 0.0f;
};

// Size and free space of the system drive.
struct StorageInfo {
    float total_gb = 0.0f;
    float free_gb = 0.0f;
    std::string storage_type;
};

// The record handed to the report page. Declaration order is the JSON key order.
struct MachineSpec {
    std::string cpu;
    std::uint32_t cpu_cores = 0;
    std::uint32_t cpu_threads = 0;
    bool cpu_avx2 = false;
    bool cpu_avx512 = false;
    std::uint32_t ram_gb = 0;
    std::optional<std::string> gpu;
    std::optional<float> vram_gb;
    std::string os;
    std::optional<std::string> chip;
    std::optional<float> bandwidth_gbps;
    std::optional<float> storage_total_gb;
    std::optional<float> storage_free_gb;
    std::optional<std::string> storage_type;
};

// Moves the probe results into one record. The three GPU fields come from one GpuInfo and the
// three storage fields from one StorageInfo, so they are set or empty together; chip stays empty.
MachineSpec assemble_machine_spec(CpuInfo cpu, std::uint32_t ram_gb, std::optional<GpuInfo> gpu,
                                  std::optional<StorageInfo> storage, std::string os);

}  // namespace specprobe
