/*
 * Runs the device configuration loads and the save against a real SQLite file. The fixture
 * migrates a database of its own for each test and empties device_config, so the first load in a
 * test has to create the row. Tests then go round the repository: exec plants raw column values
 * and column reads back what is really stored, while the load functions show the same row as
 * callers see it. The fixture also keeps the keystore key, with which a test can open a stored
 * secret itself or seal one under a different key.
 */
#include "repositories/settings/device_config_repository.hpp"

#include <SQLiteCpp/Statement.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "shared/print_templates/print_templates.hpp"
#include "migration/migrator.hpp"
#include "shared/keystore/keystore.hpp"
#include "src/station/log_capture.hpp"

namespace dorvant::repositories {
namespace {

class DeviceConfigRepositoryTest : public ::testing::Test {
 protected:
  // The process id keeps parallel test processes apart and the counter keeps apart the fixtures of
  // one process. The folder is made before connecting, because SQLite's mode=rwc creates a missing
  // file but not a missing directory.
  DeviceConfigRepositoryTest() {
    static int counter = 0;
    dir_ = std::filesystem::temp_directory_path() /
           ("dorvant-devcfg-" + std::to_string(::getpid()) + "-" + std::to_string(counter++));
    std::filesystem::create_directories(dir_);
    pool_ = database::ConnectionPool::connect("sqlite:" + (dir_ / "db.sqlite").string() + "?mode=rwc").value();
    auto lease = pool_->acquire();
    EXPECT_TRUE(migration::run_pending(lease->db()));
    key_ = keystore::load_or_create_keystore(dir_ / keystore::kKeystoreFileName).value();
    store_ = std::make_shared<database::DataStore>(pool_, key_);
    // Whatever row the migrations may leave is removed, so tests start from the missing-row case.
    exec("DELETE FROM device_config");
  }
  // The store shares the pool, so both are released before the folder with the database file is
  // deleted. The error_code overload keeps a failed removal from throwing out of the destructor.
  ~DeviceConfigRepositoryTest() override {
    store_.reset();
    pool_.reset();
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }
  void exec(const std::string& sql) { pool_->acquire()->db().exec(sql); }
  // The name is pasted into the SELECT, so a scalar subquery such as "(SELECT COUNT(*) FROM
  // sync_queue)" works as well as a column. The outer query still needs the 'singleton' row:
  // without it even a count comes back as "<null>", the same answer as for a NULL column.
  std::string column(const std::string& name) {
    auto lease = pool_->acquire();
    SQLite::Statement st(lease->db(), "SELECT " + name + " FROM device_config WHERE id = 'singleton'");
    if (!st.executeStep() || st.getColumn(0).isNull()) return "<null>";
    return st.getColumn(0).getString();
  }

  std::filesystem::path dir_;
  std::shared_ptr<database::ConnectionPool> pool_;
  keystore::KeystoreKey key_{};
  std::shared_ptr<database::DataStore> store_;
};

TEST_F(DeviceConfigRepositoryTest, AMissingRowIsCreatedFromTheDefaults) {
  const auto first = load_device_config(*store_);
  ASSERT_TRUE(first) << types::fmt_app_error(first.error());
  EXPECT_EQ(first->id, "singleton");
  // A UUID in text form: 32 hex digits and 4 hyphens.
  EXPECT_EQ(first->device_uuid.size(), 36u);
  EXPECT_EQ(first->receipt_footer, "Thank you for your purchase!");
  EXPECT_EQ(first->receipt_template_58mm, print_templates::default_receipt_template_58mm());
  EXPECT_EQ(first->label_template, print_templates::default_label_template());
  EXPECT_EQ(first->base_url, std::string(kDefaultBaseUrl));
  EXPECT_EQ(first->income_backdate_max_days, 7);
  EXPECT_FALSE(first->is_registered || first->csms_enabled || first->income_price_edit_allowed ||
               first->income_backdate_allowed);
  // Two calls of default_device_config give different UUIDs, as the next check shows, so an equal
  // one here proves that the first load stored its row and the second read it.
  EXPECT_EQ(load_device_config(*store_).value().device_uuid, first->device_uuid);
  EXPECT_NE(default_device_config().device_uuid, default_device_config().device_uuid);
}

TEST_F(DeviceConfigRepositoryTest, SecretsAreSealedAtRestAndOpenedOnRead) {
  auto config = load_device_config(*store_).value();
  config.device_token = "abc";
  config.csms_api_key = "";
  // Taken after the load, which had to create the row, so the increase checked below comes from
  // the save alone.
  const auto generation = device_config_generation();
  const auto saved = save_device_config(*store_, config);
  ASSERT_TRUE(saved);
  EXPECT_GT(device_config_generation(), generation);
  EXPECT_EQ(saved->device_token, "abc");
  // Three characters of token take 45 in the column, so what is stored is the sealed form, while
  // the record returned by the save carries the opened text.
  EXPECT_EQ(column("device_token").size(), 45u);
  EXPECT_EQ(column("csms_api_key").size(), 41u);
  const auto read = load_device_config(*store_).value();
  EXPECT_EQ(read.device_token, "abc");
  EXPECT_EQ(read.csms_api_key, "");
  // Neither the creating load nor the save queues a change record for this row.
  EXPECT_EQ(column("(SELECT COUNT(*) FROM sync_queue)"), "0");
}

// A value kept in clear is used as it is and sealed at the next save. A value sealed under a
// key that is gone (the key file was lost and a new one made) reads as unset with an error in
// the log: before, its sealed text came back as the secret and the next save sealed that text
// as the token.
TEST_F(DeviceConfigRepositoryTest, ClearValuesAreSealedAtTheNextSaveAndValuesOfALostKeyReadAsUnset) {
  (void)load_device_config(*store_);
  // One flipped bit gives a key of the right size that differs from key_, so the text sealed with
  // it is well formed but cannot be opened by the store.
  auto lost = key_;
  lost[5] ^= 0x40;
  const auto foreign = keystore::keystore_encrypt(lost, "old");
  // Written by plain SQL, because save_device_config would seal both values under the store's own
  // key.
  exec("UPDATE device_config SET device_token = 'clear-token', csms_api_key = '" + foreign + "'");
  // Capture starts after the setup, so the single line expected below belongs to this load. The
  // clear token therefore has to load without a message.
  dorvant::station::testing::LogCapture log("dorvant_lib::infrastructure::repositories");
  auto config = load_device_config(*store_).value();
  EXPECT_EQ(config.device_token, "clear-token");
  EXPECT_EQ(config.csms_api_key, std::nullopt);
  const auto lines = log.lines();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_TRUE(lines[0].starts_with("error device_config.csms_api_key was sealed under another keystore key"))
      << lines[0];
  EXPECT_EQ(lines[0].find(foreign), std::string::npos) << "the sealed text is not logged";
  ASSERT_TRUE(save_device_config(*store_, config));
  EXPECT_NE(column("device_token"), "clear-token");
  // The stored text is opened with the fixture's key, which shows that it was sealed under the
  // current key and not merely altered.
  EXPECT_EQ(keystore::keystore_decrypt(key_, column("device_token")), "clear-token");
  // The unreadable key was loaded as nullopt, and saving that writes NULL over the foreign text.
  EXPECT_EQ(column("csms_api_key"), "<null>");
}

TEST_F(DeviceConfigRepositoryTest, CreationTimeStaysWhileTheChangeTimeMoves) {
  auto config = load_device_config(*store_).value();
  // The record was loaded before these dates were planted, so a save that wrote any creation time
  // of its own would replace the planted one. An old fixed date also lets the change time differ
  // without waiting for the clock.
  exec("UPDATE device_config SET created_at = '2025-01-01T00:00:00+00:00', updated_at = '2025-01-01T00:00:00+00:00'");
  ASSERT_TRUE(save_device_config(*store_, config));
  EXPECT_EQ(column("created_at"), "2025-01-01T00:00:00+00:00");
  EXPECT_NE(column("updated_at"), "2025-01-01T00:00:00+00:00");
  EXPECT_TRUE(column("updated_at").ends_with("+00:00"));
}

TEST_F(DeviceConfigRepositoryTest, SavingUnderAnotherKeyFailsAndChangesNothing) {
  auto config = load_device_config(*store_).value();
  // No row has this id. The save has to report that as a Database error and not insert a second
  // row, which the count of 1 below confirms.
  config.id = "other";
  config.device_name = "changed";
  const auto saved = save_device_config(*store_, config);
  ASSERT_FALSE(saved);
  EXPECT_EQ(saved.error().kind(), types::AppErrorKind::Database);
  EXPECT_EQ(column("device_name"), "");
  EXPECT_EQ(column("(SELECT COUNT(*) FROM device_config)"), "1");
}

DeviceSourceNames source_names_of(const DeviceConfigEntity& config) {
  // The values are given by position, so their order has to follow DeviceSourceNames; two swapped
  // names of the same type would still compile.
  return DeviceSourceNames{config.device_uuid,  config.device_name,      config.device_id,     config.company_id,
                           config.company_name, config.company_tax_code, config.department_id, config.department_name};
}

// The brief the sale's commands read is the whole row's device ids and income settings, and the
// names the accounting events read are its device, company and department names, as stored,
// whatever they hold; a missing row is made as the whole load makes it, by either.
TEST_F(DeviceConfigRepositoryTest, TheBriefAndTheSourceNamesAreTheWholeRecordsFields) {
  // The brief load runs first on the emptied table, so it is the one that has to create the row.
  // The whole load afterwards only supplies the expected values.
  const auto made = load_device_config_brief(*store_);
  ASSERT_TRUE(made) << types::fmt_app_error(made.error());
  EXPECT_EQ(column("(SELECT COUNT(*) FROM device_config)"), "1");
  EXPECT_EQ(*made, device_config_brief(load_device_config(*store_).value()));
  EXPECT_EQ(made->device_id, std::nullopt);
  EXPECT_EQ(made->income_backdate_max_days, 7);

  // Each entry is a SET clause applied on top of the earlier ones, as the row is not reset between
  // them. After the third entry, for example, income_backdate_allowed is still 1 from the second.
  // The fourth puts NULL into a template column, which must not disturb the narrower loads.
  const char* const stored[] = {
      "device_id = 'till-7'",
      "income_price_edit_allowed = 1, income_backdate_allowed = 1, income_backdate_max_days = 400",
      "device_id = NULL, income_price_edit_allowed = 0, income_backdate_max_days = -3",
      "device_token = 'clear-token', receipt_template58mm = NULL",
      "company_id = 'c-1', company_name = 'ООО \"Ромашка\"', company_tax_code = '7701', department_id = 'd-2'",
      "device_name = 'Касса 2', company_name = NULL, department_name = 'Склад', department_id = ''",
  };
  for (const char* set : stored) {
    SCOPED_TRACE(set);
    exec(std::string("UPDATE device_config SET ") + set);
    const auto brief = load_device_config_brief(*store_);
    ASSERT_TRUE(brief) << types::fmt_app_error(brief.error());
    EXPECT_EQ(*brief, device_config_brief(load_device_config(*store_).value()));
    const auto names = load_device_source_names(*store_);
    ASSERT_TRUE(names) << types::fmt_app_error(names.error());
    EXPECT_EQ(*names, source_names_of(load_device_config(*store_).value()));
  }
  // The -3 comes from the third entry, and no later one touches that column.
  EXPECT_EQ(load_device_config_brief(*store_)->income_backdate_max_days, -3) << "as stored; the rule clamps it";
  EXPECT_EQ(load_device_source_names(*store_)->department_name, "Склад");

  // The brief created the row at the start of the test; with the table empty again, the source
  // names load has to do it.
  exec("DELETE FROM device_config");
  const auto anew = load_device_source_names(*store_);
  ASSERT_TRUE(anew) << types::fmt_app_error(anew.error());
  EXPECT_EQ(column("(SELECT COUNT(*) FROM device_config)"), "1");
  EXPECT_EQ(*anew, source_names_of(load_device_config(*store_).value()));
}

TEST_F(DeviceConfigRepositoryTest, AStoreWithoutConnectionFails) {
  // A store with a null pool has no connection to lease. The loads and the save have to answer
  // with an error value instead of throwing or using the null pointer.
  const database::DataStore none(nullptr, key_);
  EXPECT_EQ(load_device_config(none).error(), types::AppError::DBConnection());
  EXPECT_EQ(load_device_config_brief(none).error(), types::AppError::DBConnection());
  EXPECT_EQ(load_device_source_names(none).error(), types::AppError::DBConnection());
  EXPECT_EQ(save_device_config(none, default_device_config()).error(), types::AppError::DBConnection());
}

}  // namespace
}  // namespace dorvant::repositories
