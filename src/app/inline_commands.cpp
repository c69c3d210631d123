/*
 * Binds four front-end commands to the router: two return constants, one asks the platform for
 * serial ports and one goes through the calling app's desktop. Failures reach the caller as
 * rejection texts.
 */
#include "app/inline_commands.hpp"

#include "commands/command.hpp"
#include "platform/serial_ports.hpp"

namespace dorvant::app {

using commands::Invocation;
using commands::Reply;
using commands::reject_text;
using commands::resolve_json;

namespace {

using commands::answer;
using commands::Flat;

// The underlying error is dropped for a fixed text; a successful but empty list still resolves.
Reply get_ports(Invocation&) {
  auto ports = platform::list_serial_port_names();
  if (!ports) return reject_text("No ports found!");
  return resolve_json(types::write_json(*ports));
}

// Sets the calling window's title to exactly the given text.
Reply set_title(Invocation& inv, const std::string& title) {
  // Preset for the case without a desktop, where the short-circuit below skips the call that could
  // fill it in.
  std::string error = "window not found";
  if (inv.app->desktop && inv.app->desktop->set_title(inv.window_label, title, error)) return resolve_json("null");
  return reject_text("Failed to set title: " + error);
}

}  // namespace

std::string package_name() { return "dorvant"; }

void register_inline_commands(commands::Router& router) {
  answer(router, {"get_version"}, [](Invocation&) { return types::Result<std::string>(kAppVersion); });
  answer(router, {"get_name"}, [](Invocation&) { return types::Result<std::string>(package_name()); });
  answer(router, {"get_ports"}, get_ports);
  answer<Flat<std::string>>(router, {.name = "set_title", .keys = {"title"}}, set_title);
}

}  // namespace dorvant::app
