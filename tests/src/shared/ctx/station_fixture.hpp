/*
 * Lets a test drive commands against a real database without the running application. The
 * constructor goes from database to key to store to application handle, and registers the managed
 * state last because that fills the handle. Tests then take command contexts from the handle and
 * use the SQL helpers to prepare or inspect rows. A restart swaps the handle and the store but
 * keeps the folder, the pool, the clock and the recorded events.
 */
#pragma once
// A station for tests: a migrated database in a temporary data folder, its keystore, the
// managed state a command context needs, a manual clock and a desktop that records events.

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "app/app_handle.hpp"
#include "migration/migrator.hpp"
#include "shared/ctx/command_context.hpp"
#include "shared/keystore/keystore.hpp"
#include "shared/types/clock.hpp"

namespace dorvant::ctx::testing {

// The mutex lets one thread emit while another reads; events() returns a copy, so the caller can
// walk it without the lock.
class RecordingDesktop final : public app::Desktop {
 public:
  void emit(std::string_view event, std::string_view payload) override {
    std::lock_guard lock(mutex_);
    // Copies both texts, since the views need not outlive the call.
    events_.emplace_back(std::string(event), std::string(payload));
  }
  bool set_title(std::string_view, std::string_view, std::string&) override { return true; }
  std::vector<std::string> windows() override { return {"main"}; }
  void show_message(std::string_view, std::string_view) override {}
  std::vector<std::pair<std::string, std::string>> events() const {
    std::lock_guard lock(mutex_);
    return events_;
  }
  void clear() {
    std::lock_guard lock(mutex_);
    events_.clear();
  }

 private:
  mutable std::mutex mutex_;
  std::vector<std::pair<std::string, std::string>> events_;
};

class Station {
 public:
  explicit Station(bool with_state = true) : clock_(types::UtcTime::from_unix(1'780'000'000).value()) {
    static int counter = 0;
    // The process id separates test programs running side by side, and the counter separates
    // stations within one program.
    dir_ = std::filesystem::temp_directory_path() /
           ("dorvant-ctx-" + std::to_string(::getpid()) + "-" + std::to_string(counter++));
    std::filesystem::create_directories(dir_);
    auto pool = database::ConnectionPool::connect("sqlite:" + (dir_ / "korvane_station.db").string() + "?mode=rwc");
    EXPECT_TRUE(pool);
    pool_ = *pool;
    {
      auto lease = pool_->acquire();
      auto migrated = migration::run_pending(lease->db());
      EXPECT_TRUE(migrated) << (migrated ? "" : migrated.error());
    }
    auto key = keystore::load_or_create_keystore(dir_ / keystore::kKeystoreFileName);
    EXPECT_TRUE(key);
    key_ = *key;
    store_ = std::make_shared<database::DataStore>(pool_, key_);
    new_app();
    // With false the handle holds only the clock, and a test can call register_state() itself
    // later.
    if (with_state) register_state();
  }
  ~Station() {
    store_.reset();
    pool_.reset();
    // The overload with an error code keeps a failed removal from throwing out of the destructor.
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }
  // The handle points at this object's clock and desktop, and the destructor deletes the folder,
  // so a copy would share both with the original.
  Station(const Station&) = delete;
  Station& operator=(const Station&) = delete;

  void register_state() {
    app_->state.manage(store_);
    register_station_state(*app_, std::nullopt);
  }
  // A new start on the same folder: fresh managed state, the key read back from its file.
  void restart() {
    auto key = keystore::load_or_create_keystore(dir_ / keystore::kKeystoreFileName);
    EXPECT_TRUE(key);
    // Shows that the key was read back from the file: a newly made one would differ.
    EXPECT_EQ(*key, key_);
    store_ = std::make_shared<database::DataStore>(pool_, *key);
    new_app();
    register_state();
  }
  CommandContext context() {
    auto ctx = build_command_context(*app_);
    EXPECT_TRUE(ctx);
    return std::move(*ctx);
  }

  // Runs SQL on a pooled connection.
  void exec(const std::string& sql) {
    auto lease = pool_->acquire();
    lease->db().exec(sql);
  }
  // Returns the first column of the first row; "<null>" stands for both a NULL value and an empty
  // result.
  std::string text(const std::string& sql) {
    auto lease = pool_->acquire();
    SQLite::Statement st(lease->db(), sql);
    if (!st.executeStep() || st.getColumn(0).isNull()) return "<null>";
    return st.getColumn(0).getString();
  }
  // A live user with the given role names (the seeded role rows).
  void add_user(const std::string& id, const std::string& username, const std::vector<std::string>& roles) {
    exec(
        "INSERT INTO users (id, full_name, username, password, phone_number, device_id, created_at, updated_at, "
        "version) "
        "VALUES ('" +
        id + "', 'Full " + username + "', '" + username +
        "', '', '', 'singleton', "
        "'2026-01-01T00:00:00+00:00', '2026-01-01T00:00:00+00:00', 1)");
    for (const auto& r : roles) {
      // The role id comes from a SELECT, so an unknown role name inserts no row and raises no
      // error.
      exec("INSERT INTO user_to_role (user_id, role_id) SELECT '" + id + "', id FROM roles WHERE name = '" + r + "'");
    }
  }

  // restart() replaces the handle, so a reference taken before it must not be used afterwards.
  app::AppHandle& app() { return *app_; }
  types::ManualClock& clock() { return clock_; }
  RecordingDesktop& desktop() { return desktop_; }
  const std::filesystem::path& dir() const { return dir_; }
  const std::shared_ptr<database::DataStore>& store() const { return store_; }
  const keystore::KeystoreKey& key() const { return key_; }

 private:
  std::filesystem::path dir_;
  std::shared_ptr<database::ConnectionPool> pool_;
  keystore::KeystoreKey key_{};
  std::shared_ptr<database::DataStore> store_;
  types::ManualClock clock_;
  RecordingDesktop desktop_;
  // Declared last and so destroyed first, while the clock and the desktop it points to still
  // exist.
  std::unique_ptr<app::AppHandle> app_;

  void new_app() {
    // A new handle starts with no managed state, so the clock is put in again here and the rest by
    // register_state().
    app_ = std::make_unique<app::AppHandle>();
    app_->data_dir = dir_;
    app_->desktop = &desktop_;
    app_->state.manage(std::make_shared<StationClock>(StationClock{&clock_}));
  }
};

}  // namespace dorvant::ctx::testing
