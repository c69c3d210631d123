#pragma once
// The migrated station store of the tests with helpers for user rows and their change records.

#include <string>
#include <vector>

#include "support/migrated_store.hpp"
#include "support/rows.hpp"

namespace dorvant::repositories::testing {

using dorvant::testing::kAdminPassword;

class StationStore : public dorvant::testing::MigratedStore {
 public:
  // The id of a seeded role by name.
  std::string role_id(const std::string& name) { return text("SELECT id FROM roles WHERE name = '" + name + "'"); }
  // A users row with a given stored hash and role names.
  void put_user(const std::string& id, const std::string& username, const std::string& hash,
                const std::vector<std::string>& role_names = {}, bool deleted = false) {
    auto row = dorvant::testing::rows::user(id, username).password(hash).phone("+1").device("dev-x").version(3);
    if (deleted) row.deleted("2026-01-02T00:00:00+00:00");
    row.insert(store());
    for (const auto& r : role_names) dorvant::testing::rows::role_link(id, role_id(r)).insert(store());
  }
  // The change records queued for one row: "version" per record, oldest first.
  std::vector<std::string> queued_versions(const std::string& entity_type, const std::string& id) {
    return column("SELECT version FROM sync_queue WHERE entity_type = '" + entity_type + "' AND entity_id = '" + id +
                  "' ORDER BY id");
  }
};

}  // namespace dorvant::repositories::testing
