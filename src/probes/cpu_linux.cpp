// Linux readers of the processor and memory probe: sysfs for the topology, sysinfo for the
// memory, and the processor's own instructions for the brand and the vector extensions.

#include "probes/cpu_linux.hpp"

#include <sys/sysinfo.h>
#include <unistd.h>

#include <set>
#include <string>
#include <utility>

#include "probes/cpu.hpp"
#include "probes/sysfs_linux.hpp"

namespace specprobe {
namespace {

std::optional<std::vector<std::uint32_t>> online_processors(const std::filesystem::path& sys_root) {
    const auto text = read_small_file(sys_root / "devices/system/cpu/online");
    if (!text) return std::nullopt;
    return parse_cpu_list(*text);
}

std::optional<std::uint64_t> read_number(const std::filesystem::path& path) {
    const auto text = read_small_file(path, 64);
    return text ? parse_sysfs_number(*text) : std::nullopt;
}

}  // namespace

std::optional<std::uint32_t> online_processor_count_at(const std::filesystem::path& sys_root) {
    const auto cpus = online_processors(sys_root);
    if (!cpus) return std::nullopt;
    return static_cast<std::uint32_t>(cpus->size());
}

std::optional<std::uint32_t> physical_core_count_at(const std::filesystem::path& sys_root) {
    const auto cpus = online_processors(sys_root);
    if (!cpus || cpus->empty()) return std::nullopt;
    std::set<std::pair<std::uint64_t, std::uint64_t>> cores;
    for (const std::uint32_t cpu : *cpus) {
        const auto topology = sys_root / "devices/system/cpu" / ("cpu" + std::to_string(cpu)) / "topology";
        const auto package = read_number(topology / "physical_package_id");
        const auto core = read_number(topology / "core_id");
        if (!package || !core) return std::nullopt;
        cores.emplace(*package, *core);
    }
    return static_cast<std::uint32_t>(cores.size());
}

std::uint32_t logical_processor_count() {
    if (const auto count = online_processor_count_at("/sys")) return *count;
    const long online = ::sysconf(_SC_NPROCESSORS_ONLN);
    return online > 0 ? static_cast<std::uint32_t>(online) : 0;
}

std::optional<std::uint32_t> physical_core_count() { return physical_core_count_at("/sys"); }

std::uint64_t total_physical_memory() {
    struct sysinfo info{};
    if (::sysinfo(&info) != 0) return 0;
    const std::uint64_t unit = info.mem_unit == 0 ? 1 : info.mem_unit;
    return static_cast<std::uint64_t>(info.totalram) * unit;
}

}  // namespace specprobe
