// Stand-in until the adapter scan exists: no adapter.
#include "probes/gpu.hpp"

namespace specprobe {

std::optional<GpuInfo> probe_gpu() { return std::nullopt; }

}  // namespace specprobe
