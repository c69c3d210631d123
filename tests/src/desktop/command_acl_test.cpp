// Which window may call which shell and plugin command, and the scopes that bound them.

#include <gtest/gtest.h>

#include "desktop/command_acl.hpp"
#include "desktop/plugin_calls.hpp"
#include "tools/support/child_process.hpp"

namespace dorvant::desktop {
namespace {

// Asks the access rules directly, then the scopes behind them, and last the router that applies
// both to a call. acl_check returns a refusal text or nothing for a command, window and origin;
// matching_grants returns the grants behind an allowed call, and the scope functions test a URL or
// path against those grants. The tables list refused cases beside allowed ones, because a rule
// that is too wide would pass a test of allowed calls alone.
constexpr std::string_view kOrigin = "dorvant://localhost";

// The key joins plugin and command with a bar, as in plugin:fs|remove. The flag allowed means that
// acl_check must return nothing.
struct AclCase {
  const char* key;
  const char* window;
  bool allowed;
};

// Names each case in test listings by its command and window.
void PrintTo(const AclCase& c, std::ostream* os) { *os << c.key << " from " << c.window; }

class Acl : public ::testing::TestWithParam<AclCase> {};

TEST_P(Acl, AllowsOrRefuses) {
  const auto& c = GetParam();
  auto refusal = acl_check(c.key, c.window, kOrigin);
  if (c.allowed) {
    EXPECT_FALSE(refusal) << c.key << " from " << c.window;
  } else {
    // Stops here when there is no refusal, because the next line reads its text.
    ASSERT_TRUE(refusal) << c.key << " from " << c.window;
    EXPECT_EQ(*refusal, std::string("Command ") + c.key + " not allowed by ACL");
  }
}

// The monitor windows are matched by a pattern with a trailing star: "dispenser-monitor" itself
// and "dispenser-monitorX" fit, while "Dispenser-monitor-1" does not, as case counts. Each command
// is granted by itself, so main may call internal_toggle_maximize and yet not toggle_maximize.
INSTANTIATE_TEST_SUITE_P(
    Windows, Acl,
    ::testing::Values(
        AclCase{"plugin:iposprinter|status", "main", true},
        AclCase{"plugin:iposprinter|status", "dispenser-monitor-1", false},
        AclCase{"plugin:window|close", "dispenser-monitor-2", true},
        AclCase{"plugin:window|minimize", "dispenser-monitor-2", true},
        AclCase{"plugin:window|start_dragging", "dispenser-monitor", true},
        AclCase{"plugin:window|toggle_maximize", "dispenser-monitorX", true},
        AclCase{"plugin:window|close", "main", false}, AclCase{"plugin:window|toggle_maximize", "main", false},
        AclCase{"plugin:window|internal_toggle_maximize", "main", true},
        AclCase{"plugin:window|unminimize", "main", true}, AclCase{"plugin:window|set_focus", "main", true},
        AclCase{"plugin:window|set_focus", "dispenser-monitor-1", false},
        AclCase{"plugin:webview|create_webview_window", "main", true},
        AclCase{"plugin:webview|create_webview_window", "dispenser-monitor-1", false},
        AclCase{"plugin:window|title", "other-window", false},
        AclCase{"plugin:window|title", "Dispenser-monitor-1", false}, AclCase{"plugin:window|set_title", "main", false},
        AclCase{"plugin:window|set_title", "dispenser-monitor-1", false}, AclCase{"plugin:fs|read_file", "main", true},
        AclCase{"plugin:fs|remove", "main", false}, AclCase{"plugin:opener|open_url", "main", true},
        AclCase{"plugin:shell|open", "main", false}, AclCase{"plugin:process|restart", "main", true},
        AclCase{"plugin:process|restart", "dispenser-monitor-1", false},
        AclCase{"plugin:barcode-scanner|scan", "main", false},
        AclCase{"plugin:barcode-scanner|check_permissions", "main", false},
        AclCase{"plugin:webview|internal_toggle_devtools", "main", false},
        AclCase{"plugin:app|version", "dispenser-monitor-3", true}, AclCase{"plugin:menu|popup", "main", true}));

TEST(AclGrants, OnlyTheEmbeddedOriginAndScopedGrants) {
  // The main window may call this command from the program's own origin, so only the foreign
  // origin can cause the refusal.
  EXPECT_TRUE(acl_check("plugin:iposprinter|status", "main", "https://example.com"));
  auto read = matching_grants("plugin:fs|read_file", "main", kOrigin);
  ASSERT_EQ(read.size(), 1u);
  ASSERT_TRUE(read[0].scope);
  EXPECT_EQ(command_scope(*read[0].scope).size(), 2u);
  // The pattern is kept with its folder variable unexpanded; real folders come in only when a path
  // is checked. The order of the two entries matters to this line.
  EXPECT_EQ(command_scope(*read[0].scope)[0].pattern, "$APPDATA/product_images/**");
  auto title = matching_grants("plugin:app|name", "dispenser-monitor-4", kOrigin);
  ASSERT_EQ(title.size(), 1u);
  // The grant holds the pattern that matched, not the label of the window that asked.
  EXPECT_EQ(title[0].window_pattern, "dispenser-monitor*");
  EXPECT_FALSE(is_plugin_command("get_dispensers"));
  EXPECT_TRUE(is_plugin_command("plugin:app|name"));
}

TEST(Scopes, OpenerTakesWebMailAndTelephoneOnly) {
  auto grants = matching_grants("plugin:opener|open_url", "main", kOrigin);
  auto allowed = [&](const char* url) { return scope_allows_url("plugin:opener|open_url", grants, url); };
  // The last address shows that the scheme is compared without regard to case.
  for (const char* url : {"https://example.com/a", "http://x.y", "mailto:a@b.c", "tel:+998901234567", "HTTPS://X.Y"})
    EXPECT_TRUE(allowed(url)) << url;
  for (const char* url : {"file:///etc/passwd", "javascript:alert(1)", "https://", "https:///etc/passwd", "smb://h/s",
                          "/bin/sh", "", "mailto:", "httpsx://a", "data:text/html,x"})
    EXPECT_FALSE(allowed(url)) << url;
  // The scope-less grant alone sees only the global scope; no other plugin sees the opener's.
  std::vector<AclGrant> scope_less{{"main", std::nullopt}};
  EXPECT_TRUE(scope_allows_url("plugin:opener|open_url", scope_less, "https://a.b"));
  EXPECT_FALSE(
      scope_allows_url("plugin:fs|read_file", matching_grants("plugin:fs|read_file", "main", kOrigin), "https://a.b"));
}

// A user-dirs file may make Downloads or Documents the home folder itself: then the page could
// write anywhere in it (a ".env" the program reads at its next start among it). Such a scope is
// left out and allows nothing; before, it was kept.
TEST(Scopes, AScopeThatIsTheHomeFolderOrHoldsItIsLeftOut) {
  dorvant::testing::TempDir dir;
  const auto home = dir.path() / "home";
  // Only Documents is created. Downloads and Papers do not exist, and must be kept all the same: a
  // missing folder is no reason to leave a scope out.
  std::filesystem::create_directories(home / "Documents");
  // A second path to the home folder, which a comparison of the path texts alone would not
  // recognize.
  std::filesystem::create_directory_symlink(home, dir.path() / "home-link");
  struct Case {
    const char* what;
    std::filesystem::path document;
    bool kept;
  };
  const Case cases[] = {
      {"the Documents folder", home / "Documents", true},
      {"a Documents folder not made yet", home / "Papers", true},
      {"the home folder", home, false},
      {"the home folder with a trailing /", home.string() + "/", false},
      {"the home folder through a link", dir.path() / "home-link", false},
      {"the folder above it", dir.path(), false},
      {"the root", "/", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Only the documents folder changes from case to case. The download folder stays valid
    // throughout, so the checks also show that one bad folder does not take the good one with it.
    const auto folders = without_home_scopes({"/data", home / "Downloads", c.document}, home);
    EXPECT_EQ(folders.download, home / "Downloads");
    // A folder that is left out becomes an empty path; the field itself remains.
    EXPECT_EQ(folders.document.empty(), !c.kept);
    EXPECT_EQ(folders.app_data, "/data");
    const auto writable = page_writable_folders(folders);
    // Downloads always counts, and Documents when it is kept. The data folder is never among the
    // folders the page may write to.
    EXPECT_EQ(writable.size(), c.kept ? 2u : 1u);
    const auto grants = matching_grants("plugin:fs|write_text_file", "main", kOrigin);
    // For the root and the folder above home, this file would lie below the scope if that scope
    // were kept, so it must be refused in every case.
    EXPECT_EQ(scope_allows_path("plugin:fs|write_text_file", grants, folders, (home / ".env").string()), false);
    EXPECT_EQ(scope_allows_path("plugin:fs|write_text_file", grants, folders, (c.document / "r.csv").string()), c.kept);
  }
}

// Every file command and the image read carry a path scope; the path must lie below one of
// the folders its grants name.
TEST(Scopes, PathCommandsSeeOnlyTheirFolders) {
  // The fields are the data, download and document folders, in this order.
  const BaseFolders folders{"/home/op/.local/share/com.dorvant.station", "/home/op/Downloads", "/home/op/Documents"};
  const std::string data = folders.app_data.string();
  struct Case {
    std::string key;
    std::string window;
    std::string path;
    bool allowed;
  };
  // A path must lie below a scope's folder: the folder itself is refused, and so is
  // "product_imagesX", which shares only its first letters. Any "." or ".." part is refused even
  // where the path would end inside the folder, as "product_images/./a.png" does. Relative and
  // empty paths never match.
  const Case cases[] = {
      {"plugin:fs|exists", "main", data + "/product_images/7/a.png", true},
      {"plugin:fs|exists", "main", data + "/logos/logo.png", true},
      {"plugin:fs|exists", "main", data + "/korvane_station.db", false},
      {"plugin:fs|exists", "main", data + "/.drvt_keystore", false},
      {"plugin:fs|exists", "main", data + "/product_images", false},
      {"plugin:fs|exists", "main", data + "/product_images/../korvane_station.db", false},
      {"plugin:fs|exists", "main", data + "/product_images/./a.png", false},
      {"plugin:fs|exists", "main", data + "/product_imagesX/a.png", false},
      {"plugin:fs|exists", "main", "/etc/passwd", false},
      {"plugin:fs|exists", "main", "product_images/a.png", false},
      {"plugin:fs|exists", "main", "", false},
      {"plugin:fs|read_dir", "main", data + "/product_images/7", true},
      {"plugin:fs|read_dir", "main", data, false},
      {"plugin:fs|read_dir", "main", "/home/op/Downloads/x", false},
      {"plugin:fs|read_dir", "dispenser-monitor-1", data + "/product_images/7", false},
      {"plugin:fs|mkdir", "main", "/home/op/Downloads/reports", true},
      {"plugin:fs|mkdir", "main", "/home/op/Documents/a/b", true},
      {"plugin:fs|mkdir", "main", data + "/product_images/x", false},
      {"plugin:fs|mkdir", "main", "/home/op/Downloads/../.ssh", false},
      {"plugin:fs|mkdir", "main", "/home/op/Downloads", false},
      {"plugin:fs|mkdir", "dispenser-monitor-1", "/home/op/Downloads/reports", false},
      {"plugin:image|from_path", "main", data + "/product_images/7/a.png", true},
      {"plugin:image|from_path", "dispenser-monitor-2", data + "/logos/l.png", true},
      {"plugin:image|from_path", "main", "/home/op/Downloads/a.png", false},
      {"plugin:image|from_path", "main", data + "/korvane_station.db", false},
      {"plugin:fs|read_file", "main", data + "/product_images/7/a.png", true},
      {"plugin:fs|read_file", "main", data + "/korvane_station.db", false},
      {"plugin:fs|write_file", "main", "/home/op/Documents/report.xlsx", true},
      {"plugin:fs|write_text_file", "main", "/home/op/Downloads/report.csv", true},
      {"plugin:fs|write_text_file", "main", data + "/logos/x.svg", false},
      {"plugin:fs|remove", "main", "/home/op/Downloads/report.csv", false},
  };
  for (const auto& c : cases) {
    // The grants depend on the window too, so the same picture folder can be listed from main and
    // not from a monitor window. The remove case shows that a path inside Downloads does not help
    // when the command is not granted.
    auto grants = matching_grants(c.key, c.window, kOrigin);
    EXPECT_EQ(scope_allows_path(c.key, grants, folders, c.path), c.allowed)
        << c.key << " from " << c.window << ": " << c.path;
  }
  // No path command has a grant without a scope, so none can skip the check.
  for (const char* key :
       {"plugin:fs|exists", "plugin:fs|read_dir", "plugin:fs|mkdir", "plugin:image|from_path", "plugin:fs|read_file",
        "plugin:fs|write_file", "plugin:fs|write_text_file", "plugin:fs|open", "plugin:fs|write"}) {
    auto grants = matching_grants(key, "main", kOrigin);
    // Without this check, a command with no grants would pass the loop below with nothing looked
    // at.
    ASSERT_FALSE(grants.empty()) << key;
    for (const auto& grant : grants) EXPECT_TRUE(grant.scope) << key;
  }
  // Folders that are not known give nothing.
  auto grants = matching_grants("plugin:fs|exists", "main", kOrigin);
  EXPECT_FALSE(scope_allows_path("plugin:fs|exists", grants, BaseFolders{}, "/product_images/a.png"));
}

// Paths here are relative to the data folder. A file name must follow the picture folder, and a
// backslash, an empty part, a leading "./" or a ".." is refused rather than tidied up.
TEST(Scopes, PageReadsOnlyThePictureFolders) {
  for (const char* p : {"product_images/a.png", "logos/company/logo.jpg"}) EXPECT_TRUE(page_readable_data_path(p)) << p;
  for (const char* p :
       {"korvane_station.db", ".drvt_keystore", "product_images/../korvane_station.db", "product_images/",
        "logos//x.png", "product_images\\..\\x", "product_imagesX/a.png", "./product_images/a.png"})
    EXPECT_FALSE(page_readable_data_path(p)) << p;
}

TEST(PluginCalls, RoutedAfterTheCheck) {
  std::vector<std::string> opened;
  // Stands in for the system's opener: it records the address and reports success, so the test can
  // see exactly which addresses got past the checks.
  PluginHost host{[&](const std::string& url) {
    opened.push_back(url);
    return true;
  }};
  // Arguments go in as JSON text and the window is main unless a test names another. The star
  // takes the reply out of its wrapper, so each call made here must produce one.
  auto run = [&](std::string_view key, std::string_view args, std::string_view window = "main") {
    return *run_plugin_call({key, args, window, kOrigin}, host);
  };
  auto status = run("plugin:iposprinter|status", "{}");
  EXPECT_FALSE(status.ok);
  // The call passes the access check and then fails in the command itself, with a message that the
  // built-in printer works only on an Android till. From a monitor window the same call gets the
  // access refusal instead, so the check comes first.
  EXPECT_EQ(status.json, "\"встроенный принтер доступен только на кассе под Android\"");
  auto refused = run("plugin:iposprinter|status", "{}", "dispenser-monitor-1");
  EXPECT_EQ(refused.json, "\"Command plugin:iposprinter|status not allowed by ACL\"");
  auto title = run("plugin:window|set_title", R"({"value":"x"})");
  EXPECT_EQ(title.json, "\"Command plugin:window|set_title not allowed by ACL\"");
  auto available = run("plugin:iposprinter|is_available", "{}");
  EXPECT_TRUE(available.ok);
  // Asking whether the printer is there succeeds with false, while status fails; a caller can ask
  // this first without handling an error.
  EXPECT_EQ(available.json, R"({"available":false})");
  auto unknown = run("plugin:iposprinter|PRINT_TEXT", "{}");
  // Command names must match the granted ones exactly; any other gets the same refusal as a
  // forbidden one.
  EXPECT_EQ(unknown.json, "\"Command plugin:iposprinter|PRINT_TEXT not allowed by ACL\"");
  // Replies are JSON text, so a plain string arrives with its quotes.
  EXPECT_EQ(run("plugin:app|version", "{}").json, "\"0.5.6\"");
  EXPECT_EQ(run("plugin:app|name", "{}").json, "\"Dorvant\"");

  EXPECT_TRUE(run("plugin:opener|open_url", R"({"url":"https://example.com"})").ok);
  auto file = run("plugin:opener|open_url", R"({"url":"file:///etc/passwd"})");
  EXPECT_FALSE(file.ok);
  // One entry after two calls: the file address was refused before it reached the host.
  EXPECT_EQ(opened, std::vector<std::string>{"https://example.com"});
  auto no_dialogs = run("plugin:dialog|open", "{}");
  // This is the command's own answer, not an access refusal, so main is allowed to call it and has
  // to handle the failure.
  EXPECT_EQ(no_dialogs.json, "\"file dialogs are not available here\"");
}

}  // namespace
}  // namespace dorvant::desktop
