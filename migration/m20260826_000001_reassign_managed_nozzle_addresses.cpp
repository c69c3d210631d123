#include "migration/modules.hpp"
#include <set>
#include <string>
#include <vector>

#include "shared/types/try.hpp"

namespace dorvant::migration {

namespace m20260826_000001 {

constexpr std::string_view kManagedNozzles =
    "SELECT n.id\n"
    "FROM nozzles n\n"
    "JOIN dispensers d ON d.id = n.dispenser_id\n"
    "LEFT JOIN dispenser_ports p ON p.id = d.port_id\n"
    "WHERE n.deleted_at IS NULL\n"
    "  AND (d.dispenser_type = 'EvCharger' OR p.protocol = 'Sanki')";

constexpr int kHighestAddress = 255;

std::expected<std::set<int>, std::string> unmanaged_addresses(SchemaManager& schema) {
  auto rows =
      DORVANT_TRY(schema.query("SELECT n.address AS address\n"
                               "FROM nozzles n\n"
                               "WHERE n.deleted_at IS NULL\n"
                               "  AND n.id NOT IN (" +
                               std::string(kManagedNozzles) + ")"));
  std::set<int> used;
  for (const auto& row : rows) {
    const auto address = as_int32(row.find("address"));
    if (!address) return std::unexpected(std::string("nozzles.address is not an integer"));
    used.insert(*address);
  }
  return used;
}

std::expected<std::vector<std::string>, std::string> managed_nozzles(SchemaManager& schema) {
  auto rows = DORVANT_TRY(schema.query(std::string(kManagedNozzles) + "\nORDER BY n.created_at, n.id"));
  std::vector<std::string> ids;
  for (const auto& row : rows) {
    auto id = as_text(row.find("id"));
    if (!id) return std::unexpected(std::string("nozzles.id is not a text"));
    ids.push_back(std::move(*id));
  }
  return ids;
}

StepResult up(SchemaManager& schema) {
  auto used = DORVANT_TRY(unmanaged_addresses(schema));
  auto managed = DORVANT_TRY(managed_nozzles(schema));
  int candidate = 1;
  for (const auto& id : managed) {
    while (candidate <= kHighestAddress && used.contains(candidate)) ++candidate;
    if (candidate > kHighestAddress) return {};
    used.insert(candidate);
    const SqlValue values[] = {std::int64_t{candidate}, id};
    DORVANT_TRY(schema.execute("UPDATE nozzles SET address = ? WHERE id = ?", values));
    ++candidate;
  }
  return {};
}

}  // namespace m20260826_000001

Migration m20260826_000001_reassign_managed_nozzle_addresses() {
  return {"m20260826_000001_reassign_managed_nozzle_addresses", &m20260826_000001::up, &no_change};
}

}  // namespace dorvant::migration
