#pragma once

#include <string_view>

namespace specprobe {

// Asks the system shell to open the address in the default browser. Does not wait, and drops
// any failure: there is nobody to tell.
void open_in_browser(std::string_view address);

}  // namespace specprobe
