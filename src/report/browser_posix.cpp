#include "report/browser.hpp"

#include <string>

#include "platform/command_runner.hpp"

namespace specprobe {

void open_in_browser(std::string_view address) {
    // The desktop's own opener picks the default browser. A failure has nobody to tell: the
    // address has already been printed.
    (void)spawn_detached("xdg-open", {std::string(address)}, CREATE_NO_WINDOW_FLAG);
}

}  // namespace specprobe
