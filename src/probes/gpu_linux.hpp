#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "spec/machine_spec.hpp"

namespace specprobe {

// "Vendor Device" from the text of a PCI id database (pci.ids format), or none when the vendor
// is not listed. A listed vendor with an unlisted device gives "Vendor device 73bf".
std::optional<std::string> pci_ids_name(std::string_view pci_ids, std::uint16_t vendor,
                                        std::uint16_t device);

// A graphics adapter the report could be about, with its dedicated memory in bytes for the
// choice among them.
struct GpuCandidate {
    GpuInfo info;  // the bandwidth is estimated for the one chosen only
    std::uint64_t dedicated_bytes = 0;
};

// What the DRM cards under SYS/class/drm tell.
struct DrmCards {
    // The cards (card0, card1, ... in number order) whose own video memory is readable and above
    // half a GiB, named from SHARE/hwdata/pci.ids or SHARE/misc/pci.ids when installed, else
    // "PCI vvvv:dddd".
    std::vector<GpuCandidate> with_own_memory;
    // Whether any card is an NVIDIA one (PCI vendor 0x10de). Its proprietary driver puts no
    // memory size in sysfs; only nvidia-smi tells it.
    bool nvidia_present = false;
};

// The bytes of memory of its own that an Intel card's driver tells through its query ioctl, for
// the card's SYS/class/drm/cardN directory (query_intel_local_memory in the program, a stand-in
// in tests); none when the driver is neither xe nor i915, the card's render node cannot be
// opened, or the card has none (an integrated adapter).
using LocalMemoryQuery = std::function<std::optional<std::uint64_t>(const std::filesystem::path& card)>;

std::optional<std::uint64_t> query_intel_local_memory(const std::filesystem::path& card);

// An Intel card whose memory sysfs does not state is asked about through ASK_LOCAL_MEMORY, when
// one is given.
DrmCards scan_drm_cards(const std::filesystem::path& sys_root,
                        const std::filesystem::path& share_root,
                        const LocalMemoryQuery& ask_local_memory = {});

// Asks nvidia-smi (query_nvidia_smi in the program, a stand-in in tests).
using NvidiaSmiQuery = std::function<std::optional<std::string>()>;

// The adapter the report is about. The candidates are nvidia-smi's adapters, when an NVIDIA card
// is among the DRM cards or no card has enough memory of its own, then the DRM cards; of these
// the one with the most dedicated memory wins, by the same rule as the Windows adapter scan
// (nvidia-smi's adapters come first, so among equals the NVIDIA card is named). When none has
// more than half a GiB, nvidia-smi's first line stands, as it does on Windows.
std::optional<GpuInfo> choose_gpu(const std::filesystem::path& sys_root,
                                  const std::filesystem::path& share_root,
                                  const NvidiaSmiQuery& ask_nvidia_smi,
                                  const LocalMemoryQuery& ask_local_memory = {});

}  // namespace specprobe
