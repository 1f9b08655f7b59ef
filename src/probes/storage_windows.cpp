// Size and free space of drive C: through wmic, or the file system where wmic is missing.
#include <windows.h>

#include <variant>

#include "platform/command_runner.hpp"
#include "probes/storage.hpp"

namespace specprobe {
namespace {

// The volume's total size and its total free space (not the caller's quota share), which is
// what wmic's Size and FreeSpace mean.
std::optional<StorageInfo> drive_c_from_file_system() {
    ULARGE_INTEGER available_to_caller{};
    ULARGE_INTEGER total{};
    ULARGE_INTEGER free{};
    if (!::GetDiskFreeSpaceExW(L"C:\\", &available_to_caller, &total, &free)) return std::nullopt;
    return storage_info_from_drive_bytes(DriveBytes{free.QuadPart, total.QuadPart});
}

}  // namespace

std::optional<StorageInfo> probe_storage() {
    auto result = run_and_capture(
        "wmic", {"logicaldisk", "where", "DeviceID='C:'", "get", "Size,FreeSpace", "/format:csv"},
        CREATE_NO_WINDOW_FLAG);
    // Only standard output counts; the exit code and standard error are not looked at.
    if (const auto* output = std::get_if<CapturedOutput>(&result)) {
        return storage_info_from_wmic_output(output->stdout_bytes);
    }
    // A wmic that started and then failed was there: its failure stands.
    if (std::get<CommandError>(result).started) return std::nullopt;
    return drive_c_from_file_system();
}

}  // namespace specprobe
