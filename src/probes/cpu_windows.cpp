// Processor and memory readers on Windows.
#include <windows.h>

#include <cstring>

#include "probes/cpu.hpp"

namespace specprobe {

static_assert(PROCESSOR_RELATION_ALL == static_cast<std::uint32_t>(RelationAll));
static_assert(PROCESSOR_RELATION_CORE == static_cast<std::uint32_t>(RelationProcessorCore));
static_assert(INSUFFICIENT_BUFFER_ERROR == ERROR_INSUFFICIENT_BUFFER);
static_assert(sizeof(MEMORYSTATUSEX) == 64);

std::uint32_t logical_processor_count() {
    const DWORD all_groups = ::GetActiveProcessorCount(ALL_PROCESSOR_GROUPS);
    SYSTEM_INFO info;
    std::memset(&info, 0, sizeof info);
    if (all_groups == 0) ::GetSystemInfo(&info);
    return logical_processors_from(all_groups, info.dwNumberOfProcessors);
}

std::optional<std::uint32_t> physical_core_count() {
    return physical_core_count_from(
        [](std::byte* buffer, std::uint32_t& length) {
            DWORD size = length;
            const BOOL ok = ::GetLogicalProcessorInformationEx(
                RelationAll, reinterpret_cast<PSYSTEM_LOGICAL_PROCESSOR_INFORMATION_EX>(buffer), &size);
            length = size;
            return ok != FALSE;
        },
        [] { return static_cast<std::uint32_t>(::GetLastError()); });
}

std::uint64_t total_physical_memory() {
    MEMORYSTATUSEX status;
    std::memset(&status, 0, sizeof status);
    status.dwLength = sizeof status;
    // A failed call leaves the zero-filled figure, which is what gets reported then.
    static_cast<void>(::GlobalMemoryStatusEx(&status));
    return status.ullTotalPhys;
}

}  // namespace specprobe
