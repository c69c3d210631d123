#pragma once
// The mobile till's update commands: `android_update_check` (no arguments; the offer) and
// `android_update_download` {url} (the verified package's path; "android-update-progress" events
// while it runs). Both need a logged-in user (the update dialog is reached only from screens
// behind the login) and answer in their own form: the value resolves the call, a failure rejects
// it with its text.

#include "commands/router.hpp"

namespace dorvant::commands {

void register_update_commands(commands::Router& router);

}  // namespace dorvant::commands
