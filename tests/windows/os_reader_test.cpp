// The registry readers against values this test writes into a key of its own.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/windows_handles.hpp"
#include "probes/os.hpp"

namespace specprobe {
namespace {

class OwnRegistryKey : public ::testing::Test {
protected:
    void SetUp() override {
        path_ = L"SOFTWARE\\specprobe-tests\\os-reader-" + std::to_wstring(::GetCurrentProcessId());
        ASSERT_EQ(::RegCreateKeyExW(HKEY_LOCAL_MACHINE, path_.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS,
                                    nullptr, key_.put(), nullptr),
                  ERROR_SUCCESS);
    }
    void TearDown() override {
        key_.reset();
        ::RegDeleteTreeW(HKEY_LOCAL_MACHINE, path_.c_str());
        ::RegDeleteKeyW(HKEY_LOCAL_MACHINE, L"SOFTWARE\\specprobe-tests");  // only if now empty
    }
    void set(const wchar_t* name, DWORD type, const void* data, std::size_t size) {
        ASSERT_EQ(::RegSetValueExW(key_.get(), name, 0, type, static_cast<const BYTE*>(data),
                                   static_cast<DWORD>(size)),
                  ERROR_SUCCESS);
    }
    void set_text(const wchar_t* name, DWORD type, const std::wstring& units) {
        set(name, type, units.data(), units.size() * sizeof(wchar_t));
    }

    std::wstring path_;
    UniqueRegKey key_;
};

TEST_F(OwnRegistryKey, TextValuesOfAnyTypeAreDecodedWhole) {
    std::wstring long_units;
    for (int i = 0; i < 3000; ++i) long_units.push_back(static_cast<wchar_t>(L'0' + i % 10));
    const std::string long_text(long_units.begin(), long_units.end());
    set_text(L"sz", REG_SZ, std::wstring(L"22631", 6));
    set_text(L"binary with NULs", REG_BINARY, std::wstring(L"19045\0\0\0", 8));
    set_text(L"multi", REG_MULTI_SZ, std::wstring(L"22000\0\0", 7));
    set_text(L"long", REG_SZ, long_units + L'\0');
    const std::uint8_t odd[] = {'2', 0, '2', 0, '7'};
    set(L"odd", REG_BINARY, odd, sizeof odd);

    EXPECT_EQ(read_registry_text(path_.c_str(), L"sz"), "22631");
    EXPECT_EQ(read_registry_text(path_.c_str(), L"binary with NULs"), "19045");
    EXPECT_EQ(read_registry_text(path_.c_str(), L"multi"), "22000");
    EXPECT_EQ(read_registry_text(path_.c_str(), L"long"), long_text) << "longer than the first buffer";
    EXPECT_EQ(read_registry_text(path_.c_str(), L"odd"), "22") << "the odd last byte is dropped";
    EXPECT_EQ(read_registry_text(path_.c_str(), L"missing"), std::nullopt);
}

TEST_F(OwnRegistryKey, DwordValuesOfAtMostFourBytes) {
    const DWORD ten = 10;
    const std::uint8_t two_bytes[] = {0x0A, 0x00};
    const std::uint64_t eight_bytes = 10;
    set(L"dword", REG_DWORD, &ten, sizeof ten);
    set(L"two bytes", REG_BINARY, two_bytes, sizeof two_bytes);
    set(L"qword", REG_QWORD, &eight_bytes, sizeof eight_bytes);

    EXPECT_EQ(read_registry_dword(path_.c_str(), L"dword"), 10u);
    EXPECT_EQ(read_registry_dword(path_.c_str(), L"two bytes"), 10u);
    EXPECT_EQ(read_registry_dword(path_.c_str(), L"qword"), std::nullopt);
    EXPECT_EQ(read_registry_dword(path_.c_str(), L"missing"), std::nullopt);
}

TEST(RegistryReaders, AKeyThatDoesNotExistGivesNothing) {
    const wchar_t* path = L"SOFTWARE\\specprobe-tests\\no such key";
    EXPECT_EQ(read_registry_text(path, BUILD_NUMBER_VALUE), std::nullopt);
    EXPECT_EQ(read_registry_dword(path, MAJOR_VERSION_VALUE), std::nullopt);
    // The run's fallback when the probe itself fails is what the probe says when nothing reads.
    EXPECT_EQ(probe_os_with({[] { return std::optional<std::string>(); }, [] { return std::optional<std::uint32_t>(); }}),
              fallback_os_text());
}

TEST(RegistryReaders, TheKeysAreClosedAfterEveryRead) {
    // Wine hands out the lowest free handle value, so a key left open would move the next one.
    const auto next_handle = [] {
        UniqueHandle event(::CreateEventW(nullptr, TRUE, FALSE, nullptr));
        return event.get();
    };
    // The first read also opens the root key, which stays open for the process: not a leak.
    static_cast<void>(read_registry_text(CURRENT_VERSION_KEY_PATH, BUILD_NUMBER_VALUE));
    const HANDLE before = next_handle();
    for (int i = 0; i < 50; ++i) {
        static_cast<void>(read_registry_text(CURRENT_VERSION_KEY_PATH, BUILD_NUMBER_VALUE));
        static_cast<void>(read_registry_dword(CURRENT_VERSION_KEY_PATH, MAJOR_VERSION_VALUE));
    }
    EXPECT_EQ(next_handle(), before);
}

}  // namespace
}  // namespace specprobe
