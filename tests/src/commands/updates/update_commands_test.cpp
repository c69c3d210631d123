// The two mobile update commands as the page calls them: the login guard, the argument reading,
// the plain answers (the object, the path, or the error text as a JSON string) and the progress
// events, against a loopback update server whose CA and signing key the environment names.

#include "commands/updates/update_commands.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "fakes/update_host.hpp"
#include "platform/known_folders.hpp"
#include "records/enums.hpp"
#include "shared/types/json.hpp"
#include "shared/types/json_writer.hpp"
#include "src/commands/command_fixture.hpp"
#include "support/scoped_env.hpp"
#include "usecases/updates/update_rules.hpp"

namespace dorvant::commands {
namespace {

namespace fs = std::filesystem;
using records::RoleType;

// Expected texts go through JsonWriter, so quoting and escaping follow the writer's rules instead
// of a copy made by hand. The temporary writer appends to `out`, which then holds the text with
// both quotes.
std::string json_string(std::string_view text) {
  std::string out;
  types::JsonWriter(out).string(text);
  return out;
}

// The JSON string of `text` without its closing quote: what a longer text starts with.
std::string json_prefix(std::string_view text) {
  // The closing quote is the last character, so removing one is enough: the text ab gives "ab
  // without its end, which a reply of "abc" starts with.
  auto out = json_string(text);
  out.pop_back();
  return out;
}

// Gives each test its own loopback host, signing key and cache folder; the environment variables
// point the commands at them while the fixture lives.
class IpcUpdateTest : public testing::CommandTest {
 protected:
  // Members are built in the order they are declared: folder_ gives host_ its path, host_ gives
  // its CA file and address, and key_ has its own initialiser and is ready before pubkey_ reads
  // it. Moving a member can make another read something not yet built.
  IpcUpdateTest()
      : CommandTest(/*with_state=*/false),
        host_(folder_.path()),
        ca_("SSL_CERT_FILE", host_.ca_file().string()),
        url_("DORVANT_UPDATE_URL", host_.base_url()),
        pubkey_("DORVANT_UPDATE_PUBKEY", fakes::minisign_public_key(key_)),
        cache_home_("XDG_CACHE_HOME", (folder_.path() / "cache").string()) {
    register_update_commands(router_);
  }

  // Must equal the path the check asks for, version included. The version cases below are measured
  // against v0.5.6, so the three belong together when the number changes.
  std::string check_path() const {
    return "/api/v1/public/site/applications/dorvant/updater/target/" + usecases::android_update_target() +
           "/version/v0.5.6";
  }
  // Publishes a package with its signature; `signed_bytes` differs from `bytes` for a tampered one.
  std::string publish(const std::string& path, const std::string& bytes, const std::string& signed_bytes) {
    host_.answer(path, {.body = bytes});
    // The signature is served at the package's own path with .sig added, and is made with the key
    // whose public half the fixture put in the environment.
    host_.answer(path + ".sig", {.body = fakes::minisign_signature(key_, signed_bytes)});
    return host_.base_url() + path;
  }
  std::vector<std::string> progress_events() {
    // Other desktop events are skipped and the recorded order is kept, so back() is the latest
    // progress.
    std::vector<std::string> out;
    for (const auto& [event, payload] : station_.desktop().events())
      if (event == "android-update-progress") out.push_back(payload);
    return out;
  }

  // Declared first and so destroyed last: the host works in this folder and the cache lies under
  // it.
  dorvant::testing::TempDir folder_;
  fakes::UpdateHost host_;
  fakes::UpdateSigningKey key_ = fakes::make_update_signing_key();
  dorvant::testing::ScopedEnv ca_, url_, pubkey_, cache_home_;
};

TEST_F(IpcUpdateTest, BothCommandsNeedALoginAndTheDownloadAStringUrl) {
  // The host has an answer ready for the check, so the refusal below comes from the guard and not
  // from a failed request.
  host_.answer(check_path(), {.status = 204});
  const std::string url = host_.base_url() + "/p.apk";
  station_.register_state();
  station_.context().session().set(std::nullopt);
  for (const auto& [name, args] : {std::pair<std::string, std::string>{"android_update_check", "{}"},
                                   {"android_update_download", R"({"url":")" + url + "\"}"}}) {
    SCOPED_TRACE(name);
    const auto refused = call(name, args);
    EXPECT_FALSE(refused.ok);
    // The refusal is a bare JSON string, without the error and result members that other commands
    // wrap around their answers.
    EXPECT_EQ(refused.json, R"("NotLoggedIn")");
  }
  EXPECT_TRUE(host_.requests().empty()) << "nothing may be asked before the guard passes";

  // A Seller is enough to pass the guard, so what is refused from here on is the arguments.
  log_in_as({RoleType::Seller});
  for (const char* args : {"{}", R"({"url":5})", R"({"url":null})", R"({"link":"https://x"})"}) {
    SCOPED_TRACE(args);
    const auto refused = call("android_update_download", args);
    EXPECT_FALSE(refused.ok);
    auto text = types::parse_json(refused.json);
    ASSERT_TRUE(text && text->is_string()) << "the refusal is a JSON string: " << refused.json;
    // Only the member's name is looked for; the rest of the wording may change as long as the text
    // still names url.
    EXPECT_NE(text->as_string()->find("url"), std::string::npos) << refused.json;
  }
  EXPECT_TRUE(host_.requests().empty()) << "a malformed call downloads nothing";
}

TEST_F(IpcUpdateTest, TheCheckAnswersThePlainObjectOrTheRussianTextAsAJsonString) {
  station_.register_state();
  log_in_as({RoleType::Seller});
  const std::string url = host_.base_url() + "/p.apk";
  struct CheckCase {
    const char* what;
    fakes::UpdateHostAnswer answer;
    std::string reply;  // the whole reply's JSON
    bool ok;
    bool prefix_only = false;
  };
  // Having no update is a success with available false, not an error. The same version, sent here
  // with a leading v, and a 204 both lead to it, while 404 and 503 are refused with a text.
  const std::string none = R"({"available":false,"version":"","notes":"","pub_date":"","url":""})";
  const CheckCase cases[] = {
      {"a newer version",
       {.body = R"({"version":"0.5.7","notes":"Исправления","pub_date":"2026-12-01","url":")" + url + "\"}"},
       R"({"available":true,"version":"0.5.7","notes":"Исправления","pub_date":"2026-12-01","url":")" + url + "\"}",
       true},
      {"the same version", {.body = R"({"version":"v0.5.6","url":")" + url + "\"}"}, none, true},
      {"no content", {.status = 204}, none, true},
      {"not published", {.status = 404}, json_string("для Android обновления на сервере не публикуются"), false},
      {"a server error", {.status = 503}, json_string("сервер обновлений ответил 503 Service Unavailable"), false},
      {"no manifest", {.body = "[1,2"}, json_prefix("непонятный ответ сервера: "), false, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Each round sets the answer for the same path anew, so the cases do not depend on their
    // order.
    host_.answer(check_path(), c.answer);
    const auto reply = call("android_update_check");
    EXPECT_EQ(reply.ok, c.ok) << reply.json;
    if (c.prefix_only) {
      EXPECT_TRUE(reply.json.starts_with(c.reply)) << reply.json;
    } else {
      EXPECT_EQ(reply.json, c.reply);
    }
  }

  // An unreachable server: the fixed prefix, then the client's own words.
  {
    // Overrides the fixture's address for this block only; nothing is expected to listen on port
    // 1.
    dorvant::testing::ScopedEnv closed("DORVANT_UPDATE_URL", "https://127.0.0.1:1");
    const auto reply = call("android_update_check");
    EXPECT_FALSE(reply.ok);
    EXPECT_TRUE(reply.json.starts_with("\"сервер обновлений недоступен: ")) << reply.json;
  }
}

TEST_F(IpcUpdateTest, TheDownloadAnswersTheVerifiedPathWithProgressAndRefusesOthersInPlainWords) {
  station_.register_state();
  log_in_as({RoleType::Seller});
  const std::string package(1000, 'A');
  // The folder follows from XDG_CACHE_HOME, set by the fixture, and the file name is fixed:
  // /good.apk from the URL is saved as update.apk too.
  const auto apk = folder_.path() / "cache" / std::string(platform::kAppIdentifier) / "update.apk";

  const auto good = call("android_update_download", R"({"url":")" + publish("/good.apk", package, package) + "\"}");
  ASSERT_TRUE(good.ok) << good.json;
  EXPECT_EQ(good.json, json_string(apk.string()));
  std::ifstream in(apk, std::ios::binary);
  std::stringstream saved;
  saved << in.rdbuf();
  EXPECT_EQ(saved.str(), package);
  const auto events = progress_events();
  ASSERT_FALSE(events.empty());
  // Only the last event is pinned, since the number of earlier ones may vary with how the bytes
  // arrive. At the end 1000 of 1000 bytes are in, which is 100 percent.
  EXPECT_EQ(events.back(), R"({"downloaded":1000,"percent":100,"total":1000})");

  struct RefusalCase {
    const char* what;
    std::string url;
    std::string prefix;
  };
  // The tampered package is published while this table is built: 1001 bytes are served under a
  // signature made for the first 1000, so the two cannot match.
  const RefusalCase refusals[] = {
      {"a tampered package", publish("/tampered.apk", package + "!", package), ""},
      {"a missing package", host_.base_url() + "/none.apk", "сервер отдал 404 Not Found"},
      {"another host", "https://127.0.0.1:1/p.apk", ""},
      {"plain http", "http://localhost/p.apk", ""},
  };
  for (const auto& c : refusals) {
    SCOPED_TRACE(c.what);
    const auto reply = call("android_update_download", R"({"url":")" + c.url + "\"}");
    EXPECT_FALSE(reply.ok) << reply.json;
    auto text = types::parse_json(reply.json);
    ASSERT_TRUE(text && text->is_string()) << reply.json;
    EXPECT_TRUE(text->as_string()->starts_with(c.prefix)) << reply.json;
    // The accepted download left its file at this same path, so the first round also shows that an
    // earlier package is gone after a refusal. The later rounds show that nothing new appears
    // there.
    EXPECT_FALSE(fs::exists(apk)) << "a refused package is not left for the installer";
  }
}

}  // namespace
}  // namespace dorvant::commands
