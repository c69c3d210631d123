/*
 * Fills the process environment from a settings file. load_env_file takes the path from
 * find_env_file, reads the whole file and hands the text to parse_env_text, which checks it line
 * by line with trim, valid_name and unquote. Failures end in an early return or a shorter list, so
 * the caller sees no error. setenv changes state of the whole process, so the load belongs before
 * other threads read the environment.
 */
#include "platform/desktop/env_file.hpp"

#include <cstdlib>
#include <fstream>
#include <iterator>

namespace dorvant::desktop {
namespace {

std::string_view trim(std::string_view s) {
  // Counting "\r" as blank lets a file with CRLF line ends parse like one with plain newlines.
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

std::optional<std::string> unquote(std::string_view value) {
  if (value.empty() || (value[0] != '"' && value[0] != '\'')) {
    // A quote inside an unquoted value, as in ab"c, makes the whole line unreadable.
    if (value.find_first_of("\"'") != std::string_view::npos) return std::nullopt;
    return std::string(value);
  }
  char quote = value[0];
  if (value.size() < 2 || value.back() != quote) return std::nullopt;
  auto inner = value.substr(1, value.size() - 2);
  if (quote == '\'') return std::string(inner);
  std::string out;
  for (std::size_t i = 0; i < inner.size(); ++i) {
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
    // Stops instead of skipping: pairs already read are kept, later lines are not looked at.
    if (eq == std::string_view::npos) break;
    auto name = trim(line.substr(0, eq));
    auto value = unquote(trim(line.substr(eq + 1)));
    if (!valid_name(name) || !value) break;
    out.emplace_back(std::string(name), std::move(*value));
  }
  return out;
}

std::optional<std::filesystem::path> find_env_file(const std::filesystem::path& start) {
  std::error_code ec;
  for (auto dir = start; !dir.empty(); dir = dir.parent_path()) {
    auto candidate = dir / ".env";
    if (std::filesystem::is_regular_file(candidate, ec)) return candidate;
    // The root folder is its own parent, so the walk would not end without this.
    if (dir == dir.parent_path()) break;
  }
  return std::nullopt;
}

void load_env_file() {
  std::error_code ec;
  auto cwd = std::filesystem::current_path(ec);
  if (ec) return;
  auto file = find_env_file(cwd);
  if (!file) return;
  std::ifstream in(*file, std::ios::binary);
  if (!in) return;
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // The final 0 keeps a variable that is already set; of two lines with the same name, the first
  // therefore wins.
  for (const auto& [name, value] : parse_env_text(text)) ::setenv(name.c_str(), value.c_str(), 0);
}

}  // namespace dorvant::desktop
