// The desktop window's update as the page drives it: the updater's check and download against a
// loopback update server, the install by a recording installer in place of the system's package
// tool, then the restart. A package that is tampered with, too long, cut short, or whose install
// fails ends in a refusal with nothing installed, no restart and nothing left in the cache.

#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>

#include "desktop/plugin_calls.hpp"
#include "desktop/plugin_file_calls.hpp"
#include "fakes/update_host.hpp"
#include "shared/types/json.hpp"
#include "support/file_text.hpp"
#include "support/scoped_env.hpp"
#include "usecases/updates/update_rules.hpp"

namespace dorvant::desktop {
namespace {

namespace fs = std::filesystem;
using dorvant::testing::file_text;
using dorvant::testing::ScopedEnv;

// Every test gets its own folder, loopback host, signing key and set of environment variables. The
// tests then drive the same plugin calls the page makes, and read the results from the events, the
// restart count, the installer's log and the cache folder.
class DesktopUpdate : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id and test name keep tests that run side by side out of each other's folders. A
    // folder left by an earlier run under the same name is removed first, because a stale
    // installs.log would count as an install.
    folder_ = fs::temp_directory_path() / ("dorvant-desktop-update-" + std::to_string(::getpid()) + "-" +
                                           ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(folder_);
    fs::create_directories(folder_);
    host_ = std::make_unique<fakes::UpdateHost>(folder_);
    // The recording installer: its arguments and a copy of the package it was given, then the
    // exit code the test put in place (and apt's way of saying why, when not 0).
    installer_ = folder_ / "installer.sh";
    // The script takes its last argument as the package and copies it, since the file is expected
    // to be gone from the cache by the time the test looks. A missing installer-exit file counts
    // as 0, so the test of a good install writes none. The temporary stream closes at the
    // semicolon, so the script is complete before it is run.
    std::ofstream(installer_)
        << "#!/bin/bash\n"
           "printf '%s\\n' \"$*\" >> '"
        << (folder_ / "installs.log").string() << "'\n"
        << "cp \"${@: -1}\" '" << (folder_ / "installed.deb").string() << "'\n"
        << "code=$(cat '" << (folder_ / "installer-exit").string() << "' 2>/dev/null || echo 0)\n"
        << "[ \"$code\" = 0 ] || echo 'E: Sub-process /usr/bin/dpkg returned an error code (1)' >&2\n"
        << "exit $code\n";
    fs::permissions(installer_, fs::perms::owner_all);
    vars_.push_back(std::make_unique<ScopedEnv>("SSL_CERT_FILE", host_->ca_file().string()));
    vars_.push_back(std::make_unique<ScopedEnv>("DORVANT_UPDATE_URL", host_->base_url()));
    vars_.push_back(std::make_unique<ScopedEnv>("DORVANT_UPDATE_PUBKEY", fakes::minisign_public_key(key_)));
    vars_.push_back(std::make_unique<ScopedEnv>("XDG_CACHE_HOME", (folder_ / "cache").string()));
    // The value is a command with an argument of its own. The package path is expected after it,
    // so a logged line reads "--from-test" and then the path.
    vars_.push_back(std::make_unique<ScopedEnv>("DORVANT_UPDATE_INSTALLER", installer_.string() + " --from-test"));
    // The bound of 1 MiB is 1048576 bytes, which lets a test pass it with a small package.
    vars_.push_back(std::make_unique<ScopedEnv>("DORVANT_UPDATE_MAX_MIB", "1"));
  }
  void TearDown() override {
    // The variables go before the host and folder whose address and paths they carry.
    vars_.clear();
    host_.reset();
    fs::remove_all(folder_);
  }

  // Offers `version` for this build's desktop target, signed over `signed_bytes`, serving `bytes`.
  void offer(const std::string& version, const std::string& bytes, const std::string& signed_bytes,
             fakes::UpdateHostAnswer package = {}) {
    package.body = bytes;
    // Only the body of the given answer is replaced. Its other settings, such as send_length or
    // break_after, reach the host as the test chose them.
    host_->answer("/packages/dorvant_" + version + "_amd64.deb", package);
    types::Json entry = types::Json::object();
    entry.set("url", host_->base_url() + "/packages/dorvant_" + version + "_amd64.deb");
    // The signature covers signed_bytes and not the bytes served. Passing two different strings is
    // how a test offers a package that does not match its signature.
    entry.set("signature", fakes::minisign_signature(key_, signed_bytes));
    types::Json platforms = types::Json::object();
    platforms.set(usecases::desktop_update_target(), entry);
    types::Json manifest = types::Json::object();
    manifest.set("version", version);
    manifest.set("platforms", platforms);
    // The manifest is answered at one exact path ending in v0.5.6. A check that asks from another
    // version does not meet this answer, so the path has to follow the version the program
    // reports.
    host_->answer("/api/v1/public/site/applications/dorvant/updater/target/" + usecases::desktop_update_target() +
                      "/version/v0.5.6",
                  {.body = types::to_json_text(manifest)});
  }

  // A new host is built for each call, but its callbacks write to the fixture, so events and
  // restarts add up across calls until a test clears them.
  PluginHost host() {
    PluginHost h{.open_url = nullptr};
    h.emit = [this](const std::string& event, const std::string& payload) {
      EXPECT_EQ(event, "updater-download-event");
      events_.push_back(payload);
    };
    // An empty optional means there is no error to report, and the restart call then answers
    // "null".
    h.restart = [this]() -> std::optional<std::string> {
      ++restarts_;
      return std::nullopt;
    };
    return h;
  }
  // The key must be one that run_plugin_call answers, as its result is dereferenced at once.
  commands::Reply call(const std::string& key, const std::string& args = "{}") {
    return *run_plugin_call({key, args, "main", "dorvant://localhost"}, host());
  }
  // The page's install: the check, then download and install of the offer it answered.
  commands::Reply check_and_install() {
    // EXPECT is used because the ASSERT macros return void and cannot stand in a function that
    // returns a Reply.
    auto offered = call("plugin:updater|check");
    EXPECT_TRUE(offered.ok) << offered.json;
    auto update = types::parse_json(offered.json);
    // A check that offers nothing answers "null", which has no "rid". It becomes a failed reply
    // carrying the check's own text, so the caller's assertion can print it.
    if (!update || !update->is_object() || update->find("rid") == nullptr) return {false, offered.json};
    return call("plugin:updater|download_and_install", R"({"rid":)" + types::to_json_text(*update->find("rid")) + "}");
  }
  // One line stands for one run of the installer. If the log was never made, the stream does not
  // open and the list is empty, which reads as no runs.
  std::vector<std::string> installs() const {
    std::vector<std::string> lines;
    std::ifstream in(folder_ / "installs.log");
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  }
  bool package_left_in_cache() const {
    const auto cache = folder_ / "cache" / "com.dorvant.station";
    // directory_iterator throws on a folder that does not exist, and a cache that was never
    // created has nothing left in it.
    if (!fs::exists(cache)) return false;
    for (const auto& entry : fs::directory_iterator(cache))
      if (entry.path().extension() == ".deb") return true;
    return false;
  }

  fs::path folder_;
  fs::path installer_;
  std::unique_ptr<fakes::UpdateHost> host_;
  // One key serves both the public key in the environment and the signatures in offer, so a
  // refusal comes from the bytes and not from a foreign key.
  fakes::UpdateSigningKey key_ = fakes::make_update_signing_key();
  std::vector<std::unique_ptr<ScopedEnv>> vars_;
  std::vector<std::string> events_;
  int restarts_ = 0;
};

// The values run 7, 138, 18 and so on, and repeat after 251 bytes. That period is odd, so a block
// of a power-of-two size that is lost or misplaced changes the content.
std::string package_bytes(std::size_t size) {
  std::string bytes(size, '\0');
  for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>((i * 131 + 7) % 251);
  return bytes;
}

TEST_F(DesktopUpdate, TheVerifiedPackageIsInstalledOnceAndTheProgramRestarts) {
  const std::string bytes = package_bytes(300'000);
  offer("0.5.7", bytes, bytes);
  auto offered = call("plugin:updater|check");
  ASSERT_TRUE(offered.ok) << offered.json;
  EXPECT_NE(offered.json.find(R"("version":"0.5.7")"), std::string::npos) << offered.json;

  // This makes a second check of its own. The one above serves only to read the offered version.
  auto installed = check_and_install();
  ASSERT_TRUE(installed.ok) << installed.json;
  EXPECT_EQ(installed.json, "null");

  // "Started" with the length, chunks adding up to it, then "Finished".
  ASSERT_GE(events_.size(), 3u);
  EXPECT_EQ(events_.front(), R"({"event":"Started","data":{"contentLength":300000}})");
  EXPECT_EQ(events_.back(), R"({"event":"Finished","data":{}})");
  std::uint64_t received = 0;
  // The first and last events are "Started" and "Finished", so the loop covers just the chunks
  // between them. Their number is left open and only their sum is compared.
  for (std::size_t i = 1; i + 1 < events_.size(); ++i) {
    auto event = types::parse_json(events_[i]);
    ASSERT_TRUE(event && event->find("data") && event->find("data")->find("chunkLength")) << events_[i];
    received += *event->find("data")->find("chunkLength")->as_u64();
  }
  EXPECT_EQ(received, bytes.size());

  // The installer ran once, on the verified file, which is gone from the cache afterwards.
  const auto lines = installs();
  ASSERT_EQ(lines.size(), 1u);
  const auto package = folder_ / "cache/com.dorvant.station/dorvant_0.5.7_amd64.deb";
  EXPECT_EQ(lines[0], "--from-test " + package.string());
  EXPECT_EQ(file_text(folder_ / "installed.deb"), bytes);
  EXPECT_FALSE(package_left_in_cache());

  // The page's restart, 1.5 s after "completed", reaches the shell.
  EXPECT_EQ(restarts_, 0);
  // The count was still 0 after the install, so installing does not restart by itself; the page
  // has to ask.
  EXPECT_EQ(call("plugin:process|restart").json, "null");
  EXPECT_EQ(restarts_, 1);
}

TEST_F(DesktopUpdate, ARefusedPackageOrAFailedInstallEndsInAnErrorWithNothingInstalled) {
  struct FailureCase {
    const char* what;
    std::string bytes;
    std::string signed_bytes;
    fakes::UpdateHostAnswer answer;
    int installer_exit;
    const char* failure;  // the start of the refusal's text
    // 0 where the package must be refused before the installer is started, 1 where the installer
    // runs and fails.
    std::size_t installer_runs;
  };
  const std::string bytes = package_bytes(200'000);
  std::string tampered = bytes;
  // XOR with a non-zero value is certain to change the byte at index 100,000 while the length
  // stays the same, so only the signature can tell the two packages apart.
  tampered[tampered.size() / 2] ^= 0x5a;
  // 1048577 bytes is one more than the bound. The package is offered with a matching signature, so
  // its length is the sole reason to refuse it.
  const std::string oversized = package_bytes((1u << 20) + 1);
  // The oversized package comes twice: with its length announced it is refused on that number, and
  // without it on the bytes received. Exit code 126 gets the same text as 100 here, because this
  // installer is not pkexec.
  const FailureCase cases[] = {
      {"a tampered package", tampered, bytes, {}, 0, "обновление отклонено: подпись пакета не прошла проверку", 0},
      {"a package longer than the bound, announced",
       oversized,
       oversized,
       {},
       0,
       "обновление отклонено: сервер объявил пакет в 1048577 байт, допустимо не более 1048576",
       0},
      {"a package longer than the bound, unannounced",
       oversized,
       oversized,
       {.send_length = false},
       0,
       "обновление отклонено: пакет длиннее допустимых 1048576 байт",
       0},
      {"a download cut short of its announced length", bytes, bytes, {.break_after = 70'000}, 0, "обрыв загрузки: ", 0},
      {"an install that fails", bytes, bytes, {}, 100, "установка обновления не удалась: ", 1},
      {"an install whose authorisation is refused", bytes, bytes, {}, 126, "установка обновления не удалась: ", 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // The script appends to its log, so a line from the previous case would be counted in this
    // one. The exit code and events are renewed for the same reason, while restarts_ must stay 0
    // throughout.
    fs::remove(folder_ / "installs.log");
    std::ofstream(folder_ / "installer-exit") << c.installer_exit;
    events_.clear();
    offer("0.5.7", c.bytes, c.signed_bytes, c.answer);
    auto refused = check_and_install();
    ASSERT_FALSE(refused.ok);
    auto text = types::parse_json(refused.json);
    ASSERT_TRUE(text && text->is_string()) << refused.json;
    EXPECT_TRUE(text->as_string()->starts_with(c.failure)) << *text->as_string();
    EXPECT_EQ(installs().size(), c.installer_runs);
    // A refusal may come before any event was sent, and back() on an empty vector is undefined,
    // hence the empty() test first.
    const bool finished = !events_.empty() && events_.back() == R"({"event":"Finished","data":{}})";
    EXPECT_EQ(finished, c.installer_runs > 0) << "the download is finished only for a verified package";
    EXPECT_EQ(restarts_, 0);
    EXPECT_FALSE(package_left_in_cache()) << "the next attempt downloads and verifies the package again";
    if (c.installer_runs > 0) {
      EXPECT_NE(text->as_string()->find("E: Sub-process /usr/bin/dpkg returned an error code (1)"), std::string::npos)
          << "the package tool's own words";
    }
  }

  // An older version is never offered.
  offer("0.5.5", bytes, bytes);
  // The manifest names 0.5.5 and the check is made from 0.5.6, so it answers "null" although the
  // signature matches.
  EXPECT_EQ(call("plugin:updater|check").json, "null");
}

// The system's own prompt (pkexec, named by its path): a prompt dismissed or a password refused
// says so; a system that could not ask at all says that, with pkexec's own line.
TEST_F(DesktopUpdate, ThePromptSaysWhetherThePasswordWasRefusedOrCouldNotBeAsked) {
  struct PromptCase {
    const char* what;
    int exit_code;
    const char* said;
    const char* failure;
  };
  // Two cases share exit code 127 but expect different texts, so the code alone cannot decide; the
  // words on the error stream do.
  const PromptCase cases[] = {
      {"no authority to ask", 127,
       "Error getting authority: Error initializing authority: Could not connect: No such file",
       "установка обновления отменена: система не смогла запросить пароль администратора (Error getting authority: "
       "Error initializing authority: Could not connect: No such file); ничего не установлено"},
      {"a refused password", 127, "Error executing command as another user: Not authorized",
       "установка обновления отменена: пароль администратора не введён или не принят; ничего не установлено"},
      {"a dismissed prompt", 126, "Error executing command as another user: Request dismissed",
       "установка обновления отменена: пароль администратора не введён или не принят; ничего не установлено"},
  };
  const auto pkexec = folder_ / "pkexec";
  const std::string bytes = package_bytes(50'000);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // An empty line and a closing sentence follow the telling line, so quoting the last line of
    // the output would fail the first case. The words stand inside single quotes in the script, so
    // a new case must not contain one.
    std::ofstream(pkexec, std::ios::trunc)
        << "#!/bin/bash\nprintf '%s\\n' \"$*\" >> '" << (folder_ / "installs.log").string() << "'\necho '" << c.said
        << "' >&2\necho >&2\necho 'This incident has been reported.' >&2\n"
        << "exit " << c.exit_code << "\n";
    fs::permissions(pkexec, fs::perms::owner_all);
    // This overrides the fixture's installer for one pass of the loop. The file name "pkexec" is
    // what sets this command apart from the recording installer.
    ScopedEnv installer("DORVANT_UPDATE_INSTALLER", pkexec.string() + " apt-get install -y");
    fs::remove(folder_ / "installs.log");
    offer("0.5.7", bytes, bytes);
    auto refused = check_and_install();
    ASSERT_FALSE(refused.ok);
    auto text = types::parse_json(refused.json);
    ASSERT_TRUE(text && text->is_string()) << refused.json;
    EXPECT_EQ(*text->as_string(), c.failure);
    EXPECT_EQ(installs().size(), 1U);
    EXPECT_EQ(restarts_, 0);
  }
}

}  // namespace
}  // namespace dorvant::desktop
