/*
 * Starts an external command with a package path appended, collects the end of its combined output
 * through a pipe, and reports how it ended. The spawn attributes are prepared first, then a loop
 * alternates between reading the pipe and polling for the child's exit, and a final non-blocking
 * read picks up what is left. The child's exit, not the end of the pipe, ends the wait.
 */
#include "peers/updates/package_installer.hpp"

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <csignal>
#include <system_error>

extern char** environ;

namespace dorvant::updates {
namespace {

constexpr std::size_t kKeptInstallerOutput = std::size_t{16} * 1024;

// Takes the code as an argument because posix_spawnp returns its error number instead of leaving
// it in errno.
std::string installer_errno_text(int code) { return std::error_code(code, std::generic_category()).message(); }

// Owns the libc spawn objects for one launch. File actions run in the child in the order they were
// added, so the pipe must be copied onto output and error before everything above descriptor 2 is
// closed.
class SpawnSetup {
 public:
  SpawnSetup() {
    ::posix_spawn_file_actions_init(&actions_);
    ::posix_spawnattr_init(&attr_);
  }
  ~SpawnSetup() {
    ::posix_spawn_file_actions_destroy(&actions_);
    ::posix_spawnattr_destroy(&attr_);
  }
  // A copy would make two destructors destroy the same libc state.
  SpawnSetup(const SpawnSetup&) = delete;
  SpawnSetup& operator=(const SpawnSetup&) = delete;

  // Standard input from /dev/null, output and error into `out`, nothing else inherited; the
  // signal mask and the dispositions a program expects at its start.
  void prepare(int out) {
    ::posix_spawn_file_actions_addopen(&actions_, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    ::posix_spawn_file_actions_adddup2(&actions_, out, STDOUT_FILENO);
    ::posix_spawn_file_actions_adddup2(&actions_, out, STDERR_FILENO);
    ::posix_spawn_file_actions_addclosefrom_np(&actions_, STDERR_FILENO + 1);
    // A blocked signal stays blocked across exec, so the child gets an empty mask rather than the
    // calling thread's.
    sigset_t none;
    sigemptyset(&none);
    ::posix_spawnattr_setsigmask(&attr_, &none);
    sigset_t defaults;
    sigemptyset(&defaults);
    // Ignored signals stay ignored across exec. Without this reset a tool started from a process
    // that ignores SIGPIPE would ignore it too.
    for (int s : {SIGPIPE, SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGCHLD, SIGUSR1, SIGUSR2}) sigaddset(&defaults, s);
    ::posix_spawnattr_setsigdefault(&attr_, &defaults);
    ::posix_spawnattr_setflags(&attr_, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
  }
  const posix_spawn_file_actions_t* actions() const { return &actions_; }
  const posix_spawnattr_t* attr() const { return &attr_; }

 private:
  posix_spawn_file_actions_t actions_{};
  posix_spawnattr_t attr_{};
};

// Drops the oldest bytes once the limit is passed: 16000 kept plus 4096 new makes 20096, so the
// first 3712 go and 16384 stay.
void keep_tail(std::string& kept, std::string_view more) {
  kept.append(more);
  if (kept.size() > kKeptInstallerOutput) kept.erase(0, kept.size() - kKeptInstallerOutput);
}

}  // namespace

std::expected<InstallerRun, std::string> run_package_installer(const std::vector<std::string>& command,
                                                               const std::filesystem::path& package) {
  if (command.empty() || command.front().empty()) return std::unexpected(std::string("no installer command"));
  // argv points into these strings, so the package path is added before any pointer is taken and
  // `words` must stay unchanged until the spawn.
  std::vector<std::string> words = command;
  words.push_back(package.string());
  std::vector<char*> argv;
  argv.reserve(words.size() + 1);
  for (auto& w : words) argv.push_back(w.data());
  argv.push_back(nullptr);

  std::array<int, 2> pipe_ends{-1, -1};
  // O_CLOEXEC keeps both ends out of programs that other threads start meanwhile. The copies made
  // by dup2 in the child do not carry the flag.
  if (::pipe2(pipe_ends.data(), O_CLOEXEC) != 0) return std::unexpected(installer_errno_text(errno));
  SpawnSetup setup;
  setup.prepare(pipe_ends[1]);
  pid_t pid = -1;
  const int spawned = ::posix_spawnp(&pid, argv.front(), setup.actions(), setup.attr(), argv.data(), environ);
  ::close(pipe_ends[1]);
  if (spawned != 0) {
    ::close(pipe_ends[0]);
    return std::unexpected(command.front() + ": " + installer_errno_text(spawned));
  }

  // Read its output until it ends. A process the package tool left behind may keep the pipe
  // open, so the command's own end is watched as well, and what is left is read without waiting.
  InstallerRun run;
  std::array<char, 4096> block{};
  int status = 0;
  bool ended = false;
  bool reaped = false;
  bool pipe_open = true;
  while (!ended) {
    pollfd watch{pipe_ends[0], POLLIN, 0};
    // Either branch waits at most about 100 ms, which bounds how late the exit is noticed. Once
    // the pipe is closed the sleep takes over, since polling it would return at once and spin.
    const int ready = pipe_open ? ::poll(&watch, 1, 100) : (::usleep(100'000), 0);
    if (ready > 0) {
      const ssize_t n = ::read(pipe_ends[0], block.data(), block.size());
      if (n > 0) {
        keep_tail(run.output, std::string_view(block.data(), static_cast<std::size_t>(n)));
      } else if (n == 0 || errno != EINTR) {
        pipe_open = false;
      }
    }
    const pid_t waited = ::waitpid(pid, &status, WNOHANG);
    if (waited == pid) reaped = true;
    // A waitpid error other than EINTR also ends the loop, but leaves `reaped` false, so no exit
    // status is made up from `status`.
    if (reaped || (waited < 0 && errno != EINTR)) ended = true;
  }
  ::fcntl(pipe_ends[0], F_SETFL, O_NONBLOCK);
  // `n` starts at 1 only to enter the loop. An empty pipe that is still held open now gives -1
  // instead of blocking, which ends it.
  for (ssize_t n = 1; pipe_open && n > 0;) {
    n = ::read(pipe_ends[0], block.data(), block.size());
    if (n > 0) keep_tail(run.output, std::string_view(block.data(), static_cast<std::size_t>(n)));
  }
  ::close(pipe_ends[0]);
  if (!reaped)
    return std::unexpected(command.front() + ": its end could not be awaited: " + installer_errno_text(ECHILD));
  if (WIFEXITED(status)) {
    run.exit_code = WEXITSTATUS(status);
  } else if (WIFSIGNALED(status)) {
    run.exit_code = -1;
    run.signal = WTERMSIG(status);
  }
  return run;
}

}  // namespace dorvant::updates
