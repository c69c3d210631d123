#pragma once
// Behaviour for automated runs of the window (DORVANT_TEST_HOOKS=1): what a test cannot see
// on the screen is echoed on standard output as lines beginning "[TEST] ", and standard
// input takes commands in place of the operator's clicks:
//   open LABEL           opens a window showing the front end
//   close LABEL          closes a window as its close button would
//   eval LABEL SCRIPT    runs a script in a window's page
//   emit EVENT PAYLOAD   sends an event to every window as the core would

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

typedef struct _WebKitWebView WebKitWebView;

namespace dorvant::desktop {

// True when the environment switches the hooks on.
bool test_hooks_enabled();

// Writes "[TEST] " + line + "\n" to standard output and flushes it.
void test_print(std::string_view line);

// The text on one line: line feeds become "\n", backslashes "\\".
std::string one_line(std::string_view text);

// Echoes the visible text of a page ("[TEST] page LABEL: TEXT") each time it changes.
class PageWatch {
 public:
  PageWatch() = default;
  ~PageWatch();
  PageWatch(const PageWatch&) = delete;
  PageWatch& operator=(const PageWatch&) = delete;
  void start(WebKitWebView* view, std::string label);

  struct State;

 private:
  std::shared_ptr<State> state_;
  unsigned source_ = 0;
};

// Splits "VERB REST" into the verb and the rest.
std::pair<std::string_view, std::string_view> split_word(std::string_view text);

// Reads command lines from standard input on the GTK loop.
class StdinCommands {
 public:
  void start(std::function<void(std::string_view line)> on_line);
  void stop();
  ~StdinCommands() { stop(); }

 private:
  std::function<void(std::string_view)> on_line_;
  void* channel_ = nullptr;
  unsigned source_ = 0;
};

}  // namespace dorvant::desktop
