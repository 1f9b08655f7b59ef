// Registry readers for the operating-system version on Windows.
#include <windows.h>

#include "platform/windows_handles.hpp"
#include "probes/os.hpp"

namespace specprobe {

// Ties the shared MORE_DATA_ERROR to the Windows code, since the query lambda below passes
// RegQueryValueExW's status through unchanged.
static_assert(MORE_DATA_ERROR == ERROR_MORE_DATA);
static_assert(KEY_READ == 0x20019);

namespace {

// On failure the wrapper is released rather than closed, and callers take a false key to mean the
// value is absent.
UniqueRegKey open_local_machine_key(const wchar_t* key_path) {
    UniqueRegKey key;
    if (::RegOpenKeyExW(HKEY_LOCAL_MACHINE, key_path, 0, KEY_READ, key.put()) != ERROR_SUCCESS) {
        key.release();  // nothing was opened, so nothing to close
    }
    return key;
}

// The callable holds only the raw handle and name, so it must run while the owning UniqueRegKey is
// open, as in the readers below. size goes in as the buffer capacity and comes back as the byte
// count RegQueryValueExW reports, which is the needed size when it answers ERROR_MORE_DATA. The
// value's type is ignored.
RegistryValueQuery value_query(HKEY key, const wchar_t* value_name) {
    return [key, value_name](std::uint8_t* buffer, std::uint32_t& size) {
        DWORD type = 0;
        DWORD bytes = size;
        const LSTATUS result = ::RegQueryValueExW(key, value_name, nullptr, &type, buffer, &bytes);
        size = bytes;
        return static_cast<std::uint32_t>(result);
    };
}

}  // namespace

std::optional<std::string> read_registry_text(const wchar_t* key_path, const wchar_t* value_name) {
    const UniqueRegKey key = open_local_machine_key(key_path);
    if (!key) return std::nullopt;
    return query_registry_text(value_query(key.get(), value_name));
}

std::optional<std::uint32_t> read_registry_dword(const wchar_t* key_path, const wchar_t* value_name) {
    const UniqueRegKey key = open_local_machine_key(key_path);
    if (!key) return std::nullopt;
    return query_registry_dword(value_query(key.get(), value_name));
}

// Reads the build-number string and the major-version DWORD from CURRENT_VERSION_KEY_PATH, with
// each reader opening the key anew.
std::string probe_os() {
    return probe_os_with(OsVersionReaders{
        [] { return read_registry_text(CURRENT_VERSION_KEY_PATH, BUILD_NUMBER_VALUE); },
        [] { return read_registry_dword(CURRENT_VERSION_KEY_PATH, MAJOR_VERSION_VALUE); }});
}

std::string_view fallback_os_text() { return "Windows 0 ()"; }

}  // namespace specprobe
