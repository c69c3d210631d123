/*
 * Decides whether a window may call a shell or plugin command, and with which paths or URLs. A
 * call meets two separate tests: matching_grants looks the key up in a sorted table and turns its
 * window bits into grants for the label and origin, then scoped_path or scope_allows_url compares
 * the argument with the patterns of those grants plus the plugin's global scope. Path patterns
 * become folders through a BaseFolders value that the caller passes in. The table and the scope
 * lists are built on first use and not changed afterwards, so references to them stay valid.
 */
#include "desktop/command_acl.hpp"

#include <glib.h>

#include <algorithm>
#include <array>

#include "desktop/window_rules.hpp"
#include "platform/known_folders.hpp"

namespace dorvant::desktop {
namespace {

// Compared as a whole string in matching_grants, so the same origin with a trailing slash gets no
// grant.
constexpr std::string_view kLocalOrigin = "dorvant://localhost";
constexpr std::string_view kMain = "main";
constexpr std::string_view kMonitors = "dispenser-monitor*";

// Bit flags, tested one by one with & in matching_grants; kBoth is 1 | 2 = 3. A further kind of
// window needs the next free bit, 4, and its own add() line there.
enum Windows : unsigned { kMainOnly = 1, kMonitorOnly = 2, kBoth = 3 };

// The key is a view, so its characters must outlive the table: literals do, and composed keys are
// kept in `owned`. A row with scoped_only set and scope 0 would yield no grant, so its command
// would be refused in every window.
struct Entry {
  std::string_view key;
  unsigned windows;
  // Scope numbers of the grants beside the scope-less one (0: none).
  unsigned scope = 0;
  bool scoped_only = false;  // no scope-less grant
};

// table() appends these for the main window alone. The array size is written out, so a new key
// needs a higher count as well: too many initializers do not compile, and too high a count would
// put an empty key into the table.
constexpr std::array<std::string_view, 22> kDeviceKeys{"plugin:iposprinter|is_available",
                                                       "plugin:iposprinter|status",
                                                       "plugin:iposprinter|print_raw",
                                                       "plugin:iposprinter|print_text",
                                                       "plugin:iposprinter|print_qr_code",
                                                       "plugin:iposprinter|print_barcode",
                                                       "plugin:iposprinter|print_bitmap",
                                                       "plugin:iposprinter|instruction_mode",
                                                       "plugin:iposprinter|set_instruction_mode",
                                                       "plugin:iposprinter|feed_lines",
                                                       "plugin:iposprinter|set_system_bars_hidden",
                                                       "plugin:iposprinter|bt_devices",
                                                       "plugin:iposprinter|bt_print_raw",
                                                       "plugin:iposprinter|nfc_status",
                                                       "plugin:iposprinter|nfc_set_reader",
                                                       "plugin:iposprinter|nfc_read",
                                                       "plugin:iposprinter|nfc_cancel",
                                                       "plugin:iposprinter|set_keep_screen_on",
                                                       "plugin:iposprinter|set_back_interception",
                                                       "plugin:iposprinter|ack_back",
                                                       "plugin:iposprinter|exit_app",
                                                       "plugin:iposprinter|install_apk"};

// Bare names that table() joins to a prefix: "append" becomes the key "plugin:menu|append",
// granted to both kinds of window.
constexpr std::array<std::string_view, 22> kMenuCommands{"append",
                                                         "create_default",
                                                         "get",
                                                         "insert",
                                                         "is_checked",
                                                         "is_enabled",
                                                         "items",
                                                         "new",
                                                         "popup",
                                                         "prepend",
                                                         "remove",
                                                         "remove_at",
                                                         "set_accelerator",
                                                         "set_as_app_menu",
                                                         "set_as_help_menu_for_nsapp",
                                                         "set_as_window_menu",
                                                         "set_as_windows_menu_for_nsapp",
                                                         "set_checked",
                                                         "set_enabled",
                                                         "set_icon",
                                                         "set_text",
                                                         "text"};
// Names such as "new" and "set_icon" also occur in the menu list; the prefix "plugin:tray|" keeps
// the keys distinct.
constexpr std::array<std::string_view, 11> kTrayCommands{"get_by_id",
                                                         "new",
                                                         "remove_by_id",
                                                         "set_icon",
                                                         "set_icon_as_template",
                                                         "set_menu",
                                                         "set_show_menu_on_left_click",
                                                         "set_temp_dir_path",
                                                         "set_title",
                                                         "set_tooltip",
                                                         "set_visible"};

// Shorthand for rows that leave scope at 0 and scoped_only false, which gives one scope-less grant
// per matching window kind. The macros are undefined after table() so that one-letter names do not
// rewrite later code.
#define B(k) \
  Entry { k, kBoth }
#define M(k) \
  Entry { k, kMainOnly }
#define W(k) \
  Entry { k, kMonitorOnly }

// The resolved table, sorted by key. Left out on purpose: "plugin:shell|open" (no command
// starts another program), the developer tools unless built in, the file reads outside the picture folders, and the
// text-file reads (no page reads a text file of its own).
const std::vector<Entry>& table() {
  // The lambda runs once, on the first call, and C++ makes concurrent first callers wait for it.
  // The vector is const afterwards, so the pointers that find_entry returns stay valid.
  static const std::vector<Entry> entries = [] {
    // Rows may stand in any order because they are sorted below, but a key must appear once:
    // find_entry returns a single row, so separate rows for main and for the monitors would not
    // add up. Use kBoth for that.
    std::vector<Entry> e{
        // app
        B("plugin:app|bundle_type"),
        B("plugin:app|identifier"),
        B("plugin:app|name"),
        B("plugin:app|register_listener"),
        B("plugin:app|remove_listener"),
        B("plugin:app|version"),
        B("plugin:app|shell_version"),
        // event
        B("plugin:event|emit"),
        B("plugin:event|emit_to"),
        B("plugin:event|listen"),
        B("plugin:event|unlisten"),
        // image: files below the picture folders only
        B("plugin:image|from_bytes"),
        Entry{"plugin:image|from_path", kBoth, 1, true},
        B("plugin:image|new"),
        B("plugin:image|rgba"),
        B("plugin:image|size"),
        // path
        B("plugin:path|basename"),
        B("plugin:path|dirname"),
        B("plugin:path|extname"),
        B("plugin:path|is_absolute"),
        B("plugin:path|join"),
        B("plugin:path|normalize"),
        B("plugin:path|resolve"),
        B("plugin:path|resolve_directory"),
        // resources
        B("plugin:resources|close"),
        // webview
        B("plugin:webview|get_all_webviews"),
        B("plugin:webview|webview_position"),
        B("plugin:webview|webview_size"),
        M("plugin:webview|create_webview_window"),
        M("plugin:webview|print"),
        // window: reads for both, focus for main, frame control for the monitors
        B("plugin:window|available_monitors"),
        B("plugin:window|current_monitor"),
        B("plugin:window|cursor_position"),
        B("plugin:window|get_all_windows"),
        B("plugin:window|inner_position"),
        B("plugin:window|inner_size"),
        B("plugin:window|internal_toggle_maximize"),
        B("plugin:window|is_always_on_top"),
        B("plugin:window|is_closable"),
        B("plugin:window|is_decorated"),
        B("plugin:window|is_enabled"),
        B("plugin:window|is_focused"),
        B("plugin:window|is_fullscreen"),
        B("plugin:window|is_maximizable"),
        B("plugin:window|is_maximized"),
        B("plugin:window|is_minimizable"),
        B("plugin:window|is_minimized"),
        B("plugin:window|is_resizable"),
        B("plugin:window|is_visible"),
        B("plugin:window|monitor_from_point"),
        B("plugin:window|outer_position"),
        B("plugin:window|outer_size"),
        B("plugin:window|primary_monitor"),
        B("plugin:window|scale_factor"),
        B("plugin:window|theme"),
        B("plugin:window|title"),
        M("plugin:window|set_focus"),
        M("plugin:window|unminimize"),
        W("plugin:window|close"),
        W("plugin:window|minimize"),
        W("plugin:window|start_dragging"),
        W("plugin:window|toggle_maximize"),
        // dialogs
        M("plugin:dialog|ask"),
        M("plugin:dialog|confirm"),
        M("plugin:dialog|message"),
        M("plugin:dialog|open"),
        M("plugin:dialog|save"),
        // files: reads below the picture folders only, writes below downloads and documents;
        // every command that takes a path carries the scope that bounds it
        Entry{"plugin:fs|exists", kMainOnly, 1, true},
        Entry{"plugin:fs|mkdir", kMainOnly, 4, true},
        Entry{"plugin:fs|read_dir", kMainOnly, 1, true},
        Entry{"plugin:fs|read_file", kMainOnly, 1, true},
        Entry{"plugin:fs|open", kMainOnly, 4, true},
        Entry{"plugin:fs|write", kMainOnly, 4, true},
        Entry{"plugin:fs|write_file", kMainOnly, 4, true},
        Entry{"plugin:fs|write_text_file", kMainOnly, 3, true},
        // opener: web, mail and telephone addresses only
        Entry{"plugin:opener|open_url", kMainOnly, 2, true},
        // process: leaving the program, and starting it again after an update
        M("plugin:process|exit"),
        M("plugin:process|restart"),
        // updater
        M("plugin:updater|check"),
        M("plugin:updater|download"),
        M("plugin:updater|download_and_install"),
        M("plugin:updater|install"),
    };
    for (auto key : kDeviceKeys) e.push_back(M(key));
    // Static because the rows keep views into these strings after the lambda has returned.
    static std::vector<std::string> owned;  // keys made of a prefix and a command name
    owned.reserve(kMenuCommands.size() + kTrayCommands.size());
    for (auto name : kMenuCommands) owned.push_back("plugin:menu|" + std::string(name));
    for (auto name : kTrayCommands) owned.push_back("plugin:tray|" + std::string(name));
    // The views are taken after the last push_back into `owned`. A string added later could make
    // the vector move its strings and leave these views dangling.
    for (const auto& key : owned) e.push_back(B(std::string_view(key)));
#ifdef DORVANT_DEVTOOLS
    e.push_back(B("plugin:webview|internal_toggle_devtools"));
#endif
    // find_entry searches by halving with the same comparison, so nothing may be appended after
    // this sort, or lookups could miss rows that exist.
    std::sort(e.begin(), e.end(), [](const Entry& a, const Entry& b) { return a.key < b.key; });
    return e;
  }();
  return entries;
}

#undef B
#undef M
#undef W

// lower_bound gives the first key not less than the wanted one, which may be a different key,
// hence the test for equality. An unlisted command gives null, which matching_grants turns into no
// grants.
const Entry* find_entry(std::string_view key) {
  const auto& t = table();
  auto it = std::lower_bound(t.begin(), t.end(), key, [](const Entry& e, std::string_view k) { return e.key < k; });
  return it != t.end() && it->key == key ? &*it : nullptr;
}

// Matches the text before the first star literally, then tries the remaining pattern at each later
// position. For "a*c" and "abc" the head is "a"; "c" fails against "bc" and then matches "c". A
// pattern without a star must equal the whole text, which is also what ties the last piece to the
// end. Case counts.
bool glob(std::string_view pattern, std::string_view text) {
  auto star = pattern.find('*');
  if (star == std::string_view::npos) return pattern == text;
  auto head = pattern.substr(0, star);
  if (!text.starts_with(head)) return false;
  auto rest = pattern.substr(star + 1);
  while (!rest.empty() && rest.front() == '*') rest.remove_prefix(1);
  // The pattern ended in a star, so whatever is left matches, even nothing: the label
  // "dispenser-monitor" fits "dispenser-monitor*" just as "dispenser-monitor-2" does.
  if (rest.empty()) return true;
  // The bound is inclusive so that the rest is tried on the empty tail too; substr at text.size()
  // is valid and gives an empty view.
  for (std::size_t i = head.size(); i <= text.size(); ++i)
    if (glob(rest, text.substr(i))) return true;
  return false;
}

}  // namespace

bool is_plugin_command(std::string_view key) { return key.starts_with(kPluginPrefix); }

bool window_pattern_matches(std::string_view pattern, std::string_view label) { return glob(pattern, label); }

std::string acl_refusal(std::string_view key) { return "Command " + std::string(key) + " not allowed by ACL"; }

// A wrong origin, an unknown key and a label that does not fit all end in the same empty result.
// For "main", "plugin:app|name" gives one scope-less grant and "plugin:fs|write" one grant with
// scope 4; for "dispenser-monitor-2" the second gives none.
std::vector<AclGrant> matching_grants(std::string_view key, std::string_view label, std::string_view origin) {
  std::vector<AclGrant> out;
  if (origin != kLocalOrigin) return out;
  const Entry* entry = find_entry(key);
  if (!entry) return out;
  auto add = [&](std::string_view pattern) {
    if (!window_pattern_matches(pattern, label)) return;
    // The two pushes are independent: a row with a scope number but without scoped_only would give
    // two grants for the same window, one scope-less and one numbered.
    if (!entry->scoped_only) out.push_back({pattern, std::nullopt});
    if (entry->scope) out.push_back({pattern, entry->scope});
  };
  if (entry->windows & kMainOnly) add(kMain);
  if (entry->windows & kMonitorOnly) add(kMonitors);
  return out;
}

// Judges the window and the command, not the arguments. "plugin:fs|read_file" from the main window
// passes here whatever its path is, so the path still has to go through scope_allows_path or
// scoped_path.
std::optional<std::string> acl_check(std::string_view key, std::string_view label, std::string_view origin) {
  if (matching_grants(key, label, origin).empty()) return acl_refusal(key);
  return std::nullopt;
}

// The numbers are those stored in Entry::scope. A number without a case here gives the empty list,
// which allows nothing, so a new scope needs both a list and a case.
const std::vector<ScopeEntry>& command_scope(unsigned number) {
  static const std::vector<ScopeEntry> kNone;
  static const std::vector<ScopeEntry> kPictures{{"$APPDATA/product_images/**"}, {"$APPDATA/logos/**"}};
  static const std::vector<ScopeEntry> kWeb{{"https://*"}};
  static const std::vector<ScopeEntry> kExports{{"$DOWNLOAD/**"}, {"$DOCUMENT/**"}};
  switch (number) {
    case 1:
      return kPictures;
    case 2:
      return kWeb;
    case 3:
    // Numbers 3 and 4 share one list, so a change to kExports affects the commands of both.
    case 4:
      return kExports;
    default:
      return kNone;
  }
}

// These entries apply without a grant naming them: for the opener they widen scope 2, which holds
// https alone, by http, mailto and tel. Other names, including the empty one that plugin_of gives
// for a core command, get an empty list.
const std::vector<ScopeEntry>& global_scope(std::string_view plugin) {
  static const std::vector<ScopeEntry> kNone;
  static const std::vector<ScopeEntry> kOpener{{"mailto:*"}, {"tel:*"}, {"http://*"}, {"https://*"}};
  return plugin == "opener" ? kOpener : kNone;
}

namespace {

// "plugin:fs|exists" loses its prefix and is cut at the bar, which leaves "fs". Without a bar,
// find gives npos and substr keeps the whole rest.
std::string_view plugin_of(std::string_view key) {
  if (!is_plugin_command(key)) return {};
  auto rest = key.substr(kPluginPrefix.size());
  return rest.substr(0, rest.find('|'));
}

// Every allow entry the command sees: its grants' scopes, then its plugin's global scope.
std::vector<std::string_view> visible_entries(std::string_view key, const std::vector<AclGrant>& grants) {
  // Scope-less grants add nothing, while the global scope is added even when `grants` is empty. A
  // match against these entries therefore does not show that the window may call the command; that
  // is for matching_grants to say.
  std::vector<std::string_view> out;
  for (const auto& grant : grants)
    if (grant.scope)
      for (const auto& entry : command_scope(*grant.scope)) out.push_back(entry.pattern);
  for (const auto& entry : global_scope(plugin_of(key))) out.push_back(entry.pattern);
  return out;
}

// Only `text` is lowered, so `prefix` must already be in lower case, as the schemes in the scope
// lists are. The conversion covers ASCII letters and does not depend on the locale.
bool starts_with_ci(std::string_view text, std::string_view prefix) {
  if (text.size() < prefix.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i) {
    char c = text[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != prefix[i]) return false;
  }
  return true;
}

// "SCHEME:*" or "SCHEME://*" against a URL: the same scheme and a non-empty rest (for "//"
// forms, a rest that begins with a host).
bool url_matches(std::string_view pattern, std::string_view url) {
  if (!pattern.ends_with('*')) return false;
  auto prefix = pattern.substr(0, pattern.size() - 1);
  if (!starts_with_ci(url, prefix)) return false;
  auto rest = url.substr(prefix.size());
  // A bare "mailto:" names no address and is refused.
  if (rest.empty()) return false;
  // A third slash or a backslash here would mean an empty host, and some URL parsers skip such
  // characters and take the next part as the host. Schemes without "//" have no host, so the test
  // does not apply to them.
  return !prefix.ends_with("//") || (rest.front() != '/' && rest.front() != '\\');
}

constexpr std::string_view kAnyDepth = "/**";

// The folder the variable of a "$VAR/sub/**" entry stands for, empty when it is unknown or unset.
std::filesystem::path scope_base(std::string_view pattern, const BaseFolders& folders) {
  if (!pattern.ends_with(kAnyDepth)) return {};
  auto variable = pattern.substr(0, pattern.find('/'));
  const std::filesystem::path* base = variable == "$APPDATA"    ? &folders.app_data
                                      : variable == "$DOWNLOAD" ? &folders.download
                                      : variable == "$DOCUMENT" ? &folders.document
                                                                : nullptr;
  // An unset or relative base gives an empty path, which makes the callers skip the entry instead
  // of matching against some other folder.
  if (!base || base->empty() || !base->is_absolute()) return {};
  return base->lexically_normal();
}

// The folder a "$VAR/sub/**" entry covers, empty when the variable is unknown or unset.
std::filesystem::path scope_folder(std::string_view pattern, const BaseFolders& folders) {
  auto folder = scope_base(pattern, folders);
  if (folder.empty()) return {};
  pattern.remove_suffix(kAnyDepth.size());
  auto slash = pattern.find('/');
  if (slash != std::string_view::npos) folder /= std::string(pattern.substr(slash + 1));
  return folder.lexically_normal();
}

// True when `path` lies strictly below `folder`, part by part.
bool below(const std::filesystem::path& path, const std::filesystem::path& folder) {
  // Comparing parts instead of characters keeps /data/logos2 from counting as below /data/logos.
  auto p = path.begin();
  for (auto f = folder.begin(); f != folder.end(); ++f, ++p) {
    if (f->empty()) continue;  // a trailing separator of the folder
    if (p == path.end() || *p != *f) return false;
  }
  // Something must remain after the folder's own parts: /data/logos is refused, and so is
  // /data/logos/, whose last part is empty.
  return p != path.end() && !p->empty();
}

}  // namespace

// Compares names alone and touches no file. The first entry that contains the path decides the
// result.
std::optional<ScopedPath> scoped_path(std::string_view key, const std::vector<AclGrant>& grants,
                                      const BaseFolders& folders, std::string_view path) {
  // A C call such as open would stop at a NUL byte and so use a shorter path than the one checked
  // here.
  if (path.empty() || path.front() != '/' || path.find('\0') != std::string_view::npos) return std::nullopt;
  std::filesystem::path p{std::string(path)};
  // This has to look at the path before lexically_normal, which would fold "/data/logos/../x" into
  // "/data/x" and hide the dots.
  for (const auto& part : p)
    if (part == "." || part == "..") return std::nullopt;
  p = p.lexically_normal();
  for (auto pattern : visible_entries(key, grants)) {
    auto folder = scope_folder(pattern, folders);
    if (folder.empty() || !below(p, folder)) continue;
    auto base = scope_base(pattern, folders);
    // Normalizing keeps a trailing slash, so "logos/x/" is cut to "logos/x" below.
    auto rest = p.lexically_relative(base).string();
    while (rest.ends_with('/')) rest.pop_back();
    return ScopedPath{std::move(base), std::move(rest)};
  }
  return std::nullopt;
}

// Unlike below(), this asks the file system, resolves links and counts the folder itself as
// inside.
bool within_folder(const std::filesystem::path& path, const std::filesystem::path& folder) {
  if (path.empty() || folder.empty()) return false;
  std::error_code ec;
  // weakly_canonical resolves the part that exists and appends the remainder, so a file that has
  // not been created yet can be tested. The error_code form reports failures without throwing.
  const auto real_path = std::filesystem::weakly_canonical(path, ec);
  if (ec) return false;
  const auto real_folder = std::filesystem::weakly_canonical(folder, ec);
  if (ec) return false;
  auto p = real_path.begin();
  for (auto f = real_folder.begin(); f != real_folder.end(); ++f, ++p) {
    if (f->empty()) continue;  // a trailing separator of the folder
    if (p == real_path.end() || *p != *f) return false;
  }
  return true;
}

// The question is whether home lies within the folder, not the reverse. With home /home/u, a
// download folder of /home/u or /home is cleared and /home/u/Downloads is kept. An empty home
// clears both, as the rule cannot be tested then; app_data is left alone.
BaseFolders without_home_scopes(BaseFolders folders, const std::filesystem::path& home) {
  for (auto* folder : {&folders.download, &folders.document})
    if (!folder->empty() && (home.empty() || within_folder(home, *folder))) folder->clear();
  return folders;
}

BaseFolders user_scope_folders() {
  BaseFolders folders;
  if (auto data = platform::app_data_dir()) folders.app_data = *data;
  // GLib returns null when no such folder is configured. The member then stays empty, and
  // scope_base lets an empty base match nothing.
  if (const char* d = g_get_user_special_dir(G_USER_DIRECTORY_DOWNLOAD)) folders.download = d;
  if (const char* d = g_get_user_special_dir(G_USER_DIRECTORY_DOCUMENTS)) folders.document = d;
  const char* home = g_get_home_dir();
  // A path cannot be built from a null pointer, so a missing home is passed as an empty path.
  return without_home_scopes(std::move(folders), home ? std::filesystem::path(home) : std::filesystem::path());
}

std::vector<std::filesystem::path> page_writable_folders(const BaseFolders& folders) {
  std::vector<std::filesystem::path> out;
  // The folders follow from each command's scope number in the table, but this list of writing
  // commands is kept by hand: a new one must be added here, because load_env_file relies on the
  // result to pass over files the page could have written.
  for (std::string_view key :
       {"plugin:fs|mkdir", "plugin:fs|open", "plugin:fs|write", "plugin:fs|write_file", "plugin:fs|write_text_file"}) {
    const Entry* entry = find_entry(key);
    if (!entry || !entry->scope) continue;
    for (const auto& scope : command_scope(entry->scope)) {
      auto folder = scope_folder(scope.pattern, folders);
      // Five commands with two entries each make ten candidates, but they share one list, so at
      // most two folders remain.
      if (!folder.empty() && std::ranges::find(out, folder) == out.end()) out.push_back(std::move(folder));
    }
  }
  return out;
}

// Delegates so that the plain answer and the split path cannot disagree.
bool scope_allows_path(std::string_view key, const std::vector<AclGrant>& grants, const BaseFolders& folders,
                       std::string_view path) {
  return scoped_path(key, grants, folders, path).has_value();
}

bool scope_allows_url(std::string_view key, const std::vector<AclGrant>& grants, std::string_view url) {
  if (url.find('\0') != std::string_view::npos) return false;
  // Entries that begin with "$" are folders and are passed over.
  for (auto pattern : visible_entries(key, grants))
    if (!pattern.starts_with('$') && url_matches(pattern, url)) return true;
  return false;
}

bool page_readable_data_path(std::string_view relative) {
  if (relative.find('\\') != std::string_view::npos || relative.find('\0') != std::string_view::npos) return false;
  std::string_view folder;
  // The slash belongs to the comparison, so "logos2/a.png" does not pass for "logos/".
  for (std::string_view top : {"product_images/", "logos/"})
    if (relative.starts_with(top)) folder = top;
  if (folder.empty() || relative.size() == folder.size()) return false;
  std::size_t start = 0;
  // The bound is inclusive so that a trailing slash shows up as an empty last part. In "logos/a/"
  // start reaches 8, which is the size, and the empty part is refused; in "logos/a" start jumps
  // from 6 to 8, past the size of 7, and the loop ends.
  while (start <= relative.size()) {
    auto end = relative.find('/', start);
    if (end == std::string_view::npos) end = relative.size();
    auto part = relative.substr(start, end - start);
    if (part.empty() || part == "." || part == "..") return false;
    start = end + 1;
  }
  return true;
}

}  // namespace dorvant::desktop
