#pragma once

#include <string>

namespace specprobe {

// The operating-system text, for example "Windows 11 (22631)".
std::string probe_os();

}  // namespace specprobe
