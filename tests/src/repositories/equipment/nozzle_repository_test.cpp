#include "repositories/equipment/nozzle_repository.hpp"

#include <gtest/gtest.h>

#include "tests/src/repositories/catalogue_fixture.hpp"

namespace dorvant::repositories {
namespace {

// A dispenser's live nozzles load by bus address, however they were stored: the dispenser map,
// the polling plan and the screens all take them in this order.
TEST(NozzleListing, ADispensersLiveNozzlesComeByAddress) {
  testing::CatalogueStore station;
  namespace rows = dorvant::testing::rows;
  rows::dispenser("d1").name("Колонка 1").insert(station.store());
  rows::dispenser("d2").name("Колонка 2").base_address(5).insert(station.store());
  // Stored neither by address nor by id; one soft-deleted, one on another dispenser.
  const struct {
    const char* id;
    const char* dispenser;
    std::int32_t address;
    bool deleted;
  } nozzles_stored[] = {{"n-c", "d1", 3, false}, {"n-a", "d1", 4, false}, {"n-x", "d1", 2, true},
                        {"n-b", "d1", 1, false}, {"n-z", "d2", 2, false}, {"n-d", "d1", 2, false}};
  for (const auto& n : nozzles_stored) {
    auto row = rows::nozzle(n.id, n.dispenser).address(n.address);
    if (n.deleted) row.deleted("2026-01-01T00:00:00+00:00");
    row.insert(station.store());
  }
  const auto nozzles =
      station.store().in_transaction([&](SQLite::Database& tx) { return list_nozzles(tx, "d1"); }).value();
  std::vector<std::string> listed;
  for (const auto& n : nozzles) listed.push_back(n.id.value_or("") + "@" + std::to_string(n.address));
  EXPECT_EQ(listed, (std::vector<std::string>{"n-b@1", "n-d@2", "n-c@3", "n-a@4"}));
}

}  // namespace
}  // namespace dorvant::repositories
