/*
 * Works out where the program keeps its data and cache, moves folders from earlier places there
 * and closes them to other users. The path functions build on one another: the XDG variable or
 * HOME gives the base, and the identifier and subfolder names are added to it.
 * adopt_earlier_folders has to run before make_own_folders_private, because the latter creates the
 * webkit folders and move_folder treats an existing target as taken. Both collect their messages
 * as lines and carry on after a failure, so one folder that cannot be handled does not stop the
 * others.
 */
#include "platform/known_folders.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <system_error>

#include "platform/private_file.hpp"
#include "shared/types/try.hpp"

namespace dorvant::platform {

namespace {

namespace fs = std::filesystem;

std::string env_or_empty(const char* name) {
  const char* v = std::getenv(name);
  return v ? std::string(v) : std::string{};
}

// A variable that is unset, empty or relative is passed over. With XDG_CACHE_HOME=cache and
// HOME=/home/u the result is /home/u/.cache.
std::expected<fs::path, std::string> cache_home() {
  const fs::path xdg = env_or_empty("XDG_CACHE_HOME");
  if (!xdg.empty() && xdg.is_absolute()) return xdg;
  const fs::path home = env_or_empty("HOME");
  if (!home.empty() && home.is_absolute()) return home / ".cache";
  return std::unexpected(std::string("unknown path: neither XDG_CACHE_HOME nor HOME is set"));
}

bool is_folder(const fs::path& p) {
  std::error_code ec;
  // symlink_status does not follow links, so a link to a folder is no folder here, and the callers
  // neither move nor remove anything through it. A path that cannot be examined also gives false.
  return fs::is_directory(fs::symlink_status(p, ec));
}

// Removes `dir` when it is an empty folder; its parent too when that is `parent_too` and empty.
void remove_if_empty(const fs::path& dir, const fs::path& parent_too = {}) {
  std::error_code ec;
  if (is_folder(dir) && fs::is_empty(dir, ec)) fs::remove(dir, ec);
  // Looked at after the removal above, since taking away `dir` may be what empties the parent.
  if (!parent_too.empty() && is_folder(parent_too) && fs::is_empty(parent_too, ec)) fs::remove(parent_too, ec);
}

std::string moved_text(std::string_view what, const fs::path& from, const fs::path& to) {
  return std::string(what).append(" from ").append(from.string()).append(" to ").append(to.string());
}

std::string failed(std::string_view what, const fs::path& from, const fs::path& to, std::string_view why) {
  return "Could not move " + moved_text(what, from, to).append(": ").append(why);
}

// Each file of `from` into `to` (made when missing), never over a file already there.
void move_log_files(const fs::path& from, const fs::path& to, std::vector<std::string>& lines) {
  if (!is_folder(from)) return;
  if (auto made = create_private_dirs(to); !made) {
    lines.push_back(failed("the earlier log files", from, to, made.error().message));
    return;
  }
  std::error_code ec;
  std::vector<fs::path> files;
  // The names are collected first because renaming entries while the iterator runs could make it
  // skip or repeat some.
  for (const auto& entry : fs::directory_iterator(from, ec)) files.push_back(entry.path());
  std::size_t moved = 0;
  for (const auto& file : files) {
    fs::path target = to / file.filename();
    // If app.log is taken, the file becomes app.log.earlier; if that is taken as well, it stays in
    // the old folder, which then is not removed. rename would replace an existing target without
    // asking, so both checks must come before it.
    if (fs::exists(fs::symlink_status(target, ec))) target += ".earlier";
    if (fs::exists(fs::symlink_status(target, ec))) continue;
    fs::rename(file, target, ec);
    if (ec) {
      lines.push_back(failed("the log file", file, target, ec.message()));
      continue;
    }
    ++moved;
  }
  if (moved > 0) lines.push_back("Moved " + moved_text(std::to_string(moved) + " earlier log file(s)", from, to));
  remove_if_empty(from, from.parent_path());
}

// The folder `from` as `to`, when `to` is not there yet; `drop_when_taken`: remove `from` when
// `to` is (a cache).
void move_folder(std::string_view what, const fs::path& from, const fs::path& to, bool drop_when_taken,
                 std::vector<std::string>& lines) {
  if (!is_folder(from)) return;
  std::error_code ec;
  // Even a link that points nowhere counts as taken, because the link itself is examined.
  if (fs::exists(fs::symlink_status(to, ec))) {
    if (drop_when_taken) fs::remove_all(from, ec);
    return;
  }
  // Only the parent is made: `to` itself has to come into being through the rename.
  if (auto made = create_private_dirs(to.parent_path()); !made) {
    lines.push_back(failed(what, from, to, made.error().message));
    return;
  }
  // A rename cannot cross file systems. In that case the old folder stays whole and the failure is
  // reported.
  fs::rename(from, to, ec);
  if (ec) {
    lines.push_back(failed(what, from, to, ec.message()));
    return;
  }
  lines.push_back("Moved " + moved_text(what, from, to));
}

// Makes `dir` (mode 0700) when missing; brings it to 0700 when it is a folder of the user's own
// that others may enter or read.
void make_private(const fs::path& dir, std::vector<std::string>& lines) {
  if (auto made = create_private_dirs(dir); !made) {
    lines.push_back("Could not create " + dir.string() + ": " + made.error().message);
    return;
  }
  struct stat st {};
  if (::lstat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::geteuid()) return;
  const auto mode = st.st_mode & 07777;
  // Only the group and other bits matter: 0755 & 077 is 055, so the folder is changed, while 0700
  // and 0500 give 0 and are left alone.
  if ((mode & 077) == 0) return;
  if (::chmod(dir.c_str(), 0700) != 0) {
    lines.push_back("Could not make " + dir.string() + " private: " + std::strerror(errno));
    return;
  }
  char octal[8];
  // The mask 07777 limits the mode to four octal digits, which fit the buffer with their end mark.
  std::snprintf(octal, sizeof octal, "%04o", static_cast<unsigned>(mode));
  lines.push_back("Made " + dir.string() + " private (mode " + octal + " → 0700)");
}

}  // namespace

std::expected<fs::path, std::string> roaming_app_data_dir() {
  // The XDG rules ignore a relative XDG_DATA_HOME.
  const fs::path xdg = env_or_empty("XDG_DATA_HOME");
  if (!xdg.empty() && xdg.is_absolute()) return xdg;
  const fs::path home = env_or_empty("HOME");
  if (!home.empty() && home.is_absolute()) return home / ".local" / "share";
  return std::unexpected(std::string("unknown path: neither XDG_DATA_HOME nor HOME is set"));
}

// Cannot fail: without a data folder it falls back to the working folder, and to a relative path
// if even that is unknown.
fs::path log_dir() {
  if (auto data = app_data_dir()) return *data / "logs";
  std::error_code ec;
  auto cwd = fs::current_path(ec);
  return ec ? fs::path("logs") : cwd / "logs";
}

std::expected<fs::path, std::string> app_data_dir() {
  return DORVANT_TRY(roaming_app_data_dir()) / std::string(kAppIdentifier);
}

std::expected<fs::path, std::string> app_cache_dir() { return DORVANT_TRY(cache_home()) / std::string(kAppIdentifier); }

std::expected<fs::path, std::string> web_data_dir() { return DORVANT_TRY(app_data_dir()) / "webkit"; }

std::expected<fs::path, std::string> web_cache_dir() { return DORVANT_TRY(app_cache_dir()) / "webkit"; }

std::vector<std::string> make_own_folders_private() {
  std::vector<fs::path> own;  // each folder after the one that holds it
  // Data and cache are looked up separately, so the one is still handled when the other has no
  // path.
  if (const auto data = app_data_dir()) own.insert(own.end(), {*data, log_dir(), *data / "webkit"});
  if (const auto cache = app_cache_dir()) own.insert(own.end(), {*cache, *cache / "webkit"});
  std::vector<std::string> lines;
  for (const auto& dir : own) make_private(dir, lines);
  return lines;
}

std::vector<std::string> adopt_earlier_folders() {
  std::vector<std::string> lines;
  const auto roaming = roaming_app_data_dir();
  if (!roaming) return lines;
  // "Dorvant" here and "dorvant" below are two different folders, as file names on Linux are
  // case-sensitive.
  move_log_files(*roaming / "Dorvant" / "logs", log_dir(), lines);
  // The flag is false for stored data, which cannot be fetched again and so stays in the old place
  // when the new one is taken; the cache below passes true and is deleted then. A moved folder
  // keeps its old mode until make_own_folders_private tightens it.
  if (auto web = web_data_dir()) move_folder("the web view's stored data", *roaming / "dorvant", *web, false, lines);
  const auto cache = cache_home();
  const auto web_cache = web_cache_dir();
  if (cache && web_cache) move_folder("the web view's cache", *cache / "dorvant", *web_cache, true, lines);
  return lines;
}

}  // namespace dorvant::platform
