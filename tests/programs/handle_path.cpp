// handle_path VALUE: prints the file path behind the handle of that numeric value in this
// process, or "none" when no file is open under it. Tells a test which handles a child got.

#include <cstdint>
#include <cstdio>
#include <cstdlib>

#ifdef _WIN32
#include <windows.h>

int main(int argc, char** argv) {
    if (argc < 2) return 2;
    const auto value = static_cast<std::uintptr_t>(std::strtoull(argv[1], nullptr, 10));
    wchar_t path[4096] = {};
    const DWORD length = GetFinalPathNameByHandleW(reinterpret_cast<HANDLE>(value), path, 4096, 0);
    if (length == 0 || length >= 4096) {
        std::fputs("none", stdout);
        return 0;
    }
    char utf8[16384] = {};
    WideCharToMultiByte(CP_UTF8, 0, path, -1, utf8, sizeof utf8, nullptr, nullptr);
    std::fputs(utf8, stdout);
    return 0;
}
#else
int main() {
    std::fputs("none", stdout);
    return 0;
}
#endif
