#pragma once
// The migrated station store of the tests with helpers for user rows and their change records.

#include <string>
#include <vector>

#include "support/migrated_store.hpp"

namespace dorvant::repositories::testing {

using dorvant::testing::kAdminPassword;

class StationStore : public dorvant::testing::MigratedStore {
 public:
  // The id of a seeded role by name.
  std::string role_id(const std::string& name) { return text("SELECT id FROM roles WHERE name = '" + name + "'"); }
  // A users row with a given stored hash and role names.
  void put_user(const std::string& id, const std::string& username, const std::string& hash,
                const std::vector<std::string>& role_names = {}, bool deleted = false) {
    exec(
        "INSERT INTO users (id, full_name, username, password, phone_number, device_id, created_at, updated_at, "
        "deleted_at, version) VALUES ('" +
        id + "', 'Full " + username + "', '" + username + "', '" + hash +
        "', '+1', 'dev-x', '2026-01-01T00:00:00+00:00', '2026-01-01T00:00:00+00:00', " +
        (deleted ? "'2026-01-02T00:00:00+00:00'" : "NULL") + ", 3)");
    for (const auto& r : role_names)
      exec("INSERT INTO user_to_role (user_id, role_id) VALUES ('" + id + "', '" + role_id(r) + "')");
  }
  // The change records queued for one row: "version" per record, oldest first.
  std::vector<std::string> queued_versions(const std::string& entity_type, const std::string& id) {
    return column("SELECT version FROM sync_queue WHERE entity_type = '" + entity_type + "' AND entity_id = '" + id +
                  "' ORDER BY id");
  }
};

}  // namespace dorvant::repositories::testing
