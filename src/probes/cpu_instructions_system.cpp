// The parts of the processor and memory probe that are the same on every x86-64 system: the
// brand and the vector extensions come from the processor's own instructions, and the probe's
// order and fallbacks from the pure rules. Each platform file supplies the other readers.
#include "probes/cpu.hpp"

namespace specprobe {

std::string read_cpu_brand() {
    HostInstructionSource source;
    return cpu_brand_from(source);
}

AvxSupport detect_avx_support() {
    // The processor does not change while the program runs: ask once.
    static const AvxSupport support = [] {
        HostInstructionSource source;
        return detect_avx_support_with(source);
    }();
    return support;
}

CpuInfo probe_cpu() {
    return probe_cpu_with(CpuReaders{logical_processor_count, read_cpu_brand, physical_core_count,
                                     detect_avx_support});
}

std::uint32_t probe_memory() { return ram_gb_from_bytes(total_physical_memory()); }

}  // namespace specprobe
