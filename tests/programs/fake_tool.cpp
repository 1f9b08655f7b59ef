// Stands in for an external program (nvidia-smi, wmic, ...) in tests. Copy it under the name
// wanted, e.g. nvidia-smi.exe, and put files named after it beside it:
//   NAME.stdout   bytes written to standard output (NAME.repeat: how many times, default 1)
//   NAME.stderr   bytes written to standard error
//   NAME.exit     exit code in decimal (default 0)
//   NAME.crash    if present, the program dies of an access violation / SIGSEGV instead
// Every start appends one line to NAME.calls: the arguments it received, joined by a tab.

#include <cstdio>
#include <cstdlib>
#include <string>

#ifdef _WIN32
#include <windows.h>
#include <fcntl.h>
#include <io.h>
#else
#include <unistd.h>
#endif

namespace {

std::string own_path_without_extension() {
#ifdef _WIN32
    wchar_t wide[4096] = {};
    GetModuleFileNameW(nullptr, wide, 4096);
    char path[16384] = {};
    WideCharToMultiByte(CP_UTF8, 0, wide, -1, path, sizeof path, nullptr, nullptr);
    std::string result(path);
    const std::size_t dot = result.rfind('.');
    if (dot != std::string::npos && result.find_first_of("\\/", dot) == std::string::npos) {
        result.resize(dot);
    }
    return result;
#else
    char path[4096] = {};
    const auto length = readlink("/proc/self/exe", path, sizeof path - 1);
    return length > 0 ? std::string(path, static_cast<std::size_t>(length)) : std::string();
#endif
}

bool read_file(const std::string& path, std::string& out) {
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) return false;
    char buffer[65536];
    std::size_t n = 0;
    while ((n = std::fread(buffer, 1, sizeof buffer, file)) > 0) out.append(buffer, n);
    std::fclose(file);
    return true;
}

}  // namespace

int main(int argc, char** argv) {
#ifdef _WIN32
    _setmode(_fileno(stdout), _O_BINARY);
    _setmode(_fileno(stderr), _O_BINARY);
#endif
    const std::string base = own_path_without_extension();

    if (std::FILE* calls = std::fopen((base + ".calls").c_str(), "ab")) {
        for (int i = 1; i < argc; ++i) {
            if (i > 1) std::fputc('\t', calls);
            std::fputs(argv[i], calls);
        }
        std::fputc('\n', calls);
        std::fclose(calls);
    }

    std::string crash;
    if (read_file(base + ".crash", crash)) {
        volatile int* nowhere = nullptr;
        *nowhere = 1;
    }

    std::string out;
    std::string err;
    std::string repeat_text;
    std::string exit_text;
    read_file(base + ".stdout", out);
    read_file(base + ".stderr", err);
    long repeat = read_file(base + ".repeat", repeat_text) ? std::strtol(repeat_text.c_str(), nullptr, 10) : 1;
    for (long i = 0; i < repeat; ++i) std::fwrite(out.data(), 1, out.size(), stdout);
    std::fwrite(err.data(), 1, err.size(), stderr);
    std::fflush(stdout);
    std::fflush(stderr);
    return read_file(base + ".exit", exit_text) ? std::atoi(exit_text.c_str()) : 0;
}
