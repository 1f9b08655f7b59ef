// Loads dxgi.dll by bare name with the default search order, which looks in the program's own
// directory first. Tests use it to show that a dxgi.dll planted there would be taken by such a
// load. Exit status 0 when the library loaded.
#include <windows.h>

int main() {
    const HMODULE library = LoadLibraryW(L"dxgi.dll");
    if (library == nullptr) return 1;
    FreeLibrary(library);
    return 0;
}
