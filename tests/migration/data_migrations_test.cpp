#include <algorithm>
#include <regex>

#include <gtest/gtest.h>

#include "migration/doc_types_rewrite.hpp"
#include "migration/index_columns.hpp"
#include "migration/test_db.hpp"
#include "shared/keystore/keystore.hpp"

namespace dorvant::migration {
namespace {

using testing::SeedPasswords;
using testing::TestDb;

// Position 52 leaves `nozzles` with `nozzle_no` under the per-dispenser rule.
void add_dispenser(TestDb& t, const std::string& id, const std::string& protocol,
                   const std::string& type = "FuelLiquid") {
  if (!protocol.empty()) {
    t.exec("INSERT INTO dispenser_ports (id, protocol, port_name, port_speed, device_id) VALUES ('p-" + id + "', '" +
           protocol + "', 'COM1', 9600, 'dev')");
  }
  t.exec(
      "INSERT INTO dispensers (id, name, base_address, port_id, state, dispenser_type, device_id) "
      "VALUES ('" +
      id + "', 'D', 1, " + (protocol.empty() ? "NULL" : "'p-" + id + "'") + ", 'Ready', '" + type + "', 'dev')");
}

void add_nozzle(TestDb& t, const std::string& id, const std::string& dispenser, int address,
                const std::string& created = "2026-01-01", bool deleted = false) {
  t.exec("INSERT INTO nozzles (id, dispenser_id, address, device_id, created_at, deleted_at) VALUES ('" + id + "', '" +
         dispenser + "', " + std::to_string(address) + ", 'dev', '" + created + "', " +
         (deleted ? "'2026-02-02'" : "NULL") + ")");
}

std::vector<std::string> addresses(TestDb& t) {
  return t.column("SELECT id || '=' || address FROM nozzles ORDER BY id");
}

TEST(NozzleAddressing, ManagedNozzlesTakeTheFreeNumbersInCreationOrder) {
  SeedPasswords passwords("a", "b");
  TestDb t;
  ASSERT_TRUE(t.migrate_to(52));
  add_dispenser(t, "plain1", "Shelf");
  add_dispenser(t, "plain2", "Shelf");
  add_dispenser(t, "plain4", "");
  add_dispenser(t, "sanki", "Sanki");
  add_dispenser(t, "ev", "", "EvCharger");
  add_nozzle(t, "u1", "plain1", 1);
  add_nozzle(t, "u2", "plain2", 2);
  add_nozzle(t, "u4", "plain4", 4);
  add_nozzle(t, "gone", "plain4", 5, "2026-01-01", true);
  add_nozzle(t, "m-ev", "ev", 40, "2026-01-03");
  add_nozzle(t, "m-s1", "sanki", 41, "2026-01-02");
  add_nozzle(t, "m-s2", "sanki", 42, "2026-01-02");
  ASSERT_TRUE(t.migrate_to(53));
  EXPECT_EQ(addresses(t), (std::vector<std::string>{"gone=5", "m-ev=6", "m-s1=3", "m-s2=5", "u1=1", "u2=2", "u4=4"}));
}

TEST(NozzleAddressing, RenumberingStopsQuietlyWhenNumbersRunOut) {
  SeedPasswords passwords("a", "b");
  TestDb t;
  ASSERT_TRUE(t.migrate_to(52));
  add_dispenser(t, "plain", "");
  for (int a = 1; a <= 250; ++a) add_nozzle(t, "u" + std::to_string(a), "plain", a);
  add_dispenser(t, "sanki", "Sanki");
  for (int k = 0; k < 8; ++k)
    add_nozzle(t, "m" + std::to_string(k), "sanki", 300 + k, "2026-01-0" + std::to_string(k + 1));
  ::testing::internal::CaptureStderr();
  ASSERT_TRUE(t.migrate_to(53));
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
  EXPECT_EQ(t.column("SELECT address FROM nozzles WHERE dispenser_id = 'sanki' ORDER BY id"),
            (std::vector<std::string>{"251", "252", "253", "254", "255", "305", "306", "307"}));
}

TEST(NozzleAddressing, SharedLiveAddressesAreReportedInsteadOfIndexed) {
  SeedPasswords passwords("a", "b");
  TestDb t;
  ASSERT_TRUE(t.migrate_to(53));
  for (const char* d : {"d1", "d2"}) add_dispenser(t, d, "");
  add_nozzle(t, "a", "d1", 3);
  add_nozzle(t, "b", "d2", 3);
  add_nozzle(t, "c", "d1", 7);
  add_nozzle(t, "e", "d2", 7);
  add_nozzle(t, "f", "d1", 9);
  add_nozzle(t, "g", "d2", 9, "2026-01-01", true);
  ::testing::internal::CaptureStderr();
  ASSERT_TRUE(t.migrate_to(54));
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            "nozzles.address: unique index not created, 2 address(es) still shared: 3, 7\n");
  EXPECT_EQ(t.number("SELECT COUNT(*) FROM sqlite_master WHERE name = 'idx_nozzles_address_unique'"), 0);

  TestDb clean;
  ASSERT_TRUE(clean.migrate_to(53));
  for (const char* d : {"d1", "d2"}) add_dispenser(clean, d, "");
  add_nozzle(clean, "a", "d1", 3);
  add_nozzle(clean, "b", "d2", 3, "2026-01-01", true);
  ASSERT_TRUE(clean.migrate_to(54));
  EXPECT_EQ(clean.number("SELECT COUNT(*) FROM sqlite_master WHERE name = 'idx_nozzles_address_unique'"), 1);
}

TEST(NozzleAddressing, SankiNumbersFollowAddressRankAndBecomeAddresses) {
  SeedPasswords passwords("a", "b");
  TestDb t;
  ASSERT_TRUE(t.migrate_to(56));
  add_dispenser(t, "sanki", "Sanki");
  add_dispenser(t, "shelf", "Shelf");
  add_nozzle(t, "n5", "sanki", 5);
  add_nozzle(t, "n2", "sanki", 2);
  add_nozzle(t, "n9", "sanki", 9);
  add_nozzle(t, "old", "sanki", 1, "2026-01-01", true);
  add_nozzle(t, "other", "shelf", 4);
  ASSERT_TRUE(t.migrate_to(57));
  EXPECT_EQ(t.column("SELECT id || '=' || COALESCE(nozzle_no, 'null') FROM nozzles ORDER BY id"),
            (std::vector<std::string>{"n2=1", "n5=2", "n9=3", "old=null", "other=null"}));
  ASSERT_TRUE(t.migrate_to(59));
  EXPECT_EQ(addresses(t), (std::vector<std::string>{"n2=1", "n5=2", "n9=3", "old=1", "other=4"}));
}

TEST(NozzleAddressing, SwappedSankiAddressesAreExchangedWithoutCollision) {
  SeedPasswords passwords("a", "b");
  TestDb t;
  ASSERT_TRUE(t.migrate_to(58));
  add_dispenser(t, "sanki", "Sanki");
  add_nozzle(t, "A", "sanki", 2);
  add_nozzle(t, "B", "sanki", 1);
  t.exec("UPDATE nozzles SET nozzle_no = CASE id WHEN 'A' THEN 1 ELSE 2 END");
  auto done = t.migrate_to(59);
  ASSERT_TRUE(done) << done.error();
  EXPECT_EQ(addresses(t), (std::vector<std::string>{"A=1", "B=2"}));

  // A live nozzle that keeps the wanted address still stops the migration,
  // and the rollback leaves every address as it was.
  TestDb blocked;
  ASSERT_TRUE(blocked.migrate_to(58));
  add_dispenser(blocked, "sanki", "Sanki");
  add_nozzle(blocked, "A", "sanki", 2);
  add_nozzle(blocked, "C", "sanki", 1);
  blocked.exec("UPDATE nozzles SET nozzle_no = CASE id WHEN 'A' THEN 1 ELSE 20 END");
  ASSERT_FALSE(blocked.migrate_to(59));
  EXPECT_EQ(addresses(blocked), (std::vector<std::string>{"A=2", "C=1"}));
  EXPECT_EQ(blocked.number("SELECT COUNT(*) FROM seaql_migrations"), 58);
}

TEST(Backfill, DispenserSinglePourLimitIsFilledAndQueued) {
  SeedPasswords passwords("a", "b");
  TestDb t;
  ASSERT_TRUE(t.migrate_to(67));
  add_dispenser(t, "fuel", "Shelf");
  add_dispenser(t, "ev", "", "EvCharger");
  add_dispenser(t, "set", "");
  add_dispenser(t, "gone", "");
  t.exec("UPDATE dispensers SET max_single_volume = '50' WHERE id = 'set'");
  t.exec("UPDATE dispensers SET deleted_at = 'x' WHERE id = 'gone'");
  ASSERT_TRUE(t.migrate_to(68));
  EXPECT_EQ(t.column("SELECT id || '=' || COALESCE(max_single_volume, 'null') FROM dispensers ORDER BY id"),
            (std::vector<std::string>{"ev=null", "fuel=999.99", "gone=999.99", "set=50"}));
  EXPECT_EQ(t.column("SELECT entity_type || ':' || entity_id FROM _pending_row_push"),
            (std::vector<std::string>{"dispensers:fuel"}));
}

TEST(SeedIdentity, FreshDatabaseRecordsTwentyEightMappingsAndANewDevice) {
  SeedPasswords passwords("a", "b");
  TestDb t;
  ASSERT_TRUE(t.migrate_to(36));
  EXPECT_EQ(t.number("SELECT COUNT(*) FROM _seed_uuid_migration_v1"), 28);
  const auto device_id = t.text("SELECT device_id FROM device_config");
  EXPECT_TRUE(std::regex_match(device_id, std::regex("device-[0-9a-f]{8}"))) << device_id;
  EXPECT_EQ(device_id, t.text("SELECT new_id FROM _seed_uuid_migration_v1 WHERE entity = 'device_id'"));
  EXPECT_EQ(t.number("SELECT COUNT(*) FROM users WHERE id LIKE '00000000-%' OR device_id <> '" + device_id + "'"), 0);
  EXPECT_EQ(t.number("SELECT COUNT(*) FROM products p JOIN units u ON u.id = p.unit_id JOIN groups g ON "
                     "g.id = p.group_id"),
            5);
  EXPECT_EQ(t.number("SELECT COUNT(*) FROM user_to_role l JOIN users u ON u.id = l.user_id JOIN roles r "
                     "ON r.id = l.role_id"),
            4);
}

TEST(SeedIdentity, APairedDeviceKeepsItsIdentity) {
  SeedPasswords passwords("a", "b");
  TestDb t;
  ASSERT_TRUE(t.migrate_to(35));
  t.exec("UPDATE device_config SET device_uuid = 'paired-uuid', device_id = 'paired-id'");
  ASSERT_TRUE(t.migrate_to(36));
  EXPECT_EQ(t.text("SELECT device_uuid || '|' || device_id FROM device_config"), "paired-uuid|paired-id");
}

TEST(IndexColumns, ParsesTheColumnList) {
  struct Case {
    const char* sql;
    std::vector<std::string> columns;
  };
  const Case cases[] = {
      {"CREATE UNIQUE INDEX IF NOT EXISTS idx_nozzles_address_unique ON nozzles(address) WHERE "
       "deleted_at IS NULL",
       {"address"}},
      {"CREATE INDEX IF NOT EXISTS \"idx_products_category\" ON \"products\" (\"category\")", {"category"}},
      {"CREATE INDEX i ON t ([a], `b` ,\n\t\"c\"\n)", {"a", "b", "c"}},
      {"CREATE INDEX i ON t (\"c\" COLLATE nocase)", {"c\""}},
      {"CREATE INDEX i ON t ([a] ASC)", {"a]"}},
      {"CREATE INDEX i ON t (lower(name), upper(x))", {}},
      {"CREATE INDEX i ON t (a, substr(b, 1, 2), c)", {"a", "1", "2)", "c"}},
      {"CREATE INDEX i ON t", {}},
      {"CREATE INDEX i ON t (a, b", {}},
      {"CREATE INDEX i ON t (\xC2\xA0"
       "a\xE2\x80\x83)",
       {"a"}},
      {"CREATE INDEX i ON t (\"\", )", {}},
  };
  for (const auto& c : cases) EXPECT_EQ(index_columns(c.sql), c.columns) << c.sql;
}

TEST(DropDispenserDecimals, DropsOnlyIndexesOnMissingColumns) {
  SeedPasswords passwords("a", "b");
  TestDb t;
  ASSERT_TRUE(t.migrate_to(59));
  t.exec("CREATE INDEX idx_dispensers_by_name ON dispensers (name)");
  const auto before = t.column("SELECT name FROM sqlite_master WHERE type = 'index' AND sql IS NOT NULL ORDER BY 1");
  ASSERT_TRUE(t.migrate_to(60));
  auto after = t.column("SELECT name FROM sqlite_master WHERE type = 'index' AND sql IS NOT NULL ORDER BY 1");
  std::vector<std::string> dropped;
  std::set_difference(before.begin(), before.end(), after.begin(), after.end(), std::back_inserter(dropped));
  EXPECT_EQ(dropped, (std::vector<std::string>{"idx_clients_company", "idx_products_category"}));
  EXPECT_EQ(t.number("SELECT COUNT(*) FROM pragma_table_info('dispensers') WHERE name LIKE '%_dec'"), 0);
}

TEST(DocTypes, RewritesFormerCodes) {
  struct Case {
    const char* stored;
    std::optional<std::string> rewritten;
  };
  const Case cases[] = {
      {"[]", "[]"},
      {" [ \"sale_dispenser\", \"fuel_sale\" ]\n", "[\"fuel_sale\"]"},
      {"[\"fuel_sale\",\"sale_dispenser\",\"income\"]", "[\"fuel_sale\",\"goods_receipt\"]"},
      {"[\"sale\", \"return\"]", "[\"sale\",\"return\"]"},
      {"[\"contract_sale_dispenser\",\"outcome\",\"Income\"]", "[\"contract_fuel_sale\",\"goods_issue\",\"Income\"]"},
      {"[\"a\\u00e9\\\"b\"]", "[\"a\xC3\xA9\\\"b\"]"},
      {"{\"a\":1}", std::nullopt},
      {"[\"a\", 1]", std::nullopt},
      {"[\"a\"] x", std::nullopt},
      {"not json", std::nullopt},
      {"[\"a\",]", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(rewrite_doc_types(c.stored), c.rewritten) << c.stored;
}

TEST(DocTypes, MigrationRewritesRowsAndRenamesEvents) {
  SeedPasswords passwords("a", "b");
  TestDb t;
  ASSERT_TRUE(t.migrate_to(73));
  t.exec(
      "INSERT INTO integration_settings (id, doc_types, updated_at) VALUES (1, '[\"income\", \"goods_receipt\"]', "
      "'x'), (2, 'oops', 'x')");
  t.exec(
      "INSERT INTO integration_outbox (document_id, event, status, next_attempt_at, created_at) VALUES "
      "('d', 'document.deleted', 'Sent', 'x', 'x'), ('d', 'document.posted', 'New', 'x', 'x')");
  ASSERT_TRUE(t.migrate_to(74));
  EXPECT_EQ(t.column("SELECT doc_types FROM integration_settings ORDER BY id"),
            (std::vector<std::string>{"[\"goods_receipt\"]", "oops"}));
  EXPECT_EQ(t.column("SELECT event FROM integration_outbox ORDER BY id"),
            (std::vector<std::string>{"document.cancelled", "document.posted"}));
}

TEST(StampRepair, EmptyContractStampsAndUnsentRecordsAreRepaired) {
  SeedPasswords passwords("a", "b");
  TestDb t;
  ASSERT_TRUE(t.migrate_to(64));
  t.exec(
      "INSERT INTO contracts (id, client_id, name, contract_name, d_begin, d_end, device_id, created_at, "
      "updated_at, version) VALUES ('k1', 'c', 'n', 'n', 'b', 'e', 'd', '', '2026-05-05T10:00:00.000Z', 3), "
      "('k2', 'c', 'n', 'n', 'b', 'e', 'd', '', '', 1)");
  t.exec(
      "INSERT INTO sync_queue (entity_type, entity_id, data, updated_at, synced) VALUES "
      "('contracts', 'k1', '{\"created_at\":\"\"}', '', 0), ('contracts', 'k2', '{\"created_at\":\"\"}', '', 1)");
  ASSERT_TRUE(t.migrate_to(65));
  EXPECT_EQ(t.text("SELECT created_at FROM contracts WHERE id = 'k1'"), "2026-05-05T10:00:00.000Z");
  const auto stamp = t.text("SELECT created_at FROM contracts WHERE id = 'k2'");
  EXPECT_EQ(stamp.size(), 24u);
  EXPECT_TRUE(std::regex_match(stamp, std::regex(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z)"))) << stamp;
  EXPECT_EQ(t.text("SELECT updated_at FROM contracts WHERE id = 'k2'"), stamp);
  EXPECT_EQ(t.text("SELECT data || '|' || updated_at FROM sync_queue WHERE entity_id = 'k1'"),
            "{\"created_at\":\"2026-05-05T10:00:00.000Z\",\"updated_at\":\"2026-05-05T10:00:00.000Z\","
            "\"version\":3}|2026-05-05T10:00:00.000Z");
  EXPECT_EQ(t.text("SELECT data FROM sync_queue WHERE entity_id = 'k2'"), "{\"created_at\":\"\"}");
}

// The position of a migration in the list, 1-based.
std::size_t list_position(std::string_view name) {
  const auto list = migration_list();
  for (std::size_t i = 0; i < list.size(); ++i)
    if (list[i].name == name) return i + 1;
  ADD_FAILURE() << name << " is not in the list";
  return 0;
}

// Every column of every product, one line each, in id order.
std::vector<std::string> product_rows(TestDb& t) {
  return t.column(
      "SELECT id || '|' || name || '|' || short_name || '|' || product_type || '|' || unit_id || '|' || bar_code || "
      "'|' || article || '|' || quote(balance) || '|' || group_id || '|' || device_id || '|' || created_at || '|' || "
      "updated_at || '|' || quote(deleted_at) || '|' || version || '|' || quote(image_paths) || '|' || "
      "quote(merged_into_id) FROM products ORDER BY id");
}

// Before, `bar_code` was UNIQUE for the empty text too: a second product without a code could
// not be stored, here or when another till sent it.
TEST(BarCodeUniqueWhenSet, EveryProductStaysAndOnlyCodesThatAreSetMustDiffer) {
  SeedPasswords passwords("a", "b");
  TestDb t;
  const auto position = list_position("m20261223_000001_bar_code_unique_when_set");
  ASSERT_TRUE(t.migrate_to(position - 1));
  t.exec(
      "INSERT INTO products (id, name, short_name, product_type, unit_id, bar_code, article, balance, group_id, "
      "device_id, created_at, updated_at, deleted_at, version, image_paths, merged_into_id) VALUES "
      "('p-empty', 'Без кода', 'БК', 'Product', 'u', '', 'A-1', 2.5, 'g', 'd', 'c', 'u', NULL, 3, '[\"a.png\"]', "
      "NULL), ('p-gone', 'Gone', 'G', 'Product', 'u', 'B-2', 'A-2', 0, 'g', 'd', 'c', 'u', 'x', 7, NULL, 'p-empty')");
  const auto before = product_rows(t);
  const auto stamp = t.text("SELECT stamp FROM catalogue_stamp");
  ASSERT_TRUE(t.migrate_to(position));
  EXPECT_EQ(product_rows(t), before);
  EXPECT_EQ(t.text("SELECT stamp FROM catalogue_stamp"), stamp) << "no product changed";

  // Two more without a code; a code that is set stays unique, live or deleted; the triggers
  // and indexes work as before.
  t.exec(
      "INSERT INTO products (id, name, short_name, product_type, unit_id, bar_code, article, balance, group_id, "
      "device_id) VALUES ('p-empty-2', 'N', 'N', 'Product', 'u', '', 'A-3', 0, 'g', 'd'), ('p-empty-3', 'N', 'N', "
      "'Product', 'u', '', 'A-4', 0, 'g', 'd')");
  EXPECT_EQ(t.number("SELECT COUNT(*) FROM products WHERE bar_code = ''"), 3);
  EXPECT_NE(t.text("SELECT stamp FROM catalogue_stamp"), stamp);
  for (const char* clash : {"'B-2', 'A-5'", "'', 'A-1'"}) {
    try {
      t.exec(std::string("INSERT INTO products (id, name, short_name, product_type, unit_id, bar_code, article, "
                         "balance, group_id, device_id) VALUES ('p-clash', 'N', 'N', 'Product', 'u', ") +
             clash + ", 0, 'g', 'd')");
      ADD_FAILURE() << clash << " was stored";
    } catch (const SQLite::Exception& e) {
      EXPECT_NE(std::string(e.what()).find("UNIQUE constraint failed: products."), std::string::npos) << e.what();
    }
  }
  try {
    t.exec("UPDATE products SET bar_code = 'B-2' WHERE id = 'p-empty'");
    ADD_FAILURE() << "a shared code was stored";
  } catch (const SQLite::Exception& e) {
    EXPECT_EQ(std::string(e.what()), "UNIQUE constraint failed: products.bar_code");
  }
}

// Before, `article` was UNIQUE for the empty text too: a second product without an article
// could not be stored, here or when another till or the server sent it.
TEST(ArticleUniqueWhenSet, EveryProductStaysAndOnlyArticlesThatAreSetMustDiffer) {
  SeedPasswords passwords("a", "b");
  TestDb t;
  const auto position = list_position("m20261229_000002_products_article_unique_when_set");
  ASSERT_TRUE(t.migrate_to(position - 1));
  t.exec(
      "INSERT INTO products (id, name, short_name, product_type, unit_id, bar_code, article, balance, group_id, "
      "device_id, created_at, updated_at, deleted_at, version, image_paths, merged_into_id) VALUES "
      "('p-blank', 'Без артикула', 'БА', 'Product', 'u', '', '', -3, 'g', 'd', 'c', 'u', NULL, 3, '[\"a.png\"]', "
      "NULL), ('p-gone', 'Gone', 'G', 'Product', 'u', 'B-2', 'A-2', 0, 'g', 'd', 'c', 'u', 'x', 7, NULL, 'p-blank')");
  const auto before = product_rows(t);
  const auto indexes = t.column(
      "SELECT name FROM sqlite_master WHERE tbl_name = 'products' AND type IN ('index', 'trigger') AND sql IS NOT "
      "NULL ORDER BY name");
  const auto stamp = t.text("SELECT stamp FROM catalogue_stamp");
  ASSERT_TRUE(t.migrate_to(position));
  EXPECT_EQ(product_rows(t), before);
  EXPECT_EQ(t.text("SELECT stamp FROM catalogue_stamp"), stamp) << "no product changed";
  auto remade = indexes;
  remade.push_back("idx_products_article");
  std::sort(remade.begin(), remade.end());
  EXPECT_EQ(t.column("SELECT name FROM sqlite_master WHERE tbl_name = 'products' AND type IN ('index', 'trigger') "
                     "AND sql IS NOT NULL ORDER BY name"),
            remade);

  // Two more without an article; an article or a bar code that is set stays unique, live or
  // deleted; the triggers work as before.
  t.exec(
      "INSERT INTO products (id, name, short_name, product_type, unit_id, bar_code, article, balance, group_id, "
      "device_id) VALUES ('p-blank-2', 'N', 'N', 'Product', 'u', 'B-3', '', 0, 'g', 'd'), ('p-blank-3', 'N', 'N', "
      "'Product', 'u', '', '', 0, 'g', 'd')");
  EXPECT_EQ(t.number("SELECT COUNT(*) FROM products WHERE article = ''"), 3);
  EXPECT_NE(t.text("SELECT stamp FROM catalogue_stamp"), stamp);
  for (const char* clash : {"'B-5', 'A-2'", "'B-2', ''"}) {
    try {
      t.exec(std::string("INSERT INTO products (id, name, short_name, product_type, unit_id, bar_code, article, "
                         "balance, group_id, device_id) VALUES ('p-clash', 'N', 'N', 'Product', 'u', ") +
             clash + ", 0, 'g', 'd')");
      ADD_FAILURE() << clash << " was stored";
    } catch (const SQLite::Exception& e) {
      EXPECT_NE(std::string(e.what()).find("UNIQUE constraint failed: products."), std::string::npos) << e.what();
    }
  }
  try {
    t.exec("UPDATE products SET article = 'A-2' WHERE id = 'p-blank'");
    ADD_FAILURE() << "a shared article was stored";
  } catch (const SQLite::Exception& e) {
    EXPECT_EQ(std::string(e.what()), "UNIQUE constraint failed: products.article");
  }
}

// Before, the user information of the server addresses stayed in the row as typed.
TEST(UrlCredentials, StoredCredentialsAreSealedApartFromTheAddresses) {
  SeedPasswords passwords("a", "b");
  TestDb t;
  const auto sealing = list_position("m20261224_000001_seal_url_credentials");
  ASSERT_TRUE(t.migrate_to(sealing - 1));
  t.exec(
      "UPDATE device_config SET server_url = 'https://sync:Url-Pass-7@central.example', "
      "base_url = 'https://sync:Url-Pass-7@central.example/api/v1'");
  ASSERT_TRUE(t.migrate_to(sealing));
  EXPECT_EQ(t.text("SELECT server_url || ' ' || base_url FROM device_config"),
            "https://central.example https://central.example/api/v1");
  EXPECT_EQ(t.number("SELECT COUNT(*) FROM device_config WHERE instr(server_url_credentials, 'Url-Pass-7') > 0 OR "
                     "instr(base_url_credentials, 'Url-Pass-7') > 0"),
            0);
  const auto key = keystore::load_or_create_keystore(t.folder() / keystore::kKeystoreFileName);
  ASSERT_TRUE(key);
  for (const char* column : {"server_url_credentials", "base_url_credentials"}) {
    EXPECT_EQ(keystore::open_stored_secret(*key, t.text(std::string("SELECT ") + column + " FROM device_config")),
              "sync:Url-Pass-7")
        << column;
  }

  // Back down, the addresses are whole again.
  SchemaManager schema(t.db());
  ASSERT_TRUE(migration_list()[sealing - 1].down(schema));
  EXPECT_EQ(t.text("SELECT server_url || ' ' || base_url FROM device_config"),
            "https://sync:Url-Pass-7@central.example https://sync:Url-Pass-7@central.example/api/v1");
}

// Before, the user information of the charging service's and the accounting system's addresses
// stayed in their rows as typed.
TEST(UrlCredentials, TheChargingAndAccountingAddressesAreSealedToo) {
  SeedPasswords passwords("a", "b");
  TestDb t;
  const auto sealing = list_position("m20261230_000060_seal_address_credentials");
  ASSERT_TRUE(t.migrate_to(sealing - 1));
  t.exec("UPDATE device_config SET csms_url = 'https://ops:Addr-Pass-3@csms.example:8443'");
  t.exec(
      "INSERT INTO integration_settings (id, enabled, base_url, username, password_enc, doc_types, updated_at) "
      "VALUES (1, 0, 'http://acc:Addr-Pass-3@127.0.0.1:9/in', 'acc', '', '[]', '2026-12-30T00:00:00Z')");
  ASSERT_TRUE(t.migrate_to(sealing));
  EXPECT_EQ(t.text("SELECT csms_url FROM device_config"), "https://csms.example:8443");
  EXPECT_EQ(t.text("SELECT base_url FROM integration_settings"), "http://127.0.0.1:9/in");
  const auto key = keystore::load_or_create_keystore(t.folder() / keystore::kKeystoreFileName);
  ASSERT_TRUE(key);
  struct SealedColumn {
    const char* select;
    const char* credentials;
  };
  for (const auto& c : {SealedColumn{"SELECT csms_url_credentials FROM device_config", "ops:Addr-Pass-3"},
                        SealedColumn{"SELECT base_url_credentials FROM integration_settings", "acc:Addr-Pass-3"}}) {
    const auto sealed = t.text(c.select);
    EXPECT_EQ(sealed.find("Addr-Pass-3"), std::string::npos) << c.select;
    EXPECT_EQ(keystore::open_stored_secret(*key, sealed), c.credentials) << c.select;
  }

  // Back down, the addresses are whole again.
  SchemaManager schema(t.db());
  ASSERT_TRUE(migration_list()[sealing - 1].down(schema));
  EXPECT_EQ(t.text("SELECT csms_url FROM device_config"), "https://ops:Addr-Pass-3@csms.example:8443");
  EXPECT_EQ(t.text("SELECT base_url FROM integration_settings"), "http://acc:Addr-Pass-3@127.0.0.1:9/in");
}

TEST(UrlCredentials, AddressesWithoutCredentialsNeedNoKey) {
  SeedPasswords passwords("a", "b");
  TestDb t;
  ASSERT_TRUE(t.migrate_all());
  EXPECT_EQ(t.text("SELECT COALESCE(server_url_credentials, base_url_credentials, csms_url_credentials) FROM "
                   "device_config"),
            "<null>");
  EXPECT_FALSE(std::filesystem::exists(t.folder() / keystore::kKeystoreFileName))
      << "the migration makes no key where no credentials are stored";
}

// The orders the recovery made so far carry its note as their comment and a fuelling line: they
// keep the mark, now the core's own. A note typed onto another order makes none.
TEST(RecoveredPourOrders, TheOrdersTheRecoveryNotedKeepTheMarkAndNoOtherGetsIt) {
  SeedPasswords passwords("a", "b");
  TestDb t;
  const auto marking = list_position("m20261228_000004_recovered_pour_orders");
  ASSERT_TRUE(t.migrate_to(marking - 1));
  const std::string note = "'Налив восстановлен по счётчику колонки'";
  struct Order {
    const char* id;
    std::string comment;
    bool fuel_line;
  };
  const Order orders[] = {{"o-recovered", note, true},
                          {"o-note-on-a-shop-sale", note, false},
                          {"o-pour", "NULL", true},
                          {"o-other-note", "'Налив'", true}};
  for (const auto& o : orders) {
    const std::string id(o.id);
    t.exec("INSERT INTO orders (id, order_type, d_created, summ, tax, device_id, created_at, comment) VALUES ('" + id +
           "', 'Sale', '2026-01-01T00:00:00+00:00', 1, 0, 'd', '2026-01-01T00:00:00+00:00', " + o.comment + ")");
    t.exec("INSERT INTO order_items (id, order_id, product_id, count, price, discount, cost, tax) VALUES ('" + id +
           "-l', '" + id + "', 'p', 1, 1, 0, 1, 0)");
    if (o.fuel_line)
      t.exec(
          "INSERT INTO fueling_order (id, title, d_created, order_item_id, nozzle_id, preset_volume, "
          "preset_amount, volume, amount, preset_type, fueling_type) VALUES ('" +
          id + "-f', '', '2026-01-01T00:00:00+00:00', '" + id + "-l', 'n', 1, 1, 1, 1, 'Volume', 'Regular')");
  }
  ASSERT_TRUE(t.migrate_to(marking));
  EXPECT_EQ(t.column("SELECT order_id || ' ' || created_at FROM recovered_pour_orders ORDER BY order_id"),
            std::vector<std::string>{"o-recovered 2026-01-01T00:00:00+00:00"});
  ASSERT_TRUE(t.migrate_to(marking)) << "a second run changes nothing";
  EXPECT_EQ(t.number("SELECT COUNT(*) FROM recovered_pour_orders"), 1);
}

// The shifts open when the till's own mark came, and those stamped with its device ids, are the
// till's: it goes on with the shift it had, and its earlier shifts stay its own.
TEST(TillOpenedShifts, TheShiftsOpenOrStampedWithTheTillsDeviceAtTheUpgradeAreTheTillsOwn) {
  SeedPasswords passwords("a", "b");
  TestDb t;
  const auto marking = list_position("m20270102_000001_till_opened_shifts");
  ASSERT_TRUE(t.migrate_to(marking - 1));
  t.exec("UPDATE device_config SET device_id = 'till-9'");
  const auto uuid = t.column("SELECT device_uuid FROM device_config").at(0);
  t.exec(
      "INSERT INTO shifts (id, d_open, data_open, user_open_id, d_close, data_close, user_close_id, device_id, "
      "created_at, updated_at, deleted_at, version) VALUES "
      "('closed-here', '2026-04-01T08:00:00+00:00', '[]', 'u', '2026-04-01T18:00:00+00:00', '[]', 'u', 'till-9', "
      "'x', 'x', NULL, 2), "
      "('closed-before-pairing', '2026-03-01T08:00:00+00:00', '[]', 'u', '2026-03-01T18:00:00+00:00', '[]', 'u', '" +
      uuid +
      "', 'x', 'x', NULL, 2), "
      "('closed-elsewhere', '2026-04-01T09:00:00+00:00', '[]', 'u', '2026-04-01T19:00:00+00:00', '[]', 'u', "
      "'till-2', 'x', 'x', NULL, 2), "
      "('open', '2026-04-02T08:00:00+00:00', '[]', 'u', NULL, 'null', NULL, 'till-2', 'x', 'x', NULL, 1)");
  ASSERT_TRUE(t.migrate_to(marking));
  EXPECT_EQ(t.column("SELECT shift_id || ' ' || opened_at FROM till_opened_shifts ORDER BY shift_id"),
            (std::vector<std::string>{"closed-before-pairing 2026-03-01T08:00:00+00:00",
                                      "closed-here 2026-04-01T08:00:00+00:00", "open 2026-04-02T08:00:00+00:00"}));
  ASSERT_TRUE(t.migrate_to(marking)) << "a second run changes nothing";
  EXPECT_EQ(t.number("SELECT COUNT(*) FROM till_opened_shifts"), 3);
}

// Before, an article or bar code of nothing but white space counted as set: two products with
// article " ", one of each till, were folded into one when they met.
TEST(BlankProductCodes, BecomeEmptyAndTheirProductsArePushedAgain) {
  SeedPasswords passwords("a", "b");
  TestDb t;
  const auto position = list_position("m20261230_000030_products_blank_codes_empty");
  ASSERT_TRUE(t.migrate_to(position - 1));
  t.exec("DELETE FROM _pending_row_push");
  t.exec(
      "INSERT INTO products (id, name, short_name, product_type, unit_id, bar_code, article, balance, group_id, "
      "device_id) VALUES ('p-space', 'Молоко', 'М', 'Product', 'u', 'B-1', ' ', 0, 'g', 'd'), "
      "('p-tab', 'Хлеб', 'Х', 'Product', 'u', char(9) || char(13) || char(10), 'A-2', 0, 'g', 'd'), "
      "('p-set', 'Сыр', 'С', 'Product', 'u', ' B-3 ', ' A-3', 0, 'g', 'd'), "
      "('p-none', 'Соль', 'С', 'Product', 'u', '', '', 0, 'g', 'd')");
  ASSERT_TRUE(t.migrate_to(position));
  EXPECT_EQ(t.column("SELECT id || '|' || bar_code || '|' || article FROM products WHERE id LIKE 'p-%' ORDER BY id"),
            (std::vector<std::string>{"p-none||", "p-set| B-3 | A-3", "p-space|B-1|", "p-tab||A-2"}));
  EXPECT_EQ(t.column("SELECT entity_type || ' ' || entity_id FROM _pending_row_push ORDER BY entity_id"),
            (std::vector<std::string>{"products p-space", "products p-tab"}));
}

}  // namespace
}  // namespace dorvant::migration
