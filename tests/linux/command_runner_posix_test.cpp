// The POSIX command runner against real children started through /bin/sh.

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "platform/command_runner.hpp"
#include "temp_tree.hpp"

namespace specprobe {
namespace {

CapturedOutput run_ok(const std::string& program, const std::vector<std::string>& args) {
    auto result = run_and_capture(program, args, CREATE_NO_WINDOW_FLAG);
    if (auto* error = std::get_if<CommandError>(&result)) {
        ADD_FAILURE() << program << ": " << error->message;
        return {};
    }
    return std::get<CapturedOutput>(result);
}

std::string error_of(const std::string& program, const std::vector<std::string>& args) {
    auto result = run_and_capture(program, args, CREATE_NO_WINDOW_FLAG);
    auto* error = std::get_if<CommandError>(&result);
    return error ? error->message : "(started)";
}

TEST(PosixRunner, ArgumentsArriveExactly) {
    std::mt19937 random(11);
    const std::vector<std::string> pieces = {"", " ", "\t", "\"", "\\", "\\\"", "'", "a b", "$HOME",
                                             "*", "\xC3\xA9", "\xE2\x82\xAC", "--x=1,2", ";", "\n"};
    for (int list = 0; list < 200; ++list) {
        std::vector<std::string> args = {"-c", "for a; do printf '%s\\0' \"$a\"; done", "sh"};
        std::string expected;
        const int count = static_cast<int>(random() % 6);
        for (int i = 0; i < count; ++i) {
            std::string arg;
            const int parts = static_cast<int>(random() % 4);
            for (int p = 0; p < parts; ++p) arg += pieces[random() % pieces.size()];
            args.push_back(arg);
            expected += arg;
            expected.push_back('\0');
        }
        EXPECT_EQ(run_ok("sh", args).stdout_bytes, expected) << list;
    }
}

TEST(PosixRunner, DrainsBothStreamsTogetherAndReturnsExitCodes) {
    // Several MiB on each stream, interleaved: a runner that reads one pipe to its end first
    // would stall once the other pipe's buffer is full.
    const auto out = run_ok("sh", {"-c",
                                   "i=0; while [ $i -lt 48 ]; do head -c 65536 /dev/zero; "
                                   "head -c 65536 /dev/zero | tr '\\0' e >&2; i=$((i+1)); done; exit 7"});
    // The first MiB of each is kept, the rest counted.
    EXPECT_TRUE(out.stdout_bytes == std::string(CAPTURE_LIMIT_BYTES, '\0'));
    EXPECT_TRUE(out.stderr_bytes == std::string(CAPTURE_LIMIT_BYTES, 'e'));
    EXPECT_EQ(out.stdout_dropped, 48u * 65536 - CAPTURE_LIMIT_BYTES);
    EXPECT_EQ(out.stderr_dropped, 48u * 65536 - CAPTURE_LIMIT_BYTES);
    EXPECT_EQ(out.exit_code, 7u);
    // Just below and at the limit nothing is dropped.
    for (const std::size_t size : {CAPTURE_LIMIT_BYTES - 1, CAPTURE_LIMIT_BYTES}) {
        const auto exact = run_ok("head", {"-c", std::to_string(size), "/dev/zero"});
        EXPECT_EQ(exact.stdout_bytes.size(), size);
        EXPECT_EQ(exact.stdout_dropped, 0u);
    }
    EXPECT_EQ(run_ok("sh", {"-c", "kill -9 $$"}).exit_code, 128u + 9u);
    EXPECT_EQ(run_ok("sh", {"-c", "read x; echo \"[$x]\""}).stdout_bytes, "[]\n");  // stdin is empty
}

// The peak resident memory of this process since the last reset, in KiB; 0 when unknown.
long peak_resident_kib() {
    std::FILE* status = std::fopen("/proc/self/status", "r");
    if (status == nullptr) return 0;
    char line[256];
    long kib = 0;
    while (std::fgets(line, sizeof line, status) != nullptr) {
        if (std::sscanf(line, "VmHWM: %ld kB", &kib) == 1) break;
    }
    std::fclose(status);
    return kib;
}

// Starts the peak over from the memory in use now; false where the kernel does not allow it.
bool reset_peak_resident() {
    std::FILE* clear_refs = std::fopen("/proc/self/clear_refs", "w");
    if (clear_refs == nullptr) return false;
    const bool written = std::fputs("5", clear_refs) >= 0;
    return std::fclose(clear_refs) == 0 && written;
}

TEST(PosixRunner, AFloodingChildNeitherBlocksNorFillsMemory) {
    // 300 MiB on each stream at once; kept, the two would take 600 MiB.
    const bool measured = reset_peak_resident();
    const long before = peak_resident_kib();
    const auto out = run_ok("sh", {"-c", "head -c 314572800 /dev/zero | tr '\\0' o & "
                                         "head -c 314572800 /dev/zero | tr '\\0' e >&2; wait"});
    const long growth_kib = peak_resident_kib() - before;
    EXPECT_TRUE(out.stdout_bytes == std::string(CAPTURE_LIMIT_BYTES, 'o'));
    EXPECT_TRUE(out.stderr_bytes == std::string(CAPTURE_LIMIT_BYTES, 'e'));
    EXPECT_EQ(out.stdout_dropped, 314572800u - CAPTURE_LIMIT_BYTES);
    EXPECT_EQ(out.stderr_dropped, 314572800u - CAPTURE_LIMIT_BYTES);
    if (measured) {
        EXPECT_LT(growth_kib, 16 * 1024) << "peak memory grew by " << growth_kib << " KiB";
    }
}

TEST(PosixRunner, ChildInheritsOnlyItsStandardStreams) {
    const auto out = run_ok("sh", {"-c", "ls /proc/self/fd"});
    // 0, 1, 2 and the descriptor ls opens on /proc/self/fd itself.
    EXPECT_EQ(out.stdout_bytes, "0\n1\n2\n3\n");
}

TEST(PosixRunner, ErrorsAndSearchOrder) {
    EXPECT_EQ(error_of("no-such-program-anywhere", {}), "program not found");
    EXPECT_EQ(error_of("sh", {"-c", std::string("echo a\0b", 8)}), "nul byte found in provided data");
    EXPECT_EQ(error_of(std::string("s\0h", 3), {}), "nul byte found in provided data");

    // A program only in the current directory is not found, even with an empty PATH entry.
    testing::TempTree dir;
    dir.write("only-here", "#!/bin/sh\necho here\n");
    ::chmod((dir.root() / "only-here").c_str(), 0755);
    const std::string saved_path = std::getenv("PATH");
    const auto saved_cwd = std::filesystem::current_path();
    std::filesystem::current_path(dir.root());
    ::setenv("PATH", (saved_path + "::.").c_str(), 1);
    EXPECT_EQ(error_of("only-here", {}), "program not found");
    // ... while an absolute PATH entry finds it.
    ::setenv("PATH", (dir.root().string() + ":" + saved_path).c_str(), 1);
    EXPECT_EQ(run_ok("only-here", {}).stdout_bytes, "here\n");
    ::setenv("PATH", saved_path.c_str(), 1);
    std::filesystem::current_path(saved_cwd);
}

TEST(PosixRunner, SpawnDetachedReturnsAtOnce) {
    testing::TempTree dir;
    const auto marker = dir.root() / "done";
    EXPECT_FALSE(spawn_detached("sh", {"-c", "echo x > '" + marker.string() + "'"}, CREATE_NO_WINDOW_FLAG));
    for (int i = 0; i < 500 && !std::filesystem::exists(marker); ++i) ::usleep(10000);
    EXPECT_TRUE(std::filesystem::exists(marker));
    ASSERT_TRUE(spawn_detached("no-such-program-anywhere", {}, CREATE_NO_WINDOW_FLAG));
}

}  // namespace
}  // namespace specprobe
