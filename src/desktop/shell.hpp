#pragma once
// The desktop shell on Linux: GTK 3 windows, each with a WebKitGTK view that shows the
// front end from the embedded-file origin and talks to the core over the script-message
// bridge. The core sees it only as `app::Desktop`.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/core_api.hpp"
#include "app/asset_lookup.hpp"
#include "desktop/single_instance.hpp"

namespace dorvant::desktop {

// The origin the front end is served from.
inline constexpr const char* kAssetScheme = "dorvant";
inline constexpr const char* kAssetOrigin = "dorvant://localhost";

struct ShellOptions {
  // The front-end files; must outlive the shell.
  const app::AssetSource* assets = nullptr;
  // Behaviour for automated runs (DORVANT_TEST_HOOKS=1): page text and dialogs are echoed on
  // standard output, dialogs close themselves, and standard input takes "close LABEL" lines.
  bool test_hooks = false;
  // False: pages are drawn without accelerated compositing (a machine that paints on the
  // processor, desktop/raster_choice.hpp).
  bool composited = true;
  // Whether the program can be started again (`plugin:process|restart`): the refusal text, none
  // when it can. Unset: the program does not restart itself.
  std::function<std::optional<std::string>()> restart_check{};
};

struct WindowSpec {
  std::string label;
  std::string title;
  int width = 800;
  int height = 600;
  std::string path = "/";
};

class Shell final : public app::Desktop {
 public:
  // GTK must be initialised; the calling thread becomes the shell's thread.
  explicit Shell(ShellOptions options);
  ~Shell() override;
  Shell(const Shell&) = delete;
  Shell& operator=(const Shell&) = delete;

  // The core that answers the page's calls; until set, calls are refused with "app_starting".
  void set_core(app::Core* core);

  // Opens a window showing `spec.path` of the front end. GTK thread only.
  void open_window(const WindowSpec& spec);

  // Runs the window loop until the last window is gone.
  void run();

  // Serves queued GTK work while `work` runs on another thread (the core's shutdown).
  void run_beside(const std::function<void()>& work);

  // True once the page asked for a restart that could be made: the windows are closing, and the
  // program is to start again when the loop has ended and the core has stopped.
  bool restart_requested() const;

  // A later start of the program: logs it, shows the message and brings "main" forward.
  // Callable from any thread; the work happens on the GTK thread.
  void on_second_instance(SecondStart start);

  // app::Desktop
  void emit(std::string_view event, std::string_view payload_json) override;
  bool set_title(std::string_view window_label, std::string_view title, std::string& error) override;
  std::vector<std::string> windows() override;
  void show_message(std::string_view title, std::string_view text) override;

  struct Window;

 private:
  friend struct ShellAccess;
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace dorvant::desktop
