#include "commands/updates/update_commands.hpp"

#include <string>

#include "commands/command.hpp"
#include "platform/known_folders.hpp"
#include "shared/logging/logging.hpp"
#include "shared/types/json_writer.hpp"
#include "shared/types/utf8.hpp"
#include "usecases/updates/android_update.hpp"

namespace dorvant::commands {

namespace {

using Ctx = station::CommandContext;
constexpr auto kOwnForm = commands::ReplyForm::Own;
constexpr auto kUpdatePeer = Peer::UpdateServer;  // every row here waits on the update server

std::string json_text(std::string_view text) {
  std::string out;
  types::JsonWriter(out).string(text);
  return out;
}

}  // namespace

void register_update_commands(commands::Router& router) {
  command(router,
          {.name = "android_update_check",
           .access = station::kLoggedIn,
           .audit = kNoAudit,
           .form = kOwnForm,
           .peer = kUpdatePeer},
          [](const Ctx&) {
            auto info =
                usecases::check_android_update(usecases::update_source_from_env(), usecases::update_limits_from_env());
            if (!info) {
              // The screen words the failure in its language; the network library's text is kept here.
              logging::logger("dorvant_lib")->warn("Update check failed: {}", info.error().text());
              return commands::reject_text(info.error().text());
            }
            return commands::resolve_json(usecases::android_update_info_json(*info));
          });

  using UrlArg = Flat<std::string>;
  command<UrlArg>(
      router,
      {.name = "android_update_download",
       .access = station::kLoggedIn,
       .audit = kAuditData,
       .form = kOwnForm,
       .keys = {"url"},
       .peer = kUpdatePeer},
      [](const Ctx& c, const std::string& url) {
        const auto& app = c.app();
        auto path = usecases::download_android_update(
            usecases::update_source_from_env(), usecases::update_limits_from_env(), url, platform::app_cache_dir(),
            [&app](std::uint64_t downloaded, std::uint64_t percent, std::uint64_t total) {
              app.emit("android-update-progress", usecases::android_update_progress_json(downloaded, percent, total));
            });
        if (!path) {
          logging::logger("dorvant_lib")->warn("Update download failed: {}", path.error().text());
          return commands::reject_text(path.error().text());
        }
        return commands::resolve_json(json_text(types::utf8_or_replaced(path->string())));
      });
}

}  // namespace dorvant::commands
