#include "main/run_report.hpp"

#include "main/collect.hpp"
#include "probes/cpu.hpp"
#include "probes/gpu.hpp"
#include "probes/os.hpp"
#include "probes/storage.hpp"
#include "report/browser.hpp"
#include "report/report_url.hpp"
#include "report/spec_json.hpp"

namespace specprobe {

MachineSpec collect_machine_spec() {
    return collect_machine_spec_with(
        MachineProbes{probe_cpu, probe_memory, probe_gpu, probe_storage, probe_os, fallback_os_text()});
}

void run_report() noexcept {
    const MachineSpec spec = collect_machine_spec();
    try {
        open_in_browser(build_report_url(encode_spec_json(spec)));
    } catch (...) {
        // Out of memory for the text of the address: there is nothing to open, and nothing to
        // tell anyone either.
    }
}

}  // namespace specprobe
