// Writes each argument it received (after the program name) to standard output as UTF-8,
// each followed by a NUL byte, so a test can compare them with what it passed.

#include <cstdio>
#include <string>

#include "spec/text.hpp"

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>

int wmain(int argc, wchar_t** argv) {
    _setmode(_fileno(stdout), _O_BINARY);
    std::string out;
    for (int i = 1; i < argc; ++i) {
        const std::wstring arg(argv[i]);
        out += specprobe::decode_utf16_lenient(std::u16string(arg.begin(), arg.end()));
        out += '\0';
    }
#else
int main(int argc, char** argv) {
    std::string out;
    for (int i = 1; i < argc; ++i) {
        out += argv[i];
        out += '\0';
    }
#endif
    std::fwrite(out.data(), 1, out.size(), stdout);
    std::fflush(stdout);
    return 0;
}
