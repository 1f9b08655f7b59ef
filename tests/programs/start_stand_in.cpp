// Takes the place of the shell's start.exe in end-to-end machines: Wine's own overflows its
// stack on targets longer than about 260 characters, and report addresses are longer. Opens its
// last argument (the target; a title and options come before it) with the program associated
// with it, as start does.

#ifdef _WIN32
#include <windows.h>
#include <shellapi.h>

int wmain(int argc, wchar_t** argv) {
    if (argc < 2) return 1;
    const auto result = reinterpret_cast<INT_PTR>(
        ShellExecuteW(nullptr, L"open", argv[argc - 1], nullptr, nullptr, SW_SHOWNORMAL));
    return result > 32 ? 0 : 1;
}
#else
int main() { return 1; }
#endif
