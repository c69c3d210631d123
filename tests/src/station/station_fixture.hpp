/*
 * Builds a small working station for a test: the constructor makes the key file, the data store
 * over the migrated pool and an app handle, then register_state() puts the store and the station
 * state into that handle. context() builds a command context from whatever the handle holds at
 * that moment. The clock and the desktop belong to the fixture and the handle only points at them,
 * so they keep their time and recorded events through restart(), which replaces the handle and its
 * managed state.
 */
#pragma once
// A station for tests: the migrated store of the tests (its folder the data folder), a keystore, the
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

#include "shared/host/app_handle.hpp"
#include "station/command_context.hpp"
#include "shared/keystore/keystore.hpp"
#include "shared/types/clock.hpp"
#include "support/migrated_store.hpp"
#include "support/rows.hpp"

namespace dorvant::station::testing {

class RecordingDesktop final : public host::Desktop {
 public:
  void emit(std::string_view event, std::string_view payload) override {
    std::lock_guard lock(mutex_);
    events_.emplace_back(std::string(event), std::string(payload));
  }
  bool set_title(std::string_view, std::string_view, std::string&) override { return true; }
  std::vector<std::string> windows() override { return {"main"}; }
  void show_message(std::string_view, std::string_view) override {}
  // Returns a copy made under the lock, so a test can walk the list while another thread still
  // emits.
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
  // With false the handle has only its folder, desktop and clock, and the test calls
  // register_state() itself.
  explicit Station(bool with_state = true)
      : clock_(types::UtcTime::from_unix(1'780'000'000).value()), dir_(migrated_.folder()), pool_(migrated_.pool()) {
    auto key = keystore::load_or_create_keystore(dir_ / keystore::kKeystoreFileName);
    EXPECT_TRUE(key);
    key_ = *key;
    store_ = std::make_shared<database::DataStore>(pool_, key_);
    new_app();
    if (with_state) register_state();
  }
  // The handle keeps raw pointers to this object's clock and desktop, so a copy would share those
  // of the original.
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
    // Loading creates a key when the file is absent, so only this comparison shows that the old
    // key was read back.
    EXPECT_EQ(*key, key_);
    store_ = std::make_shared<database::DataStore>(pool_, *key);
    new_app();
    register_state();
  }
  // A context taken before restart() comes from a handle that restart() destroys, so take a new
  // one afterwards.
  CommandContext context() {
    auto ctx = build_command_context(*app_);
    EXPECT_TRUE(ctx);
    return std::move(*ctx);
  }

  // Runs SQL on a pooled connection.
  void exec(const std::string& sql) {
    // Each call takes its own lease, so a transaction must begin and end within one SQL text.
    auto lease = pool_->acquire();
    lease->db().exec(sql);
  }
  std::string text(const std::string& sql) {
    auto lease = pool_->acquire();
    SQLite::Statement st(lease->db(), sql);
    // No row and a NULL value give the same answer.
    if (!st.executeStep() || st.getColumn(0).isNull()) return "<null>";
    return st.getColumn(0).getString();
  }
  // A live user with the given role names (the seeded role rows).
  void add_user(const std::string& id, const std::string& username, const std::vector<std::string>& roles) {
    dorvant::testing::rows::user(id, username).device("singleton").insert(*store_);
    for (const auto& r : roles) {
      const auto role = text("SELECT id FROM roles WHERE name = '" + r + "'");
      // A role name without a row is skipped silently, which leaves the user without that role.
      if (role != "<null>") dorvant::testing::rows::role_link(id, role).insert(*store_);
    }
  }

  host::AppHandle& app() { return *app_; }
  types::ManualClock& clock() { return clock_; }
  RecordingDesktop& desktop() { return desktop_; }
  const std::filesystem::path& dir() const { return dir_; }
  const std::shared_ptr<database::DataStore>& store() const { return store_; }
  const keystore::KeystoreKey& key() const { return key_; }

 private:
  types::ManualClock clock_;
  // Must stay declared before the folder and the pool, since both are initialised from it.
  dorvant::testing::MigratedStore migrated_;
  std::filesystem::path dir_;
  std::shared_ptr<database::ConnectionPool> pool_;
  keystore::KeystoreKey key_{};
  std::shared_ptr<database::DataStore> store_;
  RecordingDesktop desktop_;
  // Declared last so that it is destroyed first, while the desktop and clock it points at still
  // exist.
  std::unique_ptr<host::AppHandle> app_;

  void new_app() {
    app_ = std::make_unique<host::AppHandle>();
    app_->data_dir = dir_;
    app_->desktop = &desktop_;
    app_->state.manage(std::make_shared<StationClock>(StationClock{&clock_}));
  }
};

}  // namespace dorvant::station::testing
