/*
 * Answers plugin calls from a page with a JSON reply. run_plugin_call first gets the grants for
 * the key, window and origin and refuses when there are none; only then does it split the key and
 * choose the command. The same grants go on to open_url, which checks the address against their
 * scopes before the host receives it.
 */
#include "platform/desktop/plugin_calls.hpp"

#include "platform/desktop/command_acl.hpp"
#include "platform/desktop/window_rules.hpp"
#include "plugins/iposprinter/src/lib.hpp"
#include "shared/types/json.hpp"
#include "shared/types/json_writer.hpp"

namespace dorvant::desktop {
namespace {

constexpr std::string_view kVersion = "0.5.6";

std::string quoted(std::string_view text) {
  std::string out;
  types::JsonWriter(out).string(text);
  return out;
}

app::Reply reject(std::string_view text) { return {false, quoted(text)}; }

app::Reply open_url(const PluginCall& call, const std::vector<AclGrant>& grants, const PluginHost& host) {
  auto args = types::parse_json(call.args_json);
  // Arguments that do not parse, or are not an object, end in the same reply as a missing url.
  const types::Json* url = args && args->is_object() ? args->find("url") : nullptr;
  if (!url || !url->is_string())
    return reject("invalid args `url` for command `open_url`: command open_url missing required key url");
  const std::string& text = *url->as_string();
  if (!scope_allows_url(call.key, grants, text)) return reject("Not allowed to open url " + text);
  if (!host.open_url || !host.open_url(text)) return reject("Failed to open url " + text);
  return {true, "null"};
}

}  // namespace

app::Reply run_plugin_call(const PluginCall& call, const PluginHost& host) {
  auto grants = matching_grants(call.key, call.window_label, call.origin);
  if (grants.empty()) return reject(acl_refusal(call.key));
  auto bar = call.key.find('|');
  // For "plugin:iposprinter|status" the prefix takes 7 characters and the bar is at 18, so plugin
  // is the 11 characters "iposprinter" and command is "status".
  auto plugin = call.key.substr(kPluginPrefix.size(), bar - kPluginPrefix.size());
  auto command = call.key.substr(bar + 1);
  if (plugin == iposprinter::kPluginName) {
    static const iposprinter::Plugin device;
    // Without a reply from the device, control falls through to the "not found" answer at the end.
    if (auto reply = device.handle(command, call.args_json)) return {reply->ok, std::move(reply->json)};
  } else if (call.key == "plugin:app|name") {
    return {true, quoted(kProductName)};
  } else if (call.key == "plugin:app|version") {
    return {true, quoted(kVersion)};
  } else if (call.key == "plugin:opener|open_url") {
    return open_url(call, grants, host);
  }
  return reject("Command " + std::string(call.key) + " not found");
}

}  // namespace dorvant::desktop
