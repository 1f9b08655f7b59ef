/*
 * Checks resolve_program_on_path against a fixed file set given as the exists predicate. PATH
 * entries are tried left to right and the first hit wins. Empty and relative entries such as "."
 * or "bin" are skipped even when matching files exist, and an entry's trailing slash adds no
 * second slash.
 */
#include "platform/posix_paths.hpp"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace specprobe {
namespace {

TEST(ResolveProgramOnPath, AbsoluteEntriesInOrderNeverTheCurrentDirectory) {
    const std::set<std::string> files = {"/usr/local/bin/tool", "/usr/bin/tool", "./tool", "tool",
                                         "bin/tool", "/opt/x/only"};
    const auto exists = [&](const std::string& path) { return files.count(path) != 0; };
    struct Case {
        const char* name;
        const char* path;
        std::optional<std::string> found;
    };
    // A name that already contains a slash is found without PATH; an empty name finds nothing.
    const Case cases[] = {
        {"tool", "/usr/local/bin:/usr/bin", "/usr/local/bin/tool"},
        {"tool", "/usr/bin/:/usr/local/bin", "/usr/bin/tool"},
        {"tool", ":/usr/bin", "/usr/bin/tool"},
        {"tool", "::.:bin:/usr/bin", "/usr/bin/tool"},
        {"tool", "", std::nullopt},
        {"tool", ".:bin", std::nullopt},
        {"only", "/usr/bin:/opt/x", "/opt/x/only"},
        {"missing", "/usr/bin", std::nullopt},
        {"", "/usr/bin", std::nullopt},
        {"/usr/bin/tool", "", "/usr/bin/tool"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(resolve_program_on_path(c.name, c.path, exists), c.found) << c.name << " on " << c.path;
    }
}

}  // namespace
}  // namespace specprobe
