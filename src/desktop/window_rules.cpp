#include "desktop/window_rules.hpp"

namespace dorvant::desktop {

std::vector<std::string> windows_to_close_after_destroy(std::string_view destroyed,
                                                        const std::vector<std::string>& open_labels) {
  std::vector<std::string> out;
  if (destroyed != kMainWindow) return out;
  for (const auto& label : open_labels)
    if (label.starts_with(kMonitorWindowPrefix)) out.push_back(label);
  return out;
}

namespace {

std::string rule_quoted(std::string_view text) {
  std::string out = "\"";
  for (char c : text) {
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  out += '"';
  return out;
}

}  // namespace

std::string second_instance_log_line(const std::vector<std::string>& args, std::string_view cwd) {
  std::string list = "[";
  for (std::size_t i = 0; i < args.size(); ++i) {
    if (i != 0) list += ", ";
    list += rule_quoted(args[i]);
  }
  list += "]";
  std::string line = "Single instance detected: ";
  line += kProductName;
  line += ", " + list + ", ";
  line += cwd;
  return line;
}

}  // namespace dorvant::desktop
