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
    SYSTEM_INFO info;
    std::memset(&info, 0, sizeof info);
    ::GetSystemInfo(&info);
    return info.dwNumberOfProcessors;
}

std::string read_cpu_brand() {
    HostInstructionSource source;
    return cpu_brand_from(source);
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

AvxSupport detect_avx_support() {
    static const AvxSupport support = [] {
        HostInstructionSource source;
        return detect_avx_support_with(source);
    }();
    return support;
}

std::uint64_t total_physical_memory() {
    MEMORYSTATUSEX status;
    std::memset(&status, 0, sizeof status);
    status.dwLength = sizeof status;
    // A failed call leaves the zero-filled figure, which is what gets reported then.
    static_cast<void>(::GlobalMemoryStatusEx(&status));
    return status.ullTotalPhys;
}

CpuInfo probe_cpu() {
    return probe_cpu_with(CpuReaders{logical_processor_count, read_cpu_brand, physical_core_count,
                                     detect_avx_support});
}

std::uint32_t probe_memory() { return ram_gb_from_bytes(total_physical_memory()); }

}  // namespace specprobe
