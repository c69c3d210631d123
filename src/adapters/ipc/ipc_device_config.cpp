#include "adapters/ipc/ipc_device_config.hpp"

#include "app/command_args.hpp"
#include "app/reply.hpp"
#include "domain/usecases/device_config_usecase.hpp"
#include "infrastructure/repositories/device_config_templates.hpp"
#include "shared/ctx/audit.hpp"
#include "shared/ctx/guards.hpp"

namespace dorvant::ipc {

namespace {

using app::Invocation;
using app::Reply;
using records::DeviceConfigEntity;
using records::RoleType;

constexpr auto kOwn = app::ReplyForm::Own;

Reply config_reply(const types::Result<DeviceConfigEntity>& result) {
  if (!result) return app::reject_error(result.error());
  return app::resolve_json(records::serialize_device_config_entity(records::masked_device_config(*result)));
}

// Context, guard, audit line and work, in that order; the first failure rejects the call.
template <class Guard, class Audit, class Work>
Reply run_config_command(Invocation& inv, Guard guard, Audit audit, Work work) {
  auto ctx = ctx::require_command_context(*inv.app);
  if (!ctx) return app::reject_error(ctx.error());
  if (auto allowed = guard(**ctx); !allowed) return app::reject_error(allowed.error());
  audit(**ctx);
  return config_reply(work(**ctx));
}

auto logged_in() {
  return [](const ctx::CommandContext& c) { return ctx::require_login(c); };
}
auto administrator_or_manager() {
  return [](const ctx::CommandContext& c) {
    return ctx::require_any_role(c, {RoleType::Administrator, RoleType::Manager});
  };
}

}  // namespace

void register_device_config_commands(app::Router& router) {
  app::add_no_args_command(router, "get_device_config", kOwn, [](Invocation& inv) {
    return run_config_command(
        inv, logged_in(), [](const auto& c) { ctx::log_action(c, "get_device_config"); },
        [](const auto& c) { return usecases::get_device_config(c); });
  });
  app::add_flat_command<DeviceConfigEntity>(
      router, "update_device_config", kOwn, {"config"}, [](Invocation& inv, DeviceConfigEntity config) {
        return run_config_command(
            inv, administrator_or_manager(),
            [&](const auto& c) { ctx::log_action_with_data(c, "update_device_config", config); },
            [&](const auto& c) { return usecases::update_device_config(c, std::move(config)); });
      });
  app::add_flat_command<std::string, std::string, std::string>(
      router, "register_device", kOwn, {"deviceName", "serverUrl", "companyName"},
      [](Invocation& inv, std::string name, std::string url, std::string company) {
        return run_config_command(
            inv, administrator_or_manager(),
            [&](const auto& c) {
              ctx::log_action_with_data(c, "register_device", ctx::debug_group(name, url, company));
            },
            [&](const auto& c) {
              return usecases::register_device(c, std::move(name), std::move(url), std::move(company));
            });
      });
  app::add_no_args_command(router, "update_last_sync", kOwn, [](Invocation& inv) {
    return run_config_command(
        inv, logged_in(), [](const auto& c) { ctx::log_action(c, "update_last_sync"); },
        [](const auto& c) { return usecases::update_last_sync(c); });
  });
  app::add_no_args_command(router, "get_default_label_template", kOwn, [](Invocation&) {
    return app::resolve_json(app::json_quote(repositories::default_label_template()));
  });
  app::add_no_args_command(router, "get_default_receipt_templates", kOwn, [](Invocation&) {
    return app::resolve_json("[" + app::json_quote(repositories::default_receipt_template_58mm()) + "," +
                             app::json_quote(repositories::default_receipt_template_80mm()) + "]");
  });
}

}  // namespace dorvant::ipc
