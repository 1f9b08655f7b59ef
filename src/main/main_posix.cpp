// Linux entry point. Prints the report address (and opens it when a desktop session is there),
// or the JSON record with --json. Measurements that fail leave their fallback or null; the exit
// status is 0 unless the command line is wrong (2) or the output cannot be written (1).

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <string>
#include <string_view>

#include "main/run_report.hpp"
#include "report/browser.hpp"
#include "report/report_url.hpp"
#include "report/spec_json.hpp"

namespace {

constexpr const char* USAGE =
    "Usage: specprobe [--json | --help | --version]\n"
    "\n"
    "Measures what decides which local language models this computer can run (processor,\n"
    "memory, graphics adapter, operating system, disk) and prints the address of the report\n"
    "page that shows them. In a desktop session the page is also opened in the browser.\n"
    "\n"
    "  --json     print the measured record as JSON instead, and open nothing\n"
    "  --help     show this help\n"
    "  --version  show the version\n";

bool write_line(std::string_view text) {
    return std::fwrite(text.data(), 1, text.size(), stdout) == text.size() &&
           std::fputc('\n', stdout) != EOF && std::fflush(stdout) == 0;
}

bool has_graphical_session() {
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY"}) {
        const char* value = std::getenv(name);
        if (value != nullptr && value[0] != '\0') return true;
    }
    return false;
}

int fail_write() {
    std::fprintf(stderr, "specprobe: cannot write to standard output: %s\n", std::strerror(errno));
    return 1;
}

int run(int argc, char** argv) {
    const std::string_view option = argc > 1 ? std::string_view(argv[1]) : std::string_view();
    if (argc > 2 || (argc == 2 && option != "--json" && option != "--help" && option != "--version")) {
        std::fprintf(stderr, "specprobe: unknown option '%s'\n\n%s", argc > 2 ? argv[2] : argv[1], USAGE);
        return 2;
    }
    if (option == "--help") {
        return std::fputs(USAGE, stdout) >= 0 && std::fflush(stdout) == 0 ? 0 : fail_write();
    }
    if (option == "--version") {
        return write_line("specprobe " SPECPROBE_VERSION) ? 0 : fail_write();
    }

    const std::string json = specprobe::encode_spec_json(specprobe::collect_machine_spec());
    if (option == "--json") {
        return write_line(json) ? 0 : fail_write();
    }
    const std::string address = specprobe::build_report_url(json);
    if (!write_line(address)) return fail_write();
    if (has_graphical_session()) specprobe::open_in_browser(address);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    // The probes never throw out of the measurement; this is for the record's text and the
    // address when memory runs out.
    try {
        return run(argc, argv);
    } catch (const std::exception& failure) {
        std::fprintf(stderr, "specprobe: %s\n", failure.what());
        return 1;
    }
}
