#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "spec/machine_spec.hpp"

namespace specprobe {

// "Vendor Device" from the text of a PCI id database (pci.ids format), or none when the vendor
// is not listed. A listed vendor with an unlisted device gives "Vendor device 73bf".
std::optional<std::string> pci_ids_name(std::string_view pci_ids, std::uint16_t vendor,
                                        std::uint16_t device);

// The first DRM card (card0, card1, ... in number order) under SYS/class/drm whose dedicated
// video memory is readable and above half a GiB, named from SHARE/hwdata/pci.ids or
// SHARE/misc/pci.ids when installed, else "PCI vvvv:dddd". Bandwidth is not filled in.
std::optional<GpuInfo> scan_drm_cards(const std::filesystem::path& sys_root,
                                      const std::filesystem::path& share_root);

}  // namespace specprobe
