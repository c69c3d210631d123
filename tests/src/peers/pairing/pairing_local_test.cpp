// The reseed, the factory reset and the wipe of pairing on a real station file: what survives,
// what comes back, the passwords of the reseeded users, and that a failed reseed undoes the wipe.

#include "peers/pairing/pairing_local.hpp"

#include <gtest/gtest.h>

#include <set>

#include "repositories/settings/device_config_repository.hpp"
#include "migration/seed_credentials.hpp"
#include "pairing_test_support.hpp"
#include "sync/sync_log.hpp"
#include "platform/private_file.hpp"
#include "shared/types/password.hpp"
#include "support/migrated_store.hpp"
#include "support/rows.hpp"
#include "usecases/settings/stored_device_settings.hpp"

namespace dorvant::pairing {
namespace {

using dorvant::testing::MigratedStore;
using dorvant::testing::ScopedEnv;

// The seed passwords a reseed takes from the environment, set for the test's scope (none:
// unset).
struct ReseedPasswordsEnv {
  ReseedPasswordsEnv(std::optional<std::string> admin, std::optional<std::string> op)
      : admin_env("DORVANT_ADMIN_PASSWORD", std::move(admin)),
        operator_env("DORVANT_OPERATOR_PASSWORD", std::move(op)) {}
  ScopedEnv admin_env;
  ScopedEnv operator_env;
};

// The table name is joined into the SQL as it stands, so callers pass fixed names only.
std::int64_t rows_of(const MigratedStore& s, const std::string& table) {
  return s.number("SELECT COUNT(*) FROM " + table);
}

TEST(PairingReseed, FactoryResetKeepsIdentityAndReseedsWithEnvironmentPasswords) {
  MigratedStore station;
  // The object needs a name: as an unnamed temporary it would be destroyed at the end of this
  // line, before the reset reads the variables.
  const ReseedPasswordsEnv passwords{"adm-reset", "op-reset"};
  // Each value differs from what a reset gives, so a field that is cleared and a field that is
  // kept can be told apart afterwards. For example, income_backdate_max_days goes from 30 back to
  // 7, while receipt_footer stays 'bye'.
  station.exec(
      "UPDATE device_config SET device_id = 'dev-5', device_token = 'x', server_url = 'https://s', is_registered = 1, "
      "company_id = 'co', csms_enabled = 1, income_backdate_max_days = 30, base_url = 'https://base', "
      "receipt_footer = 'bye'");
  // Sync bookkeeping, not a row of the station: SQL.
  station.exec("INSERT INTO sync_status (entity_type, last_cursor, updated_at) VALUES ('users', 'c', 'u')");
  const auto uuid = station.text("SELECT device_uuid FROM device_config");
  const auto roles = rows_of(station, "roles");
  // Taken before the reset, because the reset must raise this counter as a sign that the stored
  // configuration changed.
  const auto generation = repositories::device_config_generation();

  ASSERT_TRUE(factory_reset(station.store(), usecases::StoredDeviceSettings(station.store())));
  EXPECT_GT(repositories::device_config_generation(), generation);
  const auto config = repositories::load_device_config(station.store()).value();
  EXPECT_FALSE(config.is_registered);
  EXPECT_FALSE(config.device_token);
  EXPECT_FALSE(config.server_url);
  EXPECT_FALSE(config.company_id);
  EXPECT_FALSE(config.csms_enabled);
  EXPECT_EQ(config.income_backdate_max_days, 7);
  // From here on come the values that survive: the device's identity, its base address and the
  // receipt text. The registration and the company link above are gone.
  EXPECT_EQ(config.device_uuid, uuid);
  EXPECT_EQ(config.device_id, std::optional<std::string>("dev-5"));
  EXPECT_EQ(config.base_url, std::optional<std::string>("https://base"));
  EXPECT_EQ(config.receipt_footer, std::optional<std::string>("bye"));

  // The four user_to_role rows are two users with two roles each. The sync_status row inserted
  // above has to be gone, so zero there shows that the wipe covers the bookkeeping too.
  const std::vector<std::pair<std::string, std::int64_t>> counts = {
      {"users", 2},    {"user_to_role", 4}, {"units", 4},       {"marks", 5},      {"groups", 2},
      {"products", 4}, {"cameras", 1},      {"sync_status", 0}, {"sync_queue", 0}, {"orders", 0}};
  for (const auto& [table, n] : counts) EXPECT_EQ(rows_of(station, table), n) << table;
  // Roles are neither dropped nor added, and the new users are linked to the rows that were there
  // already.
  EXPECT_EQ(rows_of(station, "roles"), roles);
  std::set<std::string> ids;
  for (const auto* table : {"users", "units", "marks", "groups", "products", "cameras"}) {
    for (const auto& id : station.column(std::string("SELECT id FROM ") + table)) {
      EXPECT_EQ(id.size(), 36u) << table;
      // In the 8-4-4-4-12 layout of a UUID, index 14 is the first character of the third group,
      // the version digit. A '4' there means a random UUID rather than a fixed seed id.
      EXPECT_EQ(id[14], '4') << table << " " << id;
      ids.insert(id);
    }
    EXPECT_EQ(station.number(std::string("SELECT COUNT(*) FROM ") + table + " WHERE device_id <> 'dev-5'"), 0);
  }
  // 2 users, 4 units, 5 marks, 2 groups, 4 products and 1 camera make 18. The set drops
  // duplicates, so a smaller size would mean an id was used twice.
  EXPECT_EQ(ids.size(), 18u);
  EXPECT_EQ(station.column("SELECT u.username || ':' || r.name FROM user_to_role l JOIN users u ON u.id = l.user_id "
                           "JOIN roles r ON r.id = l.role_id ORDER BY 1"),
            (std::vector<std::string>{"admin:Administrator", "admin:Seller", "operator:Operator", "operator:Seller"}));
  // The balance reads "0.0" and not "0" because SQLite writes a floating-point value with its
  // decimal point.
  EXPECT_EQ(station.column("SELECT bar_code || '/' || article || '/' || balance FROM products ORDER BY bar_code"),
            (std::vector<std::string>{"1/1/0.0", "2/2/0.0", "3/3/0.0", "4/4/0.0"}));
  const auto admin_hash = station.text("SELECT password FROM users WHERE username = 'admin'");
  EXPECT_TRUE(types::verify_password("adm-reset", admin_hash));
  EXPECT_TRUE(
      types::verify_password("op-reset", station.text("SELECT password FROM users WHERE username = 'operator'")));
  // With both passwords given by the environment nothing was generated, so no file with passwords
  // may be left in the station folder.
  EXPECT_FALSE(std::filesystem::exists(station.folder() / migration::kInitialPasswordsFile));
}

// With neither variable set, the reset generates passwords and leaves them in a file. The test
// reads that file back and checks it against the stored hashes.
TEST(PairingReseed, GeneratedPasswordsReplaceTheFileAndOpenTheUsers) {
  MigratedStore station;
  const ReseedPasswordsEnv passwords{std::nullopt, std::nullopt};
  const auto file = station.folder() / migration::kInitialPasswordsFile;
  // An older file is already in place, so the reset has to replace it; a plain create would fail
  // or leave the old password there.
  ASSERT_TRUE(platform::write_private_file(file, "admin: old\n", platform::WriteMode::CreateNew));
  // Without a device id the seeded rows need a fallback owner, which is the 'device-default-001'
  // checked below.
  station.exec("UPDATE device_config SET device_id = NULL");
  ASSERT_TRUE(factory_reset(station.store(), usecases::StoredDeviceSettings(station.store())));
  const auto text = platform::read_private_file(file, 4096).value();
  ASSERT_EQ(text.substr(0, 7), "admin: ");
  // "admin: " is 7 characters long, so the password runs from index 7 to the first line break.
  const auto admin_password = text.substr(7, text.find('\n') - 7);
  EXPECT_EQ(admin_password.size(), 20u);
  EXPECT_TRUE(
      types::verify_password(admin_password, station.text("SELECT password FROM users WHERE username = 'admin'")));
  EXPECT_NE(text.find("\noperator: "), std::string::npos);
  EXPECT_EQ(station.number("SELECT COUNT(*) FROM users WHERE device_id = 'device-default-001'"), 2);
  // Masking with all permission bits leaves owner read and write as the only ones allowed, so
  // group and others can't open the file.
  EXPECT_EQ(std::filesystem::status(file).permissions() & std::filesystem::perms::all,
            std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
}

TEST(PairingReseed, SeedFollowsTheRolesThatExist) {
  // Each case changes the role rows in SQL, one of them to a role with an empty id.
  struct RoleCase {
    std::string setup;
    std::vector<std::string> links;
  };
  // Links are made by role name, and a missing role drops its links without failing the seed: no
  // roles give no links, no 'Seller' leaves one link per user. Extra rows with a known name must
  // not double a link, so the third case still expects four.
  const std::vector<RoleCase> cases = {
      {"DELETE FROM roles", {}},
      {"DELETE FROM roles WHERE name = 'Seller'", {"admin:Administrator", "operator:Operator"}},
      {"INSERT INTO roles (id, name, device_id) VALUES ('op-2', 'Operator', 'd'), ('', 'Seller', 'd')",
       {"admin:Administrator", "admin:Seller", "operator:Operator", "operator:Seller"}},
  };
  for (const auto& c : cases) {
    MigratedStore station;
    station.exec(c.setup);
    auto lease = station.store().acquire().value();
    // The seed expects emptied tables, so the wipe comes first on the same connection.
    ASSERT_TRUE(sync::wipe_local_tables(lease.db()));
    // The seed takes finished hashes and not passwords, so any text will do here.
    auto seeded = restore_default_seed(lease.db(), "dev", {"h-admin", "h-operator"});
    ASSERT_TRUE(seeded) << c.setup << ": " << seeded.error().text();
    EXPECT_EQ(station.column("SELECT u.username || ':' || r.name FROM user_to_role l JOIN users u ON u.id = "
                             "l.user_id JOIN roles r ON r.id = l.role_id ORDER BY 1"),
              c.links)
        << c.setup;
    EXPECT_EQ(rows_of(station, "users"), 2) << c.setup;
  }
  // The cases above compare role names and can't tell two 'Operator' rows apart. This one reads
  // the role id and fixes which of the two gets the link: 'op-2'.
  MigratedStore twice;
  dorvant::testing::rows::role("op-2", "Operator").device("d").insert(twice.store());
  auto lease = twice.store().acquire().value();
  ASSERT_TRUE(sync::wipe_local_tables(lease.db()));
  ASSERT_TRUE(restore_default_seed(lease.db(), "dev", {"h", "h"}));
  EXPECT_EQ(twice.text("SELECT role_id FROM user_to_role l JOIN users u ON u.id = l.user_id WHERE u.device_id = "
                       "'dev' AND role_id IN (SELECT id FROM roles WHERE name = 'Operator')"),
            "op-2");
  // A second run without a wipe stops at the products' unique codes.
  EXPECT_FALSE(restore_default_seed(lease.db(), "dev", {"h", "h"}));
}

TEST(PairingReseed, FailedReseedLeavesTheOldDataAndCredentials) {
  MigratedStore station;
  const ReseedPasswordsEnv passwords{"a1", "o1"};
  station.exec("UPDATE device_config SET device_token = 'kept', is_registered = 1");
  // The trigger makes the reseed fail on the cameras table while leaving the wipe itself possible,
  // so the old rows can come back only if the two are undone together.
  station.exec("CREATE TRIGGER no_cameras BEFORE INSERT ON cameras BEGIN SELECT RAISE(ABORT, 'camera refused'); END");
  const auto users = station.column("SELECT id FROM users ORDER BY id");
  const auto products = rows_of(station, "products");

  auto reset = factory_reset(station.store(), usecases::StoredDeviceSettings(station.store()));
  ASSERT_FALSE(reset);
  EXPECT_NE(reset.error().text().find("camera refused"), std::string::npos);
  // Ids are compared and not just a count, because a completed reseed would also leave two users,
  // only with new ids.
  EXPECT_EQ(station.column("SELECT id FROM users ORDER BY id"), users);
  EXPECT_EQ(rows_of(station, "products"), products);
  // The configuration is part of what is undone: the device stays registered after the failed
  // reset.
  EXPECT_EQ(station.text("SELECT is_registered FROM device_config"), "1");

  testing::LogLines log(sync::kPairingTarget);
  // Same trigger, other entry point. Here the failure goes to the log and the call carries on,
  // unlike factory_reset, which returns the error; the old rows must survive in both.
  apply_pairing(station.store(), {"dev-new", "co", "setup_by_code", std::string("old"), sync::PairingMode::Wipe, {}});
  EXPECT_TRUE(testing::log_mentions(log, "Pairing wipe: пересев умолчаний не удался: "));
  EXPECT_TRUE(testing::log_mentions(log, "Pairing wipe failed (continuing): "));
  EXPECT_EQ(station.column("SELECT id FROM users ORDER BY id"), users);
  EXPECT_EQ(rows_of(station, "products"), products);
}

// Before, the wipe logged only a count of what it dropped, and nothing could run before it.
TEST(PairingWipe, RunsTheCallersStepFirstAndNamesTheChangesItDrops) {
  MigratedStore station;
  const ReseedPasswordsEnv passwords{"a1", "o1"};
  // Change records as the queue holds them (bookkeeping): SQL.
  station.exec(
      "INSERT INTO sync_queue (entity_type, entity_id, action, data, version, updated_at, synced, created_at) VALUES "
      "('users', 'u-1', 'upsert', '{}', 1, 'u', 0, 'c'), ('marks', 'm-1', 'upsert', '{}', 1, 'u', 0, 'c'), "
      "('marks', 'm-2', 'upsert', '{}', 1, 'u', 0, 'c'), ('marks', 'm-3', 'upsert', '{}', 1, 'u', 1, 'c')");
  testing::LogLines log(sync::kPairingTarget);
  std::string queued_before;
  // The last field is the caller's step. It counts the queue at the moment it runs, so "4" proves
  // that nothing had been dropped yet.
  apply_pairing(station.store(), {"dev-new", "co", "setup_by_code", std::string("old"), sync::PairingMode::Wipe,
                                  [&] { queued_before = station.text("SELECT COUNT(*) FROM sync_queue"); }});
  EXPECT_EQ(queued_before, "4");
  EXPECT_TRUE(
      testing::log_mentions(log, "Pairing (setup_by_code): the wipe drops 3 changes not yet sent: marks 2, users 1"));
  EXPECT_EQ(station.text("SELECT COUNT(*) FROM sync_queue"), "0");
  EXPECT_EQ(station.text("SELECT COUNT(*) FROM users WHERE device_id = 'dev-new'"), "2");
}

TEST(PairingUnpair, FlushWaitsForTheQueueWithinThirtyPasses) {
  struct FlushCase {
    std::vector<std::uint64_t> counts;  // what each count answers, the last repeated
    bool drained;
    int pauses;
    bool forced;
  };
  // An empty queue returns at once without forcing a sync. {12, 12, 12, 0, 0} counts 12, then
  // pauses three times until it sees 0. {5} never drains and gives up after 30 pauses, 15 seconds
  // in real use. {3, 0, 2} sees 0 after one pause, but a last count finds 2, so the result is
  // false.
  const std::vector<FlushCase> cases = {
      {{0}, true, 0, false},
      {{12, 12, 12, 0, 0}, true, 3, true},
      {{5}, false, 30, true},
      {{3, 0, 2}, false, 1, true},
  };
  for (const auto& c : cases) {
    std::size_t asked = 0;
    int pauses = 0;
    bool forced = false;
    // The index stops at the last entry, so a short list can answer any number of counts. The
    // pause is replaced by a counter, which lets thirty passes run without waiting.
    const bool drained =
        flush_before_unpair({[&] { return c.counts[std::min(asked++, c.counts.size() - 1)]; }, [&] { forced = true; },
                             [&](std::chrono::milliseconds span) {
                               EXPECT_EQ(span.count(), 500);
                               ++pauses;
                             }});
    EXPECT_EQ(drained, c.drained) << c.counts.size();
    EXPECT_EQ(pauses, c.pauses) << c.counts.size();
    EXPECT_EQ(forced, c.forced) << c.counts.size();
  }
}

}  // namespace
}  // namespace dorvant::pairing
