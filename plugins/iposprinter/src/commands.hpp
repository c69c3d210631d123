#pragma once
// The plugin's 22 commands: each reads its request record from `payload`, calls the
// `IposPrinter` operation and words the answer.

#include <optional>
#include <string>
#include <string_view>

#include "plugins/iposprinter/src/desktop.hpp"
#include "shared/types/json.hpp"

namespace dorvant::iposprinter {

// A command's answer: `ok` resolves the caller's promise with the JSON text `json`, else it
// is rejected with it.
struct PluginReply {
  bool ok = true;
  std::string json;
};

// The command named exactly `name` (byte for byte), given the call's arguments object;
// nothing when the plugin has no such command.
std::optional<PluginReply> run_command(const IposPrinter& printer, std::string_view name, const types::Json& args);

// The shell's argument error: "invalid args `payload` for command `NAME`: FAULT".
std::string payload_error(std::string_view command, std::string_view fault);

}  // namespace dorvant::iposprinter
