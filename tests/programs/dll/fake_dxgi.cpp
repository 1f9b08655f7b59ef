// A dxgi.dll to plant beside a program. When anything loads it, it creates dxgi.loaded beside
// itself, so a test can see that the planted copy was taken instead of the system's. Its factory
// entry point always fails.
#include <windows.h>

#include <cwchar>

namespace {

void leave_marker(HINSTANCE self) {
    wchar_t path[MAX_PATH + 16] = {};
    const DWORD length = GetModuleFileNameW(self, path, MAX_PATH);
    if (length == 0 || length >= MAX_PATH) return;
    wchar_t* slash = std::wcsrchr(path, L'\\');
    if (slash == nullptr) return;
    std::wcscpy(slash + 1, L"dxgi.loaded");
    const HANDLE file = CreateFileW(path, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file != INVALID_HANDLE_VALUE) CloseHandle(file);
}

}  // namespace

extern "C" BOOL WINAPI DllMain(HINSTANCE self, DWORD reason, LPVOID) {
    if (reason == DLL_PROCESS_ATTACH) leave_marker(self);
    return TRUE;
}

extern "C" __declspec(dllexport) HRESULT WINAPI CreateDXGIFactory1(REFIID, void** factory) {
    if (factory != nullptr) *factory = nullptr;
    return E_FAIL;
}
