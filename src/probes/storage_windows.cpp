// Size and free space of drive C: through wmic.
#include "probes/storage.hpp"

#include <variant>

#include "platform/command_runner.hpp"

namespace specprobe {

std::optional<StorageInfo> probe_storage() {
    auto result = run_and_capture(
        "wmic", {"logicaldisk", "where", "DeviceID='C:'", "get", "Size,FreeSpace", "/format:csv"},
        CREATE_NO_WINDOW_FLAG);
    // Only standard output counts; the exit code and standard error are not looked at.
    const auto* output = std::get_if<CapturedOutput>(&result);
    if (output == nullptr) return std::nullopt;
    return storage_info_from_wmic_output(output->stdout_bytes);
}

}  // namespace specprobe
