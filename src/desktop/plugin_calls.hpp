#pragma once
// Calls addressed "plugin:NAME|COMMAND": the permission check of the calling window, then
// the shell's own small commands and the device plugin. GTK-free; the shell supplies what
// needs the window system (handing a URL to the system).

#include <optional>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "app/core_api.hpp"
#include "desktop/command_acl.hpp"
#include "shared/types/app_error.hpp"

namespace dorvant::desktop {

struct PluginCall {
  std::string_view key;        // "plugin:iposprinter|status"
  std::string_view args_json;  // the arguments object
  std::string_view window_label;
  std::string_view origin;  // origin of the calling page
};

// A dispenser monitor window the main window asks for.
struct MonitorWindowRequest {
  std::string label;  // "dispenser-monitor-N"
  std::string title;
  int width = 1100;
  int height = 640;
};

struct PluginHost {
  // Hands an allowed URL to the system's default handler; false when that fails.
  std::function<bool(const std::string& url)> open_url;
  // The labels of the open windows.
  std::function<std::vector<std::string>()> window_labels{};
  // Opens a monitor window (after this call has been answered).
  std::function<void(const MonitorWindowRequest&)> open_monitor{};
  // Closes the calling window (after this call has been answered).
  std::function<void()> close_caller{};
  // Sends an event with its JSON payload to every window.
  std::function<void(const std::string& event, const std::string& payload_json)> emit{};
  // The folders the file scopes name.
  BaseFolders folders{};
  // A file dialog: the chosen path, none when the user cancelled (`save`: a save dialog).
  struct FileChoice {
    bool save = false;
    bool directory = false;
    std::string title;
    std::string default_path;
    std::vector<std::string> extensions;  // without dots; empty: any file
  };
  std::function<std::optional<std::string>(const FileChoice&)> choose_file{};
  // A message box; with `question` it asks and answers yes (true) or no.
  std::function<bool(const std::string& title, const std::string& text, bool question)> message{};
  // Runs slow work away from the window's thread and answers the call with its reply later.
  std::function<void(std::function<commands::Reply()>)> answer_later{};
  // Ends the program and starts it again once the call has been answered (every window closed,
  // the core stopped); the failure text when it cannot, none when the restart is under way.
  std::function<std::optional<std::string>()> restart{};
};

// The monitor window of a "create_webview_window" call: its options (or the arguments
// themselves) with a label "dispenser-monitor-" and a number; otherwise a Validation error whose
// text is the call's refusal.
types::Result<MonitorWindowRequest> monitor_window_request(std::string_view args_json);

// The answer of one plugin call: the ACL refusal, an argument or scope error, the command's
// result, or "Command KEY not found"; none when the host's `answer_later` answers it.
std::optional<commands::Reply> run_plugin_call(const PluginCall& call, const PluginHost& host);

}  // namespace dorvant::desktop
