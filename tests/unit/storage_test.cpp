#include "probes/storage.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace specprobe {
namespace {

using namespace std::literals;

// What wmic typically prints for the drive query: CR CR LF line ends, an empty first line.
const std::string WORKED_EXAMPLE =
    "\r\r\n"
    "Node,FreeSpace,Size\r\r\n"
    "PC1,123456789504,511101108224\r\r\n"
    "\r\r\n";

TEST(StorageInfoFromWmicOutput, TheWorkedExample) {
    const std::optional<StorageInfo> info = storage_info_from_wmic_output(WORKED_EXAMPLE);
    ASSERT_TRUE(info.has_value());
    EXPECT_EQ(info->total_gb, 476.0f);
    // 123456789504 becomes the float 123456790528 before it is scaled.
    EXPECT_EQ(info->free_gb, 114.97809600830078125f);
    EXPECT_EQ(info->storage_type, "Unknown");
}

TEST(StorageInfoFromWmicOutput, ConvertsOverTheWholeRangeAndDecodesLeniently) {
    struct Case {
        std::string stdout_bytes;
        float total_gb;
        float free_gb;
        const char* why;
    };
    const Case cases[] = {
        {"\r\r\nNode,FreeSpace,Size\r\r\nPC1,0,0\r\r\n", 0.0f, 0.0f, "a size of 0 is accepted"},
        {"\n\nPC1,1073741824,18446744073709551615\n", 0x1p34f, 1.0f, "2^64 - 1 bytes become 2^64"},
        {"\n\n\xFF\xC0PC\xED\xA0\x80,1073741824,2147483648\n", 2.0f, 1.0f,
         "bad bytes in the machine name do not matter"},
    };
    for (const auto& c : cases) {
        const std::optional<StorageInfo> info = storage_info_from_wmic_output(c.stdout_bytes);
        ASSERT_TRUE(info.has_value()) << c.why;
        EXPECT_EQ(info->total_gb, c.total_gb) << c.why;
        EXPECT_EQ(info->free_gb, c.free_gb) << c.why;
        EXPECT_EQ(info->storage_type, "Unknown") << c.why;
    }
}

TEST(StorageInfoFromDriveBytes, GivesWhatWmicWouldForTheSameCounts) {
    // The file system's own counts stand in where wmic is missing: the same bytes must give
    // the same record values as wmic printing them.
    const DriveBytes cases[] = {
        {123456789504u, 511101108224u},
        {0, 0},
        {1073741824u, 18446744073709551615u},
        {18446744073709551615u, 1},
        {(std::uint64_t{1} << 24) + 1, (std::uint64_t{1} << 53) + 1},
    };
    for (const DriveBytes& bytes : cases) {
        const StorageInfo direct = storage_info_from_drive_bytes(bytes);
        const std::optional<StorageInfo> through_wmic = storage_info_from_wmic_output(
            "\r\r\nNode,FreeSpace,Size\r\r\nPC1," + std::to_string(bytes.free_bytes) + "," +
            std::to_string(bytes.size_bytes) + "\r\r\n");
        ASSERT_TRUE(through_wmic.has_value());
        EXPECT_EQ(direct.total_gb, through_wmic->total_gb) << bytes.size_bytes;
        EXPECT_EQ(direct.free_gb, through_wmic->free_gb) << bytes.free_bytes;
        EXPECT_EQ(direct.storage_type, "Unknown");
    }
    const StorageInfo worked = storage_info_from_drive_bytes({123456789504u, 511101108224u});
    EXPECT_EQ(worked.total_gb, 476.0f);
    EXPECT_EQ(worked.free_gb, 114.97809600830078125f);
}

TEST(ParseWmicOutput, TakesFreeSpaceAndSizeFromTheFirstRowThatParses) {
    struct Case {
        std::string text;
        std::uint64_t free_bytes;
        std::uint64_t size_bytes;
        const char* why;
    };
    const Case cases[] = {
        {WORKED_EXAMPLE, 123456789504, 511101108224, "second field is free space, third is size"},
        {"\r\r\nNode,FreeSpace,Size\r\r\nPC1,,511101108224\r\r\nPC1,7,8\r\r\n", 7, 8,
         "an empty field fails and the next line is tried"},
        {"x\ny\nshort\nPC1,5\nPC1,5,6\n", 5, 6,
         "lines with fewer than three fields are passed over"},
        {"\n\nPC1,5,6,extra,fields\n", 5, 6, "fields after the third are ignored"},
        {"\n\nPC1,+42,007\n", 42, 7, "one leading plus; leading zeros"},
        {"\n\nPC1,18446744073709551615,1\n", 18446744073709551615u, 1, "the largest count"},
        {"\n\nPC1,\xC2\xA0 12\xE3\x80\x80,\t34\r\r\n", 12, 34, "Unicode white space trimmed"},
        {"\n\nPC1,1,2", 1, 2, "the last line needs no LF"},
        {"Node,FreeSpace,Size\nPC1,9,9\n\nPC1,1,2\n", 1, 2,
         "the first two lines are skipped whatever they hold"},
        {"\n\nPC1,1,2\nPC1,3,4\n", 1, 2, "later lines are not looked at"},
    };
    for (const auto& c : cases) {
        const std::optional<DriveBytes> bytes = parse_wmic_output(c.text);
        ASSERT_TRUE(bytes.has_value()) << c.why;
        EXPECT_EQ(bytes->free_bytes, c.free_bytes) << c.why;
        EXPECT_EQ(bytes->size_bytes, c.size_bytes) << c.why;
    }
}

TEST(ParseWmicOutput, GivesNothingWhenNoRowQualifies) {
    struct Case {
        std::string text;
        const char* why;
    };
    const Case cases[] = {
        {"", "empty output, e.g. only an error on standard error"},
        {"\r\r\nNode,FreeSpace,Size\r\r\n", "no line after the header"},
        {"Node,FreeSpace,Size\r\r\nPC1,123456789504,511101108224\r\r\n",
         "without the leading empty line the data line is skipped"},
        {"\n\nPC1,-42,1\n", "minus sign"},
        {"\n\nPC1,4.2,1\n", "decimal point"},
        {"\n\nPC1,4 2,1\n", "space inside"},
        {"\n\nPC1,1e9,1\n", "exponent"},
        {"\n\nPC1,+,1\n", "a lone plus"},
        {"\n\nPC1,++1,1\n", "two plus signs"},
        {"\n\nPC1,1,18446744073709551616\n", "2^64 does not fit"},
        {"\n\nPC1,1,99999999999999999999\n", "far too large"},
        {"\n\nPC1,1,0x10\n", "hexadecimal"},
        {"\n\nPC1,\xEF\xBC\x91,1\n", "a fullwidth digit is not an ASCII digit"},
        {"\n\nPC1,1\r2,3\n", "a CR not at the end of a line stays in the field"},
        {"\0\n\0\n\0P\0C\0,\0001\0,\0002\0\n"s,
         "UTF-16 text: NUL is not white space"},
    };
    for (const auto& c : cases) {
        EXPECT_FALSE(parse_wmic_output(c.text).has_value()) << c.why;
    }
}

}  // namespace
}  // namespace specprobe
