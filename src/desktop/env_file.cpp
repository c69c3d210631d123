/*
 * Finds a ".env" file upward from the working folder, reads it under strict conditions and copies
 * the permitted settings into the process environment. load_env_file runs the steps in order and
 * returns quietly at the first that gives nothing; a file that is found but refused does not
 * restart the search higher up. The environment is shared by the whole process, so load it before
 * other threads read variables.
 */
#include "desktop/env_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>

#include "desktop/command_acl.hpp"

namespace dorvant::desktop {
namespace {

// Counting \r as blank lets files with CRLF line ends parse.
std::string_view trim(std::string_view s) {
  auto first = s.find_first_not_of(" \t\r");
  if (first == std::string_view::npos) return {};
  auto last = s.find_last_not_of(" \t\r");
  return s.substr(first, last - first + 1);
}

bool valid_name(std::string_view name) {
  if (name.empty() || (name[0] >= '0' && name[0] <= '9')) return false;
  for (char c : name) {
    bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '.';
    if (!ok) return false;
  }
  return true;
}

// An unclosed or stray quote gives nothing, which ends the parse; an empty value is valid and
// gives an empty string.
std::optional<std::string> unquote(std::string_view value) {
  if (value.empty() || (value[0] != '"' && value[0] != '\'')) {
    if (value.find_first_of("\"'") != std::string_view::npos) return std::nullopt;
    return std::string(value);
  }
  char quote = value[0];
  if (value.size() < 2 || value.back() != quote) return std::nullopt;
  auto inner = value.substr(1, value.size() - 2);
  if (quote == '\'') return std::string(inner);
  std::string out;
  for (std::size_t i = 0; i < inner.size(); ++i) {
    // A backslash in last place has nothing to escape and is kept.
    if (inner[i] != '\\' || i + 1 == inner.size()) {
      out += inner[i];
      continue;
    }
    char next = inner[++i];
    out += next == 'n' ? '\n' : next;
  }
  return out;
}

}  // namespace

std::vector<std::pair<std::string, std::string>> parse_env_text(std::string_view text) {
  std::vector<std::pair<std::string, std::string>> out;
  while (!text.empty()) {
    auto end = text.find('\n');
    auto line = trim(text.substr(0, end));
    text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
    if (line.empty() || line.front() == '#') continue;
    if (line.starts_with("export ")) line = trim(line.substr(7));
    auto eq = line.find('=');
    // Stops instead of skipping the line; pairs already read are kept.
    if (eq == std::string_view::npos) break;
    auto name = trim(line.substr(0, eq));
    auto value = unquote(trim(line.substr(eq + 1)));
    if (!valid_name(name) || !value) break;
    out.emplace_back(std::string(name), std::move(*value));
  }
  return out;
}

bool allowed_env_name(std::string_view name) {
  return std::ranges::find(kEnvFileNames, name) != std::end(kEnvFileNames);
}

std::optional<std::filesystem::path> find_env_file(const std::filesystem::path& start,
                                                   const std::vector<std::filesystem::path>& page_folders) {
  const auto page_may_write = [&](const std::filesystem::path& path) {
    return std::ranges::any_of(page_folders, [&](const auto& folder) { return within_folder(path, folder); });
  };
  for (auto dir = start; !dir.empty(); dir = dir.parent_path()) {
    auto candidate = dir / ".env";
    struct stat st {};
    // stat follows links, so a link to a regular file counts. A file in a page folder is passed
    // over and the search goes on in the parent.
    if (::stat(candidate.c_str(), &st) == 0 && S_ISREG(st.st_mode) && !page_may_write(candidate)) return candidate;
    // The root is its own parent, so the loop would not end without this.
    if (dir == dir.parent_path()) break;
  }
  return std::nullopt;
}

std::optional<std::string> read_trusted_env_file(const std::filesystem::path& path) {
  // O_NONBLOCK keeps the open from hanging on a pipe. The checks then use the descriptor, so they
  // describe the very file that is read.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  std::string text;
  struct stat st {};
  const bool trusted = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::geteuid() &&
                       (st.st_mode & (S_IWGRP | S_IWOTH)) == 0 && st.st_size <= static_cast<off_t>(kEnvFileLimit);
  if (trusted) {
    // The extra byte reveals a file that grew after fstat: 65536 bytes are accepted, 65537 are
    // refused below.
    text.resize(kEnvFileLimit + 1);
    std::size_t got = 0;
    for (;;) {
      const auto n = ::read(fd, text.data() + got, text.size() - got);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      got += static_cast<std::size_t>(n);
      if (got == text.size()) break;
    }
    text.resize(got);
  }
  ::close(fd);
  if (!trusted || text.size() > kEnvFileLimit) return std::nullopt;
  return text;
}

void load_env_file() {
  std::error_code ec;
  auto cwd = std::filesystem::current_path(ec);
  if (ec) return;
  auto file = find_env_file(cwd, page_writable_folders(user_scope_folders()));
  if (!file) return;
  auto text = read_trusted_env_file(*file);
  if (!text) return;
  for (const auto& [name, value] : parse_env_text(*text)) {
    // The last argument 0 keeps existing values, so of two lines with the same name the first
    // wins.
    if (allowed_env_name(name)) ::setenv(name.c_str(), value.c_str(), 0);
  }
}

}  // namespace dorvant::desktop
