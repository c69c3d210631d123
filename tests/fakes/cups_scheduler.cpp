/*
 * Writes a complete cupsd configuration into a fresh temporary folder, forks cupsd on it, waits
 * until lpstat gets an answer, and afterwards drives it through the CUPS command-line tools. The
 * tools inherit CUPS_SERVER from this process's environment, which is how they reach this
 * scheduler, so it has to be set before the first of them runs. Print data comes back through
 * plain files: the capture backend appends to them and captured polls them. The destructor ends
 * the process before it deletes the folder.
 */
#include "fakes/cups_scheduler.hpp"

#include <fcntl.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>
#include <vector>

extern char** environ;

namespace dorvant::fakes {

namespace {

namespace fs = std::filesystem;

// The mode is set by a call of its own after the write, so the umask takes no bits away; helpers
// running as another user need them.
void write_text(const fs::path& path, const std::string& text, fs::perms mode) {
  std::ofstream(path) << text;
  fs::permissions(path, mode);
}

// Runs a program to its end; its exit code, or -1 when it could not start.
int run(const std::vector<std::string>& args) {
  std::vector<char*> argv;
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t quiet;
  ::posix_spawn_file_actions_init(&quiet);
  ::posix_spawn_file_actions_addopen(&quiet, 1, "/dev/null", O_WRONLY, 0);
  pid_t pid = -1;
  const int started = ::posix_spawn(&pid, argv[0], &quiet, nullptr, argv.data(), environ);
  ::posix_spawn_file_actions_destroy(&quiet);
  if (started != 0) return -1;
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// CUPS runs a backend without arguments to list its devices and with arguments to print. The sixth
// argument, when present, names the job's file; otherwise the job comes on standard input.
// DEVICE_URI is the queue's device: capture:/x/receipts.out appends to /x/receipts.out.
constexpr const char* kCaptureBackend = R"(#!/bin/sh
# capture:/path appends every job, byte for byte, to that file.
if [ $# -eq 0 ]; then echo 'direct capture "Unknown" "Capture to file"'; exit 0; fi
out="${DEVICE_URI#capture:}"
if [ -n "$6" ]; then cat "$6" >> "$out"; else cat >> "$out"; fi
)";

}  // namespace

std::unique_ptr<CupsScheduler> CupsScheduler::start(std::string* why_not) {
  const fs::path cupsd = "/usr/sbin/cupsd";
  if (!fs::exists(cupsd) || !fs::exists("/usr/sbin/lpadmin")) {
    *why_not = "cupsd or lpadmin is not installed (packages cups-daemon, cups-client)";
    return nullptr;
  }
  std::unique_ptr<CupsScheduler> s(new CupsScheduler());
  std::string pattern = (fs::temp_directory_path() / "dorvant-cups-XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr) {
    *why_not = "cannot create the scheduler's folder";
    return nullptr;
  }
  // Set only once the folder exists: an empty dir_ tells the destructor that there is nothing to
  // delete.
  s->dir_ = pattern;
  const auto& d = s->dir_;
  // The scheduler's helpers and backends run as the "lp" user: the folder must be readable.
  fs::permissions(d, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec | fs::perms::others_read |
                         fs::perms::others_exec);
  for (const char* sub : {"spool", "cache", "state", "log", "ppd", "bin/backend"}) fs::create_directories(d / sub);
  fs::create_directories(d / "tmp");
  fs::permissions(d / "tmp", fs::perms::all);
  // ServerBin points at this bin folder, so cupsd looks here for its daemon programs as well as
  // for backends; the installed ones are linked in.
  fs::create_symlink("/usr/lib/cups/daemon", d / "bin/daemon");
  write_text(d / "bin/backend/capture", kCaptureBackend,
             fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec | fs::perms::others_read |
                 fs::perms::others_exec);
  s->socket_ = d / "cups.sock";
  write_text(d / "cupsd.conf",
             "Listen " + s->socket_.string() +
                 "\nLogLevel info\nBrowsing No\n<Location />\n  Order allow,deny\n  Allow all\n</Location>\n"
                 "<Policy default>\n  <Limit All>\n    Order deny,allow\n  </Limit>\n</Policy>\n",
             fs::perms::owner_read | fs::perms::owner_write | fs::perms::others_read | fs::perms::group_read);
  write_text(d / "cups-files.conf",
             "ServerRoot " + d.string() + "\nServerBin " + (d / "bin").string() + "\nRequestRoot " +
                 (d / "spool").string() + "\nCacheDir " + (d / "cache").string() + "\nStateDir " +
                 (d / "state").string() + "\nTempDir " + (d / "tmp").string() + "\nAccessLog " +
                 (d / "log/access_log").string() + "\nErrorLog " + (d / "log/error_log").string() + "\nPageLog " +
                 (d / "log/page_log").string() + "\nSandboxing Relaxed\n",
             fs::perms::owner_read | fs::perms::owner_write | fs::perms::others_read | fs::perms::group_read);

  const std::string conf = (d / "cupsd.conf").string();
  const std::string files = (d / "cups-files.conf").string();
  // With -f cupsd stays in the foreground, so the forked pid remains the scheduler's own.
  std::vector<std::string> args{cupsd.string(), "-f", "-c", conf, "-s", files};
  // Built before the fork: the child of a threaded program may call only async-signal-safe
  // functions until execve, and allocating is not one.
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  // The scheduler ends with the test program, even one that crashed, and never holds the test
  // runner's output: an orphan cupsd on ctest's pipe kept the whole run waiting.
  const int devnull = ::open("/dev/null", O_RDWR | O_CLOEXEC);
  const pid_t parent = ::getpid();
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    // The death signal covers only a parent that dies after prctl. If it died earlier, the child
    // already has another parent, getppid differs, and the child leaves by itself.
    if (::getppid() != parent) ::_exit(127);
    for (int fd : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}) ::dup2(devnull, fd);
    ::execve(argv[0], argv.data(), environ);
    ::_exit(127);
  }
  if (devnull >= 0) ::close(devnull);
  if (pid < 0) {
    *why_not = "cupsd could not be started";
    return nullptr;
  }
  s->pid_ = pid;
  ::setenv("CUPS_SERVER", s->socket_.c_str(), 1);
  for (int i = 0; i < 600; ++i) {
    int status = 0;
    if (::waitpid(pid, &status, WNOHANG) == pid) {
      // Already reaped by the waitpid above; the destructor must not signal or wait for this pid
      // again.
      s->pid_ = -1;
      *why_not = "cupsd exited at start (it needs to run as root here); see " + (d / "log/error_log").string();
      return nullptr;
    }
    if (fs::exists(s->socket_) && run({"/usr/bin/lpstat", "-r"}) == 0) return s;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  *why_not = "cupsd did not answer within 30 s";
  return nullptr;
}

CupsScheduler::~CupsScheduler() {
  if (pid_ > 0) {
    ::kill(pid_, SIGTERM);
    int status = 0;
    ::waitpid(pid_, &status, 0);
  }
  ::unsetenv("CUPS_SERVER");
  std::error_code ignored;
  if (!dir_.empty()) fs::remove_all(dir_, ignored);
}

// Order matters to lpadmin: -E after -p enables the queue and lets it accept jobs, while before it
// the same flag asks for encryption.
void CupsScheduler::add_capture_queue(const std::string& name, bool make_default) {
  // Created beforehand and writable by all, because the backend that appends to it runs as another
  // user.
  const auto out = dir_ / (name + ".out");
  write_text(out, "",
             fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read | fs::perms::group_write |
                 fs::perms::others_read | fs::perms::others_write);
  if (run({"/usr/sbin/lpadmin", "-p", name, "-E", "-v", "capture:" + out.string()}) != 0) {
    throw std::runtime_error("lpadmin refused the queue " + name);
  }
  if (make_default && run({"/usr/sbin/lpadmin", "-d", name}) != 0) {
    throw std::runtime_error("lpadmin refused the default " + name);
  }
}

void CupsScheduler::stop_queue(const std::string& name, const std::string& reason) {
  const auto args = reason.empty() ? std::vector<std::string>{"/usr/sbin/cupsdisable", name}
                                   : std::vector<std::string>{"/usr/sbin/cupsdisable", "-r", reason, name};
  if (run(args) != 0) throw std::runtime_error("cupsdisable refused " + name);
}

void CupsScheduler::start_queue(const std::string& name) {
  if (run({"/usr/sbin/cupsenable", name}) != 0) throw std::runtime_error("cupsenable refused " + name);
}

void CupsScheduler::refuse_jobs(const std::string& name) {
  if (run({"/usr/sbin/cupsreject", name}) != 0) throw std::runtime_error("cupsreject refused " + name);
}

// Reads the whole file before looking at the clock, so a wait of zero still gives one read. When
// time runs out the short text is returned without an error, and jobs add up: after two jobs of
// 100 bytes, asking for 100 may return 200. Callers compare the content.
std::string CupsScheduler::captured(const std::string& name, std::size_t bytes, std::chrono::milliseconds wait) const {
  const auto until = std::chrono::steady_clock::now() + wait;
  std::string text;
  for (;;) {
    std::ifstream in(dir_ / (name + ".out"), std::ios::binary);
    std::ostringstream all;
    all << in.rdbuf();
    text = all.str();
    if (text.size() >= bytes || std::chrono::steady_clock::now() >= until) return text;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

}  // namespace dorvant::fakes
