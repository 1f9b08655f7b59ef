// The adapter scan through DXGI, with the nvidia-smi query when it finds nothing.
//
// dxgi.dll is loaded at run time from the system directory only: a program that imported it
// would not start on a Windows without it, and a dxgi.dll planted beside the exe must never be
// the one that is loaded.
#include "probes/gpu.hpp"

#include <windows.h>

#include <dxgi.h>

#include <cstring>
#include <string>
#include "platform/windows_handles.hpp"

namespace specprobe {
namespace {

// Defined here so the program needs no DXGI import library.
constexpr GUID IID_IDXGIFactory1 = {
    0x770aae78, 0xf26f, 0x4dba, {0xa8, 0x29, 0x25, 0x3c, 0x83, 0xd1, 0xb3, 0x87}};

using CreateDxgiFactory1Fn = HRESULT(WINAPI*)(REFIID, void**);

class DxgiAdapter final : public AdapterHandle {
public:
    explicit DxgiAdapter(ComPtr<IDXGIAdapter1> adapter) : adapter_(std::move(adapter)) {}

    std::optional<AdapterDescription> describe() override {
        DXGI_ADAPTER_DESC1 desc;
        std::memset(&desc, 0, sizeof desc);
        if (FAILED(adapter_->GetDesc1(&desc))) return std::nullopt;
        AdapterDescription result;
        static_assert(sizeof desc.Description / sizeof desc.Description[0] ==
                      ADAPTER_DESCRIPTION_LENGTH);
        for (std::size_t i = 0; i < ADAPTER_DESCRIPTION_LENGTH; ++i) {
            result.description[i] = static_cast<char16_t>(desc.Description[i]);
        }
        result.dedicated_video_memory = desc.DedicatedVideoMemory;
        result.flags = desc.Flags;
        return result;
    }

private:
    ComPtr<IDXGIAdapter1> adapter_;
};

// Owns the factory and, behind it, the library: the factory is released before the DLL goes.
class DxgiAdapterSource final : public AdapterSource {
public:
    DxgiAdapterSource(UniqueLibrary library, ComPtr<IDXGIFactory1> factory)
        : library_(std::move(library)), factory_(std::move(factory)) {}

    std::unique_ptr<AdapterHandle> adapter_at(std::uint32_t index) override {
        ComPtr<IDXGIAdapter1> adapter;
        if (FAILED(factory_->EnumAdapters1(index, adapter.put())) || !adapter) return nullptr;
        return std::make_unique<DxgiAdapter>(std::move(adapter));
    }

private:
    UniqueLibrary library_;  // declared first, so destroyed last
    ComPtr<IDXGIFactory1> factory_;
};

// dxgi.dll from the system directory and nowhere else. A Windows 7 without its 2011 loader
// update does not know LOAD_LIBRARY_SEARCH_SYSTEM32 and refuses it as an invalid parameter;
// there the DLL is named by its full path in the system directory, which loads exactly that file.
HMODULE load_system_dxgi() {
    if (HMODULE module = ::LoadLibraryExW(L"dxgi.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32)) {
        return module;
    }
    if (::GetLastError() != ERROR_INVALID_PARAMETER) return nullptr;
    wchar_t directory[MAX_PATH];
    const UINT length = ::GetSystemDirectoryW(directory, MAX_PATH);
    if (length == 0 || length >= MAX_PATH) return nullptr;
    std::wstring path(directory, length);
    path += L"\\dxgi.dll";
    return ::LoadLibraryExW(path.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
}

std::unique_ptr<AdapterSource> open_dxgi() {
    UniqueLibrary library(load_system_dxgi());
    if (!library) return nullptr;
    const FARPROC proc = ::GetProcAddress(library.get(), "CreateDXGIFactory1");
    if (proc == nullptr) return nullptr;
    // Through void(*)(): the one function pointer type that may stand for any other.
    const auto create = reinterpret_cast<CreateDxgiFactory1Fn>(reinterpret_cast<void (*)()>(proc));
    ComPtr<IDXGIFactory1> factory;
    if (FAILED(create(IID_IDXGIFactory1, factory.put_void())) || !factory) return nullptr;
    return std::make_unique<DxgiAdapterSource>(std::move(library), std::move(factory));
}

}  // namespace

std::optional<GpuInfo> probe_gpu_dxgi() { return scan_adapters(open_dxgi()); }

std::optional<GpuInfo> probe_gpu() {
    if (std::optional<GpuInfo> adapter = probe_gpu_dxgi()) return adapter;
    return probe_gpu_nvidia_smi();
}

}  // namespace specprobe
