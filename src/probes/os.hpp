#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace specprobe {

// The operating-system text, for example "Windows 11 (22631)".
std::string probe_os();

// This platform's text when nothing about the system could be read: "Windows 0 ()" (no build,
// no version) on Windows, "Linux" elsewhere.
std::string_view fallback_os_text();

// --- Values and rules, the same on every platform -------------------------------------------

// The key that holds the version values, under HKEY_LOCAL_MACHINE.
inline constexpr wchar_t CURRENT_VERSION_KEY_PATH[] = L"SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion";
inline constexpr wchar_t BUILD_NUMBER_VALUE[] = L"CurrentBuildNumber";
inline constexpr wchar_t MAJOR_VERSION_VALUE[] = L"CurrentMajorVersionNumber";

// Windows 11 kept major version 10 in the registry; its builds start here.
inline constexpr std::uint32_t WINDOWS_11_FIRST_BUILD = 22000;
inline constexpr std::uint32_t WINDOWS_11_MAJOR_VERSION = 11;

// Bytes offered on the first query of a text value (1024 UTF-16 code units).
inline constexpr std::uint32_t FIRST_TEXT_BUFFER_BYTES = 2048;
// The one query failure after which a text value is asked for again, with a bigger buffer.
inline constexpr std::uint32_t MORE_DATA_ERROR = 234;

// Registry data as UTF-16 text: the first size / 2 code units (never more than the data holds),
// decoded leniently, with every U+0000 at the end removed.
std::string decode_registry_text(std::span<const std::uint8_t> data, std::size_t size);

// Accepts an optional "+" followed by one or more decimal digits that fit in 32 bits; nothing
// else (no sign "-", no white space).
std::optional<std::uint32_t> parse_build_number(std::string_view text);

// "Windows <major> (<build>)", the build text exactly as given.
std::string compose_os_text(std::string_view build_text, std::uint32_t major_version);

// One query of one registry value: copies up to `size` bytes into the buffer and sets `size` to
// the bytes stored, or to the bytes required when it answers MORE_DATA_ERROR. Returns the
// registry's result code, 0 on success.
using RegistryValueQuery = std::function<std::uint32_t(std::uint8_t* buffer, std::uint32_t& size)>;

// A text value: queried with FIRST_TEXT_BUFFER_BYTES first, then again with the size the query
// asked for as long as it answers MORE_DATA_ERROR. Empty on any other failure.
std::optional<std::string> query_registry_text(const RegistryValueQuery& query);

// A 32-bit value, little-endian, from one query into four zero bytes: a shorter value leaves the
// high bytes 0, a longer one (MORE_DATA_ERROR) fails like any other error.
std::optional<std::uint32_t> query_registry_dword(const RegistryValueQuery& query);

// The two registry reads probe_os is made of, so its rules can be checked without a registry.
struct OsVersionReaders {
    std::function<std::optional<std::string>()> read_build_text;
    std::function<std::optional<std::uint32_t>()> read_major_version;
};

// The build text as read (its first MAX_OUTSIDE_TEXT_CODE_POINTS code points); the major version 11 for a build from WINDOWS_11_FIRST_BUILD on
// (checked on a second, separate read), otherwise the stored major version or 0.
std::string probe_os_with(const OsVersionReaders& readers);

// --- Windows registry readers -----------------------------------------------------------------

// Each opens HKEY_LOCAL_MACHINE\key_path for reading itself, queries one value and closes the
// key. The value's registry type is not examined. Empty when the key or the value cannot be read.
std::optional<std::string> read_registry_text(const wchar_t* key_path, const wchar_t* value_name);
std::optional<std::uint32_t> read_registry_dword(const wchar_t* key_path, const wchar_t* value_name);

}  // namespace specprobe
