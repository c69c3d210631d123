#pragma once
// The shell's dialog, file and updater calls of the page, and the handles of the files it opened.
// Files are listed, read, opened and written only inside the permission table's scopes or at a
// file the user chose in one of this shell's dialogs. A path is checked as written (no "." or
// ".." part, inside a scope), then opened once below its scope's folder with no link followed
// (desktop/beneath.hpp), and that descriptor is checked and used: a part swapped for a link
// meanwhile leads nowhere. An opened file is written only by the window that opened it. The updater asks the configured
// update server and installs nothing whose signature does not verify.

#include <optional>
#include <vector>

#include "desktop/command_acl.hpp"
#include "desktop/plugin_calls.hpp"

namespace dorvant::desktop {

// The reply of a dialog, fs or updater call; none for any other key, and none when the
// call is answered later through the host's `answer_later`.
std::optional<commands::Reply> run_file_call(const PluginCall& call, const std::vector<AclGrant>& grants,
                                             const PluginHost& host, bool& handled);

// Forgets the files the user chose and closes the files the page opened (tests).
void forget_chosen_files();

}  // namespace dorvant::desktop
