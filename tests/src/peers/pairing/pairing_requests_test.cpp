// The pairing requests against a loopback server: login and departments, claim, set-up code,
// key and registration; what they store, and that the credentials are stored before the local
// data changes.

#include "peers/pairing/pairing_requests.hpp"

#include <gtest/gtest.h>

#include "repositories/settings/device_config_repository.hpp"
#include "pairing_test_support.hpp"
#include "sync/sync_log.hpp"
#include "support/loopback_http.hpp"
#include "support/migrated_store.hpp"
#include "usecases/settings/stored_device_settings.hpp"

namespace dorvant::pairing {
namespace {

using dorvant::testing::LoopbackHttpServer;
using dorvant::testing::MigratedStore;

std::string ok_json(const std::string& body) { return LoopbackHttpServer::reply(200, "OK", body); }

// A fixed key for the station file. With it the device token is stored sealed, which the claim
// test checks by reading the column directly.
database::KeystoreKey pairing_test_key() {
  database::KeystoreKey key{};
  key.fill(7);
  return key;
}

TEST(PairingLogin, AnswersBecomeTokenCompaniesOrTheRightMessage) {
  // One login run: the replies the server gives in order, and what must come out of them.
  struct LoginCase {
    std::string name;
    std::vector<std::string> replies;
    std::string error;      // "" when the login succeeds
    std::string companies;  // the list as written
    // 1 means the login itself failed and the companies were never asked for; 2 means both
    // requests were made.
    std::size_t requests;
  };
  // Only entries whose id is a text are kept: the numeric 17 and the entry without an id fall out,
  // which leaves c1 and c2 in their order.
  const std::string companies = R"({"companies":[{"id":"c1","name":"Alpha"},{"id":17,"name":"Num"},{"name":"x"},)"
                                R"({"id":"c2","name":"Gamma"}]})";
  // A company list that can't be read, or has another shape, gives the same message as an employee
  // without a company. Only a refusing status, the 403, has its own. An access token that isn't a
  // text counts as missing.
  const std::vector<LoginCase> cases = {
      {"ok",
       {ok_json(R"({"access_token":"t"})"), ok_json(companies)},
       "",
       R"([{"id":"c1","name":"Alpha"},{"id":"c2","name":"Gamma"}])",
       2},
      {"401",
       {LoopbackHttpServer::reply(401, "Unauthorized", "no")},
       "validation_error.Ошибка авторизации (401)",
       "[]",
       1},
      {"token a number",
       {ok_json(R"({"access_token":5})")},
       "validation_error.Сервер не вернул токен доступа",
       "[]",
       1},
      {"not json", {ok_json("<html>")}, "validation_error.Не удалось прочитать ответ сервера: ", "[]", 1},
      {"companies 403",
       {ok_json(R"({"access_token":"t"})"), LoopbackHttpServer::reply(403, "Forbidden", "")},
       "validation_error.Не удалось получить список компаний",
       "[]",
       2},
      {"companies not json",
       {ok_json(R"({"access_token":"t"})"), ok_json("[1,2")},
       "validation_error.Сотрудник не привязан ни к одной компании",
       "[]",
       2},
      {"companies an array",
       {ok_json(R"({"access_token":"t"})"), ok_json("[]")},
       "validation_error.Сотрудник не привязан ни к одной компании",
       "[]",
       2},
  };
  for (const auto& c : cases) {
    LoopbackHttpServer server(c.replies);
    // The address ends in "/api/v1/" here, and the paths below show that the suffix is not
    // doubled.
    auto reply = login_reply(login_and_fetch_companies(server.base_url() + "/api/v1/", "op 1", "pw", {}));
    EXPECT_EQ(reply.success, c.error.empty()) << c.name;
    if (c.error.empty()) {
      EXPECT_EQ(reply.access_token, std::optional<std::string>("t")) << c.name;
    } else {
      // The start of the message is compared, since the "not json" case adds the parser's own
      // detail after the colon.
      EXPECT_TRUE(reply.error && reply.error->starts_with(c.error)) << c.name << ": " << reply.error.value_or("-");
      // Once the company request fails, the token already received must not reach the caller
      // either.
      EXPECT_FALSE(reply.access_token) << c.name;
    }
    EXPECT_EQ(types::write_json(reply.companies), c.companies) << c.name;
    const auto seen = server.requests();
    ASSERT_EQ(seen.size(), c.requests) << c.name;
    EXPECT_EQ(seen[0].method, "POST");
    EXPECT_EQ(seen[0].path, "/api/v1/auth/login");
    // The keys are written in alphabetical order, so the whole body can be compared as text.
    EXPECT_EQ(seen[0].body, R"({"device_info":"DRVT Desktop","identifier":"op 1","password":"pw"})");
    if (seen.size() > 1) {
      EXPECT_EQ(seen[1].path, "/api/v1/companies") << c.name;
      EXPECT_EQ(seen[1].authorization, "Bearer t") << c.name;
    }
  }
  // A failed reply keeps all four keys, with null for the token and an empty list, so its reader
  // needn't test for missing keys.
  EXPECT_EQ(types::write_json(login_reply(std::unexpected(types::AppError::Validation("x")))),
            R"({"success":false,"access_token":null,"companies":[],"error":"validation_error.x"})");
}

TEST(PairingLogin, DepartmentsAndUnreachableServers) {
  // The three replies serve the three fetches below in turn: a list, a 404 and an empty list.
  LoopbackHttpServer server({ok_json(R"({"departments":[{"id":"d1","name":"One"},{"id":"d2","name":"Two"}]})"),
                             LoopbackHttpServer::reply(404, "Not Found", ""), ok_json(R"({"departments":[]})")});
  auto listed = departments_reply(fetch_departments(server.base_url(), "tok", "c 1/2", {}));
  ASSERT_TRUE(listed.success);
  EXPECT_EQ(types::write_json(listed.departments), R"([{"id":"d1","name":"One"},{"id":"d2","name":"Two"}])");
  // The space and the slash in the id are percent-encoded. Left as it is, the slash would split
  // the id into two path segments and address something else.
  EXPECT_EQ(server.requests()[0].path, "/api/v1/companies/c%201%2F2/departments");
  EXPECT_EQ(server.requests()[0].authorization, "Bearer tok");
  EXPECT_EQ(departments_reply(fetch_departments(server.base_url(), "tok", "c", {})).error,
            "validation_error.Не удалось получить департаменты (404)");
  // An empty list is an error and not a success with nothing in it.
  EXPECT_EQ(departments_reply(fetch_departments(server.base_url(), "tok", "c", {})).error,
            "validation_error.У компании нет департаментов");
  EXPECT_EQ(types::write_json(departments_reply(std::vector<records::NamedRef>{{"d", "D"}})),
            R"({"success":true,"departments":[{"id":"d","name":"D"}],"error":null})");

  // Nothing listens at this address, so both calls fail before any status exists. Each has its own
  // message for that, apart from the ones for a refusing server.
  const auto closed = testing::closed_loopback_url();
  const auto login = login_reply(login_and_fetch_companies(closed, "a", "b", {}));
  EXPECT_TRUE(login.error->starts_with("validation_error.Не удалось подключиться к серверу: ")) << *login.error;
  const auto departments = departments_reply(fetch_departments(closed, "t", "c", {}));
  EXPECT_TRUE(departments.error->starts_with("validation_error.Ошибка при получении департаментов: "));
}

// An unregistered station and the environment the requests run in. Each test gets a new station
// file, so what one pairing stores can't reach another test.
class PairingRequestsTest : public ::testing::Test {
 protected:
  PairingRequestsTest() : station_(pairing_test_key()) {
    // The stored name is empty, so the requests have to fall back to the "till-7" given by env().
    station_.exec("UPDATE device_config SET device_id = 'old-dev', device_name = '', is_registered = 0");
  }
  // Builds a new environment for each call. It holds a bare pointer to the store of station_, so
  // it must not outlive the fixture.
  PairingEnv env() const {
    return {&station_.store(),
            std::make_shared<usecases::StoredDeviceSettings>(station_.store()),
            {},
            std::string("till-7"),
            "machine-1",
            {}};
  }
  records::DeviceConfigEntity stored() const { return repositories::load_device_config(station_.store()).value(); }

  MigratedStore station_;
};

// The blocks run in order on one station. The first three must leave it unregistered, or the claim
// after them would stop at AlreadyRegistered without asking its server.
TEST_F(PairingRequestsTest, ClaimOutcomesAndWhatTheyStore) {
  {
    LoopbackHttpServer server({LoopbackHttpServer::reply(204, "No Content", "")});
    const auto before = stored();
    // Doubled slashes around the suffix are trimmed as well, as the exact path below shows.
    auto claimed = claim_device_by_uuid(env(), server.base_url() + "//api/v1//", sync::PairingMode::Merge);
    ASSERT_TRUE(claimed) << claimed.error().text();
    // A 204 means that nobody has claimed the device yet. That is an outcome and not an error, and
    // it must leave the stored configuration unchanged.
    EXPECT_EQ(claimed->kind, ClaimOutcome::Kind::AwaitingClaim);
    EXPECT_EQ(stored(), before);
    const auto seen = server.requests();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].path, "/api/v1/public/devices/claim-by-uuid");
    EXPECT_EQ(seen[0].body, R"({"app_version":"0.5.6","device_name":"till-7","device_uuid":")" + before.device_uuid +
                                R"(","os_info":"linux"})");
    EXPECT_EQ(seen[0].header("content-type"), "application/json");
  }
  {
    LoopbackHttpServer server({LoopbackHttpServer::reply(500, "Internal Server Error", "oops")});
    auto failed = claim_device_by_uuid(env(), server.base_url(), sync::PairingMode::Merge);
    ASSERT_FALSE(failed);
    EXPECT_EQ(types::fmt_app_error(failed.error()), "validation_error.Claim failed (500 Internal Server Error): oops");
  }
  {
    // The answer names a device and a company but no token. Storing that would mark the device as
    // registered without a credential to work with.
    LoopbackHttpServer server({ok_json(R"({"device_id":"dev-9","company_id":"co-1"})")});
    auto no_token = claim_device_by_uuid(env(), server.base_url(), sync::PairingMode::Merge);
    ASSERT_FALSE(no_token);
    EXPECT_EQ(types::fmt_app_error(no_token.error()), "validation_error.Сервер не вернул токен устройства");
    EXPECT_FALSE(stored().is_registered);
  }
  // Kept to show below that the wipe put in new rows, since the number of users alone would look
  // the same.
  const auto users_before = station_.column("SELECT id FROM users ORDER BY id");
  // The server asks for a wipe while the caller passes Merge, so the result shows which of the two
  // decides.
  LoopbackHttpServer server({ok_json(R"({"device_token":"tok-1","device_id":"dev-9","company_id":"co-1",)"
                                     R"("department_id":"dep","department_name":"Main","sync_mode":"WIPE"})")});
  testing::LogLines log(sync::kPairingTarget);
  auto claimed = claim_device_by_uuid(env(), server.base_url() + "/api/v1/", sync::PairingMode::Merge);
  ASSERT_TRUE(claimed) << claimed.error().text();
  ASSERT_EQ(claimed->kind, ClaimOutcome::Kind::Claimed);
  EXPECT_EQ(claimed->credentials.device_token, "tok-1");
  EXPECT_EQ(claimed->credentials.device_id, "dev-9");
  const auto config = stored();
  EXPECT_TRUE(config.is_registered);
  // Stored without the "/api/v1/" that the caller's address carried.
  EXPECT_EQ(config.server_url, server.base_url());
  EXPECT_EQ(config.device_token, std::optional<std::string>("tok-1"));
  // The poller's claim clears an absent company name to null, so the two ways of claiming differ
  // here.
  EXPECT_EQ(config.company_name, std::optional<std::string>(""));  // absent in the answer: the empty text
  EXPECT_EQ(config.device_name, "till-7");
  EXPECT_NE(station_.text("SELECT device_token FROM device_config"), "tok-1");  // sealed at rest
  // WIPE from the server wins over the caller's merge: new default rows under the new id.
  EXPECT_EQ(station_.number("SELECT COUNT(*) FROM users WHERE device_id = 'dev-9'"), 2);
  EXPECT_NE(station_.column("SELECT id FROM users ORDER BY id"), users_before);
  EXPECT_TRUE(testing::log_mentions(log, "WIPE mode"));
  EXPECT_FALSE(testing::log_mentions(log, "tok-1"));

  // A request to this server would come back as an error. The call succeeds because the stored
  // registration answers first, and the empty request list confirms it.
  LoopbackHttpServer untouched({LoopbackHttpServer::reply(500, "Internal Server Error", "")});
  auto again = claim_device_by_uuid(env(), untouched.base_url(), sync::PairingMode::Merge);
  ASSERT_TRUE(again);
  EXPECT_EQ(again->kind, ClaimOutcome::Kind::AlreadyRegistered);
  EXPECT_EQ(again->device_id, std::optional<std::string>("dev-9"));
  EXPECT_TRUE(untouched.requests().empty());
}

TEST_F(PairingRequestsTest, SetupCodeMergesUnderTheNewIdentity) {
  // The server's own text, "code expired", has to reach the message, because the user sees no
  // other reason for the refusal.
  LoopbackHttpServer refused({LoopbackHttpServer::reply(410, "Gone", "code expired")});
  auto failed = redeem_setup_code(env(), refused.base_url(), "ABCD1234", sync::PairingMode::Wipe);
  ASSERT_FALSE(failed);
  EXPECT_EQ(types::fmt_app_error(failed.error()), "validation_error.Не удалось активировать код: code expired");
  // The same 204 that means "waiting" for a claim is a failure here: redeeming a code has no
  // waiting state, so an answer without a token is an error.
  LoopbackHttpServer empty({LoopbackHttpServer::reply(204, "No Content", "")});
  EXPECT_EQ(types::fmt_app_error(redeem_setup_code(env(), empty.base_url(), "X", sync::PairingMode::Merge).error()),
            "validation_error.Сервер не вернул токен устройства");

  // Gives every user the old device id, so that the merge has rows to carry over to the new one.
  station_.exec("UPDATE users SET device_id = 'old-dev'");
  const auto users_before = station_.column("SELECT id FROM users ORDER BY id");
  LoopbackHttpServer server(
      {ok_json(R"({"device_token":"tok-2","device_id":"dev-2","company_id":"co-2","company_name":"Acme"})")});
  auto paired = redeem_setup_code(env(), server.base_url(), "ABCD1234", sync::PairingMode::Merge);
  ASSERT_TRUE(paired) << paired.error().text();
  EXPECT_EQ(paired->company_name, "Acme");
  EXPECT_EQ(server.requests()[0].path, "/api/v1/public/devices/redeem-token");
  // The code request identifies the device by machine_id, where the claim sends device_uuid.
  EXPECT_EQ(server.requests()[0].body,
            R"({"app_version":"0.5.6","device_name":"till-7","machine_id":"machine-1","os_info":"linux",)"
            R"("token":"ABCD1234"})");
  // A merge keeps the rows: the ids are the same as before, and each of those users now belongs to
  // 'dev-2'. A wipe would have changed the ids.
  EXPECT_EQ(station_.column("SELECT id FROM users ORDER BY id"), users_before);
  EXPECT_EQ(station_.number("SELECT COUNT(*) FROM users WHERE device_id = 'dev-2'"),
            static_cast<std::int64_t>(users_before.size()));
  EXPECT_EQ(station_.number("SELECT COUNT(*) FROM sync_status WHERE entity_type = '__full_push_done__'"), 0);
  EXPECT_EQ(stored().company_id, std::optional<std::string>("co-2"));
}

// Two requests in a row: the employee's token buys an API key, and the key is then used to
// register the device. Nothing may be stored until the second one has succeeded.
TEST_F(PairingRequestsTest, KeyThenRegistrationWithTheCompanyHeaders) {
  const CompanyChoice choice{"emp-tok", "co-3", "Gamma", "dep-3", "Shop"};
  {
    // The key is created, then the registration is refused. The stored configuration must equal
    // the one from before, so a key without a registration leaves no trace on the station.
    LoopbackHttpServer server(
        {ok_json(R"({"id":"k1","key":"api-key-1"})"), LoopbackHttpServer::reply(409, "Conflict", "already")});
    const auto before = stored();
    auto failed = create_key_and_register_device(env(), server.base_url(), choice, sync::PairingMode::Merge);
    ASSERT_FALSE(failed);
    EXPECT_EQ(types::fmt_app_error(failed.error()), "validation_error.Не удалось зарегистрировать устройство: already");
    EXPECT_EQ(stored(), before);
  }
  {
    // Without a key there is nothing to register with, so the call ends after the first answer and
    // one reply is enough.
    LoopbackHttpServer server({ok_json(R"({"id":"k1"})")});
    auto failed = create_key_and_register_device(env(), server.base_url(), choice, sync::PairingMode::Merge);
    EXPECT_EQ(types::fmt_app_error(failed.error()), "validation_error.Сервер не вернул API ключ");
  }
  // The second answer has a numeric id next to device_id. The text in device_id must be taken, not
  // the 18.
  LoopbackHttpServer server({ok_json(R"({"id":"k1","key":"api-key-1"})"), ok_json(R"({"id":18,"device_id":"dev-3"})")});
  auto paired = create_key_and_register_device(env(), server.base_url(), choice, sync::PairingMode::Merge);
  ASSERT_TRUE(paired) << paired.error().text();
  EXPECT_EQ(paired->device_id, "dev-3");
  // In this flow the API key itself becomes the device token, as the registration answer holds
  // none.
  EXPECT_EQ(paired->device_token, "api-key-1");
  // The answer has no names either, so the company and department names come from the choice the
  // caller passed in.
  EXPECT_EQ(paired->company_name, "Gamma");
  const auto seen = server.requests();
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0].path, "/api/v1/auth/api-keys");
  // "DRVT-till-7" is a fixed prefix plus the device name from env().
  EXPECT_EQ(seen[0].body,
            R"({"company_id":"co-3","expires_in_days":3650,"name":"DRVT-till-7","rate_limit":1000,"service":"drvt"})");
  // The key request is made in the employee's name and for the chosen company, so it carries both
  // the bearer token and the company header.
  EXPECT_EQ(seen[0].authorization, "Bearer emp-tok");
  EXPECT_EQ(seen[0].header("x-company-id"), "co-3");
  EXPECT_EQ(seen[1].path, "/api/v1/devices/register");
  EXPECT_EQ(seen[1].header("x-department-id"), "dep-3");
  const auto config = stored();
  // The device_uuid is read from the station, as it is different for each file. The key and its id
  // from the first answer have to appear here, which ties the two requests together.
  EXPECT_EQ(seen[1].body, R"({"api_key":"api-key-1","api_key_id":"k1","app_version":"0.5.6","company_id":"co-3",)"
                          R"("department_id":"dep-3","device_uuid":")" +
                              config.device_uuid + R"(","machine_id":"machine-1","name":"till-7","os_info":"linux"})");
  EXPECT_EQ(config.device_token, std::optional<std::string>("api-key-1"));
  EXPECT_EQ(config.department_name, std::optional<std::string>("Shop"));
  EXPECT_EQ(config.device_id, std::optional<std::string>("dev-3"));
}

}  // namespace
}  // namespace dorvant::pairing
