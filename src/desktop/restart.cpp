/*
 * Records how the process was started, checks whether that start can be repeated, and repeats it
 * with execve in the same process. The steps share nothing but the ProgramStart value: capture
 * fills it, restart_refusal tests its path, and restart_in_place turns its strings into the
 * pointer arrays execve needs. capture has to run before the environment changes, since the later
 * steps use what it recorded.
 */
#include "desktop/restart.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <linux/close_range.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <system_error>

extern char** environ;

namespace dorvant::desktop {
namespace {

std::string restart_errno_text(int code) { return std::error_code(code, std::generic_category()).message(); }

// Every descriptor above standard error closes at the exec: the new start opens its own.
void close_on_exec_above_stderr() {
  // This marks descriptors from 3 upwards instead of closing them, so they still work if the
  // execve fails. When the call is refused, the loop below marks them one at a time.
  if (::syscall(SYS_close_range, 3U, ~0U, CLOSE_RANGE_CLOEXEC) == 0) return;
  DIR* dir = ::opendir("/proc/self/fd");
  if (dir == nullptr) return;
  const int own = ::dirfd(dir);
  while (const dirent* entry = ::readdir(dir)) {
    char* end = nullptr;
    const long fd = std::strtol(entry->d_name, &end, 10);
    if (end == entry->d_name || *end != '\0' || fd <= 2 || fd == own) continue;
    const int flags = ::fcntl(static_cast<int>(fd), F_GETFD);
    if (flags >= 0) ::fcntl(static_cast<int>(fd), F_SETFD, flags | FD_CLOEXEC);
  }
  ::closedir(dir);
}

}  // namespace

ProgramStart ProgramStart::capture(int argc, char** argv) {
  ProgramStart start;
  std::error_code ec;
  auto self = std::filesystem::read_symlink("/proc/self/exe", ec);
  start.executable = ec ? std::string(argc > 0 ? argv[0] : "") : self.string();
  for (int i = 0; i < argc; ++i) start.args.emplace_back(argv[i]);
  for (char** e = environ; e != nullptr && *e != nullptr; ++e) start.environment.emplace_back(*e);
  return start;
}

std::optional<std::string> restart_refusal(const ProgramStart& start) {
  if (start.executable.empty() || start.executable.front() != '/') return "the program's own path is not known";
  if (::access(start.executable.c_str(), X_OK) != 0)
    return "the program cannot be started from " + start.executable + ": " + restart_errno_text(errno);
  return std::nullopt;
}

std::string restart_in_place(const ProgramStart& start) {
  // execve takes pointers to writable text, and `start` is const, so the strings are copied. The
  // copies must not change once their data() pointers are taken.
  std::vector<std::string> args = start.args;
  if (args.empty()) args.push_back(start.executable);
  std::vector<std::string> environment = start.environment;
  std::vector<char*> argv;
  argv.reserve(args.size() + 1);
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  std::vector<char*> envp;
  envp.reserve(environment.size() + 1);
  for (auto& e : environment) envp.push_back(e.data());
  envp.push_back(nullptr);
  close_on_exec_above_stderr();
  ::execve(start.executable.c_str(), argv.data(), envp.data());
  return "the program could not be started again from " + start.executable + ": " + restart_errno_text(errno);
}

}  // namespace dorvant::desktop
