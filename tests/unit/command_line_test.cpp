#include "platform/command_line.hpp"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace specprobe {
namespace {

std::string command_line_or_error(std::string_view program, const std::vector<std::string>& args) {
    auto result = build_command_line(program, args);
    if (auto* error = std::get_if<CommandError>(&result)) return "error: " + error->message;
    return std::get<std::string>(result);
}

TEST(BuildCommandLine, QuotesArgumentsSoTheRuntimeSplitsThemBack) {
    struct Case {
        std::vector<std::string> args;
        std::string expected;
        const char* why;
    };
    const Case cases[] = {
        {{}, R"("tool")", "no arguments: just the quoted name"},
        {{"-a", "b"}, R"("tool" -a b)", "plain arguments stay bare"},
        {{""}, R"("tool" "")", "an empty argument must still count"},
        {{"a b"}, R"("tool" "a b")", "a space would split the argument"},
        {{"a\tb"}, "\"tool\" \"a\tb\"", "so would a tab"},
        {{"a\nb"}, "\"tool\" a\nb", "other white space does not split"},
        {{R"(say "hi")"}, R"("tool" "say \"hi\"")", "embedded quotes are escaped"},
        {{R"(a"b)"}, R"("tool" a\"b)", "a quote in a bare argument is escaped too"},
        {{R"(a\"b)"}, R"("tool" a\\\"b)", "backslashes before a quote are doubled"},
        {{R"(a\\"b)"}, R"("tool" a\\\\\"b)", "every one of them"},
        {{R"(C:\dir\)"}, R"("tool" C:\dir\)", "trailing backslash of a bare argument stays single"},
        {{R"(C:\my dir\)"}, R"("tool" "C:\my dir\\")", "trailing backslash before the closing quote doubles"},
        {{R"(a b\\)"}, R"("tool" "a b\\\\")", "all trailing backslashes double"},
        {{R"(a\b c)"}, R"("tool" "a\b c")", "backslashes elsewhere stay single"},
        {{"\"\""}, R"("tool" \"\")", "an argument of two quotes"},
        {{"\xC3\xA9t\xC3\xA9 \xE2\x82\xAC"}, "\"tool\" \"\xC3\xA9t\xC3\xA9 \xE2\x82\xAC\"",
         "non-ASCII text passes unchanged"},
        {{"/C", "start", "", "https://example.test/my-pc?spec=eyJ=="},
         R"("tool" /C start "" https://example.test/my-pc?spec=eyJ==)", "the browser hand-off"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(command_line_or_error("tool", c.args), c.expected) << c.why;
    }
}

TEST(BuildCommandLine, RejectsNulAndNamesThatAreNotPlainFileNames) {
    using namespace std::string_literals;
    struct Case {
        std::string program;
        std::vector<std::string> args;
        std::string expected;
    };
    const Case cases[] = {
        {"tool", {"ok", "a\0b"s}, "error: nul byte found in provided data"},
        {"tool", {"\0"s}, "error: nul byte found in provided data"},
        {"to\0ol"s, {}, "error: nul byte found in provided data"},
        // A quote would close the quoted name early and turn the rest into arguments.
        {"a\" evil \"b", {}, "error: program name is not a plain file name"},
        {"..\\tool", {}, "error: program name is not a plain file name"},
        {"dir/tool", {}, "error: program name is not a plain file name"},
        {"C:tool", {}, "error: program name is not a plain file name"},
        {"", {}, "error: program name is not a plain file name"},
        {"my tool.exe", {}, R"("my tool.exe")"},
        {"nvidia-smi", {}, R"("nvidia-smi")"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(command_line_or_error(c.program, c.args), c.expected);
    }
}

TEST(Utf16FromUtf8, ConvertsAndReplacesIllFormedBytes) {
    EXPECT_EQ(utf16_from_utf8_lenient("abc"), u"abc");
    EXPECT_EQ(utf16_from_utf8_lenient("\xC3\xA9\xE2\x82\xAC"), u"\u00E9\u20AC");
    EXPECT_EQ(utf16_from_utf8_lenient("\xF0\x9F\x98\x80"), u"\U0001F600");  // surrogate pair
    EXPECT_EQ(utf16_from_utf8_lenient("a\xFF" "b"), u"a\uFFFDb");
    EXPECT_EQ(utf16_from_utf8_lenient("\xED\xA0\x80"), u"\uFFFD\uFFFD\uFFFD");  // encoded surrogate
    EXPECT_EQ(utf16_from_utf8_lenient("\xE2\x82"), u"\uFFFD");  // truncated at the end
}

TEST(SplitPathVariable, SplitsOutsideQuotesAndDropsEmptyEntries) {
    EXPECT_EQ(split_path_variable(u""), std::vector<std::u16string>{});
    EXPECT_EQ(split_path_variable(u"C:\\a;;C:\\b;"), (std::vector<std::u16string>{u"C:\\a", u"C:\\b"}));
    EXPECT_EQ(split_path_variable(u"\"C:\\x;y\";C:\\z"), (std::vector<std::u16string>{u"C:\\x;y", u"C:\\z"}));
    EXPECT_EQ(split_path_variable(u"C:\\p\"q\"r;\"\""), std::vector<std::u16string>{u"C:\\pqr"});
}

TEST(JoinPath, AddsExactlyOneSeparator) {
    EXPECT_EQ(join_path(u"C:\\bin", u"x.exe"), u"C:\\bin\\x.exe");
    EXPECT_EQ(join_path(u"C:\\bin\\", u"x.exe"), u"C:\\bin\\x.exe");
    EXPECT_EQ(join_path(u"C:\\", u"x.exe"), u"C:\\x.exe");
    EXPECT_EQ(join_path(u"C:/bin/", u"x.exe"), u"C:/bin/x.exe");
}

// A file system that holds exactly the given files, and remembers what was asked.
struct FakeFiles {
    std::set<std::u16string> files;
    std::vector<std::u16string> asked;
    std::function<bool(const std::u16string&)> exists() {
        return [this](const std::u16string& path) {
            asked.push_back(path);
            return files.count(path) > 0;
        };
    }
};

const ProgramSearch SEARCH = {u"C:\\Windows\\system32", u"C:\\Windows",
                              u"C:\\first;;\"C:\\semi;colon\";.;tools;C:relative;\\rooted;D:\\last\\"};

std::u16string found_or_error(const std::variant<std::u16string, CommandError>& result) {
    if (auto* error = std::get_if<CommandError>(&result)) return utf16_from_utf8_lenient(error->message);
    return std::get<std::u16string>(result);
}

TEST(ResolveProgram, FirstHitInSearchOrderWins) {
    struct Case {
        std::set<std::u16string> files;
        std::u16string expected;
        const char* why;
    };
    const Case cases[] = {
        {{u"C:\\Windows\\system32\\tool.exe", u"C:\\Windows\\tool.exe", u"C:\\first\\tool.exe"},
         u"C:\\Windows\\system32\\tool.exe", "the system directory comes first"},
        {{u"C:\\Windows\\tool.exe", u"C:\\first\\tool.exe"}, u"C:\\Windows\\tool.exe",
         "then the Windows directory"},
        {{u"C:\\first\\tool.exe", u"D:\\last\\tool.exe"}, u"C:\\first\\tool.exe", "then PATH in order"},
        {{u"C:\\semi;colon\\tool.exe", u"D:\\last\\tool.exe"}, u"C:\\semi;colon\\tool.exe",
         "a quoted entry may hold a semicolon"},
        {{u"D:\\last\\tool.exe"}, u"D:\\last\\tool.exe", "a trailing backslash is not doubled"},
        {{u".\\tool.exe", u"tools\\tool.exe", u"C:relative\\tool.exe", u"\\rooted\\tool.exe", u"tool.exe"},
         u"program not found", "relative entries and the current directory are never searched"},
        {{}, u"program not found", "nothing anywhere"},
    };
    for (const Case& c : cases) {
        FakeFiles fs{c.files, {}};
        EXPECT_EQ(found_or_error(resolve_program("tool", SEARCH, fs.exists())), c.expected) << c.why;
    }
}

TEST(ResolveProgram, AsksInOrderAndSkipsDirectoriesThatCouldNotBeRead) {
    FakeFiles fs;
    const ProgramSearch search = {u"C:\\Windows\\system32", u"", u";C:\\p;"};
    EXPECT_EQ(found_or_error(resolve_program("tool", search, fs.exists())), u"program not found");
    EXPECT_EQ(fs.asked, (std::vector<std::u16string>{u"C:\\Windows\\system32\\tool.exe", u"C:\\p\\tool.exe"}));
}

TEST(ResolveProgram, AppendsExeOnlyToNamesWithoutADot) {
    struct Case {
        const char* program;
        std::u16string asked;
    };
    const Case cases[] = {
        {"wmic", u"C:\\app\\wmic.exe"},
        {"tool.com", u"C:\\app\\tool.com"},
        {"my.tool", u"C:\\app\\my.tool"},
        {"\xC3\xA9t\xC3\xA9", u"C:\\app\\\u00E9t\u00E9.exe"},
    };
    for (const Case& c : cases) {
        FakeFiles fs;
        resolve_program(c.program, {u"C:\\app", u"", u""}, fs.exists());
        EXPECT_EQ(fs.asked, std::vector<std::u16string>{c.asked}) << c.program;
    }
    FakeFiles fs;
    using namespace std::string_literals;
    EXPECT_EQ(found_or_error(resolve_program("a\0b"s, SEARCH, fs.exists())), u"nul byte found in provided data");
    EXPECT_TRUE(fs.asked.empty());
}

TEST(ReadGrowingText, GrowsUntilTheTextFits) {
    const std::u16string text(700, u'x');
    // Answers like the directory and environment queries: the size needed, with its NUL.
    int calls = 0;
    auto needs_size = [&](char16_t* buffer, std::uint32_t capacity) -> std::uint32_t {
        ++calls;
        if (capacity <= text.size()) return static_cast<std::uint32_t>(text.size() + 1);
        text.copy(buffer, text.size());
        return static_cast<std::uint32_t>(text.size());
    };
    EXPECT_EQ(read_growing_text(needs_size, 16), text);
    EXPECT_EQ(calls, 2);

    // Answers like the module file name query: a truncated text of the full capacity.
    auto truncates = [&](char16_t* buffer, std::uint32_t capacity) -> std::uint32_t {
        const std::size_t n = std::min<std::size_t>(capacity, text.size());
        text.copy(buffer, n);
        return static_cast<std::uint32_t>(n);
    };
    EXPECT_EQ(read_growing_text(truncates, 16), text);

    EXPECT_EQ(read_growing_text([](char16_t*, std::uint32_t) -> std::uint32_t { return 0; }), std::nullopt);
    // A call that never fits ends as a failure instead of growing without bound.
    EXPECT_EQ(read_growing_text([](char16_t*, std::uint32_t capacity) { return capacity; }, 16, 4096),
              std::nullopt);
}

}  // namespace
}  // namespace specprobe
