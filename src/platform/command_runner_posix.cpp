// POSIX body of the command runner: posix_spawn with the program looked up on PATH (never the
// current directory), standard input from /dev/null, both output pipes drained together with
// poll, and every descriptor of ours close-on-exec so a child inherits only its three.

#include "platform/command_runner.hpp"

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdlib>
#include <string>
#include <utility>

#include "platform/posix_paths.hpp"
#include "platform/unique_fd.hpp"

extern char** environ;

namespace specprobe {
namespace {

struct Pipe {
    UniqueFd read_end;
    UniqueFd write_end;
};

bool make_pipe(Pipe& pipe) {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) return false;
    pipe.read_end = UniqueFd(fds[0]);
    pipe.write_end = UniqueFd(fds[1]);
    return true;
}

class SpawnFileActions {
public:
    SpawnFileActions() { ok_ = ::posix_spawn_file_actions_init(&actions_) == 0; }
    SpawnFileActions(const SpawnFileActions&) = delete;
    SpawnFileActions& operator=(const SpawnFileActions&) = delete;
    ~SpawnFileActions() {
        if (ok_) ::posix_spawn_file_actions_destroy(&actions_);
    }
    bool ok() const { return ok_; }
    // dup2 onto a standard descriptor; the duplicate loses close-on-exec, the original keeps it.
    bool dup_to(int fd, int target) {
        return ok_ && ::posix_spawn_file_actions_adddup2(&actions_, fd, target) == 0;
    }
    // Closes every other descriptor in the child, also those this process inherited without
    // close-on-exec from whoever started it.
    bool close_the_rest() {
#if defined(__GLIBC__) && (__GLIBC__ > 2 || (__GLIBC__ == 2 && __GLIBC_MINOR__ >= 34))
        return ok_ && ::posix_spawn_file_actions_addclosefrom_np(&actions_, 3) == 0;
#else
        return ok_;
#endif
    }
    posix_spawn_file_actions_t* get() { return &actions_; }

private:
    posix_spawn_file_actions_t actions_{};
    bool ok_ = false;
};

bool is_executable_file(const std::string& path) {
    struct stat info{};
    return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) && ::access(path.c_str(), X_OK) == 0;
}

struct Prepared {
    std::string path;
    std::vector<std::string> argv_storage;
    std::vector<char*> argv;
};

std::optional<CommandError> prepare(std::string_view program, const std::vector<std::string>& args,
                                    Prepared& out) {
    if (program.find('\0') != std::string_view::npos) {
        return CommandError{"nul byte found in provided data"};
    }
    for (const std::string& arg : args) {
        if (arg.find('\0') != std::string::npos) return CommandError{"nul byte found in provided data"};
    }
    const char* path_variable = std::getenv("PATH");
    const std::optional<std::string> found =
        resolve_program_on_path(program, path_variable ? path_variable : "", is_executable_file);
    if (!found) return CommandError{"program not found"};
    out.path = *found;
    out.argv_storage.reserve(args.size() + 1);
    out.argv_storage.emplace_back(program);
    out.argv_storage.insert(out.argv_storage.end(), args.begin(), args.end());
    for (std::string& arg : out.argv_storage) out.argv.push_back(arg.data());
    out.argv.push_back(nullptr);
    return std::nullopt;
}

// One output stream of the child, read as far as is available; false once it has ended.
struct Sink {
    std::string* kept;
    std::uint64_t* dropped;
};

bool drain_once(int fd, const Sink& into) {
    std::array<char, 65536> buffer;
    for (;;) {
        const ssize_t n = ::read(fd, buffer.data(), buffer.size());
        if (n > 0) {
            keep_captured(*into.kept, *into.dropped, std::string_view(buffer.data(), static_cast<std::size_t>(n)));
            return true;
        }
        if (n < 0 && errno == EINTR) continue;
        return false;  // end of file, or an error we cannot recover from: the stream is over
    }
}

std::uint32_t exit_code_from_status(int status) {
    if (WIFEXITED(status)) return static_cast<std::uint32_t>(WEXITSTATUS(status));
    if (WIFSIGNALED(status)) return 128u + static_cast<std::uint32_t>(WTERMSIG(status));
    return 255u;
}

}  // namespace

std::variant<CapturedOutput, CommandError> run_and_capture(std::string_view program,
                                                           const std::vector<std::string>& args,
                                                           std::uint32_t /*creation_flags*/) {
    Prepared prepared;
    if (auto error = prepare(program, args, prepared)) return *error;

    UniqueFd null_input(::open("/dev/null", O_RDONLY | O_CLOEXEC));
    Pipe out_pipe;
    Pipe err_pipe;
    if (!null_input || !make_pipe(out_pipe) || !make_pipe(err_pipe)) {
        return CommandError{"cannot create pipes"};
    }
    SpawnFileActions actions;
    if (!actions.dup_to(null_input.get(), STDIN_FILENO) ||
        !actions.dup_to(out_pipe.write_end.get(), STDOUT_FILENO) ||
        !actions.dup_to(err_pipe.write_end.get(), STDERR_FILENO) || !actions.close_the_rest()) {
        return CommandError{"cannot prepare the child's standard streams"};
    }
    pid_t pid = 0;
    const int spawned = ::posix_spawn(&pid, prepared.path.c_str(), actions.get(), nullptr,
                                      prepared.argv.data(), environ);
    if (spawned != 0) return CommandError{"cannot start program", false, static_cast<std::uint32_t>(spawned)};
    null_input.reset();
    out_pipe.write_end.reset();
    err_pipe.write_end.reset();

    CapturedOutput captured;
    std::array<pollfd, 2> fds{{{out_pipe.read_end.get(), POLLIN, 0}, {err_pipe.read_end.get(), POLLIN, 0}}};
    const std::array<Sink, 2> sinks{{{&captured.stdout_bytes, &captured.stdout_dropped},
                                     {&captured.stderr_bytes, &captured.stderr_dropped}}};
    int open_streams = 2;
    while (open_streams > 0) {
        const int ready = ::poll(fds.data(), fds.size(), -1);
        if (ready < 0) {
            if (errno == EINTR) continue;
            break;
        }
        for (std::size_t i = 0; i < fds.size(); ++i) {
            if (fds[i].fd < 0 || fds[i].revents == 0) continue;
            if (!drain_once(fds[i].fd, sinks[i])) {
                fds[i].fd = -1;
                --open_streams;
            }
        }
    }

    int status = 0;
    pid_t waited = 0;
    do {
        waited = ::waitpid(pid, &status, 0);
    } while (waited < 0 && errno == EINTR);
    if (waited != pid) return CommandError{"waiting for the program failed", true};
    captured.exit_code = exit_code_from_status(status);
    return captured;
}

std::optional<CommandError> spawn_detached(std::string_view program, const std::vector<std::string>& args,
                                           std::uint32_t /*creation_flags*/) {
    Prepared prepared;
    if (auto error = prepare(program, args, prepared)) return error;

    // A detached child must not hold our standard streams open: whoever reads our output would
    // otherwise wait for the browser to end. It gets /dev/null for all three.
    UniqueFd null_device(::open("/dev/null", O_RDWR | O_CLOEXEC));
    SpawnFileActions actions;
    if (!null_device || !actions.dup_to(null_device.get(), STDIN_FILENO) ||
        !actions.dup_to(null_device.get(), STDOUT_FILENO) ||
        !actions.dup_to(null_device.get(), STDERR_FILENO) || !actions.close_the_rest()) {
        return CommandError{"cannot prepare the child's standard streams"};
    }
    posix_spawnattr_t attributes;
    if (::posix_spawnattr_init(&attributes) != 0) return CommandError{"cannot start program"};
    // Its own session, so a terminal closing behind us does not take the browser with it.
    ::posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID);
    pid_t pid = 0;
    const int result = ::posix_spawn(&pid, prepared.path.c_str(), actions.get(), &attributes,
                                     prepared.argv.data(), environ);
    ::posix_spawnattr_destroy(&attributes);
    if (result != 0) return CommandError{"cannot start program", false, static_cast<std::uint32_t>(result)};
    return std::nullopt;
}

}  // namespace specprobe
