// Stand-in until the drive query exists: no storage result.
#include "probes/storage.hpp"

namespace specprobe {

std::optional<StorageInfo> probe_storage() { return std::nullopt; }

}  // namespace specprobe
