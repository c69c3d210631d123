// A password typed into an address the settings keep (the accounting system's, the charging
// service's, the central server's) through the real runner: the save's and the get's replies, the
// audit line and the log show it masked, no file of the station holds it in the clear, the
// address sent back as it was shown keeps it, and another address sent with the mask never
// takes it.

#include <gtest/gtest.h>

#include <SQLiteCpp/Database.h>

#include <functional>

#include "shared/keystore/keystore.hpp"
#include "shared/types/json.hpp"
#include "shared/types/url_text.hpp"
#include "tools/support/headless_runner.hpp"
#include "tools/support/till_link.hpp"

namespace dorvant::headless {
namespace address_password {

using dorvant::testing::ChildProcess;
using dorvant::testing::LinesLink;
using dorvant::testing::Till;

constexpr const char* kAdminPassword = "adm-Addr-31";
constexpr std::string_view kMarker = "Pw77";  // in every password below, nowhere else

// An address as typed, and as every reply and line must show it.
struct Spelling {
  const char* what;
  std::string typed;
  std::string shown;
};

std::vector<Spelling> spellings() {
  return {
      {"plain", "http://alice:Pw77@127.0.0.1:9", "http://alice:***@127.0.0.1:9"},
      {"a colon in the password, a port, a path and an @ in the query",
       "https://alice:Pw77:x@host.example:8443/api/v1?q=a@b", "https://alice:***@host.example:8443/api/v1?q=a@b"},
      {"an @ in the password, an encoded user, capitals", "HTTPS://Ali%40ce:x@Pw77@HOST.example",
       "HTTPS://Ali%40ce:***@HOST.example"},
      {"an IPv6 host", "http://alice:Pw77@[::1]:8080/in", "http://alice:***@[::1]:8080/in"},
  };
}

// One settings area: how its address is saved and read back, and where the row keeps it.
struct Area {
  const char* name;
  std::function<std::string(Till&, const std::string& url)> save;  // the save's answer line
  std::string get_command;
  // The address as an answer line of the save or the get shows it.
  std::function<std::string(const std::string& line)> shown;
  const char* table;
  const char* url_column;
  const char* credentials_column;
};

types::Json reply_of(const std::string& line) {
  auto json = types::parse_json(line);
  const auto* reply = json ? json->find("reply") : nullptr;
  return reply ? *reply : types::Json();
}

std::string text_member(const types::Json& object, std::string_view key) {
  const auto* member = object.find(key);
  return member && member->as_string() ? *member->as_string() : std::string("<none>");
}

// The device configuration as shown, one address replaced, saved.
std::string save_device_config(Till& till, std::string_view field, const std::string& url) {
  auto config = reply_of(till.call("get_device_config"));
  config.set(field, types::Json(url));
  types::Json args = types::Json::object();
  args.set("config", std::move(config));
  return till.call("update_device_config", types::write_json(args));
}

std::vector<Area> areas() {
  const auto device_field = [](std::string field) {
    return [field](const std::string& line) { return text_member(reply_of(line), field); };
  };
  return {
      {"integration",
       [](Till& till, const std::string& url) {
         types::Json params = types::Json::object();
         params.set("enabled", types::Json(false));
         params.set("base_url", types::Json(url));
         params.set("username", types::Json("acc"));
         params.set("password", types::Json("typed-password"));
         params.set("doc_types", types::Json::array());
         types::Json args = types::Json::object();
         args.set("params", std::move(params));
         return till.call("integration_save_settings", types::write_json(args));
       },
       "integration_get_settings",
       [](const std::string& line) { return text_member(dorvant::testing::till_answer_data(line), "base_url"); },
       "integration_settings", "base_url", "base_url_credentials"},
      {"charging service", [](Till& till, const std::string& url) { return save_device_config(till, "csms_url", url); },
       "get_device_config", device_field("csms_url"), "device_config", "csms_url", "csms_url_credentials"},
      {"central server", [](Till& till, const std::string& url) { return save_device_config(till, "server_url", url); },
       "get_device_config", device_field("server_url"), "device_config", "server_url", "server_url_credentials"},
      {"central server, by registration",
       [](Till& till, const std::string& url) {
         types::Json args = types::Json::object();
         args.set("deviceName", types::Json("Till 1"));
         args.set("serverUrl", types::Json(url));
         args.set("companyName", types::Json("Co"));
         return till.call("register_device", types::write_json(args));
       },
       "get_device_config", device_field("server_url"), "device_config", "server_url", "server_url_credentials"},
  };
}

class AddressPasswordTest : public ::testing::Test {
 protected:
  void SetUp() override {
    runner_ = std::make_unique<ChildProcess>(
        dorvant::testing::headless_runner_argv(tmp_.path()),
        dorvant::testing::headless_runner_env(tmp_.path(),
                                              {{"DORVANT_ADMIN_PASSWORD", kAdminPassword}, {"DORVANT_LOG", "debug"}}));
    link_ = std::make_unique<LinesLink>(*runner_);
    till_ = std::make_unique<Till>(*link_);
    ASSERT_TRUE(dorvant::testing::ready_and_logged_in(*till_, "admin", kAdminPassword));
  }
  void TearDown() override {
    if (runner_ && runner_->running()) {
      runner_->close_stdin();
      runner_->wait_exit(Till::kPatience);
    }
  }

  std::filesystem::path station() const { return tmp_.path() / "station"; }

  // The address the row keeps, its sealed user information opened with the station's key.
  std::string stored(const Area& area) {
    SQLite::Database db(dorvant::testing::runner_station_file(tmp_.path()).string(), SQLite::OPEN_READONLY);
    SQLite::Statement row(
        db, std::string("SELECT ") + area.url_column + ", " + area.credentials_column + " FROM " + area.table);
    if (!row.executeStep()) return "<no row>";
    const std::string url = row.getColumn(0).getString();
    if (row.getColumn(1).isNull()) return url;
    const auto key = keystore::load_or_create_keystore(station() / keystore::kKeystoreFileName);
    if (!key) return "<no key>";
    const auto credentials = keystore::open_stored_secret(*key, row.getColumn(1).getString());
    return credentials ? types::with_url_credentials(url, *credentials) : "<credentials do not open>";
  }

  // The station's files that hold `needle`: the database, its journal, the key, the logs.
  std::vector<std::string> files_containing(std::string_view needle) const {
    return dorvant::testing::files_containing(tmp_.path(), needle);
  }

  dorvant::testing::TempDir tmp_;
  std::unique_ptr<ChildProcess> runner_;
  std::unique_ptr<LinesLink> link_;
  std::unique_ptr<Till> till_;
};

TEST_F(AddressPasswordTest, APasswordInAnyAddressIsMaskedInRepliesAndLinesAndSealedAtRest) {
  auto& till = *till_;
  for (const auto& area : areas()) {
    for (const auto& s : spellings()) {
      SCOPED_TRACE(std::string(area.name) + ": " + s.what);
      const auto saved = area.save(till, s.typed);
      EXPECT_EQ(dorvant::testing::till_outcome(saved).find("error"), std::string::npos) << saved;
      EXPECT_EQ(saved.find(kMarker), std::string::npos) << saved;
      EXPECT_EQ(area.shown(saved), s.shown) << saved;
      const auto got = till.call(area.get_command);
      EXPECT_EQ(got.find(kMarker), std::string::npos) << got;
      ASSERT_EQ(area.shown(got), s.shown) << got;
      EXPECT_EQ(stored(area), s.typed);

      // Sent back as it was shown, the address keeps its password.
      area.save(till, area.shown(got));
      EXPECT_EQ(stored(area), s.typed) << "the address sent back as shown lost its password";
      // The mask with another host never takes the stored password there.
      const auto moved = std::string(s.shown).replace(s.shown.find("***@") + 4, 0, "other.");
      area.save(till, moved);
      EXPECT_EQ(stored(area).find(kMarker), std::string::npos) << stored(area);
    }
  }
  // One more of each, left stored until the end.
  for (const auto& area : areas()) ASSERT_EQ(area.shown(area.save(till, spellings()[0].typed)), spellings()[0].shown);

  runner_->close_stdin();
  ASSERT_EQ(runner_->wait_exit(Till::kPatience), 0);
  EXPECT_EQ(files_containing(kMarker), std::vector<std::string>{})
      << "the password is in the clear in these files (the database, its journal or the log)";
  // The audit lines went to the log, the addresses masked.
  for (const char* audited :
       {"[ACTION] update_device_config", "[ACTION] register_device", "[ACTION] integration_save_settings"})
    EXPECT_FALSE(files_containing(audited).empty()) << "no audit line logged: " << audited;
  EXPECT_FALSE(files_containing("http://alice:***@127.0.0.1:9").empty()) << "no masked address logged";
}

}  // namespace address_password
}  // namespace dorvant::headless
