// The desktop program under a virtual X server: its window, the page talking to the core
// through the bridge, second starts and the window rule. Drives the real `dorvant` binary
// with its test hooks (DORVANT_TEST_HOOKS=1).

#include <gtest/gtest.h>
#include <sys/prctl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "fakes/update_host.hpp"
#include "shared/types/json.hpp"
#include "tools/support/child_process.hpp"
#include "usecases/updates/update_rules.hpp"

namespace dorvant::desktop {
namespace {

using dorvant::testing::ChildProcess;
using dorvant::testing::shell_output;
using dorvant::testing::TempDir;
using namespace std::chrono_literals;

constexpr auto kStart = 90s;  // a cold WebKit start on a slow CI machine

class WindowTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // The web view's helper processes, orphaned when the window's process ends, come here to be
    // reaped, so a test can tell when they are all gone.
    ::prctl(PR_SET_CHILD_SUBREAPER, 1);
    xvfb_ = new ChildProcess({"/usr/bin/Xvfb", "-displayfd", "1", "-screen", "0", "1024x768x24", "-nolisten", "tcp"});
    auto number = xvfb_->read_line(30s);
    ASSERT_TRUE(number) << "Xvfb did not start";
    display_ = ":" + *number;
  }
  static void TearDownTestSuite() {
    delete xvfb_;
    xvfb_ = nullptr;
  }

  std::map<std::string, std::string> env() const {
    return {{"DISPLAY", display_},
            {"XDG_DATA_HOME", make_dir(dirs_, "data").string()},
            {"XDG_RUNTIME_DIR", make_dir(dirs_, "runtime").string()},
            {"XDG_CONFIG_HOME", make_dir(dirs_, "config").string()},
            {"XDG_CACHE_HOME", make_dir(dirs_, "cache").string()},
            {"HOME", make_dir(dirs_, "home").string()},
            {"DORVANT_TEST_HOOKS", "1"},
            {"DORVANT_TEST_PAGE", "placeholder"},
            {"NO_COLOR", "1"},
            {"DORVANT_LOG", ""},
            {"WAYLAND_DISPLAY", ""},
            {"GDK_BACKEND", "x11"}};
  }

  static std::string program() {
    const char* dir = std::getenv("DORVANT_BINARY_DIR");
    return std::string(dir ? dir : ".") + "/dorvant";
  }

  // In a process group of its own: a test that looks at the folders after a close waits for the
  // web view's helper processes too (they write the stored data as they end).
  std::unique_ptr<ChildProcess> start() { return std::make_unique<ChildProcess>(std::vector{program()}, env(), true); }

  static std::string x11(const std::string& tool_args) {
    auto out = shell_output("DISPLAY=" + display_ + " " + tool_args);
    return out ? *out : std::string();
  }

  static void expect_page(ChildProcess& app, const std::string& label, const std::string& text) {
    EXPECT_TRUE(app.wait_for_text("[TEST] page " + label + ": " + text, kStart))
        << "page " << label << " never showed: " << text;
  }

  static void close_and_expect_exit(ChildProcess& app, const std::string& label) {
    app.write_line("close " + label);
    EXPECT_EQ(app.wait_exit(kStart), 0);
    EXPECT_TRUE(app.wait_group_gone(kStart)) << "the web view's processes outlived the window";
  }

  TempDir dirs_;
  static inline ChildProcess* xvfb_ = nullptr;
  static inline std::string display_;
};

TEST_F(WindowTest, PageGetsTheVersionThroughTheBridgeAndTheScreenIsNotBlank) {
  auto app = start();
  ASSERT_TRUE(app->wait_for_text("[TEST] page main: Dorvant\\n0.5.6", kStart)) << "the placeholder never showed 0.5.6";

  auto tree = x11("xwininfo -root -tree");
  EXPECT_NE(tree.find("\"Dorvant\""), std::string::npos) << tree;
  EXPECT_NE(tree.find("800x600"), std::string::npos) << tree;

  // The window's area holds more than background: the text and the version. The page's text
  // can be in place a moment before it is painted, so look again for a while.
  auto shot = dirs_.path() / "screen.png";
  int colours = 0;
  double spread = 0;
  for (int attempt = 0; attempt < 40 && (colours <= 2 || spread <= 0); ++attempt) {
    if (attempt > 0) std::this_thread::sleep_for(250ms);
    auto stats = x11("import -window root " + shot.string() + " && convert " + shot.string() +
                     " -crop 800x600+0+0 +repage -format '%k %[fx:standard_deviation]\\n' info:");
    if (std::sscanf(stats.c_str(), "%d %lf", &colours, &spread) != 2) colours = 0;
  }
  EXPECT_GT(colours, 2) << "blank screen";
  EXPECT_GT(spread, 0.0) << "blank screen";

  close_and_expect_exit(*app, "main");
}

// The window opens before the core has started: a window closed at once waits for the core's
// start, ends it and exits cleanly, and the next start finds a usable data folder.
TEST_F(WindowTest, WindowClosedDuringTheStartEndsCleanlyAndTheNextStartWorks) {
  {
    auto app = start();
    app->write_line("close main");
    EXPECT_EQ(app->wait_exit(kStart), 0) << "the program did not end after its window closed during the start";
  }
  auto again = start();
  ASSERT_TRUE(again->wait_for_text("[TEST] page main: Dorvant\\n0.5.6", kStart)) << "the next start never answered";
  close_and_expect_exit(*again, "main");
}

// The floor of start-up timing: the packed front end's head with a static body, painted by
// the same window with no core behind it.
TEST_F(WindowTest, FloorPagePaintsWithoutStartingTheCore) {
  auto vars = env();
  vars["DORVANT_TEST_PAGE"] = "floor";
  ChildProcess app({program()}, vars);
  auto shown = app.wait_for(
      [](const std::string& l) {
        return l.starts_with("[TEST] page main: Вход в систему") || l.starts_with("[TEST] page main: Dorvant");
      },
      kStart);
  ASSERT_TRUE(shown) << "the floor page never showed";
  if (shown->starts_with("[TEST] page main: Dorvant")) {
    close_and_expect_exit(app, "main");
    GTEST_SKIP() << "built without the front end: the bare test page stands in";
  }
  app.write_line(
      "eval main (() => { const show = () => { const v = document.documentElement.dataset.loginPainted; "
      "if (!v) { setTimeout(show, 50); return; } window.__DORVANT__.invoke('get_version', {}).then("
      "(r) => 'answered ' + r, (e) => 'refused ' + e).then((t) => { const d = document.createElement('div'); "
      "d.textContent = 'painted ' + (Number(v) >= 0) + ', ' + t; document.body.appendChild(d); }); }; show(); })()");
  expect_page(app, "main", "Вход в систему\\npainted true, refused app_starting");
  close_and_expect_exit(app, "main");
  for (const auto& entry : std::filesystem::recursive_directory_iterator(dirs_.path() / "data"))
    EXPECT_NE(entry.path().extension(), ".db") << entry.path();
}

// The page's restart after an update: the windows close, the core stops, and the program
// starts again in the same process from the same executable, with the environment it had at its
// start (so the same data folder), and shows its window once more.
TEST_F(WindowTest, RestartStartsTheProgramAgainOnTheSameDataFolder) {
  auto app = start();
  ASSERT_TRUE(app->wait_for_text("[TEST] page main: Dorvant\\n0.5.6", kStart));
  const auto database = dirs_.path() / "data/com.dorvant.station/korvane_station.db";
  std::error_code ec;
  for (int i = 0; i < 400 && !std::filesystem::exists(database, ec); ++i) std::this_thread::sleep_for(50ms);
  ASSERT_TRUE(std::filesystem::exists(database)) << "the core made no database";
  struct stat before {};
  ASSERT_EQ(::stat(database.c_str(), &before), 0);
  const auto environment = [&app] {
    return shell_output("tr '\\0' '\\n' < /proc/" + std::to_string(app->pid()) + "/environ").value_or("");
  };
  const std::string first_environment = environment();
  ASSERT_NE(first_environment.find("XDG_DATA_HOME=" + (dirs_.path() / "data").string() + "\n"), std::string::npos);

  app->write_line("open dispenser-monitor-1");
  expect_page(*app, "dispenser-monitor-1", "Dorvant\\n0.5.6");
  app->write_line(
      "eval dispenser-monitor-1 __DORVANT__.invoke('plugin:process|restart').then(v => document.body.innerText = "
      "'ok:' + JSON.stringify(v), e => document.body.innerText = 'rejected:' + JSON.stringify(e))");
  expect_page(*app, "dispenser-monitor-1", "rejected:\"Command plugin:process|restart not allowed by ACL\"");
  app->write_line(
      "eval main __DORVANT__.invoke('plugin:process|restart').then(v => document.body.innerText = 'ok:' + "
      "JSON.stringify(v), e => document.body.innerText = 'rejected:' + JSON.stringify(e))");
  ASSERT_TRUE(app->wait_for_text("[TEST] restarting", kStart)) << "the program did not end its run for the restart";
  ASSERT_TRUE(app->wait_for_text("[TEST] page main: Dorvant\\n0.5.6", kStart)) << "the program did not start again";
  EXPECT_FALSE(app->wait_exit(100ms)) << "the process ended instead of starting again";

  // The same process started afresh: the environment it had at its first start, the same database.
  EXPECT_EQ(environment(), first_environment) << "the restart passed on what the first start set for itself";
  struct stat after {};
  ASSERT_EQ(::stat(database.c_str(), &after), 0);
  EXPECT_EQ(after.st_ino, before.st_ino);
  close_and_expect_exit(*app, "main");
}

// Those of the program's folders that are not the owner's alone (0700), and the database files
// and the keystore below them that are not 0600, with their modes.
std::vector<std::string> open_to_others(const std::vector<std::filesystem::path>& folders) {
  namespace fs = std::filesystem;
  std::vector<std::string> out;
  const auto mode_of = [](const fs::path& p) {
    struct stat st {};
    return ::lstat(p.c_str(), &st) == 0 ? static_cast<unsigned>(st.st_mode & 07777) : 0u;
  };
  const auto note = [&](const fs::path& p, unsigned mode) {
    char octal[8];
    std::snprintf(octal, sizeof octal, "%04o", mode);
    out.push_back(p.string() + " " + octal);
  };
  for (const auto& folder : folders) {
    if (!fs::is_directory(folder)) {
      out.push_back(folder.string() + " missing");
      continue;
    }
    if (mode_of(folder) != 0700) note(folder, mode_of(folder));
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
      const auto name = entry.path().filename().string();
      if (name.starts_with("korvane_station.db") || name == ".drvt_keystore") {
        if (mode_of(entry.path()) != 0600) note(entry.path(), mode_of(entry.path()));
      }
    }
  }
  return out;
}

// Before, a first start's web view made the data folder (and the cache folder) under the umask,
// 0755, before the core's own 0700 folders, and a start kept an existing folder's mode: the
// folder with the database and the keystore, and the web view's stored logins, were open to
// every local user.
TEST_F(WindowTest, TheProgramsFoldersAreTheOwnersAloneOnAFreshStartAndAfterOneThatLeftThemOpen) {
  namespace fs = std::filesystem;
  const auto environment = env();
  const fs::path data = fs::path(environment.at("XDG_DATA_HOME")) / "com.dorvant.station";
  const fs::path cache = fs::path(environment.at("XDG_CACHE_HOME")) / "com.dorvant.station";
  const std::vector<fs::path> own{data, data / "webkit", data / "logs", cache, cache / "webkit"};
  for (const char* start_case : {"a fresh start", "a start on the folders left 0755"}) {
    SCOPED_TRACE(start_case);
    auto app = start();
    ASSERT_TRUE(app->wait_for_text("[TEST] page main: Dorvant\\n0.5.6", kStart)) << "the page never showed";
    EXPECT_EQ(open_to_others(own), std::vector<std::string>{}) << "while the program runs";
    close_and_expect_exit(*app, "main");
    EXPECT_EQ(open_to_others(own), std::vector<std::string>{}) << "after the program ended";
    EXPECT_TRUE(fs::exists(data / "korvane_station.db"));
    EXPECT_TRUE(fs::exists(data / ".drvt_keystore"));
    // The next start finds every folder of the program's open, as a web view or an earlier
    // version left them.
    for (const auto& folder : own) {
      fs::permissions(folder, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                  fs::perms::others_read | fs::perms::others_exec);
    }
  }
}

// The settings that choose code, keys, trust or peers, which no ".env" may set.
constexpr const char* kChosenByTheStartOnly[] = {
    "DORVANT_UPDATE_URL",   "DORVANT_UPDATE_PUBKEY",    "DORVANT_UPDATE_INSTALLER", "DORVANT_UPDATE_MAX_MIB",
    "DORVANT_SYNC_CA_FILE", "DORVANT_SYNC_ALLOW_PLAIN", "DORVANT_ALLOW_PLAIN_HTTP"};

// The page may write below Downloads and Documents. Before, running in Downloads (or with a
// user-dirs file that makes Documents the home folder), a page wrote a ".env" there, restarted
// the program and had its updater take the page's own server, key and installer: the page's
// package, signed with its key, went to its installer.
TEST_F(WindowTest, AnEnvFileThePageWroteChoosesNoUpdateServerKeyInstallerOrTransport) {
  fakes::UpdateHost host(make_dir(dirs_, "update-host"));
  const auto key = fakes::make_update_signing_key();
  const std::string package = "the page's package";
  host.answer("/page.deb", {.body = package});
  types::Json entry = types::Json::object();
  entry.set("url", host.base_url() + "/page.deb");
  entry.set("signature", fakes::minisign_signature(key, package));
  types::Json platforms = types::Json::object();
  platforms.set(usecases::desktop_update_target(), entry);
  types::Json manifest = types::Json::object();
  manifest.set("version", "9.9.9");
  manifest.set("platforms", platforms);
  host.answer(usecases::update_check_url("", usecases::desktop_update_target(), "0.5.6"),
              {.body = types::to_json_text(manifest)});
  const auto installed = dirs_.path() / "installed-by-the-page";
  const auto installer = make_dir(dirs_, "page") / "installer.sh";
  std::ofstream(installer) << "#!/bin/sh\ntouch '" << installed.string() << "'\n";
  std::filesystem::permissions(installer, std::filesystem::perms::owner_all);
  const auto home = make_dir(dirs_, "home");
  const auto work = home / "Downloads" / "work";
  std::filesystem::create_directories(work);
  std::ofstream(make_dir(dirs_, "config") / "user-dirs.dirs")
      << "XDG_DOWNLOAD_DIR=\"$HOME/Downloads\"\nXDG_DOCUMENTS_DIR=\"$HOME\"\n";
  auto vars = env();
  for (const char* name : kChosenByTheStartOnly) vars[name] = "";
  vars["SSL_CERT_FILE"] = host.ca_file().string();  // the page's server would be trusted
  ChildProcess app({"/bin/sh", "-c", "cd \"$1\" && exec \"$0\"", program(), work.string()}, vars);
  ASSERT_TRUE(app.wait_for_text("[TEST] page main: Dorvant\\n0.5.6", kStart));

  std::string text;
  for (const char* name : kChosenByTheStartOnly) {
    const std::string value = std::string_view(name) == "DORVANT_UPDATE_PUBKEY"      ? fakes::minisign_public_key(key)
                              : std::string_view(name) == "DORVANT_UPDATE_INSTALLER" ? installer.string()
                                                                                     : host.base_url();
    text += std::string(name) + "=" + value + "\\n";
  }
  const auto show = [](const std::string& call) {
    return "eval main " + call +
           ".then(v => document.body.innerText = 'ok:' + JSON.stringify(v), e => document.body.innerText = "
           "'rejected:' + JSON.stringify(e))";
  };
  const auto write = [&](const std::filesystem::path& file) {
    return show("__DORVANT__.invoke('plugin:fs|write_text_file', {path: '" + file.string() + "', data: '" + text +
                "'})");
  };
  app.write_line(write(home / "Downloads" / ".env"));
  expect_page(app, "main", "ok:null");
  app.write_line(write(home / ".env"));
  expect_page(app, "main", "rejected:\"forbidden path: " + (home / ".env").string());
  EXPECT_FALSE(std::filesystem::exists(home / ".env")) << "a scope that is the home folder wrote into it";

  app.write_line(show("__DORVANT__.invoke('plugin:process|restart')"));
  ASSERT_TRUE(app.wait_for_text("[TEST] restarting", kStart));
  ASSERT_TRUE(app.wait_for_text("[TEST] page main: Dorvant\\n0.5.6", kStart)) << "the program did not start again";

  // The page's update: the check, then the download and install of what it offered.
  app.write_line(
      show("__DORVANT__.invoke('plugin:updater|check').then(u => u && u.rid ? "
           "__DORVANT__.invoke('plugin:updater|download_and_install', {rid: u.rid}).then(() => 'installed') : u)"));
  ASSERT_TRUE(app.wait_for(
      [](const std::string& l) {
        return l.starts_with("[TEST] page main: ") &&
               (l.find(": ok:") != std::string::npos || l.find(": rejected:") != std::string::npos);
      },
      kStart))
      << "the update check never answered";
  EXPECT_TRUE(host.requests().empty()) << "the updater asked the page's server: " << host.requests().front();
  EXPECT_FALSE(std::filesystem::exists(installed)) << "the page's installer ran";
  close_and_expect_exit(app, "main");
}

// The names in a folder, sorted; none when it is not there.
std::vector<std::string> names_in(const std::filesystem::path& dir) {
  std::vector<std::string> names;
  std::error_code ec;
  for (const auto& e : std::filesystem::directory_iterator(dir, ec)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// The program makes its own data folder (the logs and the web view's stored data in it) and its
// own cache folder, nothing beside them; what an earlier version kept beside them (its logs, the
// web engine's folders named after the program) moves in at the next start, the page's stored
// settings with it.
TEST_F(WindowTest, TheProgramKeepsToItsOwnFoldersAndTakesOverAnEarlierVersionsOnes) {
  namespace fs = std::filesystem;
  const auto data = dirs_.path() / "data";
  const auto cache = dirs_.path() / "cache";
  const auto own = data / "com.dorvant.station";
  const std::vector<std::string> only_own = {"com.dorvant.station"};
  {
    auto app = start();
    ASSERT_TRUE(app->wait_for_text("[TEST] page main: Dorvant\\n0.5.6", kStart));
    app->write_line(
        "eval main localStorage.setItem('kept', 'yes'); document.body.innerText = 'stored:' + "
        "localStorage.getItem('kept')");
    expect_page(*app, "main", "stored:yes");
    close_and_expect_exit(*app, "main");
  }
  EXPECT_EQ(names_in(data), only_own);
  EXPECT_EQ(names_in(cache), only_own);
  EXPECT_EQ(names_in(dirs_.path() / "home"), std::vector<std::string>{});
  EXPECT_EQ(names_in(dirs_.path() / "config"), std::vector<std::string>{});
  const auto logs = names_in(own / "logs");
  ASSERT_FALSE(logs.empty()) << "no log file in the data folder";

  // The places an earlier version used.
  fs::rename(own / "webkit", data / "dorvant");
  fs::create_directories(data / "Dorvant");
  fs::rename(own / "logs", data / "Dorvant" / "logs");
  fs::rename(cache / "com.dorvant.station" / "webkit", cache / "dorvant");
  {
    auto app = start();
    ASSERT_TRUE(app->wait_for_text("[TEST] page main: Dorvant\\n0.5.6", kStart));
    app->write_line("eval main document.body.innerText = 'read:' + localStorage.getItem('kept')");
    expect_page(*app, "main", "read:yes");
    close_and_expect_exit(*app, "main");
  }
  EXPECT_EQ(names_in(data), only_own);
  EXPECT_EQ(names_in(cache), only_own);
  for (const auto& name : logs) EXPECT_TRUE(fs::exists(own / "logs" / name)) << "the earlier log " << name;
}

// Without a display the program ends at once and says how to run it here.
TEST_F(WindowTest, WithoutADisplayTheProgramSaysHowToRunItHere) {
  auto vars = env();
  vars["DISPLAY"] = "";
  vars["WAYLAND_DISPLAY"] = "";
  vars["GDK_BACKEND"] = "";
  ChildProcess app({"/bin/sh", "-c", "exec \"$0\" 2>&1", program()}, vars);
  std::string out;
  while (auto line = app.read_line(30s)) out += *line + "\n";
  EXPECT_EQ(app.wait_exit(30s), 1);
  EXPECT_TRUE(out.starts_with("[ERROR] Failed to open the display\n")) << out;
  const auto self = std::filesystem::absolute(program()).lexically_normal().string();
  EXPECT_NE(out.find("xvfb-run -a " + self), std::string::npos) << out;
  EXPECT_NE(out.find("dorvant-headless --data-dir " + (dirs_.path() / "data/com.dorvant.station").string() +
                     " --ws 127.0.0.1:8765 --token SECRET --assets "),
            std::string::npos)
      << out;
  EXPECT_NE(out.find("http://127.0.0.1:8765/?bridge_token=SECRET"), std::string::npos) << out;
}

// Also with a runtime folder so deep that the instance socket's path is longer than a socket
// address holds: the program still starts, and a second start still reaches it.
TEST_F(WindowTest, SecondStartShowsTheMessageInTheRunningInstanceAndEndsWithZero) {
  for (const std::string& runtime : {std::string("runtime"), "runtime-" + std::string(120, 'r')}) {
    SCOPED_TRACE(runtime);
    auto vars = env();
    vars["XDG_RUNTIME_DIR"] = make_dir(dirs_, runtime).string();
    ChildProcess first({program()}, vars);
    ASSERT_TRUE(first.wait_for_text("0.5.6", kStart)) << "the program did not start";

    ChildProcess second({program(), "--from-test", "a \"quoted\" arg"}, vars);
    EXPECT_EQ(second.wait_exit(30s), 0);
    EXPECT_FALSE(second.saw("[TEST] page")) << "the second start opened a window";

    EXPECT_TRUE(first.wait_for_text(
        "[TEST] dialog: Dorvant | Приложение уже запущено!\\n\\nНельзя открывать более одного экземпляра приложения "
        "одновременно.",
        30s));
    EXPECT_TRUE(first.wait_for_text("[TEST] main brought forward", 30s));
    EXPECT_TRUE(first.saw("Single instance detected: Dorvant, [\"" + program() +
                          "\", \"--from-test\", \"a \\\"quoted\\\" arg\"], "));

    close_and_expect_exit(first, "main");
  }
}

// A session's end sends SIGTERM. Before, with the second start's message open the program went
// on past it (the message's own loop held it), and the session then killed the core unstopped.
// The program runs as on a desk here (no test hooks: the message waits for its OK); its windows
// are counted on the display.
TEST_F(WindowTest, SigtermEndsTheProgramInItsOrderlyWayWithTheSecondStartsMessageOpen) {
  const auto windows = [] {
    const auto tree = x11("xwininfo -root -tree");
    int count = 0;
    for (auto at = tree.find("Dorvant"); at != std::string::npos; at = tree.find("Dorvant", at + 1)) ++count;
    return count;
  };
  // Until the display shows `at_least` of the program's windows; false at once when the
  // program has ended (it can show none then).
  const auto wait_for_windows = [&](ChildProcess& app, int at_least) {
    for (auto deadline = std::chrono::steady_clock::now() + kStart; std::chrono::steady_clock::now() < deadline;
         std::this_thread::sleep_for(100ms)) {
      if (windows() >= at_least) return true;
      if (app.wait_exit(0ms)) return false;
    }
    return false;
  };
  auto vars = env();
  vars["DORVANT_TEST_HOOKS"] = "";
  vars["DORVANT_TEST_PAGE"] = "";
  const int before = windows();
  ChildProcess first({program()}, vars);
  ASSERT_TRUE(wait_for_windows(first, before + 1))
      << "the window never showed; the program " << (first.running() ? "still runs" : "ended");
  ChildProcess second({program(), "--from-test"}, vars);
  EXPECT_EQ(second.wait_exit(30s), 0);
  ASSERT_TRUE(wait_for_windows(first, before + 2))
      << "the second start's message never showed; the program " << (first.running() ? "still runs" : "ended");

  ASSERT_EQ(::kill(first.pid(), SIGTERM), 0);
  EXPECT_EQ(first.wait_exit(60s), 0) << "the program did not end in its orderly way";
  EXPECT_EQ(windows(), before);

  // The data folder is fit for the next start.
  auto again = start();
  ASSERT_TRUE(again->wait_for_text("[TEST] page main: Dorvant\\n0.5.6", kStart)) << "the next start never answered";
  close_and_expect_exit(*again, "main");
}

TEST_F(WindowTest, BridgeAnswersRejectsAndDeliversEvents) {
  auto app = start();
  ASSERT_TRUE(app->wait_for_text("0.5.6", kStart));
  app->write_line("open dispenser-monitor-1");
  expect_page(*app, "dispenser-monitor-1", "Dorvant\\n0.5.6");

  auto show = [](const std::string& call) {
    return "eval dispenser-monitor-1 " + call +
           ".then(v => document.body.innerText = 'ok:' + JSON.stringify(v),"
           " e => document.body.innerText = 'rejected:' + JSON.stringify(e))";
  };
  // set_title changes the calling window only.
  app->write_line(show("__DORVANT__.invoke('set_title', {title: 'Pump 1'})"));
  expect_page(*app, "dispenser-monitor-1", "ok:null");
  auto tree = x11("xwininfo -root -tree");
  EXPECT_NE(tree.find("\"Pump 1\""), std::string::npos) << tree;
  EXPECT_NE(tree.find("\"Dorvant\""), std::string::npos) << tree;

  // A title that is no text is the core's to refuse, in its argument reader's words; the title stays.
  app->write_line(show("__DORVANT__.invoke('set_title', {title: 5})"));
  expect_page(*app, "dispenser-monitor-1", "rejected:\"invalid args `title` for command `set_title`: ");
  EXPECT_NE(x11("xwininfo -root -tree").find("\"Pump 1\""), std::string::npos);
  app->write_line(show("__DORVANT__.invoke('no_such_command')"));
  expect_page(*app, "dispenser-monitor-1", "rejected:\"Command no_such_command not found\"");
  app->write_line(show("__DORVANT__.invoke('get_name', {ignored: [1, 2]})"));
  expect_page(*app, "dispenser-monitor-1", "ok:\"dorvant\"");

  // Events reach every window's listeners with their payload.
  app->write_line(
      "eval main __DORVANT__.listen('sync:status', e => document.body.innerText = 'event:' + e.event + ' ' + "
      "JSON.stringify(e.payload)).then(() => document.body.innerText = 'listening')");
  expect_page(*app, "main", "listening");
  app->write_line("emit sync:status {\"state\":\"Connected\",\"text\":\"</script>\\u2028\"}");
  expect_page(*app, "main", "event:sync:status {\"state\":\"Connected\",\"text\":\"</script>\xE2\x80\xA8\"}");

  close_and_expect_exit(*app, "main");
}

TEST_F(WindowTest, MainOpensAMonitorWindowThatSendsEventsAndClosesItself) {
  auto app = start();
  ASSERT_TRUE(app->wait_for_text("0.5.6", kStart));
  auto show = [](const std::string& label, const std::string& call) {
    return "eval " + label + " " + call +
           ".then(v => document.body.innerText = 'ok:' + JSON.stringify(v),"
           " e => document.body.innerText = 'rejected:' + JSON.stringify(e))";
  };
  app->write_line(show("main",
                       "__DORVANT__.invoke('plugin:webview|create_webview_window', {options: {label: "
                       "'dispenser-monitor-1', title: 'Pumps 1', width: 1100, height: 640}})"));
  expect_page(*app, "main", "ok:null");
  expect_page(*app, "dispenser-monitor-1", "Dorvant\\n0.5.6");
  EXPECT_NE(x11("xwininfo -root -tree").find("\"Pumps 1\""), std::string::npos);
  app->write_line(show("main", "__DORVANT__.invoke('plugin:window|get_all_windows')"));
  expect_page(*app, "main", "ok:[\"main\",\"dispenser-monitor-1\"]");
  // A monitor may not open windows, and only monitor windows are opened.
  app->write_line(show("dispenser-monitor-1",
                       "__DORVANT__.invoke('plugin:webview|create_webview_window', {options: {label: "
                       "'dispenser-monitor-2'}})"));
  expect_page(*app, "dispenser-monitor-1",
              "rejected:\"Command plugin:webview|create_webview_window not allowed by ACL\"");
  app->write_line(show("main", "__DORVANT__.invoke('plugin:webview|create_webview_window', {options: {label: 'x'}})"));
  expect_page(*app, "main", "rejected:\"only dispenser monitor windows may be created\"");

  // The monitor asks the main window for its selection; then it closes itself.
  app->write_line(
      "eval main __DORVANT__.listen('dispenser-monitor:request-selection', e => document.body.innerText = 'heard:' + "
      "JSON.stringify(e.payload)).then(() => document.body.innerText = 'listening')");
  expect_page(*app, "main", "listening");
  app->write_line(show("dispenser-monitor-1",
                       "__DORVANT__.invoke('plugin:event|emit', {event: 'dispenser-monitor:request-selection', "
                       "payload: {from: 1}})"));
  expect_page(*app, "main", "heard:{\"from\":1}");
  app->write_line(show("dispenser-monitor-1", "__DORVANT__.invoke('plugin:window|close')"));
  ASSERT_TRUE(app->wait_for_text("[TEST] window closed: dispenser-monitor-1", 30s));
  EXPECT_FALSE(app->wait_exit(100ms)) << "the program ended with main still open";
  close_and_expect_exit(*app, "main");
}

TEST_F(WindowTest, ClosingMainClosesTheDispenserMonitorsOnly) {
  auto app = start();
  ASSERT_TRUE(app->wait_for_text("0.5.6", kStart));
  for (std::string label : {"dispenser-monitor-1", "dispenser-monitor-2", "Dispenser-monitor-1"}) {
    app->write_line("open " + label);
    expect_page(*app, label, "Dorvant\\n0.5.6");
  }
  // Closing a monitor alone closes nothing else.
  app->write_line("close dispenser-monitor-2");
  ASSERT_TRUE(app->wait_for_text("[TEST] window closed: dispenser-monitor-2", 30s));
  app->write_line("open dispenser-monitor-2");
  expect_page(*app, "dispenser-monitor-2", "Dorvant\\n0.5.6");

  app->write_line("close main");
  ASSERT_TRUE(app->wait_for_text("[TEST] window closed: main", 30s));
  EXPECT_TRUE(app->wait_for_text("[TEST] window closed: dispenser-monitor-1", 30s));
  EXPECT_TRUE(app->wait_for_text("[TEST] window closed: dispenser-monitor-2", 30s));
  EXPECT_FALSE(app->wait_for_text("[TEST] window closed: Dispenser-monitor-1", 2s));
  EXPECT_FALSE(app->wait_exit(100ms)) << "the program ended with a window still open";

  close_and_expect_exit(*app, "Dispenser-monitor-1");
}

}  // namespace
}  // namespace dorvant::desktop
