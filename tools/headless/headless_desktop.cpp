#include "tools/headless/headless_desktop.hpp"

#include <cstdio>

namespace dorvant::headless {

void HeadlessDesktop::emit(std::string_view event, std::string_view payload_json) { sink_(event, payload_json); }

bool HeadlessDesktop::set_title(std::string_view window_label, std::string_view title, std::string& error) {
  if (window_label != "main") {
    error = "window not found: " + std::string(window_label);
    return false;
  }
  std::lock_guard lock(mutex_);
  title_ = title;
  return true;
}

std::vector<std::string> HeadlessDesktop::windows() { return {"main"}; }

void HeadlessDesktop::show_message(std::string_view title, std::string_view text) {
  std::string line = "[message] " + std::string(title) + ": " + std::string(text) + "\n";
  std::fwrite(line.data(), 1, line.size(), stderr);
}

std::string HeadlessDesktop::title() const {
  std::lock_guard lock(mutex_);
  return title_;
}

}  // namespace dorvant::headless
