#pragma once
// The device plugin "iposprinter" as the shell sees it: it answers every call addressed
// "plugin:iposprinter|NAME" and publishes the permission identifiers of its commands.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "plugins/iposprinter/src/commands.hpp"

namespace dorvant::iposprinter {

inline constexpr std::string_view kPluginName = "iposprinter";

// The 22 command names in the order of the plugin's default permission set.
const std::vector<std::string_view>& command_names();

// "allow-" or "deny-" and the command name with hyphens for underscores.
std::string permission_id(std::string_view command, bool allow);

class Plugin {
 public:
  // Answers one call; `args_json` is the call's arguments object as JSON text. Nothing when
  // the plugin has no command of that name (the shell then refuses it as not found).
  std::optional<PluginReply> handle(std::string_view command, std::string_view args_json) const;

 private:
  IposPrinter printer_;
};

}  // namespace dorvant::iposprinter
