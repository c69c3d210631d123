#pragma once
// Test support: a program run as a child with pipes on its standard input and output.
// Header-only so that the window tests, the runner tests and the benchmarks share it.

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "tests/support/scoped_env.hpp"

extern char** environ;

namespace dorvant::testing {

// A folder `name` in `dir`, created with owner-only access.
inline std::filesystem::path make_dir(const TempDir& dir, const std::string& name) {
  auto path = dir.path() / name;
  std::filesystem::create_directories(path);
  std::filesystem::permissions(path, std::filesystem::perms::owner_all);
  return path;
}

class ChildProcess {
 public:
  using Clock = std::chrono::steady_clock;

  // Runs argv[0] with the current environment, `env` set over it (an empty value unsets).
  // `own_group`: the child leads a process group of its own, so a test can wait for every
  // process it started (a web view's helper processes outlive the window by a moment).
  ChildProcess(const std::vector<std::string>& argv, const std::map<std::string, std::string>& env = {},
               bool own_group = false)
      : own_group_(own_group) {
    // A child that has ended makes writes fail (EPIPE) instead of ending the test program.
    ::signal(SIGPIPE, SIG_IGN);
    int in[2], out[2];
    if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0) std::abort();
    std::map<std::string, std::string> vars;
    for (char** e = environ; *e; ++e) {
      std::string_view entry(*e);
      auto eq = entry.find('=');
      if (eq != std::string_view::npos) vars[std::string(entry.substr(0, eq))] = std::string(entry.substr(eq + 1));
    }
    for (const auto& [k, v] : env) {
      if (v.empty())
        vars.erase(k);
      else
        vars[k] = v;
    }
    std::vector<std::string> env_text;
    for (const auto& [k, v] : vars) env_text.push_back(k + "=" + v);
    std::vector<char*> envp, args;
    for (auto& e : env_text) envp.push_back(e.data());
    envp.push_back(nullptr);
    std::vector<std::string> argv_copy = argv;
    for (auto& a : argv_copy) args.push_back(a.data());
    args.push_back(nullptr);
    pid_ = ::fork();
    if (pid_ == 0) {
      if (own_group) ::setpgid(0, 0);
      ::dup2(in[0], STDIN_FILENO);
      ::dup2(out[1], STDOUT_FILENO);
      ::execve(args[0], args.data(), envp.data());
      ::_exit(127);
    }
    ::close(in[0]);
    ::close(out[1]);
    stdin_ = in[1];
    stdout_ = out[0];
  }

  ~ChildProcess() {
    close_stdin();
    if (running()) {
      ::kill(pid_, SIGKILL);
      wait_exit(std::chrono::seconds(10));
    }
    if (own_group_) ::kill(-pid_, SIGKILL);
    if (stdout_ >= 0) ::close(stdout_);
  }
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  pid_t pid() const { return pid_; }
  bool running() const { return !exit_code_; }

  void write(std::string_view text) {
    while (!text.empty() && stdin_ >= 0) {
      auto n = ::write(stdin_, text.data(), text.size());
      if (n <= 0) return;
      text.remove_prefix(static_cast<std::size_t>(n));
    }
  }
  void write_line(std::string_view text) { write(std::string(text) + "\n"); }
  void close_stdin() {
    if (stdin_ >= 0) ::close(stdin_);
    stdin_ = -1;
  }

  // The next line of standard output, or nothing when none came in time (or it ended).
  std::optional<std::string> read_line(std::chrono::milliseconds timeout) {
    std::string line;
    if (!read_line(line, timeout)) return std::nullopt;
    return line;
  }

  // The same, the line put in `line` (false: none came in time, or it ended). A line that is all
  // the reader holds is swapped in, and the room `line` had is kept for the lines after: a caller
  // reading long lines over and over with one string moves no text beyond the pipe's and touches
  // no new memory.
  bool read_line(std::string& line, std::chrono::milliseconds timeout) {
    auto deadline = Clock::now() + timeout;
    for (;;) {
      auto nl = buffer_.find('\n', scanned_);
      if (nl != std::string::npos) {
        if (nl + 1 == buffer_.size()) {  // the whole buffer: taken, not copied
          buffer_.pop_back();
          line.clear();
          std::swap(line, buffer_);
        } else {
          line.assign(buffer_, 0, nl);
          buffer_.erase(0, nl + 1);
        }
        scanned_ = 0;
        if (keep_seen_) seen_.push_back(line);
        return true;
      }
      scanned_ = buffer_.size();  // a long line is searched once, not again with every chunk
      if (stdout_ < 0 && !buffer_.empty()) {
        scanned_ = 0;
        seen_.push_back(buffer_);
        line.clear();
        std::swap(line, buffer_);
        return true;
      }
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
      if (left <= 0 || stdout_ < 0) return false;
      pollfd pfd{stdout_, POLLIN, 0};
      if (::poll(&pfd, 1, static_cast<int>(left)) <= 0) continue;
      // Read straight into the buffer's free room (at least kReadRoom), which grows by doubling.
      const std::size_t held = buffer_.size();
      const std::size_t room = std::max(kReadRoom, buffer_.capacity() - held);
      ssize_t n = 0;
      buffer_.resize_and_overwrite(held + room, [&](char* text, std::size_t) {
        n = ::read(stdout_, text + held, room);
        return held + static_cast<std::size_t>(std::max<ssize_t>(n, 0));
      });
      if (n <= 0) {
        ::close(stdout_);
        stdout_ = -1;
        continue;
      }
    }
  }

  // Asks the kernel for a pipe of `bytes` on the child's standard output (fewer wake-ups for
  // long answers); false when it refuses.
  bool widen_output_pipe(int bytes) { return stdout_ >= 0 && ::fcntl(stdout_, F_SETPIPE_SZ, bytes) >= bytes; }

  // Reads lines until one satisfies `match`; that line, or nothing on timeout.
  [[nodiscard]] std::optional<std::string> wait_for(const std::function<bool(const std::string&)>& match,
                                                    std::chrono::milliseconds timeout) {
    auto deadline = Clock::now() + timeout;
    while (Clock::now() < deadline) {
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
      auto line = read_line(left);
      if (!line) {
        if (stdout_ < 0) return std::nullopt;
        continue;
      }
      if (match(*line)) return line;
    }
    return std::nullopt;
  }
  [[nodiscard]] std::optional<std::string> wait_for_text(std::string_view text, std::chrono::milliseconds timeout) {
    return wait_for([text](const std::string& line) { return line.find(text) != std::string::npos; }, timeout);
  }

  // Every line read so far (unless keeping them was turned off: a benchmark reading long
  // answers over and over).
  const std::vector<std::string>& seen() const { return seen_; }
  void keep_seen(bool keep) { keep_seen_ = keep; }
  bool saw(std::string_view text) const {
    for (const auto& line : seen_)
      if (line.find(text) != std::string::npos) return true;
    return false;
  }

  // For a child started with `own_group`, after wait_exit saw it end: true once no process of its
  // group is left, false at the timeout.
  bool wait_group_gone(std::chrono::milliseconds timeout) const {
    if (!own_group_) return true;
    if (!exit_code_) return false;  // the child itself first (wait_exit), so its code is kept
    const auto deadline = Clock::now() + timeout;
    // Reaped here when this process took the group's orphans (PR_SET_CHILD_SUBREAPER); a
    // zombie still counts as one of the group.
    while ((::waitpid(-pid_, nullptr, WNOHANG) > 0) || ::kill(-pid_, 0) == 0 || errno != ESRCH) {
      if (Clock::now() >= deadline) return false;
      ::usleep(10000);
    }
    return true;
  }

  // The exit code (128 + signal when killed), or nothing when it still runs at the timeout.
  std::optional<int> wait_exit(std::chrono::milliseconds timeout) {
    auto deadline = Clock::now() + timeout;
    while (!exit_code_) {
      int status = 0;
      auto r = ::waitpid(pid_, &status, WNOHANG);
      if (r == pid_) {
        exit_code_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        break;
      }
      if (Clock::now() >= deadline) break;
      ::usleep(10000);
    }
    return exit_code_;
  }

 private:
  bool own_group_ = false;
  pid_t pid_ = -1;
  int stdin_ = -1;
  int stdout_ = -1;
  static constexpr std::size_t kReadRoom = 65536;
  std::string buffer_;
  std::size_t scanned_ = 0;  // bytes of buffer_ known to hold no line feed
  std::vector<std::string> seen_;
  bool keep_seen_ = true;
  std::optional<int> exit_code_;
};

// Runs a command through /bin/sh and returns its standard output; nothing on failure.
inline std::optional<std::string> shell_output(const std::string& command) {
  ChildProcess child({"/bin/sh", "-c", command});
  std::string out;
  while (auto line = child.read_line(std::chrono::seconds(30))) out += *line + "\n";
  auto code = child.wait_exit(std::chrono::seconds(30));
  if (!code || *code != 0) return std::nullopt;
  return out;
}

}  // namespace dorvant::testing
