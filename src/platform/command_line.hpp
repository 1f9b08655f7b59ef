#pragma once

// The rules for starting an external program on Windows, kept free of system calls: finding the
// program, forming the command line its C runtime splits back into the arguments, and turning
// UTF-8 into the UTF-16 that the process-creation call takes.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "platform/command_runner.hpp"

namespace specprobe {

inline constexpr std::string_view NUL_BYTE_MESSAGE = "nul byte found in provided data";
inline constexpr std::string_view PROGRAM_NOT_FOUND_MESSAGE = "program not found";
inline constexpr std::string_view INVALID_PROGRAM_NAME_MESSAGE = "program name is not a plain file name";

// UTF-8 to UTF-16; each maximal ill-formed subsequence becomes one U+FFFD.
std::u16string utf16_from_utf8_lenient(std::string_view bytes);

// The file name searched for: ".exe" is appended when the name holds no ".".
std::string executable_file_name(std::string_view program);

// The entries of a PATH value, in order: split at ";" outside double quotes, quotes dropped,
// empty entries left out.
std::vector<std::u16string> split_path_variable(std::u16string_view path);

// A directory and a file name joined by exactly one backslash (none added after a trailing "\"
// or "/").
std::u16string join_path(std::u16string_view directory, std::u16string_view file_name);

// True for a path that does not depend on the current directory or drive: "X:\..." or "\\...".
bool is_fully_qualified_path(std::u16string_view path);

// Where a program is looked for, in this order. An empty directory is skipped (its query
// failed). Neither the current directory nor the folder of the running executable is among
// them: a downloaded program usually sits in the Downloads folder, next to whatever else was
// ever downloaded, and nothing found there may run in place of the system's own programs.
struct ProgramSearch {
    std::u16string system_directory;
    std::u16string windows_directory;
    std::u16string path_variable;
};

// The first candidate for which file_exists answers true. Relative PATH entries are skipped:
// they would name places under the current directory. No hit: PROGRAM_NOT_FOUND_MESSAGE.
std::variant<std::u16string, CommandError> resolve_program(
    std::string_view program, const ProgramSearch& search,
    const std::function<bool(const std::u16string&)>& file_exists);

// The program name in double quotes, then per argument a space and the argument quoted so
// that the C runtime's splitting gives it back unchanged. A NUL anywhere gives
// NUL_BYTE_MESSAGE; a program name that cannot be a file name gives
// INVALID_PROGRAM_NAME_MESSAGE.
std::variant<std::string, CommandError> build_command_line(std::string_view program,
                                                           const std::vector<std::string>& args);

// Reads a text that a system call writes into a caller's buffer, growing the buffer while the
// call says it was too small. The call gets a buffer and its capacity in units and returns 0 on
// failure, a length below the capacity on success, or a value at or above the capacity when the
// text did not fit (either the size needed or the capacity itself, as with truncation).
// Gives up, as a failure, beyond max_capacity units.
std::optional<std::u16string> read_growing_text(
    const std::function<std::uint32_t(char16_t* buffer, std::uint32_t capacity)>& call,
    std::uint32_t initial_capacity = 260, std::uint32_t max_capacity = 1u << 16);

}  // namespace specprobe
