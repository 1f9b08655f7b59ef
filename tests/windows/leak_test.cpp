// A thousand runs of each probe that talks to the system give back every handle and the memory
// they took.
// nvidia-smi and wmic are instant stand-ins in a private folder put first on PATH.

#define PSAPI_VERSION 2
#include <windows.h>

#include <psapi.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <variant>
#include <vector>

#include "platform/command_runner.hpp"
#include "platform/windows_handles.hpp"
#include "windows_test_support.hpp"
#include "probes/gpu.hpp"
#include "probes/os.hpp"
#include "probes/storage.hpp"

namespace specprobe {
namespace {

namespace fs = std::filesystem;
using testing::environment_value;
using testing::test_programs_directory;
using testing::write_file;

constexpr int WARM_UP_RUNS = 20;
constexpr int MEASURED_RUNS = 1000;
// A leak of one handle per run would add about a thousand.
constexpr std::uint64_t HANDLE_SLACK = 8;
// A leak of 2 KiB per run would pass this; anything the runner or a probe keeps per run is more.
constexpr std::uint64_t MEMORY_SLACK_BYTES = 2u << 20;

const std::string NVIDIA_SMI_OUTPUT = "Tesla T4, 15360\n";
const std::string WMIC_OUTPUT = "\r\r\nNode,FreeSpace,Size\r\r\nPC1,123456789504,511101108224\r\r\n";

// How many handles the process holds. Wine answers 0 to GetProcessHandleCount, but it hands out
// the lowest free handle value: a batch of new handles fills every free slot first, so the top of
// the batch, less the batch, is the number of slots in use below it.
std::uint64_t handles_in_use() {
    DWORD count = 0;
    if (GetProcessHandleCount(GetCurrentProcess(), &count) && count != 0) return count;
    constexpr std::size_t BATCH = 2048;  // more than the free slots any workload leaves behind
    std::vector<UniqueHandle> batch;
    std::uintptr_t highest = 0;
    for (std::size_t i = 0; i < BATCH; ++i) {
        batch.emplace_back(CreateEventW(nullptr, TRUE, FALSE, nullptr));
        highest = std::max(highest, reinterpret_cast<std::uintptr_t>(batch.back().get()));
    }
    return highest / 4 - BATCH;  // handle values are multiples of 4
}

std::uint64_t private_bytes() {
    PROCESS_MEMORY_COUNTERS_EX counters{};
    counters.cb = sizeof counters;
    if (!GetProcessMemoryInfo(GetCurrentProcess(), reinterpret_cast<PROCESS_MEMORY_COUNTERS*>(&counters),
                              sizeof counters)) {
        return 0;
    }
    return std::max<std::uint64_t>(counters.PrivateUsage, counters.PagefileUsage);
}

struct Workload {
    const char* name;
    // True when the run gave the result the stand-ins make it give.
    std::function<bool()> run;
};

class LeakTest : public ::testing::Test {
protected:
    void SetUp() override {
        const fs::path programs = test_programs_directory();
        if (programs.empty()) GTEST_SKIP() << "SPECPROBE_TEST_PROGRAMS is not set";
        folder_ = fs::temp_directory_path() / ("specprobe-leak-" + std::to_string(GetCurrentProcessId()));
        fs::remove_all(folder_);
        fs::create_directories(folder_);
        for (const auto& [name, output] : {std::pair{"nvidia-smi", NVIDIA_SMI_OUTPUT}, std::pair{"wmic", WMIC_OUTPUT}}) {
            fs::copy_file(programs / "fake_tool_windowless.exe", folder_ / (std::string(name) + ".exe"));
            write_file(folder_ / (std::string(name) + ".stdout"), output);
        }
        saved_path_ = environment_value(L"PATH");
        SetEnvironmentVariableW(L"PATH", (folder_.wstring() + L";" + saved_path_).c_str());
    }
    void TearDown() override {
        if (folder_.empty()) return;
        SetEnvironmentVariableW(L"PATH", saved_path_.c_str());
        std::error_code ignored;
        fs::remove_all(folder_, ignored);
    }

    fs::path folder_;
    std::wstring saved_path_;
};

TEST_F(LeakTest, ProbesGiveBackHandlesAndMemory) {
    const std::vector<Workload> workloads = {
        {"run_and_capture",
         [] {
             const auto result = run_and_capture("wmic", {"logicaldisk"}, CREATE_NO_WINDOW_FLAG);
             const auto* output = std::get_if<CapturedOutput>(&result);
             if (const auto* failed = std::get_if<CommandError>(&result)) {
                 ADD_FAILURE() << "run_and_capture failed: " << failed->message;
             } else if (output->stdout_bytes != WMIC_OUTPUT) {
                 ADD_FAILURE() << "captured " << output->stdout_bytes.size() << " bytes, exit code "
                               << output->exit_code;
             }
             return output != nullptr && output->stdout_bytes == WMIC_OUTPUT;
         }},
        // Without a display DXGI fails and nvidia-smi answers; with one, DXGI's adapter does.
        {"probe_gpu", [] { return probe_gpu().has_value(); }},
        {"probe_os", [] { return probe_os().starts_with("Windows "); }},
        {"probe_storage",
         [] {
             const std::optional<StorageInfo> storage = probe_storage();
             return storage && storage->total_gb == 476.0f;
         }},
    };

    for (const Workload& workload : workloads) {
        SCOPED_TRACE(workload.name);
        // Whatever is set up once per process (libraries, the pipe-name counter) is set up here.
        for (int i = 0; i < WARM_UP_RUNS; ++i) ASSERT_TRUE(workload.run());
        const std::uint64_t handles_before = handles_in_use();
        const std::uint64_t memory_before = private_bytes();

        int answered = 0;
        for (int i = 0; i < MEASURED_RUNS; ++i) answered += workload.run() ? 1 : 0;

        const std::uint64_t handles_after = handles_in_use();
        const std::uint64_t memory_after = private_bytes();
        EXPECT_EQ(answered, MEASURED_RUNS);
        EXPECT_LE(handles_after, handles_before + HANDLE_SLACK)
            << "handles in use went from " << handles_before << " to " << handles_after;
        EXPECT_NE(memory_before, 0u);
        EXPECT_LE(memory_after, memory_before + MEMORY_SLACK_BYTES)
            << "private bytes went from " << memory_before << " to " << memory_after;
    }
}

}  // namespace
}  // namespace specprobe
