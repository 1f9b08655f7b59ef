// Stand-in until the processor and memory readers exist: the documented fallbacks.
#include "probes/cpu.hpp"

namespace specprobe {

CpuInfo probe_cpu() { return CpuInfo{"Unknown CPU", 4, 0, false, false}; }

std::uint32_t probe_memory() { return 0; }

}  // namespace specprobe
