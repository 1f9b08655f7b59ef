#pragma once

// Size and free space of drive C:, as wmic reports them in comma-separated form.

#include <cstdint>
#include <optional>
#include <string_view>

#include "spec/machine_spec.hpp"

namespace specprobe {

// Byte counts of one drive, as wmic lists them.
struct DriveBytes {
    std::uint64_t free_bytes = 0;
    std::uint64_t size_bytes = 0;
};

// The output of "wmic logicaldisk where DeviceID='C:' get Size,FreeSpace /format:csv" (decoded
// text). wmic writes an empty line and a header first, then Node,FreeSpace,Size rows: the
// properties come in alphabetical order, not in the order asked for. The first row after the
// two skipped lines whose second and third fields are both unsigned decimal counts wins.
std::optional<DriveBytes> parse_wmic_output(std::string_view text);

// A drive's byte counts to the record's storage values, in GiB, with the type "Unknown".
StorageInfo storage_info_from_drive_bytes(const DriveBytes& bytes);

// Captured wmic output (raw bytes) to the record's storage values, in GiB.
std::optional<StorageInfo> storage_info_from_wmic_output(std::string_view stdout_bytes);

// Windows: runs wmic, whose output decides (none when it does not parse). Where wmic is not
// installed or cannot be started, as on current Windows 11, the file system's own figures for
// C:\ stand in (size, and free space for everyone, as wmic gives them). Failing that, none.
std::optional<StorageInfo> probe_storage();

}  // namespace specprobe
