// Stand-in until the command runner exists: nothing is opened.
#include "report/browser.hpp"

namespace specprobe {

void open_in_browser(std::string_view) {}

}  // namespace specprobe
