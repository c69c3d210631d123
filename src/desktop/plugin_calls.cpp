/*
 * Answers plugin calls from a page once the calling window and origin are found to hold a grant
 * for the key. File, dialog and updater calls are tried first, then the commands handled here, and
 * a key that matches none is refused as not found. Work that needs the window system goes through
 * the host's callbacks, which may be unset. Replies carry a success flag and JSON text, so even an
 * error message is a JSON string.
 */
#include "desktop/plugin_calls.hpp"

#include <algorithm>

#include "desktop/command_acl.hpp"
#include "desktop/plugin_file_calls.hpp"
#include "desktop/window_rules.hpp"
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

commands::Reply reject(std::string_view text) { return {false, quoted(text)}; }

commands::Reply open_url(const PluginCall& call, const std::vector<AclGrant>& grants, const PluginHost& host) {
  auto args = types::parse_json(call.args_json);
  // Stays null for unparsable text, for a value that is not an object and for a missing key, so
  // one refusal covers all three.
  const types::Json* url = args && args->is_object() ? args->find("url") : nullptr;
  if (!url || !url->is_string())
    return reject("invalid args `url` for command `open_url`: command open_url missing required key url");
  const std::string& text = *url->as_string();
  // The grant admits the command as a whole; the URL itself must also match a grant's scope before
  // the host sees it.
  if (!scope_allows_url(call.key, grants, text)) return reject("Not allowed to open url " + text);
  if (!host.open_url || !host.open_url(text)) return reject("Failed to open url " + text);
  return {true, "null"};
}

const std::string* text_member(const types::Json& object, std::string_view name) {
  const types::Json* v = object.find(name);
  return v && v->is_string() ? v->as_string() : nullptr;
}

int size_member(const types::Json& object, std::string_view name, int fallback) {
  const types::Json* v = object.find(name);
  auto number = v ? v->as_f64() : std::unexpected(std::monostate{});
  if (!number) return fallback;
  double d = *number;
  // A size outside 100 to 10000 gives the fallback instead of being clamped, and a fraction is cut
  // off: 99 gives the fallback, 800.7 gives 800. NaN fails both comparisons. The range test comes
  // before the cast, so the value fits an int.
  return d >= 100 && d <= 10000 ? static_cast<int>(d) : fallback;
}

commands::Reply create_monitor(const PluginCall& call, const PluginHost& host) {
  auto request = monitor_window_request(call.args_json);
  if (!request) return reject(request.error().text());
  auto labels = host.window_labels ? host.window_labels() : std::vector<std::string>{};
  // Labels are how windows are told apart, so a second window under an open label is refused.
  if (std::ranges::find(labels, request->label) != labels.end())
    return reject("a window with label `" + request->label + "` already exists");
  if (!host.open_monitor) return reject("windows cannot be opened here");
  host.open_monitor(*request);
  return {true, "null"};
}

commands::Reply window_list(const PluginHost& host) {
  std::string out;
  types::JsonWriter writer(out);
  out += '[';
  bool first = true;
  // Without the host's callback the loop runs over an empty list and the answer is "[]".
  for (const auto& label : host.window_labels ? host.window_labels() : std::vector<std::string>{}) {
    if (!first) out += ',';
    first = false;
    writer.string(label);
  }
  out += ']';
  return {true, out};
}

commands::Reply emit_event(const PluginCall& call, const PluginHost& host) {
  auto args = types::parse_json(call.args_json);
  const std::string* event = args && args->is_object() ? text_member(*args, "event") : nullptr;
  if (!event || event->empty())
    return reject("invalid args `event` for command `emit`: command emit missing required key event");
  const types::Json* payload = args->find("payload");
  // An event without a payload is sent with JSON null, so listeners still get text that parses.
  // Without an `emit` callback the event is dropped and the call still succeeds.
  if (host.emit) host.emit(*event, payload ? types::to_json_text(*payload) : "null");
  return {true, "null"};
}

}  // namespace

types::Result<MonitorWindowRequest> monitor_window_request(std::string_view args_json) {
  auto args = types::parse_json(args_json);
  if (!args || !args->is_object())
    return std::unexpected(types::AppError::Validation("invalid args for command `create_webview_window`"));
  const types::Json* options = args->find("options");
  // Falls back to the arguments themselves when `options` is missing or is not an object.
  const types::Json& o = options && options->is_object() ? *options : *args;
  const std::string* label = text_member(o, "label");
  std::string_view number = label && label->starts_with(kMonitorWindowPrefix)
                                ? std::string_view(*label).substr(kMonitorWindowPrefix.size())
                                : "";
  // What follows the prefix must be a hyphen and at least one digit: "-3" passes, while "-", "3"
  // and "-3a" do not. A missing label or another prefix leaves `number` empty and fails the length
  // test.
  bool numbered = number.size() >= 2 && number.front() == '-' &&
                  std::ranges::all_of(number.substr(1), [](char c) { return c >= '0' && c <= '9'; });
  if (!numbered) return std::unexpected(types::AppError::Validation("only dispenser monitor windows may be created"));
  const std::string* title = text_member(o, "title");
  // The label stands in for a missing title, and an unusable width or height gets its default
  // rather than refusing the window.
  return MonitorWindowRequest{*label, title ? *title : *label, size_member(o, "width", 1100),
                              size_member(o, "height", 640)};
}

namespace {

// The shell's own small calls and the device plugin.
commands::Reply run_shell_call(const PluginCall& call, const std::vector<AclGrant>& grants, const PluginHost& host) {
  // The plugin's name lies between the prefix and the bar, and the command follows the bar:
  // "plugin:iposprinter|status" gives "iposprinter" and "status".
  auto bar = call.key.find('|');
  auto plugin = call.key.substr(kPluginPrefix.size(), bar - kPluginPrefix.size());
  auto command = call.key.substr(bar + 1);
  if (plugin == iposprinter::kPluginName) {
    static const iposprinter::Plugin device;
    // No reply means the device plugin does not know the command; control then leaves the chain
    // and reaches the "not found" refusal below.
    if (auto reply = device.handle(command, call.args_json)) return {reply->ok, std::move(reply->json)};
  } else if (call.key == "plugin:app|name") {
    return {true, quoted(kProductName)};
  } else if (call.key == "plugin:app|version") {
    return {true, quoted(kVersion)};
  } else if (call.key == "plugin:opener|open_url") {
    return open_url(call, grants, host);
  } else if (call.key == "plugin:webview|create_webview_window") {
    return create_monitor(call, host);
  } else if (call.key == "plugin:window|get_all_windows") {
    return window_list(host);
  } else if (call.key == "plugin:window|close" && host.close_caller) {
    host.close_caller();
    return {true, "null"};
  } else if (call.key == "plugin:event|emit") {
    return emit_event(call, host);
  } else if (call.key == "plugin:process|restart") {
    if (!host.restart) return reject("the program cannot restart itself here");
    // Here a value means failure and holds its text; none means the restart is under way.
    if (auto failed = host.restart()) return reject(*failed);
    return {true, "null"};
  }
  return reject("Command " + std::string(call.key) + " not found");
}

}  // namespace

std::optional<commands::Reply> run_plugin_call(const PluginCall& call, const PluginHost& host) {
  // The grants are gathered before any argument is read, and the same list later supplies the
  // scopes for paths and URLs.
  auto grants = matching_grants(call.key, call.window_label, call.origin);
  if (grants.empty()) return reject(acl_refusal(call.key));
  // An empty reply can mean "answered later", so a separate flag tells whether the call was taken.
  bool handled = false;
  auto reply = run_file_call(call, grants, host, handled);
  if (handled) return reply;
  return run_shell_call(call, grants, host);
}

}  // namespace dorvant::desktop
