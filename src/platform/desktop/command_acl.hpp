#pragma once
// Which shell and plugin commands ("plugin:NAME|COMMAND") a window may call. The core's own
// commands (bare names) are not checked here: any window of the application may call them.
// Two capabilities grant them, both for the embedded origin only: one for the window "main",
// one for every window whose label begins "dispenser-monitor".

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace dorvant::desktop {

inline constexpr std::string_view kPluginPrefix = "plugin:";

// A path scope entry below the application-data folder ("$APPDATA/product_images/**") or
// a URL pattern ("https://*"); `*` stands for any text, `**` for any depth.
struct ScopeEntry {
  std::string_view pattern;
};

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

// The opener's global scope: the page may hand only http, https, mailto and tel addresses
// to the system.
bool opener_url_allowed(std::string_view url);

// A path relative to the application-data folder that the page may read: a file below
// "product_images" or "logos", with no "." or ".." part and no backslash.
bool page_readable_data_path(std::string_view relative);

}  // namespace dorvant::desktop
