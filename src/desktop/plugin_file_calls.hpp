#pragma once
// The shell's dialog, file and updater calls of the page, and the handles of the files it opened.
// Files are listed, read, opened and written only inside the permission table's scopes or at a
// file the user chose in one of this shell's dialogs; a path is checked as written and again
// with its links resolved, so neither ".." nor a link leads out. An opened file is written only
// by the window that opened it. The updater asks the configured update server and installs nothing whose
// signature does not verify.

#include <optional>
#include <vector>

#include "desktop/command_acl.hpp"
#include "desktop/plugin_calls.hpp"

namespace dorvant::desktop {

// The reply of a dialog, fs or updater call; none for any other key, and none when the
// call is answered later through the host's `answer_later`.
std::optional<commands::Reply> run_file_call(const PluginCall& call, const std::vector<AclGrant>& grants,
                                             const PluginHost& host, bool& handled);

// True when the path may be used by `key`: inside one of its scopes or a file the user chose,
// as written and with its links resolved.
bool file_call_allows(std::string_view key, const std::vector<AclGrant>& grants, const BaseFolders& folders,
                      std::string_view path);

// Forgets the files the user chose and closes the files the page opened (tests).
void forget_chosen_files();

}  // namespace dorvant::desktop
