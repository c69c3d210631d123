#include "app/inline_commands.hpp"

#include <cstdio>

#include "adapters/ipc/ipc_shift.hpp"
#include "app/command_args.hpp"
#include "app/reply.hpp"
#include "platform/serial_ports.hpp"
#include "shared/ctx/audit.hpp"
#include "shared/ctx/dispenser_ops.hpp"
#include "shared/ctx/guards.hpp"
#include "shared/ctx/session.hpp"

namespace dorvant::app {

namespace {

// Builds the context and checks the login; the envelope's error otherwise.
types::Result<ctx::CommandContext> logged_in_context(Invocation& inv) {
  auto ctx = DORVANT_TRY(ctx::build_command_context(*inv.app));
  DORVANT_TRY(ctx::require_login(ctx));
  return ctx;
}

Reply get_dispensers(Invocation& inv) {
  std::fputs("Command received: get_dispensers\n", stdout);
  std::fflush(stdout);
  auto ctx = logged_in_context(inv);
  if (!ctx) return envelope_error(ctx.error());
  return envelope_ok_json(types::write_json(ctx::list_dispensers(*ctx)));
}

Reply logout(Invocation& inv) {
  auto ctx = ctx::build_command_context(*inv.app);
  if (!ctx) return envelope_error(ctx.error());
  ctx::log_action(*ctx, "logout");
  ctx::set_current_user(*ctx, std::nullopt);
  return envelope_ok_json("null");
}

Reply get_ports(Invocation&) {
  auto ports = platform::list_serial_port_names();
  if (!ports) return reject_text("No ports found!");
  std::string out = "[";
  for (std::size_t i = 0; i < ports->size(); ++i) {
    if (i) out += ',';
    out += json_quote((*ports)[i]);
  }
  out += ']';
  return resolve_json(std::move(out));
}

// Sets the calling window's title to exactly the given text.
Reply set_window_title(Invocation& inv, std::string title) {
  std::string error = "window not found";
  if (inv.app->desktop && inv.app->desktop->set_title(inv.window_label, title, error)) return resolve_json("null");
  return reject_text("Failed to set title: " + error);
}

}  // namespace

std::string package_name() { return "dorvant"; }

void register_inline_commands(Router& router) {
  constexpr auto kInline = CommandKind::Inline;
  router.add("get_current_shift", kInline, ReplyForm::Envelope, ipc::get_current_shift);
  router.add("get_shift_close_blockers", kInline, ReplyForm::Envelope, ipc::get_shift_close_blockers);
  router.add("get_dispensers", kInline, ReplyForm::Envelope, get_dispensers);
  router.add("logout", kInline, ReplyForm::Envelope, logout);
  router.add("get_version", kInline, ReplyForm::Own, [](Invocation&) { return resolve_json(json_quote(kAppVersion)); });
  router.add("get_name", kInline, ReplyForm::Own, [](Invocation&) { return resolve_json(json_quote(package_name())); });
  router.add("get_ports", kInline, ReplyForm::Own, get_ports);
  add_flat_command<std::string>(router, "set_title", ReplyForm::Own, {"title"}, set_window_title, kInline);
}

}  // namespace dorvant::app
