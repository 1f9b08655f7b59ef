/*
 * Gives the size and free space of the file system holding a mount point, through statvfs. Block
 * counts times fragment size become byte counts, which the shared storage conversion turns into
 * GiB. probe_storage always asks about "/".
 */
#include "probes/storage_linux.hpp"

#include <sys/statvfs.h>

#include <limits>

#include "probes/storage.hpp"

namespace specprobe {

std::optional<StorageInfo> storage_from_statvfs(std::uint64_t fragment_size, std::uint64_t blocks,
                                                std::uint64_t blocks_available) {
    constexpr std::uint64_t MAX = std::numeric_limits<std::uint64_t>::max();
    // Dividing MAX by the fragment size shows, without overflow, whether either product would
    // exceed 64 bits.
    if (fragment_size == 0 || blocks > MAX / fragment_size || blocks_available > MAX / fragment_size) {
        return std::nullopt;
    }
    return storage_info_from_drive_bytes(DriveBytes{blocks_available * fragment_size, blocks * fragment_size});
}

std::optional<StorageInfo> probe_storage_at(const char* mount_point) {
    struct statvfs info{};
    if (::statvfs(mount_point, &info) != 0) return std::nullopt;
    // f_bavail leaves out blocks reserved for the superuser, so free space is what an ordinary
    // user can still write.
    return storage_from_statvfs(info.f_frsize, info.f_blocks, info.f_bavail);
}

std::optional<StorageInfo> probe_storage() { return probe_storage_at("/"); }

}  // namespace specprobe
