/*
 * Checks where the program keeps its data, logs and web view files, how folders of an earlier
 * version are moved there, and how serial ports are listed. The folder tests steer the called
 * functions through environment variables, and each case of the move starts in its own temporary
 * folder. There put lays out the starting files and tree reads back what the move left.
 */
#include "platform/known_folders.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <map>

#include "platform/serial_ports.hpp"
#include "support/file_text.hpp"
#include "support/scoped_env.hpp"

namespace dorvant::platform {
namespace {

using dorvant::testing::ScopedEnv;
using dorvant::testing::TempDir;
namespace fs = std::filesystem;

TEST(KnownFoldersTest, FoldersFollowTheXdgDataHome) {
  struct Case {
    std::optional<std::string> xdg;
    std::optional<std::string> home;
    std::optional<std::string> roaming;  // none: cannot be determined
  };
  // An empty or relative XDG_DATA_HOME counts as not given: "relative/dir" with HOME at /home/u
  // leads to /home/u/.local/share.
  const std::vector<Case> cases = {
      {"/tmp/xdg", "/home/u", "/tmp/xdg"},        {std::nullopt, "/home/u", "/home/u/.local/share"},
      {"", "/home/u", "/home/u/.local/share"},    {"relative/dir", "/home/u", "/home/u/.local/share"},
      {std::nullopt, std::nullopt, std::nullopt},
  };
  for (const auto& c : cases) {
    ScopedEnv xdg("XDG_DATA_HOME", c.xdg);
    ScopedEnv home("HOME", c.home);
    auto roaming = roaming_app_data_dir();
    // ASSERT rather than EXPECT, because the branch below dereferences roaming and a mismatch must
    // end the test first.
    ASSERT_EQ(roaming.has_value(), c.roaming.has_value());
    if (c.roaming) {
      const std::filesystem::path r = *c.roaming;
      EXPECT_EQ(*roaming, r);
      EXPECT_EQ(*app_data_dir(), r / "com.dorvant.station");
      EXPECT_EQ(log_dir(), r / "com.dorvant.station" / "logs");
      EXPECT_EQ(*web_data_dir(), r / "com.dorvant.station" / "webkit");
    } else {
      // Logs still get a place, under the working folder, when no data folder can be determined.
      EXPECT_EQ(log_dir(), std::filesystem::current_path() / "logs");
      EXPECT_FALSE(app_data_dir().has_value());
    }
  }
}

// Every file under `root`, relative to it, with its text ("/" for a folder).
std::map<std::string, std::string> tree(const fs::path& root) {
  // The map sorts by path, so the unspecified order of the directory iterator cannot affect a
  // comparison.
  std::map<std::string, std::string> out;
  for (const auto& e : fs::recursive_directory_iterator(root))
    out[fs::relative(e.path(), root).string()] = e.is_directory() ? "/" : dorvant::testing::file_text(e.path());
  return out;
}

// An ofstream does not create folders, so the parents have to exist before the file is opened.
void put(const fs::path& file, const std::string& text) {
  fs::create_directories(file.parent_path());
  std::ofstream(file) << text;
}

// What an earlier version left beside the program's own folders moves into them; nothing the new
// places hold already is overwritten, and no earlier folder is left behind but one whose stored
// data had nowhere to go.
TEST(KnownFoldersTest, EarlierFoldersMoveIntoTheProgramsOwn) {
  struct Case {
    const char* what;
    std::map<std::string, std::string> before;  // under the test's home: "data/…", "cache/…"
    std::map<std::string, std::string> after;   // the files (folders left out) after the move
    // One line is expected per move carried out: three for logs, web view data and cache, none for
    // a cache that is dropped or data that stays.
    std::size_t lines;
  };
  const std::string own = "data/com.dorvant.station/";
  const Case cases[] = {
      {"a new station: nothing to move", {}, {}, 0},
      {"an earlier version's logs, web view data and cache",
       {{"data/Dorvant/logs/app.log.2026-12-20", "old log"},
        {"data/dorvant/localstorage/dorvant_localhost_0.localstorage", "settings"},
        {"cache/dorvant/WebKitCache/Version 16/salt", "cached"}},
       {{own + "logs/app.log.2026-12-20", "old log"},
        {own + "webkit/localstorage/dorvant_localhost_0.localstorage", "settings"},
        {"cache/com.dorvant.station/webkit/WebKitCache/Version 16/salt", "cached"}},
       3},
      {"a log of today written by both: the earlier one is kept beside it",
       {{"data/Dorvant/logs/app.log.2026-12-28", "earlier"}, {own + "logs/app.log.2026-12-28", "now"}},
       {{own + "logs/app.log.2026-12-28", "now"}, {own + "logs/app.log.2026-12-28.earlier", "earlier"}},
       1},
      {"stored data in both places: the new stays, the earlier is kept where it is; a cache is dropped",
       {{"data/dorvant/localstorage/a", "earlier"},
        {own + "webkit/localstorage/a", "now"},
        {"cache/dorvant/x", "old"},
        {"cache/com.dorvant.station/webkit/x", "new"}},
       {{"data/dorvant/localstorage/a", "earlier"},
        {own + "webkit/localstorage/a", "now"},
        {"cache/com.dorvant.station/webkit/x", "new"}},
       0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir home;
    ScopedEnv xdg("XDG_DATA_HOME", (home.path() / "data").string());
    ScopedEnv cache("XDG_CACHE_HOME", (home.path() / "cache").string());
    fs::create_directories(home.path() / "data");
    fs::create_directories(home.path() / "cache");
    for (const auto& [file, text] : c.before) put(home.path() / file, text);
    const auto lines = adopt_earlier_folders();
    EXPECT_EQ(lines.size(), c.lines);
    for (const auto& line : lines) EXPECT_TRUE(line.starts_with("Moved ")) << line;
    // The table lists files, so the folder entries, which tree marks with "/", are filtered out
    // before comparing.
    std::map<std::string, std::string> files;
    for (const auto& [path, text] : tree(home.path()))
      if (text != "/") files[path] = text;
    EXPECT_EQ(files, c.after);
    // The lower-case data/dorvant is not checked here, since the last case expects it to stay with
    // its stored data.
    EXPECT_FALSE(fs::exists(home.path() / "data/Dorvant")) << "an emptied earlier folder stays";
    EXPECT_FALSE(fs::exists(home.path() / "cache/dorvant"));
    // This runs on the tree the first call left, so data that had nowhere to go must not be
    // reported on a later start either.
    EXPECT_TRUE(adopt_earlier_folders().empty()) << "a second start finds nothing more to move";
    // Leaves just the case in which the move itself creates the data folder. Where put made it
    // while laying out the files, its mode follows the umask and says nothing about the move.
    if (c.lines > 0 && !c.before.contains(own + "logs/app.log.2026-12-28")) {
      EXPECT_EQ(fs::status(home.path() / own).permissions() & fs::perms::all, fs::perms::owner_all)
          << "the data folder it made is the user's own";
    }
  }
}

TEST(SerialPortsTest, EnumerationGivesDevicePaths) {
  auto ports = list_serial_port_names();
  // An empty list passes as well, so a machine without serial ports does not fail the test.
  ASSERT_TRUE(ports.has_value());
  // rfind with position 0 can match at the start alone, which makes it a prefix test.
  for (const auto& p : *ports) EXPECT_EQ(p.rfind("/dev/tty", 0), 0u) << p;
  EXPECT_TRUE(std::is_sorted(ports->begin(), ports->end()));
}

}  // namespace
}  // namespace dorvant::platform
