// The company profile pull against a loopback HTTP server: mapping onto the device
// configuration, the logo file and its older versions, and the failure texts.

#include "peers/sync_ws/company_config.hpp"

#include <gtest/gtest.h>

#include <fstream>

#include "repositories/settings/device_config_repository.hpp"
#include "usecases/settings/stored_device_settings.hpp"
#include "support/loopback_http.hpp"
#include "support/migrated_store.hpp"

namespace dorvant::sync_ws {
namespace {

using dorvant::testing::LoopbackHttpServer;

// Every byte of the key is 11, so two calls give equal keys and each test opens its store with the
// same one.
database::KeystoreKey company_test_key() {
  database::KeystoreKey key{};
  key.fill(11);
  return key;
}

std::string company_ws_url(const LoopbackHttpServer& server) {
  return "ws" + server.base_url().substr(4) + "/api/v1/ws/sync";
}

// Writes the raw response by hand because the content type decides the logo's extension and has to
// be chosen per case. Content-Length is taken from the body, so the two cannot disagree.
std::string logo_reply(const std::string& content_type, const std::string& body) {
  return "HTTP/1.1 200 OK\r\nContent-Type: " + content_type + "\r\nContent-Length: " + std::to_string(body.size()) +
         "\r\nConnection: close\r\n\r\n" + body;
}

// The third address shows that a repeated "/ws/sync" is stripped each time, along with the slashes
// after it. The type table pins an exact match: upper case, a parameter after the type or an empty
// text all give "bin".
TEST(CompanyConfigAddress, BaseAndLogoExtension) {
  const std::vector<std::pair<std::string, std::string>> bases = {
      {"wss://h/api/v1/ws/sync", "https://h/api/v1"},
      {"ws://h:8080/api/v1/ws/sync/", "http://h:8080/api/v1"},
      {"wss://h/ws/sync/ws/sync//", "https://h"},
      {"wss://h/", "https://h"},
  };
  for (const auto& [ws, http] : bases) EXPECT_EQ(http_base_from_ws_url(ws), http) << ws;
  const std::vector<std::pair<std::string, std::string>> types = {{"image/png", "png"},      {"image/jpeg", "jpg"},
                                                                  {"image/jpg", "jpg"},      {"IMAGE/PNG", "bin"},
                                                                  {"image/png; q=1", "bin"}, {"", "bin"}};
  for (const auto& [type, ext] : types) EXPECT_EQ(logo_extension(type), ext) << type;
}

TEST(CompanyConfigPull, ProfileAndLogoLandInTheConfiguration) {
  dorvant::testing::MigratedStore station(company_test_key());
  auto config = repositories::load_device_config(station.store()).value();
  // Set here while the API key is left alone, so one reply can show both outcomes: a CSMS value
  // that is already present is kept, and a missing one is filled.
  config.csms_url = "https://my-csms";
  config.company_phone = "old phone";
  ASSERT_TRUE(repositories::save_device_config(station.store(), config));
  const auto logos = station.folder() / "logos";
  std::filesystem::create_directories(logos);
  // C10 shares the prefix "C1" but is another company. Its file must survive the clean-up, which a
  // match on the bare id without the underscore would break.
  for (const auto* name : {"C1_v1.png", "C1_v2.jpg", "C10_v1.png"}) std::ofstream(logos / name) << "old";

  // Replies are listed in the order of the requests, profile first and logo second. They disagree
  // on the type on purpose: the profile says image/jpeg, the logo response image/png, and the
  // stored name ends in .png, so the response's own header decides.
  LoopbackHttpServer server(
      {LoopbackHttpServer::reply(
           200, "OK",
           R"({"id":"C1","name":"Acme","phone":"","has_logo_data":true,"logo_content_type":"image/jpeg","version":3,)"
           R"("default_csms_url":"https://their-csms","default_csms_api_key":"k-1","income_backdate_max_days":3})"),
       logo_reply("image/png", "PNGDATA")});
  auto pulled = pull_company_config(company_ws_url(server), "api-key-1",
                                    usecases::StoredDeviceSettings(station.store()), station.folder(), {});
  ASSERT_TRUE(pulled) << pulled.error().text();
  const auto requests = server.requests();
  // Must be an ASSERT, since the next checks index both requests.
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[0].path, "/api/v1/companies/me");
  EXPECT_EQ(requests[1].path, "/api/v1/companies/C1/logo");

  // Read again from the store, so the checks cover what was saved and not just what the pull
  // returned.
  const auto stored = repositories::load_device_config(station.store()).value();
  EXPECT_EQ(stored.company_id, "C1");
  EXPECT_EQ(stored.company_name, "Acme");
  EXPECT_EQ(stored.company_phone, std::nullopt);  // an empty text clears
  EXPECT_EQ(stored.csms_url, "https://my-csms");  // a local value stays
  EXPECT_EQ(stored.csms_api_key, "k-1");          // an empty one is filled
  EXPECT_EQ(stored.income_backdate_max_days, 3);
  EXPECT_EQ(stored.logo_path, (logos / "C1_v3.png").string());
  std::vector<std::string> files;
  for (const auto& e : std::filesystem::directory_iterator(logos)) files.push_back(e.path().filename().string());
  // Directory iteration has no fixed order. After sorting, C10 comes first because '0' is below
  // '_'.
  std::sort(files.begin(), files.end());
  EXPECT_EQ(files, (std::vector<std::string>{"C10_v1.png", "C1_v3.png"}));
}

TEST(CompanyConfigPull, FailuresKeepTheConfiguration) {
  dorvant::testing::MigratedStore station(company_test_key());
  const auto before = repositories::load_device_config(station.store()).value();
  // The status with its standard reason phrase (whatever the server sent), a bare code without one.
  const std::vector<std::pair<std::string, std::string>> refusals{
      {LoopbackHttpServer::reply(500, "Internal Server Error", "oops"),
       "GET /companies/me HTTP 500 Internal Server Error: oops"},
      {LoopbackHttpServer::reply(405, "Nope", "no"), "GET /companies/me HTTP 405 Method Not Allowed: no"},
      {LoopbackHttpServer::reply(599, "Odd", "?"), "GET /companies/me HTTP 599: ?"},
  };
  // Each refusal gets a fresh server holding a single reply, while the store is shared, so a
  // change left by one failure would still be there at the company name check further down.
  for (const auto& [reply, error] : refusals) {
    LoopbackHttpServer server({reply});
    auto pulled = pull_company_config(company_ws_url(server), "k", usecases::StoredDeviceSettings(station.store()),
                                      station.folder(), {});
    ASSERT_FALSE(pulled) << error;
    EXPECT_EQ(pulled.error().text(), error);
  }
  {
    LoopbackHttpServer server({LoopbackHttpServer::reply(200, "OK", R"({"name":"no id"})")});
    auto pulled = pull_company_config(company_ws_url(server), "k", usecases::StoredDeviceSettings(station.store()),
                                      station.folder(), {});
    ASSERT_FALSE(pulled);
    // Only the start of the text is compared, which leaves the parser free to add details such as
    // a position.
    EXPECT_TRUE(pulled.error().text().starts_with("Parse /companies/me: missing field `id`")) << pulled.error().text();
  }
  // Has to run before the next block, whose successful pull changes the company name to "B".
  EXPECT_EQ(repositories::load_device_config(station.store()).value().company_name, before.company_name);
  {
    // A failed logo leaves the stored path; the rest is applied.
    LoopbackHttpServer server({LoopbackHttpServer::reply(200, "OK", R"({"id":"C2","name":"B","has_logo_data":true})"),
                               LoopbackHttpServer::reply(404, "Not Found", "")});
    // The pull still succeeds although the logo answers 404: a missing logo is not an error of the
    // whole pull.
    ASSERT_TRUE(pull_company_config(company_ws_url(server), "k", usecases::StoredDeviceSettings(station.store()),
                                    station.folder(), {}));
    const auto stored = repositories::load_device_config(station.store()).value();
    EXPECT_EQ(stored.company_name, "B");
    EXPECT_EQ(stored.logo_path, before.logo_path);
  }
  {
    // A logo longer than the bound is cut off and refused: no file, the stored path stays.
    const std::string huge(std::size_t{16} << 20 | 1, 'x');
    // The shift binds tighter than the "or", so the body is 16 * 1,048,576 + 1 = 16,777,217 bytes,
    // one more than 16 MiB.
    LoopbackHttpServer server(
        {LoopbackHttpServer::reply(200, "OK", R"({"id":"C3","name":"Big","has_logo_data":true,"version":1})"),
         logo_reply("image/png", huge)});
    ASSERT_TRUE(pull_company_config(company_ws_url(server), "k", usecases::StoredDeviceSettings(station.store()),
                                    station.folder(), {}));
    const auto stored = repositories::load_device_config(station.store()).value();
    EXPECT_EQ(stored.company_name, "Big");
    EXPECT_EQ(stored.logo_path, before.logo_path);
    // With version 1 and image/png the file would have carried this name, so its absence shows
    // that no cut-off logo was left behind.
    EXPECT_FALSE(std::filesystem::exists(station.folder() / "logos" / "C3_v1.png"));
  }
  // Plain http goes only to loopback unless allowed.
  auto remote = pull_company_config("ws://192.0.2.1/api/v1/ws/sync", "k",
                                    usecases::StoredDeviceSettings(station.store()), station.folder(), {});
  // No server is set up for this case: the exact text below shows that the address itself was
  // refused, not that a connection failed.
  ASSERT_FALSE(remote);
  EXPECT_EQ(remote.error().text(), "GET /companies/me: plain http is allowed only to a loopback host");
}

}  // namespace
}  // namespace dorvant::sync_ws
