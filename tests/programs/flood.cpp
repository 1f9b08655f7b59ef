// flood BYTES EXIT_CODE: writes BYTES bytes to standard output and BYTES bytes to standard
// error, in alternating chunks of changing sizes, then ends with EXIT_CODE (unsigned). The
// bytes follow flood_pattern so a test can check every one of them.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#ifdef _WIN32
#include <windows.h>
#else
#include <unistd.h>
#endif

namespace {

// Byte i of stream s (1 = standard output, 2 = standard error); keep in step with the tests.
char flood_pattern(int stream, std::uint64_t i) {
    return static_cast<char>(stream == 1 ? (i * 7 + i / 4093) % 251 : (i * 13 + i / 65521) % 241 + 7);
}

void write_all(int stream, const std::string& bytes) {
#ifdef _WIN32
    const HANDLE handle = GetStdHandle(stream == 1 ? STD_OUTPUT_HANDLE : STD_ERROR_HANDLE);
    std::size_t done = 0;
    while (done < bytes.size()) {
        DWORD written = 0;
        if (!WriteFile(handle, bytes.data() + done, static_cast<DWORD>(bytes.size() - done), &written, nullptr)) {
            std::exit(90);
        }
        done += written;
    }
#else
    std::size_t done = 0;
    while (done < bytes.size()) {
        const auto written = write(stream, bytes.data() + done, bytes.size() - done);
        if (written <= 0) std::exit(90);
        done += static_cast<std::size_t>(written);
    }
#endif
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) return 91;
    const std::uint64_t total = std::strtoull(argv[1], nullptr, 10);
    const auto exit_code = static_cast<std::uint32_t>(std::strtoul(argv[2], nullptr, 10));
    std::uint64_t sent[3] = {0, 0, 0};
    std::uint64_t chunk = 1;
    int stream = 1;
    while (sent[1] < total || sent[2] < total) {
        if (sent[stream] < total) {
            const std::uint64_t n = chunk < total - sent[stream] ? chunk : total - sent[stream];
            std::string bytes(static_cast<std::size_t>(n), '\0');
            for (std::uint64_t k = 0; k < n; ++k) bytes[static_cast<std::size_t>(k)] = flood_pattern(stream, sent[stream] + k);
            write_all(stream, bytes);
            sent[stream] += n;
        }
        stream = 3 - stream;
        chunk = chunk * 3 % 200003 + 1;  // sizes from 1 byte to about 200 KiB, in no fixed rhythm
    }
#ifdef _WIN32
    ExitProcess(exit_code);
#else
    return static_cast<int>(exit_code & 0xFF);
#endif
}
