// Pairing's local side: URL normalisation, claim answers, and the wipe and merge of local data.

#include "sync/pairing.hpp"

#include <gtest/gtest.h>

#include "entity/json/row_samples.hpp"
#include "migration/runner.hpp"
#include "sync/cursor.hpp"
#include "sync_fixture.hpp"

namespace dorvant::sync {
namespace {

using testing::MigratedDatabase;
namespace samples = entity::json::testing;

TEST(PairingUrls, StripAndJoin) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"https://h/api/v1/", "https://h"},
      {"https://h/api/v1/api/v1", "https://h"},
      {"x/api/v1//", "x"},
      {"/", ""},
      {"https://h/API/V1", "https://h/API/V1"},
      {"https://h/api/v1a", "https://h/api/v1a"},
  };
  for (const auto& [url, stripped] : cases) EXPECT_EQ(strip_api_v1_suffix(url), stripped) << url;
  // The base is stripped before the prefix is added, so a base that already ends in /api/v1
  // doesn't get it twice. An empty base gives a path without a host.
  EXPECT_EQ(api_url("https://h/api/v1//", "/auth/login"), "https://h/api/v1/auth/login");
  EXPECT_EQ(api_url("", "/companies"), "/api/v1/companies");
}

TEST(PairingClaimAnswers, ModeAndRetryAfter) {
  // The word is compared whole and without regard to case, and a missing mode means no wipe, so
  // local data is erased on an explicit request alone.
  EXPECT_TRUE(claim_wants_wipe("WIPE"));
  EXPECT_TRUE(claim_wants_wipe("wipe"));
  EXPECT_FALSE(claim_wants_wipe("merge"));
  EXPECT_FALSE(claim_wants_wipe("wiped"));
  EXPECT_FALSE(claim_wants_wipe(std::nullopt));
  // The first run of digits anywhere in the body is taken as seconds and held between 5 and 3600;
  // a body without digits gives 10. So 3 is raised to 5 and 99999999 is cut to 3600, while "429
  // Too Many Requests" waits 429 seconds because the number's meaning isn't examined.
  const std::vector<std::pair<std::string, std::int64_t>> waits = {
      {"too many requests, retry in 30s", 30},
      {"retry in 3 seconds", 5},
      {"", 10},
      {"0s", 5},
      {"429 Too Many Requests", 429},
      {"+12 later", 12},
      {"retry in 99999999s", 3600},
      {"- + s 7", 7},
  };
  for (const auto& [body, seconds] : waits) EXPECT_EQ(claim_retry_after(body).count(), seconds) << body;
}

TEST(PairingLocalData, WipeKeepsOnlyIdentityRolesAndSchema) {
  MigratedDatabase t;
  // The raw SQL below spells this table name out; the check ties that spelling to the constant.
  EXPECT_EQ(std::string(migration::kBookkeepingTable), "seaql_migrations");
  // Both counts are taken before the wipe, since what matters is that it leaves them unchanged,
  // not what they are.
  const auto roles = t.count("SELECT COUNT(*) FROM roles");
  const auto migrations = t.count("SELECT COUNT(*) FROM seaql_migrations");
  ASSERT_TRUE(save_cursor(t.db(), "users", std::string("t"), std::string("c")));
  t.put<entity::marks::Entity>(samples::sample_marks());
  auto wiped = wipe_local_tables(t.db());
  ASSERT_TRUE(wiped) << wiped.error().text();
  EXPECT_GT(*wiped, 30u);
  for (const char* table : {"users", "marks", "products", "sync_status", "sync_queue", "user_to_role"})
    EXPECT_EQ(t.count(std::string("SELECT COUNT(*) FROM ") + table), 0) << table;
  EXPECT_EQ(t.count("SELECT COUNT(*) FROM roles"), roles);
  EXPECT_EQ(t.count("SELECT COUNT(*) FROM seaql_migrations"), migrations);
  EXPECT_EQ(t.count("SELECT COUNT(*) FROM device_config"), 1);
}

TEST(PairingLocalData, MergeReownsStampsAndTouches) {
  MigratedDatabase t;
  // Puts the users under the old device id, so there is something to rewrite, and empties
  // department_product, so that the three rows inserted below are the whole table.
  t.db().exec("DELETE FROM department_product; UPDATE users SET device_id = 'old-dev'");
  // Exempt on two counts: its device is neither the old nor the new one, so the id must stay
  // "third", and it is deleted, so its updated_at must stay the sample's.
  auto gone = samples::sample_marks();
  gone.id = "m-gone";
  gone.device_id = "third";
  gone.deleted_at = "earlier";
  t.put<entity::marks::Entity>(gone);
  // Department rows of no company, of another one and of this one, as SQL like the odd table below.
  t.db().exec(
      "INSERT INTO department_product (department_id, product_id, company_id, balance, created_at, updated_at, "
      "version) VALUES ('d', 'p2', '', 0, 'c', 'u', 1), ('d', 'p3', 'other', 0, 'c', 'u', 1), "
      "('d', 'p4', 'co', 0, 'c', 'u', 1)");
  // Set beforehand so that the merge has a mark to clear; a full upload then becomes due again.
  ASSERT_TRUE(mark_full_push_done(t.db()));
  // This table has the same columns and a row of the old device, but a hyphen in its name. The
  // merge is expected to pass over it, leaving both the device id and updated_at as they were.
  t.db().exec("CREATE TABLE \"odd-name\" (device_id TEXT, updated_at TEXT, deleted_at TEXT)");
  t.db().exec("INSERT INTO \"odd-name\" VALUES ('old-dev', 'u', NULL)");

  types::ManualClock clock(
      types::UtcTime::from_sys(std::chrono::sys_seconds{std::chrono::sys_days{std::chrono::year{2026} / 4 / 1}}));
  merge_for_pairing(t.db(), "test", std::string_view("old-dev"), "new-dev", "co", clock);

  EXPECT_FALSE(*is_full_push_done(t.db()));
  EXPECT_EQ(t.count("SELECT COUNT(*) FROM users WHERE device_id = 'old-dev'"), 0);
  EXPECT_GT(t.count("SELECT COUNT(*) FROM users WHERE device_id = 'new-dev'"), 0);
  EXPECT_EQ(t.count("SELECT COUNT(*) FROM marks WHERE id = 'm-gone' AND device_id = 'third'"), 1);
  EXPECT_EQ(t.count("SELECT COUNT(*) FROM \"odd-name\" WHERE device_id = 'old-dev' AND updated_at = 'u'"), 1);
  // All three rows end under "co": the one with an empty company, the one already there, and the
  // one of "other", so an existing company id is overwritten and not merely filled in.
  EXPECT_EQ(t.count("SELECT COUNT(*) FROM department_product WHERE company_id = 'co'"), 3);
  // Every live row of every table with both columns, and nothing else, takes one common time.
  EXPECT_EQ(t.db().execAndGet("SELECT updated_at FROM marks WHERE id = 'm-gone'").getString(),
            "2026-03-02T09:00:00+00:00");
  EXPECT_EQ(
      t.count("SELECT COUNT(*) FROM users WHERE deleted_at IS NULL AND updated_at <> '2026-04-01T00:00:00+00:00'"), 0);

  // The counts tell what each step changed.
  EXPECT_EQ(*rewrite_device_id(t.db(), "new-dev", "new-dev"), 0u);
  // An empty new id changes nothing and counts as success, so device ids can't be blanked this
  // way. The same holds for an empty company id below.
  EXPECT_EQ(*rewrite_device_id(t.db(), "x", ""), 0u);
  EXPECT_EQ(*stamp_company_id(t.db(), ""), 0u);
  // Rows that already carry the company are left out of the count, so repeating the step reports
  // 0.
  EXPECT_EQ(*stamp_company_id(t.db(), "co"), 0u);
}

}  // namespace
}  // namespace dorvant::sync
