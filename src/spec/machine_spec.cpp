/*
 * Moves the probe results into one MachineSpec, taking the CPU's string fields rather than copying
 * them. The GPU and storage fields are filled only when those probes produced a value, so each
 * group is wholly set or wholly empty. chip is never set here.
 */
#include "spec/machine_spec.hpp"

#include <utility>

namespace specprobe {

MachineSpec assemble_machine_spec(CpuInfo cpu, std::uint32_t ram_gb, std::optional<GpuInfo> gpu,
                                  std::optional<StorageInfo> storage, std::string os) {
    MachineSpec spec;
    spec.cpu = std::move(cpu.brand);
    spec.cpu_cores = cpu.cores;
    spec.cpu_threads = cpu.threads;
    spec.cpu_avx2 = cpu.avx2;
    spec.cpu_avx512 = cpu.avx512;
    spec.ram_gb = ram_gb;
    if (gpu) {
        spec.gpu = std::move(gpu->name);
        spec.vram_gb = gpu->vram_gb;
        spec.bandwidth_gbps = gpu->bandwidth_gbps;
    }
    spec.os = std::move(os);
    if (storage) {
        spec.storage_total_gb = storage->total_gb;
        spec.storage_free_gb = storage->free_gb;
        spec.storage_type = std::move(storage->storage_type);
    }
    return spec;
}

}  // namespace specprobe
