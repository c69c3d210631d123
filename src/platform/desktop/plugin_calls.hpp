#pragma once
// Calls addressed "plugin:NAME|COMMAND": the permission check of the calling window, then
// the shell's own small commands and the device plugin. GTK-free; the shell supplies what
// needs the window system (handing a URL to the system).

#include <functional>
#include <string>
#include <string_view>

#include "app/core_api.hpp"

namespace dorvant::desktop {

struct PluginCall {
  std::string_view key;        // "plugin:iposprinter|status"
  std::string_view args_json;  // the arguments object
  std::string_view window_label;
  std::string_view origin;  // origin of the calling page
};

struct PluginHost {
  // Hands an allowed URL to the system's default handler; false when that fails.
  std::function<bool(const std::string& url)> open_url;
};

// The answer of one plugin call: the ACL refusal, an argument or scope error, the command's
// result, or "Command KEY not found".
app::Reply run_plugin_call(const PluginCall& call, const PluginHost& host);

}  // namespace dorvant::desktop
