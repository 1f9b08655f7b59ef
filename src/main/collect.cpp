#include "main/collect.hpp"

#include <utility>

#include "probes/cpu.hpp"

namespace specprobe {
namespace {

// One probe step: its result, or its fallback when anything in it throws. The fallbacks are
// short texts that need no allocation, so making them cannot throw in turn.
template <typename Result, typename Fallback>
Result guarded(Result (*probe)(), Fallback fallback) noexcept {
    try {
        return probe();
    } catch (...) {
        return fallback();
    }
}

}  // namespace

CpuInfo fallback_cpu_info() {
    CpuInfo info;
    info.brand = FALLBACK_CPU_BRAND;
    info.cores = FALLBACK_CORE_COUNT;
    return info;
}

MachineSpec collect_machine_spec_with(const MachineProbes& probes) noexcept {
    // Each step finishes before the next starts; no probe reads another's result.
    CpuInfo cpu = guarded(probes.cpu, fallback_cpu_info);
    const std::uint32_t ram_gb = guarded(probes.memory, [] { return std::uint32_t{0}; });
    std::optional<GpuInfo> gpu = guarded(probes.gpu, [] { return std::optional<GpuInfo>(); });
    std::optional<StorageInfo> storage = guarded(probes.storage, [] { return std::optional<StorageInfo>(); });
    std::string os = guarded(probes.os, [&] { return std::string(probes.os_fallback); });
    return assemble_machine_spec(std::move(cpu), ram_gb, std::move(gpu), std::move(storage), std::move(os));
}

}  // namespace specprobe
