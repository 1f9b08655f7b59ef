// Linux readers of the GPU probe: DRM cards with their own video memory, and nvidia-smi, whose
// proprietary driver does not expose its memory size to sysfs. The adapter named is chosen among
// both by the rule of the Windows adapter scan. Intel's mainline drivers tell a discrete card's
// memory only through their query ioctls, which the card's render node answers.

#include "probes/gpu_linux.hpp"

#include <fcntl.h>
#include <sys/ioctl.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <array>
#include <cstdio>
#include <limits>
#include <system_error>
#include <utility>
#include <vector>

#include "platform/unique_fd.hpp"
#include "probes/bandwidth.hpp"
#include "probes/gpu.hpp"
#include "probes/gpu_drm.hpp"
#include "probes/sysfs_linux.hpp"
#include "spec/text.hpp"
#include "spec/units.hpp"

namespace specprobe {
namespace {

// Where drivers publish the size of a card's own memory: amdgpu, and Intel's i915 for its
// discrete cards where it exposes it (the mainline i915 and xe drivers tell it only through
// their query ioctls).
constexpr std::array<const char*, 2> VRAM_TOTAL_FILES = {"device/mem_info_vram_total",
                                                         "lmem_total_bytes"};

constexpr std::uint16_t PCI_VENDOR_NVIDIA = 0x10de;
constexpr std::uint16_t PCI_VENDOR_INTEL = 0x8086;

// The query ioctls, as include/uapi/drm/xe_drm.h and i915_drm.h define them: DRM_IOWR of the
// driver's command number above DRM_COMMAND_BASE (0x40).
struct XeDeviceQuery {
    std::uint64_t extensions;
    std::uint32_t query;
    std::uint32_t size;
    std::uint64_t data;
    std::uint64_t reserved[2];
};
static_assert(sizeof(XeDeviceQuery) == 40);
constexpr std::uint32_t XE_DEVICE_QUERY_MEM_REGIONS = 1;

struct I915QueryItem {
    std::uint64_t query_id;
    std::int32_t length;
    std::uint32_t flags;
    std::uint64_t data_ptr;
};
static_assert(sizeof(I915QueryItem) == 24);
struct I915Query {
    std::uint32_t num_items;
    std::uint32_t flags;
    std::uint64_t items_ptr;
};
static_assert(sizeof(I915Query) == 16);
constexpr std::uint64_t I915_QUERY_MEMORY_REGIONS = 4;

constexpr unsigned long XE_IOCTL_DEVICE_QUERY = _IOWR('d', 0x40 + 0x00, XeDeviceQuery);
constexpr unsigned long I915_IOCTL_QUERY = _IOWR('d', 0x40 + 0x39, I915Query);

// A reply larger than this is not a memory-region list (a few regions of 88 bytes).
constexpr std::uint32_t MAX_REGIONS_REPLY_BYTES = 1u << 16;

// An ioctl, again while a signal or a busy device interrupts it, a bounded number of times.
bool drm_ioctl(int fd, unsigned long request, void* argument) {
    for (int attempt = 0; attempt < 16; ++attempt) {
        if (::ioctl(fd, request, argument) == 0) return true;
        if (errno != EINTR && errno != EAGAIN) return false;
    }
    return false;
}

std::optional<std::uint64_t> query_xe(int fd) {
    XeDeviceQuery query{};
    query.query = XE_DEVICE_QUERY_MEM_REGIONS;
    // Asked with no room, the driver gives the size of its reply; asked again with that much, the reply.
    if (!drm_ioctl(fd, XE_IOCTL_DEVICE_QUERY, &query)) return std::nullopt;
    if (query.size == 0 || query.size > MAX_REGIONS_REPLY_BYTES) return std::nullopt;
    std::vector<std::byte> reply(query.size);
    query.data = reinterpret_cast<std::uintptr_t>(reply.data());
    if (!drm_ioctl(fd, XE_IOCTL_DEVICE_QUERY, &query) || query.size != reply.size()) return std::nullopt;
    return xe_local_memory_bytes(reply);
}

std::optional<std::uint64_t> query_i915(int fd) {
    I915QueryItem item{};
    item.query_id = I915_QUERY_MEMORY_REGIONS;
    I915Query query{};
    query.num_items = 1;
    query.items_ptr = reinterpret_cast<std::uintptr_t>(&item);
    // The same two steps; a negative length is the driver's error for the item.
    if (!drm_ioctl(fd, I915_IOCTL_QUERY, &query)) return std::nullopt;
    if (item.length <= 0 || static_cast<std::uint32_t>(item.length) > MAX_REGIONS_REPLY_BYTES) {
        return std::nullopt;
    }
    std::vector<std::byte> reply(static_cast<std::size_t>(item.length));
    item.data_ptr = reinterpret_cast<std::uintptr_t>(reply.data());
    if (!drm_ioctl(fd, I915_IOCTL_QUERY, &query) || item.length <= 0) return std::nullopt;
    reply.resize(std::min(reply.size(), static_cast<std::size_t>(item.length)));
    return i915_local_memory_bytes(reply);
}

// Whether a DRM entry's name is PREFIX and a number ("card1", "renderD128"), twelve characters at
// most.
bool is_numbered(std::string_view name, std::string_view prefix) {
    return name.size() > prefix.size() && name.size() <= 12 && name.substr(0, prefix.size()) == prefix &&
           name.find_first_not_of("0123456789", prefix.size()) == std::string_view::npos;
}

// The render node of a card ("renderD128"), from its device's drm directory.
std::optional<std::string> render_node_of(const std::filesystem::path& card) {
    std::error_code error;
    for (std::filesystem::directory_iterator it(card / "device" / "drm", error), end; !error && it != end;
         it.increment(error)) {
        const std::string name = it->path().filename().string();
        if (is_numbered(name, "renderD")) return name;
    }
    return std::nullopt;
}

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
        if (!is_numbered(name, "card")) continue;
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

// The first of the card's memory files that holds a number.
std::optional<std::uint64_t> read_own_memory_bytes(const std::filesystem::path& card) {
    for (const char* file : VRAM_TOTAL_FILES) {
        if (const auto text = read_small_file(card / file, 64)) {
            if (const auto bytes = parse_sysfs_number(*text)) return bytes;
        }
    }
    return std::nullopt;
}

// A GiB figure as bytes, for comparing nvidia-smi's adapters with the cards': NaN and figures
// below one byte give 0, figures of 2^64 bytes and more the largest count.
std::uint64_t bytes_from_gib(float gib) {
    if (!(gib > 0.0f)) return 0;
    // Exact in double precision for every float below 2^34; the fraction of a byte is dropped.
    const double bytes = static_cast<double>(gib) * 0x1p30;
    if (bytes >= 0x1p64) return std::numeric_limits<std::uint64_t>::max();
    return static_cast<std::uint64_t>(bytes);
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

std::optional<std::uint64_t> query_intel_local_memory(const std::filesystem::path& card) {
    std::error_code error;
    const std::string driver =
        std::filesystem::read_symlink(card / "device" / "driver", error).filename().string();
    if (error || (driver != "xe" && driver != "i915")) return std::nullopt;
    const std::optional<std::string> node = render_node_of(card);
    if (!node) return std::nullopt;
    const UniqueFd fd(::open(("/dev/dri/" + *node).c_str(), O_RDWR | O_CLOEXEC | O_NOCTTY));
    if (!fd) return std::nullopt;
    try {
        return driver == "xe" ? query_xe(fd.get()) : query_i915(fd.get());
    } catch (const std::bad_alloc&) {
        return std::nullopt;
    }
}

DrmCards scan_drm_cards(const std::filesystem::path& sys_root,
                        const std::filesystem::path& share_root,
                        const LocalMemoryQuery& ask_local_memory) {
    DrmCards result;
    std::optional<std::string> pci_ids;
    bool pci_ids_read = false;
    for (const auto& [number, card] : list_cards(sys_root / "class" / "drm")) {
        const std::optional<std::uint16_t> vendor = read_pci_id(card / "device" / "vendor");
        if (vendor == PCI_VENDOR_NVIDIA) result.nvidia_present = true;

        std::optional<std::uint64_t> vram_bytes = read_own_memory_bytes(card);
        if (!vram_bytes && vendor == PCI_VENDOR_INTEL && ask_local_memory) {
            vram_bytes = ask_local_memory(card);
        }
        if (!vram_bytes || !has_enough_dedicated_memory(*vram_bytes)) continue;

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
        result.with_own_memory.push_back({GpuInfo{name, gib_from_bytes(*vram_bytes), 0.0f}, *vram_bytes});
    }
    return result;
}

std::optional<GpuInfo> choose_gpu(const std::filesystem::path& sys_root,
                                  const std::filesystem::path& share_root,
                                  const NvidiaSmiQuery& ask_nvidia_smi,
                                  const LocalMemoryQuery& ask_local_memory) {
    const DrmCards cards = scan_drm_cards(sys_root, share_root, ask_local_memory);
    // The candidates in the order the choice sees them; only the best so far is kept, so an
    // nvidia-smi that floods its output costs no memory beyond it.
    std::optional<GpuCandidate> best;
    const auto consider = [&best](const GpuInfo& info, std::uint64_t dedicated_bytes) {
        const std::optional<std::uint64_t> best_bytes =
            best ? std::optional<std::uint64_t>(best->dedicated_bytes) : std::nullopt;
        if (outranks_best_adapter(dedicated_bytes, best_bytes)) best = GpuCandidate{info, dedicated_bytes};
    };

    // NVIDIA's adapters first: of an integrated adapter and an NVIDIA card with as much memory,
    // the models run on the NVIDIA card.
    std::optional<std::string> nvidia_smi_output;
    if (cards.nvidia_present || cards.with_own_memory.empty()) {
        nvidia_smi_output = ask_nvidia_smi();
    }
    if (nvidia_smi_output) {
        // One adapter a line. Each line goes to the parser of the first line with the output
        // from that line on: it looks no further than the line feed, so all is read once.
        const std::string_view output = *nvidia_smi_output;
        for (std::size_t start = 0; start < output.size();) {
            if (const std::optional<GpuInfo> info = parse_nvidia_smi_output(output.substr(start))) {
                consider(*info, bytes_from_gib(info->vram_gb));
            }
            const std::size_t line_feed = output.find('\n', start);
            if (line_feed == std::string_view::npos) break;
            start = line_feed + 1;
        }
    }
    for (const GpuCandidate& card : cards.with_own_memory) consider(card.info, card.dedicated_bytes);

    if (best) {
        best->info.bandwidth_gbps = estimate_bandwidth_gbps(best->info.name);
        return best->info;
    }
    // Nothing has more than half a GiB: as on Windows, nvidia-smi's first line stands.
    if (nvidia_smi_output) return parse_nvidia_smi_output(*nvidia_smi_output);
    return std::nullopt;
}

std::optional<GpuInfo> probe_gpu() {
    return choose_gpu("/sys", "/usr/share", query_nvidia_smi, query_intel_local_memory);
}

}  // namespace specprobe
