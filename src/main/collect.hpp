#pragma once

// The measuring half of a run, apart from the probes it calls: every probe step stands behind
// its own barrier, so a probe that throws (out of memory, say) leaves its fallback values and
// the other probes, the record and the page are still made.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "spec/machine_spec.hpp"

namespace specprobe {

struct MachineProbes {
    CpuInfo (*cpu)();
    std::uint32_t (*memory)();
    std::optional<GpuInfo> (*gpu)();
    std::optional<StorageInfo> (*storage)();
    std::string (*os)();
    // The platform's operating-system text when nothing about the system could be read.
    std::string_view os_fallback;
};

// The values a step gives when its probe throws: a processor of "Unknown CPU" with 4 cores, 0
// logical processors and no AVX; 0 GiB of memory; no adapter; no drive; the fallback OS text.
CpuInfo fallback_cpu_info();

// Calls the probes in this order, each after the previous one has finished, and assembles the
// record. Never throws.
MachineSpec collect_machine_spec_with(const MachineProbes& probes) noexcept;

}  // namespace specprobe
