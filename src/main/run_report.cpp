#include "main/run_report.hpp"

#include <utility>

#include "probes/cpu.hpp"
#include "probes/gpu.hpp"
#include "probes/os.hpp"
#include "probes/storage.hpp"
#include "report/browser.hpp"
#include "report/report_url.hpp"
#include "report/spec_json.hpp"

namespace specprobe {

MachineSpec collect_machine_spec() {
    // Each step finishes before the next starts; no probe reads another's result.
    CpuInfo cpu = probe_cpu();
    const std::uint32_t ram_gb = probe_memory();
    std::optional<GpuInfo> gpu = probe_gpu();
    std::optional<StorageInfo> storage = probe_storage();
    std::string os = probe_os();
    return assemble_machine_spec(std::move(cpu), ram_gb, std::move(gpu), std::move(storage),
                                 std::move(os));
}

void run_report() {
    const std::string json = encode_spec_json(collect_machine_spec());
    open_in_browser(build_report_url(json));
}

}  // namespace specprobe
