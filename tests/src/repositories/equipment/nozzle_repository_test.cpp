#include "repositories/equipment/nozzle_repository.hpp"

#include <gtest/gtest.h>

#include "tests/src/repositories/catalogue_fixture.hpp"

namespace dorvant::repositories {
namespace {

// A dispenser's live nozzles load by bus address, however they were stored: the dispenser map,
// the polling plan and the screens all take them in this order.
TEST(NozzleListing, ADispensersLiveNozzlesComeByAddress) {
  testing::CatalogueStore station;
  station.exec(
      "INSERT INTO dispensers (id, name, base_address, port_id, state, dispenser_type, device_id) VALUES "
      "('d1', 'Колонка 1', 1, NULL, 'Active', 'FuelLiquid', 'dev'), "
      "('d2', 'Колонка 2', 5, NULL, 'Active', 'FuelLiquid', 'dev')");
  // Stored neither by address nor by id; one soft-deleted, one on another dispenser.
  station.exec(
      "INSERT INTO nozzles (id, dispenser_id, address, device_id, deleted_at) VALUES "
      "('n-c', 'd1', 3, 'dev', NULL), ('n-a', 'd1', 4, 'dev', NULL), ('n-x', 'd1', 2, 'dev', "
      "'2026-01-01T00:00:00+00:00'), ('n-b', 'd1', 1, 'dev', NULL), ('n-z', 'd2', 2, 'dev', NULL), "
      "('n-d', 'd1', 2, 'dev', NULL)");
  const auto nozzles =
      station.store().in_transaction([&](SQLite::Database& tx) { return list_nozzles(tx, "d1"); }).value();
  std::vector<std::string> listed;
  for (const auto& n : nozzles) listed.push_back(n.id.value_or("") + "@" + std::to_string(n.address));
  EXPECT_EQ(listed, (std::vector<std::string>{"n-b@1", "n-d@2", "n-c@3", "n-a@4"}));
}

}  // namespace
}  // namespace dorvant::repositories
