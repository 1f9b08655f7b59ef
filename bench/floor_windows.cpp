// The floor of the run-time benchmark: the least a program can do and still make the system
// calls specprobe makes and start the programs it starts, the same way and in the same order.
// It keeps nothing of what it reads. Started as
//   floor.exe ADDRESS
// it ends by handing ADDRESS to cmd's start, so the shell and browser get the same work as for
// a real report address of that length.

#include <windows.h>
#include <dxgi.h>

#ifdef _MSC_VER
#include <intrin.h>
#else
#include <cpuid.h>
#endif

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/windows_handles.hpp"

namespace {

using specprobe::ComPtr;
using specprobe::UniqueFileHandle;
using specprobe::UniqueHandle;
using specprobe::UniqueLibrary;
using specprobe::UniqueRegKey;

// Compiler-specific instruction wrappers, kept to these two.
std::array<std::uint32_t, 4> cpuid(std::uint32_t leaf, std::uint32_t subleaf) {
    std::array<std::uint32_t, 4> r{};
#ifdef _MSC_VER
    int regs[4] = {};
    __cpuidex(regs, static_cast<int>(leaf), static_cast<int>(subleaf));
    for (int i = 0; i < 4; ++i) r[static_cast<std::size_t>(i)] = static_cast<std::uint32_t>(regs[i]);
#else
    __cpuid_count(leaf, subleaf, r[0], r[1], r[2], r[3]);
#endif
    return r;
}

std::uint64_t xgetbv0() {
#ifdef _MSC_VER
    return _xgetbv(0);
#else
    std::uint32_t low = 0;
    std::uint32_t high = 0;
    __asm__ volatile("xgetbv" : "=a"(low), "=d"(high) : "c"(0));
    return (static_cast<std::uint64_t>(high) << 32) | low;
#endif
}

// Results are folded into this so the compiler cannot drop a call as unused.
volatile std::uint64_t sink = 0;

void read_cpu() {
    SYSTEM_INFO info{};
    ::GetSystemInfo(&info);
    sink = sink + info.dwNumberOfProcessors;

    if (cpuid(0x80000000u, 0)[0] >= 0x80000004u) {
        for (std::uint32_t leaf = 0x80000002u; leaf <= 0x80000004u; ++leaf) sink = sink + cpuid(leaf, 0)[1];
    }

    DWORD length = 0;
    ::GetLogicalProcessorInformationEx(RelationAll, nullptr, &length);
    std::vector<unsigned char> buffer(length);
    auto* records = reinterpret_cast<SYSTEM_LOGICAL_PROCESSOR_INFORMATION_EX*>(buffer.data());
    if (::GetLogicalProcessorInformationEx(RelationAll, records, &length)) sink = sink + length;

    const std::uint32_t highest = cpuid(0, 0)[0];
    if (highest != 0) {
        const std::uint32_t leaf1_ecx = cpuid(1, 0)[2];
        if (highest >= 7) sink = sink + cpuid(7, 0)[1];
        const std::uint32_t xsave_bits = (1u << 26) | (1u << 27);
        if ((leaf1_ecx & xsave_bits) == xsave_bits) sink = sink + xgetbv0();
    }

    MEMORYSTATUSEX memory{};
    memory.dwLength = sizeof memory;
    ::GlobalMemoryStatusEx(&memory);
    sink = sink + memory.ullTotalPhys;
}

// True when an adapter of more than half a GiB of dedicated memory was found.
bool scan_adapters() {
    UniqueLibrary dxgi(::LoadLibraryExW(L"dxgi.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32));
    if (!dxgi) return false;
    using CreateFactory = HRESULT(WINAPI*)(REFIID, void**);
    const auto create = reinterpret_cast<CreateFactory>(
        reinterpret_cast<void*>(::GetProcAddress(dxgi.get(), "CreateDXGIFactory1")));
    if (create == nullptr) return false;
    static constexpr GUID factory1_id = {0x770aae78, 0xf26f, 0x4dba, {0xa8, 0x29, 0x25, 0x3c, 0x83, 0xd1, 0xb3, 0x87}};
    ComPtr<IDXGIFactory1> factory;
    if (FAILED(create(factory1_id, factory.put_void())) || !factory) return false;
    for (UINT index = 0;; ++index) {
        ComPtr<IDXGIAdapter1> adapter;
        if (FAILED(factory->EnumAdapters1(index, adapter.put())) || !adapter) return false;
        DXGI_ADAPTER_DESC1 desc{};
        if (FAILED(adapter->GetDesc1(&desc))) continue;
        if ((desc.Flags & DXGI_ADAPTER_FLAG_SOFTWARE) != 0) continue;
        if (desc.DedicatedVideoMemory > (std::uint64_t{1} << 29)) return true;
    }
}

std::wstring system_directory() {
    std::wstring path(MAX_PATH, L'\0');
    const UINT n = ::GetSystemDirectoryW(path.data(), static_cast<UINT>(path.size()));
    path.resize(n);
    return path + L"\\";
}

// The program in the system directory, where the bench places its stand-ins.
std::wstring find_program(const std::wstring& file_name) {
    const std::wstring candidate = system_directory() + file_name;
    return ::GetFileAttributesW(candidate.c_str()) != INVALID_FILE_ATTRIBUTES ? candidate : std::wstring();
}

// Runs a program hidden with its output streams on pipes, reads both to their end and waits.
void run_captured(const std::wstring& file_name, std::wstring command_line) {
    const std::wstring application = find_program(file_name);
    if (application.empty()) return;
    SECURITY_ATTRIBUTES inheritable{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    UniqueFileHandle null_input(::CreateFileW(L"\\\\.\\NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                              &inheritable, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    UniqueHandle out_read, out_write, err_read, err_write;
    if (!::CreatePipe(out_read.put(), out_write.put(), &inheritable, 0) ||
        !::CreatePipe(err_read.put(), err_write.put(), &inheritable, 0)) {
        return;
    }
    ::SetHandleInformation(out_read.get(), HANDLE_FLAG_INHERIT, 0);
    ::SetHandleInformation(err_read.get(), HANDLE_FLAG_INHERIT, 0);

    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = null_input.get();
    startup.hStdOutput = out_write.get();
    startup.hStdError = err_write.get();
    PROCESS_INFORMATION info{};
    const BOOL started = ::CreateProcessW(application.c_str(), command_line.data(), nullptr, nullptr, TRUE,
                                          CREATE_NO_WINDOW | CREATE_UNICODE_ENVIRONMENT, nullptr, nullptr,
                                          &startup, &info);
    null_input.reset();
    out_write.reset();
    err_write.reset();
    if (!started) return;
    UniqueHandle process(info.hProcess);
    UniqueHandle thread(info.hThread);

    // The stand-in programs write a line or two, far below a pipe's buffer, so reading the
    // streams one after the other cannot stall here.
    std::array<char, 4096> buffer{};
    for (HANDLE pipe : {out_read.get(), err_read.get()}) {
        DWORD received = 0;
        while (::ReadFile(pipe, buffer.data(), static_cast<DWORD>(buffer.size()), &received, nullptr) &&
               received > 0) {
            sink = sink + received;
        }
    }
    ::WaitForSingleObject(process.get(), INFINITE);
    DWORD exit_code = 0;
    ::GetExitCodeProcess(process.get(), &exit_code);
    sink = sink + exit_code;
}

constexpr const wchar_t* VERSION_KEY = L"SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion";

// One open, query (growing the buffer while Windows asks for more) and close, as a text read.
std::wstring read_registry_text(const wchar_t* name) {
    UniqueRegKey key;
    if (::RegOpenKeyExW(HKEY_LOCAL_MACHINE, VERSION_KEY, 0, KEY_READ, key.put()) != ERROR_SUCCESS) return {};
    std::vector<unsigned char> data(2048);
    DWORD size = static_cast<DWORD>(data.size());
    LSTATUS status = 0;
    while ((status = ::RegQueryValueExW(key.get(), name, nullptr, nullptr, data.data(), &size)) == ERROR_MORE_DATA) {
        data.resize(size);
    }
    if (status != ERROR_SUCCESS) return {};
    return std::wstring(reinterpret_cast<const wchar_t*>(data.data()), size / sizeof(wchar_t));
}

void read_registry_dword(const wchar_t* name) {
    UniqueRegKey key;
    if (::RegOpenKeyExW(HKEY_LOCAL_MACHINE, VERSION_KEY, 0, KEY_READ, key.put()) != ERROR_SUCCESS) return;
    DWORD value = 0;
    DWORD size = sizeof value;
    if (::RegQueryValueExW(key.get(), name, nullptr, nullptr, reinterpret_cast<BYTE*>(&value), &size) ==
        ERROR_SUCCESS) {
        sink = sink + value;
    }
}

void read_os() {
    sink = sink + read_registry_text(L"CurrentBuildNumber").size();
    // The build is read a second time for the Windows 11 test; below build 22000 the major
    // version value is read as well.
    const std::wstring build = read_registry_text(L"CurrentBuildNumber");
    if (std::wcstoul(build.c_str(), nullptr, 10) < 22000) read_registry_dword(L"CurrentMajorVersionNumber");
}

// The address is the last word of the command line: it holds no space.
std::wstring address_from_command_line() {
    const std::wstring line = ::GetCommandLineW();
    const std::size_t end = line.find_last_not_of(L' ');
    if (end == std::wstring::npos) return {};
    const std::size_t start = line.find_last_of(L' ', end);
    return start == std::wstring::npos ? std::wstring() : line.substr(start + 1, end - start);
}

void open_address(const std::wstring& address) {
    const std::wstring cmd = system_directory() + L"cmd.exe";
    if (::GetFileAttributesW(cmd.c_str()) == INVALID_FILE_ATTRIBUTES) return;
    std::wstring command_line = L"\"cmd\" /C start \"\" " + address;
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION info{};
    if (::CreateProcessW(cmd.c_str(), command_line.data(), nullptr, nullptr, FALSE,
                         CREATE_NO_WINDOW | CREATE_UNICODE_ENVIRONMENT, nullptr, nullptr, &startup, &info)) {
        ::CloseHandle(info.hThread);
        ::CloseHandle(info.hProcess);
    }
}

}  // namespace

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
    read_cpu();
    if (!scan_adapters()) {
        run_captured(L"nvidia-smi.exe", L"\"nvidia-smi\" --query-gpu=name,memory.total --format=csv,noheader,nounits");
    }
    run_captured(L"wmic.exe", L"\"wmic\" logicaldisk where DeviceID='C:' get Size,FreeSpace /format:csv");
    read_os();
    open_address(address_from_command_line());
    return 0;
}
