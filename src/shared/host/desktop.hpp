#pragma once
// The host's side of the seam between the core and whatever hosts it (the GTK desktop shell,
// the headless runner, a test).

#include <string>
#include <string_view>
#include <vector>

namespace dorvant::host {

// What the core needs of the desktop shell. Tests use a recording fake.
class Desktop {
 public:
  virtual ~Desktop() = default;
  // Sends an event with a JSON payload text to every window. Callable from any thread.
  virtual void emit(std::string_view event, std::string_view payload_json) = 0;
  // Sets a window's title; an error text when the window does not exist or refuses.
  virtual bool set_title(std::string_view window_label, std::string_view title, std::string& error) = 0;
  // Labels of the open windows ("main", "dispenser-monitor", ...).
  virtual std::vector<std::string> windows() = 0;
  // A modal message box (title, text); returns when the operator closed it.
  virtual void show_message(std::string_view title, std::string_view text) = 0;
};

}  // namespace dorvant::host
