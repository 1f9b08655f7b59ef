#include "platform/command_line.hpp"

#include <algorithm>
#include <cstddef>

#include "spec/text.hpp"

namespace specprobe {
namespace {

CommandError error(std::string_view message) { return CommandError{std::string(message)}; }

// The name is put in double quotes and searched for in directories, so it must be a plain file
// name: a quote would end the quoting early and shift every argument, and a separator or drive
// would reach outside the searched directories.
std::optional<CommandError> check_program_name(std::string_view program) {
    if (program.find('\0') != std::string_view::npos) return error(NUL_BYTE_MESSAGE);
    if (program.empty()) return error(INVALID_PROGRAM_NAME_MESSAGE);
    for (const char c : program) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || std::string_view("\"<>|?*\\/:").find(c) != std::string_view::npos) {
            return error(INVALID_PROGRAM_NAME_MESSAGE);
        }
    }
    return std::nullopt;
}

bool needs_quotes(std::string_view arg) {
    return arg.empty() || arg.find_first_of(" \t") != std::string_view::npos;
}

void append_quoted_argument(std::string& out, std::string_view arg) {
    const bool quoted = needs_quotes(arg);
    if (quoted) out += '"';
    std::size_t backslashes = 0;
    for (const char c : arg) {
        if (c == '\\') {
            ++backslashes;
            continue;
        }
        if (c == '"') {
            // Each backslash before a quote is doubled, then the quote itself is escaped.
            out.append(backslashes * 2 + 1, '\\');
        } else {
            out.append(backslashes, '\\');
        }
        backslashes = 0;
        out += c;
    }
    // Before the closing quote, trailing backslashes are doubled so they stay literal.
    out.append(quoted ? backslashes * 2 : backslashes, '\\');
    if (quoted) out += '"';
}

bool is_separator(char16_t c) { return c == u'\\' || c == u'/'; }

}  // namespace

std::u16string utf16_from_utf8_lenient(std::string_view bytes) {
    // After lenient decoding the text is well-formed, so the plain decoding below is exact.
    const std::string text = decode_utf8_lenient(bytes);
    std::u16string out;
    out.reserve(text.size());
    std::size_t i = 0;
    while (i < text.size()) {
        const auto lead = static_cast<unsigned char>(text[i]);
        std::size_t length = 1;
        char32_t value = lead;
        if (lead >= 0xF0) {
            length = 4;
            value = lead & 0x07u;
        } else if (lead >= 0xE0) {
            length = 3;
            value = lead & 0x0Fu;
        } else if (lead >= 0xC0) {
            length = 2;
            value = lead & 0x1Fu;
        }
        for (std::size_t k = 1; k < length; ++k) {
            value = (value << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3Fu);
        }
        i += length;
        if (value >= 0x10000) {
            value -= 0x10000;
            out += static_cast<char16_t>(0xD800 + (value >> 10));
            out += static_cast<char16_t>(0xDC00 + (value & 0x3FF));
        } else {
            out += static_cast<char16_t>(value);
        }
    }
    return out;
}

std::string executable_file_name(std::string_view program) {
    std::string name(program);
    if (name.find('.') == std::string::npos) name += ".exe";
    return name;
}

std::vector<std::u16string> split_path_variable(std::u16string_view path) {
    std::vector<std::u16string> entries;
    std::u16string entry;
    bool in_quotes = false;
    for (const char16_t c : path) {
        if (c == u'"') {
            in_quotes = !in_quotes;
        } else if (c == u';' && !in_quotes) {
            if (!entry.empty()) entries.push_back(std::move(entry));
            entry.clear();
        } else {
            entry += c;
        }
    }
    if (!entry.empty()) entries.push_back(std::move(entry));
    return entries;
}

std::u16string join_path(std::u16string_view directory, std::u16string_view file_name) {
    std::u16string path(directory);
    if (!path.empty() && !is_separator(path.back())) path += u'\\';
    path += file_name;
    return path;
}

bool is_fully_qualified_path(std::u16string_view path) {
    if (path.size() >= 2 && is_separator(path[0]) && is_separator(path[1])) return true;
    const bool drive_letter =
        path.size() >= 3 && ((path[0] >= u'A' && path[0] <= u'Z') || (path[0] >= u'a' && path[0] <= u'z'));
    return drive_letter && path[1] == u':' && is_separator(path[2]);
}

std::variant<std::u16string, CommandError> resolve_program(
    std::string_view program, const ProgramSearch& search,
    const std::function<bool(const std::u16string&)>& file_exists) {
    if (auto bad = check_program_name(program)) return *bad;
    const std::u16string file_name = utf16_from_utf8_lenient(executable_file_name(program));

    std::vector<std::u16string> directories = {search.system_directory, search.windows_directory};
    for (std::u16string& entry : split_path_variable(search.path_variable)) {
        if (is_fully_qualified_path(entry)) directories.push_back(std::move(entry));
    }
    for (const std::u16string& directory : directories) {
        if (directory.empty()) continue;
        std::u16string candidate = join_path(directory, file_name);
        if (file_exists(candidate)) return candidate;
    }
    return error(PROGRAM_NOT_FOUND_MESSAGE);
}

std::variant<std::string, CommandError> build_command_line(std::string_view program,
                                                           const std::vector<std::string>& args) {
    if (auto bad = check_program_name(program)) return *bad;
    for (const std::string& arg : args) {
        if (arg.find('\0') != std::string::npos) return error(NUL_BYTE_MESSAGE);
    }
    std::string line;
    line += '"';
    line += program;
    line += '"';
    for (const std::string& arg : args) {
        line += ' ';
        append_quoted_argument(line, arg);
    }
    return line;
}

std::optional<std::u16string> read_growing_text(
    const std::function<std::uint32_t(char16_t* buffer, std::uint32_t capacity)>& call,
    std::uint32_t initial_capacity, std::uint32_t max_capacity) {
    std::uint32_t capacity = std::max<std::uint32_t>(initial_capacity, 1);
    while (capacity <= max_capacity) {
        std::u16string buffer(capacity, u'\0');
        const std::uint32_t result = call(buffer.data(), capacity);
        if (result == 0) return std::nullopt;
        if (result < capacity) {
            buffer.resize(result);
            return buffer;
        }
        // Either the size needed (which counts the terminating NUL) or a truncated text.
        capacity = std::max(result + 1, capacity * 2);
    }
    return std::nullopt;
}

}  // namespace specprobe
