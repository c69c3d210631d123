#pragma once
// Which shell and plugin commands ("plugin:NAME|COMMAND") a window may call. The core's own
// commands (bare names) are not checked here: any window of the application may call them.
// Two capabilities grant them, both for the embedded origin only: one for the window "main",
// one for every window whose label begins "dispenser-monitor".

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace dorvant::desktop {

inline constexpr std::string_view kPluginPrefix = "plugin:";

// A path scope entry below one of the base folders ("$APPDATA/product_images/**": anything
// at any depth below that folder, not the folder itself) or a URL pattern ("https://*":
// that scheme followed by any non-empty address).
struct ScopeEntry {
  std::string_view pattern;
};

// The folders the path variables stand for.
struct BaseFolders {
  std::filesystem::path app_data;  // $APPDATA
  std::filesystem::path download;  // $DOWNLOAD
  std::filesystem::path document;  // $DOCUMENT
};

// The folders of the scopes as this user's desktop names them: the data folder, and Downloads and
// Documents as the user-dirs file sets them. A Downloads or Documents that is the home folder
// itself, or holds it, is left out, so its scope allows nothing: the page would write anywhere in
// the home folder, programs' own settings files among it.
BaseFolders user_scope_folders();

// That rule over given folders: `download` and `document` left empty when, links resolved, they
// are `home` or a folder above it.
BaseFolders without_home_scopes(BaseFolders folders, const std::filesystem::path& home);

// The folders below which the page may create or write files: those the scopes of the file
// commands that write name (Downloads and Documents); unset ones are left out.
std::vector<std::filesystem::path> page_writable_folders(const BaseFolders& folders);

// True when `path`, links resolved as far as it exists, is `folder` or lies below it.
bool within_folder(const std::filesystem::path& path, const std::filesystem::path& folder);

struct AclGrant {
  std::string_view window_pattern;  // "main" or "dispenser-monitor*"
  std::optional<unsigned> scope;    // number of a command scope, none for scope-less
};

// True when `key` addresses a shell or plugin command rather than a core command.
bool is_plugin_command(std::string_view key);

// Glob match of a window label against a grant's pattern (only `*` is special).
bool window_pattern_matches(std::string_view pattern, std::string_view label);

// "Command KEY not allowed by ACL".
std::string acl_refusal(std::string_view key);

// The grants of `key` that apply to the window `label` on the page origin `origin`; empty
// when the call must be refused.
std::vector<AclGrant> matching_grants(std::string_view key, std::string_view label, std::string_view origin);

// The refusal text when the window may not call `key`, nothing when it may.
std::optional<std::string> acl_check(std::string_view key, std::string_view label, std::string_view origin);

// The allow entries of a numbered command scope (empty for an unknown number).
const std::vector<ScopeEntry>& command_scope(unsigned number);

// The allow entries the plugin `name` ("fs", "opener") sees with every command of its own.
const std::vector<ScopeEntry>& global_scope(std::string_view plugin);

// Whether the scopes a plugin command sees (those of `grants`, the matching grants of `key`,
// with its plugin's global scope) allow the absolute `path`. A path with a "." or ".." part
// is refused whatever the scopes. Every command that takes a path checks it so.
bool scope_allows_path(std::string_view key, const std::vector<AclGrant>& grants, const BaseFolders& folders,
                       std::string_view path);

// Where a path that the scopes allow lies: the base folder of the scope entry that allows it
// (the folder $APPDATA, $DOWNLOAD or $DOCUMENT stands for) and the rest of the path below that
// folder ("product_images/a.png"); none when scope_allows_path refuses the path.
struct ScopedPath {
  std::filesystem::path base;
  std::string below;
};
std::optional<ScopedPath> scoped_path(std::string_view key, const std::vector<AclGrant>& grants,
                                      const BaseFolders& folders, std::string_view path);

// The same for a URL (scheme compared without case); the opener sees https from its command
// scope and http, https, mailto and tel from its global scope.
bool scope_allows_url(std::string_view key, const std::vector<AclGrant>& grants, std::string_view url);

// A path relative to the application-data folder that the page may read: a file below
// "product_images" or "logos", with no "." or ".." part and no backslash.
bool page_readable_data_path(std::string_view relative);

}  // namespace dorvant::desktop
