#pragma once
// Test support: a headless runner as a child process on a folder of its own.
//
//   TempDir tmp;
//   auto runner = start_headless_runner(tmp.path(), {{"DORVANT_ADMIN_PASSWORD", kPassword}});
//                                          // data in tmp/station; xdg, run and home beside it
//   ChildProcess other(headless_runner_argv(tmp.path()), headless_runner_env(tmp.path(), extra));
//
// Every runner a test or benchmark starts gets private XDG_DATA_HOME, XDG_RUNTIME_DIR and HOME
// folders, so it never reads or writes the user's own, and plain (uncoloured) log lines.

#include <sys/types.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "tests/tools/support/child_process.hpp"

namespace dorvant::testing {

// The runner program: DORVANT_HEADLESS, else tools/dorvant-headless of the build folder the
// running program lies one folder below.
inline std::string headless_runner_path() {
  if (const char* env = std::getenv("DORVANT_HEADLESS")) return env;
  return (std::filesystem::read_symlink("/proc/self/exe").parent_path().parent_path() / "tools" / "dorvant-headless")
      .string();
}

// The runner's command line with its data in folder/station.
inline std::vector<std::string> headless_runner_argv(const std::filesystem::path& folder) {
  return {headless_runner_path(), "--data-dir", (folder / "station").string()};
}

// The runner's environment: folder/xdg, folder/run and folder/home (created, owner-only) as
// XDG_DATA_HOME, XDG_RUNTIME_DIR and HOME, and NO_COLOR; a variable of `extra` takes the place
// of these (an empty value unsets it).
inline std::map<std::string, std::string> headless_runner_env(const std::filesystem::path& folder,
                                                              std::map<std::string, std::string> extra = {}) {
  for (const auto& [name, dir] :
       {std::pair{"XDG_DATA_HOME", "xdg"}, std::pair{"XDG_RUNTIME_DIR", "run"}, std::pair{"HOME", "home"}}) {
    std::filesystem::create_directories(folder / dir);
    std::filesystem::permissions(folder / dir, std::filesystem::perms::owner_all);
    extra.emplace(name, (folder / dir).string());
  }
  extra.emplace("NO_COLOR", "1");
  return extra;
}

// A runner on `folder` with that command line and environment.
inline ChildProcess start_headless_runner(const std::filesystem::path& folder,
                                          const std::map<std::string, std::string>& extra = {}) {
  return ChildProcess(headless_runner_argv(folder), headless_runner_env(folder, extra));
}

// The station file a runner on `folder` uses (found under folder/station); empty when there is none.
inline std::filesystem::path runner_station_file(const std::filesystem::path& folder) {
  for (const auto& e : std::filesystem::recursive_directory_iterator(folder / "station"))
    if (e.path().extension() == ".db") return e.path();
  return {};
}

// Every file under `folder` that contains `needle` (a secret that no file of a runner may hold).
inline std::vector<std::string> files_containing(const std::filesystem::path& folder, std::string_view needle) {
  std::vector<std::string> out;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
    if (!entry.is_regular_file()) continue;
    std::ifstream in(entry.path(), std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (text.find(needle) != std::string::npos) out.push_back(entry.path().string());
  }
  return out;
}

// A memory field of /proc/<pid>/status ("VmRSS:", "VmHWM:") in megabytes; 0 when it cannot be read.
inline double process_status_mb(pid_t pid, std::string_view field) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(status, line);) {
    if (line.starts_with(field)) return std::strtod(line.c_str() + field.size(), nullptr) / 1024.0;
  }
  return 0;
}

// The processor time a process has used so far, user and system, in milliseconds (from
// /proc/<pid>/stat, at the clock tick's resolution); zeros when it cannot be read.
struct ProcessCpu {
  double user_ms = 0;
  double system_ms = 0;
};
inline ProcessCpu process_cpu_ms(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  const std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
  const auto paren = text.rfind(')');  // the command name may hold spaces
  if (paren == std::string::npos) return {};
  // After the name: field 3 (the state) onwards, one space apart; utime and stime are 14 and 15.
  const char* at = text.c_str() + paren + 1;
  double ticks[2] = {0, 0};
  for (int field = 3; field <= 15 && *at; ++field) {
    while (*at == ' ') ++at;
    char* end = nullptr;
    const double value = std::strtod(at, &end);
    if (field >= 14) ticks[field - 14] = value;
    at = end && end != at ? end : at + std::strcspn(at, " ");
  }
  const double per_tick = 1000.0 / static_cast<double>(::sysconf(_SC_CLK_TCK));
  return {ticks[0] * per_tick, ticks[1] * per_tick};
}

}  // namespace dorvant::testing
