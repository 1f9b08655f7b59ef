// The shell's "start" opens the address with the program Windows associates with https, which
// is the default browser. The empty argument fills start's window-title slot, so the address
// is never taken for a title.
#include "report/browser.hpp"

#include <string>
#include <vector>

#include "platform/command_runner.hpp"

namespace specprobe {

void open_in_browser(std::string_view address) {
    // Nobody to report a failure to: without cmd the run simply ends without a page.
    (void)spawn_detached("cmd", {"/C", "start", "", std::string(address)}, CREATE_NO_WINDOW_FLAG);
}

}  // namespace specprobe
