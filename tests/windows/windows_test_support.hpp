#pragma once

// What the Windows platform tests share: where the test tree's programs are, the environment,
// and writing the files a fake program reads.

#include <windows.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/windows_handles.hpp"

namespace specprobe::testing {

// The folder of the programs the test tree builds, from SPECPROBE_TEST_PROGRAMS; empty when unset.
inline std::filesystem::path test_programs_directory() {
    const char* unix_path = std::getenv("SPECPROBE_TEST_PROGRAMS");
    if (unix_path == nullptr || *unix_path == '\0') return {};
    std::string path = unix_path;
    if (path.front() == '/') {  // Wine shows the Unix root as drive Z:
        for (char& c : path) c = c == '/' ? '\\' : c;
        path = "Z:" + path;
    }
    return std::filesystem::path(path);
}

inline std::wstring environment_value(const wchar_t* name) {
    std::wstring value(32768, L'\0');
    value.resize(GetEnvironmentVariableW(name, value.data(), static_cast<DWORD>(value.size())));
    return value;
}

inline void write_file(const std::filesystem::path& path, const std::string& bytes) {
    UniqueFileHandle file(CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr));
    ASSERT_TRUE(file);
    DWORD written = 0;
    ASSERT_TRUE(WriteFile(file.get(), bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr));
}

}  // namespace specprobe::testing
