// Stand-in until the registry readers exist: the text for an unreadable key.
#include "probes/os.hpp"

namespace specprobe {

std::string probe_os() { return "Windows 0 ()"; }

}  // namespace specprobe
