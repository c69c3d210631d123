/*
 * Decides which plugin commands a window may call, and holds the path and URL rules that go with
 * some of them. A fixed table maps a command key to the windows it is granted to and, where
 * needed, to a numbered scope. A query checks the page's origin, finds the key by binary search
 * and matches the window's label against the patterns of the granted windows; a key not in the
 * table is refused. Scope numbers found this way are turned into patterns by a separate lookup.
 * The URL and path checks at the end are pure text tests that do not use the table.
 */
#include "platform/desktop/command_acl.hpp"

#include <algorithm>
#include <array>

#include "platform/desktop/window_rules.hpp"

namespace dorvant::desktop {
namespace {

// Compared as a whole string, so another scheme, another host or an added port gets no grants at
// all.
constexpr std::string_view kLocalOrigin = "dorvant://localhost";
constexpr std::string_view kMain = "main";
// The star lets one pattern cover any number of monitor windows: the bare prefix matches, and so
// does the prefix followed by any suffix.
constexpr std::string_view kMonitors = "dispenser-monitor*";

// Bit flags, so kBoth is 1 | 2 = 3 and each window kind is tested with its own mask.
enum Windows : unsigned { kMainOnly = 1, kMonitorOnly = 2, kBoth = 3 };

// One table row. `key` is a view, so the text behind it must live as long as the table; literals
// do, and composed keys need the storage set up in table().
struct Entry {
  std::string_view key;
  unsigned windows;
  // Scope numbers of the grants beside the scope-less one (0: none).
  unsigned scope = 0;
  // When set, `scope` must not be 0, or the row would yield no grant and the command would always
  // be refused.
  bool scoped_only = false;  // no scope-less grant
};

// Full keys, granted to the main window only. The stated size must match the list: too many names
// do not compile, while too few would leave empty keys at the end that land in the table.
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

// Bare command names here and in the tray list; table() puts the plugin prefix in front and grants
// them to both window kinds.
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

// Short forms for rows without a scope: B for both window kinds, M for main only, W for monitors
// only. Rows with a scope are written out as Entry. The macros are undefined again after the table
// so these one-letter names do not leak further.
#define B(k) \
  Entry { k, kBoth }
#define M(k) \
  Entry { k, kMainOnly }
#define W(k) \
  Entry { k, kMonitorOnly }

// The resolved table, sorted by key. Left out on purpose: "plugin:shell|open" and
// "plugin:process|restart" (no command starts a program), the developer tools unless built
// in, and the file reads outside the picture folders.
const std::vector<Entry>& table() {
  // Built once on first use, with concurrent first calls made to wait, and not changed afterwards,
  // so pointers to its rows stay valid.
  static const std::vector<Entry> entries = [] {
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
        // image
        B("plugin:image|from_bytes"),
        B("plugin:image|from_path"),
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
        // files: reads below the picture folders only, writes below downloads and documents
        M("plugin:fs|exists"),
        M("plugin:fs|mkdir"),
        M("plugin:fs|read_dir"),
        Entry{"plugin:fs|read_file", kMainOnly, 1, true},
        Entry{"plugin:fs|open", kMainOnly, 4, true},
        Entry{"plugin:fs|write", kMainOnly, 4, true},
        Entry{"plugin:fs|write_file", kMainOnly, 4, true},
        Entry{"plugin:fs|write_text_file", kMainOnly, 3, true},
        // opener: web, mail and telephone addresses only
        Entry{"plugin:opener|open_url", kMainOnly, 2, true},
        // process: leaving the program (no command starts another program)
        M("plugin:process|exit"),
        // updater
        M("plugin:updater|check"),
        M("plugin:updater|download"),
        M("plugin:updater|download_and_install"),
        M("plugin:updater|install"),
    };
    for (auto key : kDeviceKeys) e.push_back(M(key));
    // The composed keys need an owner that lives as long as the table, as rows hold only views.
    // With a local vector the views would dangle once the lambda returns.
    static std::vector<std::string> owned;  // keys made of a prefix and a command name
    owned.reserve(kMenuCommands.size() + kTrayCommands.size());
    // Gives keys such as "plugin:menu|append".
    for (auto name : kMenuCommands) owned.push_back("plugin:menu|" + std::string(name));
    for (auto name : kTrayCommands) owned.push_back("plugin:tray|" + std::string(name));
    // Views are taken only after both loops have filled `owned`. Growing the vector moves its
    // strings, and a short string may keep its characters inside the object, so an earlier view
    // could point at freed memory.
    for (const auto& key : owned) e.push_back(B(std::string_view(key)));
#ifdef DORVANT_DEVTOOLS
    // Grants the developer tools to both window kinds, only in builds that define the macro. In
    // other builds the key is unknown and refused like any other.
    e.push_back(B("plugin:webview|internal_toggle_devtools"));
#endif
    // find_entry searches by halves and needs this order. The rows above are grouped by topic, not
    // sorted, so new ones can go anywhere in the list.
    std::sort(e.begin(), e.end(), [](const Entry& a, const Entry& b) { return a.key < b.key; });
    return e;
  }();
  return entries;
}

#undef B
#undef M
#undef W

// Returns null for an unknown key. lower_bound gives the first row not less than the key, which
// may be a different one, so equality is checked as well. Keys are compared exactly, including
// case.
const Entry* find_entry(std::string_view key) {
  const auto& t = table();
  auto it = std::lower_bound(t.begin(), t.end(), key, [](const Entry& e, std::string_view k) { return e.key < k; });
  return it != t.end() && it->key == key ? &*it : nullptr;
}

// A star matches any run of characters, an empty one and slashes included; everything else must
// match exactly, and the whole text must be used up. For "a*c" and "abc" the head "a" matches,
// then the rest "c" is tried against "bc", which fails, and against "c", which succeeds.
bool glob(std::string_view pattern, std::string_view text) {
  auto star = pattern.find('*');
  if (star == std::string_view::npos) return pattern == text;
  auto head = pattern.substr(0, star);
  if (!text.starts_with(head)) return false;
  // A run of stars counts as one, so "**" means the same as "*" here. If nothing follows, the
  // remaining text matches whatever it is.
  auto rest = pattern.substr(star + 1);
  while (!rest.empty() && rest.front() == '*') rest.remove_prefix(1);
  if (rest.empty()) return true;
  // Tries each place where the star could end. The recursion handles further stars in the rest, so
  // a pattern with many stars can take many attempts on a long text.
  for (std::size_t i = head.size(); i <= text.size(); ++i)
    if (glob(rest, text.substr(i))) return true;
  return false;
}

}  // namespace

bool is_plugin_command(std::string_view key) { return key.starts_with(kPluginPrefix); }

bool window_pattern_matches(std::string_view pattern, std::string_view label) { return glob(pattern, label); }

// The one place where the refusal text is made; acl_check returns it unchanged.
std::string acl_refusal(std::string_view key) { return "Command " + std::string(key) + " not allowed by ACL"; }

// Lists the grants that apply to this call, each with its window pattern and its scope number or
// none. An empty list means refused, whether the origin, the key or the window was the reason.
std::vector<AclGrant> matching_grants(std::string_view key, std::string_view label, std::string_view origin) {
  std::vector<AclGrant> out;
  if (origin != kLocalOrigin) return out;
  const Entry* entry = find_entry(key);
  if (!entry) return out;
  auto add = [&](std::string_view pattern) {
    if (!window_pattern_matches(pattern, label)) return;
    // A row can give two grants, one free and one scoped, unless it is scoped only.
    // "plugin:fs|read_file" from main gives a single grant with scope 1, while "plugin:event|emit"
    // gives one without a scope.
    if (!entry->scoped_only) out.push_back({pattern, std::nullopt});
    if (entry->scope) out.push_back({pattern, entry->scope});
  };
  // The masks are tested one by one, so a row for both kinds tries both patterns, and the label
  // decides which of them yields a grant.
  if (entry->windows & kMainOnly) add(kMain);
  if (entry->windows & kMonitorOnly) add(kMonitors);
  return out;
}

// Answers only whether the command may be called from this window and origin. It drops the scope
// numbers, so for a scoped command a pass says nothing about the path or URL in its arguments;
// those numbers come from matching_grants.
std::optional<std::string> acl_check(std::string_view key, std::string_view label, std::string_view origin) {
  if (matching_grants(key, label, origin).empty()) return acl_refusal(key);
  return std::nullopt;
}

// The numbers are those used in the table's rows. The lists are static, so the returned reference
// stays valid. An unknown number, 0 included, gives an empty list rather than an error.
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
    // Both numbers lead to the same folders: 3 belongs to write_text_file, 4 to open, write and
    // write_file. A change here affects all four commands.
    case 3:
    case 4:
      return kExports;
    default:
      return kNone;
  }
}

// Tests only the start of the URL; what follows the prefix is not parsed. Schemes outside the list
// are refused, file and script URLs among them.
bool opener_url_allowed(std::string_view url) {
  for (std::string_view prefix : {"http://", "https://", "mailto:", "tel:"}) {
    // Something must follow the prefix: "tel:" alone has 4 characters, no more than the prefix,
    // and is refused. The test also keeps url[i] within bounds in the loop below.
    if (url.size() <= prefix.size()) continue;
    bool same = true;
    for (std::size_t i = 0; i < prefix.size() && same; ++i) {
      char c = url[i];
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
      same = c == prefix[i];
    }
    if (same) return true;
  }
  return false;
}

// Accepts a relative path only if it names something below one of the two picture folders. It
// works on the text alone and does not touch the file system, so a path that passes need not
// exist.
bool page_readable_data_path(std::string_view relative) {
  // Backslashes could act as separators elsewhere, and a NUL would cut the path short in C calls,
  // so the path opened could differ from the one checked here.
  if (relative.find('\\') != std::string_view::npos || relative.find('\0') != std::string_view::npos) return false;
  std::string_view folder;
  for (std::string_view top : {"product_images/", "logos/"})
    if (relative.starts_with(top)) folder = top;
  // A path outside both folders leaves `folder` empty; the folder name alone, such as "logos/",
  // has nothing after it. Both are refused.
  if (folder.empty() || relative.size() == folder.size()) return false;
  std::size_t start = 0;
  // The bound includes relative.size() so that a trailing slash is seen as an empty last part:
  // "logos/a/" is refused. For "logos/a.png", 11 characters long, the parts are "logos" and
  // "a.png"; then start becomes 12 and the loop ends.
  while (start <= relative.size()) {
    auto end = relative.find('/', start);
    if (end == std::string_view::npos) end = relative.size();
    auto part = relative.substr(start, end - start);
    // Refusing ".." in any position keeps a path like "logos/../x" from leaving the folder that
    // its prefix promised. Empty and "." parts go too, so double slashes do not pass.
    if (part.empty() || part == "." || part == "..") return false;
    start = end + 1;
  }
  return true;
}

}  // namespace dorvant::desktop
