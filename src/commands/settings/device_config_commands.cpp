/*
 * Registers handlers that pass the context's store to a device-configuration use case and put the
 * record it returns through one masking step before answering. Reads and changes share that step,
 * so a caller gets the same masked shape either way. The handlers keep no state between calls, and
 * the template answers ignore their invocation.
 */
#include "commands/settings/device_config_commands.hpp"

#include "commands/command.hpp"
#include "shared/types/url_text.hpp"
#include "station/audit.hpp"
#include "usecases/settings/device_config_usecase.hpp"

namespace dorvant::commands {

template <class T>
using Result = types::Result<T>;

namespace {

using Ctx = station::CommandContext;
using records::DeviceConfigEntity;

constexpr auto kConfigOwn = commands::ReplyForm::Own;

// The record as the front end sees it: each set secret as the mask.
Result<DeviceConfigEntity> masked(Result<DeviceConfigEntity> config) {
  // An error passes through unchanged; the value is dereferenced only once it is known to exist.
  if (!config) return config;
  return records::masked_device_config(std::move(*config));
}

}  // namespace

void register_device_config_commands(commands::Router& router) {
  command(router,
          {.name = "get_device_config", .access = station::kLoggedIn, .audit = kAuditAction, .form = kConfigOwn},
          [](const Ctx& c) { return masked(usecases::get_device_config(c.store())); });
  // The single key "config" holds the whole entity. The answer is the record the use case returns,
  // not the argument echoed back.
  command<Flat<DeviceConfigEntity>>(router,
                                    {.name = "update_device_config",
                                     .access = station::kAdministratorOrManager,
                                     .audit = kAuditData,
                                     .form = kConfigOwn,
                                     .keys = {"config"}},
                                    [](const Ctx& c, DeviceConfigEntity config) {
                                      return masked(usecases::update_device_config(c.store(), std::move(config)));
                                    });
  using Registration = Flat<std::string, std::string, std::string>;
  // The keys fill the values by position: get<0> is deviceName, get<1> serverUrl, get<2>
  // companyName. All three are strings, so a changed order would still compile while mixing them
  // up in the audit line and the handler.
  command<Registration>(
      router,
      {.name = "register_device",
       .access = station::kAdministratorOrManager,
       // The server address with a password typed into it masked, as the record's audit shows it.
       .audit =
           [](const Registration& a) {
             return station::debug_group(std::get<0>(a.values), types::url_for_display(std::get<1>(a.values)),
                                         std::get<2>(a.values));
           },
       .form = kConfigOwn,
       .keys = {"deviceName", "serverUrl", "companyName"}},
      [](const Ctx& c, std::string name, std::string url, std::string company) {
        return masked(usecases::register_device(c.store(), {std::move(name), std::move(url), std::move(company)}));
      });
  // The time is read from the context's clock when the handler runs, not at registration.
  command(router, {.name = "update_last_sync", .access = station::kLoggedIn, .audit = kAuditAction, .form = kConfigOwn},
          [](const Ctx& c) { return masked(usecases::update_last_sync(c.store(), c.clock().now_utc())); });

  answer(router, {"get_default_label_template"},
         [](commands::Invocation&) { return Result<std::string>(usecases::default_label_template()); });
  answer(router, {"get_default_receipt_templates"},
         [](commands::Invocation&) { return Result<std::vector<std::string>>(usecases::default_receipt_templates()); });
}

}  // namespace dorvant::commands
