// Linux readers of the GPU probe: DRM cards with their own video memory first (as the adapter
// scan does on Windows), then nvidia-smi, whose proprietary driver does not expose its memory
// size to sysfs.

#include "probes/gpu_linux.hpp"

#include <algorithm>
#include <array>
#include <cstdio>
#include <system_error>
#include <utility>
#include <vector>

#include "probes/bandwidth.hpp"
#include "probes/gpu.hpp"
#include "probes/sysfs_linux.hpp"
#include "spec/text.hpp"
#include "spec/units.hpp"

namespace specprobe {
namespace {

// Where drivers publish the size of a card's own memory: amdgpu, and Intel discrete cards on
// kernels that expose it.
constexpr std::array<const char*, 2> VRAM_TOTAL_FILES = {"device/mem_info_vram_total",
                                                         "lmem_total_bytes"};

std::optional<std::uint16_t> parse_hex16(std::string_view text) {
    if (text.size() != 4) return std::nullopt;
    const auto value = parse_sysfs_number(std::string("0x") + std::string(text));
    if (!value || *value > 0xFFFF) return std::nullopt;
    return static_cast<std::uint16_t>(*value);
}

std::string hex4(std::uint16_t value) {
    std::array<char, 5> text{};
    std::snprintf(text.data(), text.size(), "%04x", value);
    return std::string(text.data());
}

// The card numbers of the "cardN" entries, in number order (connectors like card0-DP-1 are not
// cards).
std::vector<std::pair<unsigned long, std::filesystem::path>> list_cards(const std::filesystem::path& drm) {
    std::vector<std::pair<unsigned long, std::filesystem::path>> cards;
    std::error_code error;
    for (std::filesystem::directory_iterator it(drm, error), end; !error && it != end; it.increment(error)) {
        const std::string name = it->path().filename().string();
        if (name.size() < 5 || name.size() > 12 || name.compare(0, 4, "card") != 0) continue;
        if (name.find_first_not_of("0123456789", 4) != std::string::npos) continue;
        cards.emplace_back(std::stoul(name.substr(4)), it->path());
    }
    std::sort(cards.begin(), cards.end());
    return cards;
}

// A PCI vendor or device id as sysfs writes it ("0x1002").
std::optional<std::uint16_t> read_pci_id(const std::filesystem::path& path) {
    const std::optional<std::string> text = read_small_file(path, 64);
    if (!text) return std::nullopt;
    const std::optional<std::uint64_t> value = parse_sysfs_number(*text);
    if (!value || *value > 0xFFFF) return std::nullopt;
    return static_cast<std::uint16_t>(*value);
}

std::optional<std::string> read_pci_ids(const std::filesystem::path& share_root) {
    for (const char* relative : {"hwdata/pci.ids", "misc/pci.ids"}) {
        if (auto text = read_small_file(share_root / relative, 64u << 20)) return text;
    }
    return std::nullopt;
}

}  // namespace

std::optional<std::string> pci_ids_name(std::string_view pci_ids, std::uint16_t vendor,
                                        std::uint16_t device) {
    std::optional<std::string> vendor_name;
    for (const std::string_view line : split_lines(pci_ids)) {
        if (line.empty() || line[0] == '#') continue;
        if (line[0] != '\t') {
            if (vendor_name) break;  // the vendor's device list has ended
            if (line.size() > 6 && parse_hex16(line.substr(0, 4)) == vendor && line.substr(4, 2) == "  ") {
                vendor_name = std::string(trim_white_space(line.substr(6)));
            }
            continue;
        }
        if (!vendor_name || line.size() < 8 || line[1] == '\t') continue;  // subsystem lines
        if (parse_hex16(line.substr(1, 4)) == device && line.substr(5, 2) == "  ") {
            return decode_utf8_lenient(*vendor_name + " " + std::string(trim_white_space(line.substr(7))));
        }
    }
    if (!vendor_name) return std::nullopt;
    return decode_utf8_lenient(*vendor_name + " device " + hex4(device));
}

std::optional<GpuInfo> scan_drm_cards(const std::filesystem::path& sys_root,
                                      const std::filesystem::path& share_root) {
    std::optional<std::string> pci_ids;
    bool pci_ids_read = false;
    for (const auto& [number, card] : list_cards(sys_root / "class" / "drm")) {
        std::optional<std::uint64_t> vram_bytes;
        for (const char* file : VRAM_TOTAL_FILES) {
            if (const auto text = read_small_file(card / file, 64)) {
                vram_bytes = parse_sysfs_number(*text);
                if (vram_bytes) break;
            }
        }
        if (!vram_bytes) continue;
        const float vram_gb = gib_from_bytes(*vram_bytes);
        if (!(vram_gb > MIN_DEDICATED_VRAM_GIB)) continue;

        const std::optional<std::uint16_t> vendor = read_pci_id(card / "device" / "vendor");
        const std::optional<std::uint16_t> device = read_pci_id(card / "device" / "device");
        std::string name = "PCI device";
        if (vendor && device) {
            if (!pci_ids_read) {
                pci_ids = read_pci_ids(share_root);
                pci_ids_read = true;
            }
            std::optional<std::string> known;
            if (pci_ids) known = pci_ids_name(*pci_ids, *vendor, *device);
            name = known ? *known : "PCI " + hex4(*vendor) + ":" + hex4(*device);
        }
        return GpuInfo{name, vram_gb, 0.0f};
    }
    return std::nullopt;
}

std::optional<GpuInfo> probe_gpu() {
    std::optional<GpuInfo> gpu = scan_drm_cards("/sys", "/usr/share");
    if (!gpu) return probe_gpu_nvidia_smi();
    gpu->bandwidth_gbps = estimate_bandwidth_gbps(gpu->name);
    return gpu;
}

}  // namespace specprobe
