#pragma once

// Starts external programs without a console window, either to their end with both output
// streams captured, or detached. One declaration here; each platform has its own body.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace specprobe {

// The process-creation flag every call site passes, so no console window shows. Named apart
// from the Windows macro of the same value so this header stays portable.
inline constexpr std::uint32_t CREATE_NO_WINDOW_FLAG = 0x08000000;

struct CapturedOutput {
    std::uint32_t exit_code = 0;
    std::string stdout_bytes;
    std::string stderr_bytes;
};

struct CommandError {
    std::string message;  // "program not found", "nul byte found in provided data", ...
};

// Runs the program to its end (no time limit) and returns what it wrote.
std::variant<CapturedOutput, CommandError> run_and_capture(std::string_view program,
                                                           const std::vector<std::string>& args,
                                                           std::uint32_t creation_flags);

// Starts the program and returns once it exists; keeps no handle to it.
std::optional<CommandError> spawn_detached(std::string_view program,
                                           const std::vector<std::string>& args,
                                           std::uint32_t creation_flags);

}  // namespace specprobe
