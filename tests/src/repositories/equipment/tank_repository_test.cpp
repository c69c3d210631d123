/*
 * Checks that tanks come back with their product attached when it is live, and with none when it
 * is soft-deleted or unknown. Tanks are saved through the repository over products seeded by the
 * fixture, then read back by id, in a list, by restoring, and through a nozzle. The product id
 * stays on the tank in either case, so a missing product never shows as a lost reference.
 */
#include "repositories/equipment/tank_repository.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>

#include "repositories/equipment/nozzle_repository.hpp"
#include "tests/src/repositories/catalogue_fixture.hpp"

namespace dorvant::repositories {
namespace {

const sync::ChangeStamp kTankStamp{"till-3", "2026-05-01T10:00:00+00:00"};

// Products "diesel" (live, with a sale price) and "gone" (soft-deleted).
class TankProducts : public ::testing::Test {
 protected:
  void SetUp() override {
    station_.put_unit("u1");
    station_.put_group("g1");
    station_.put_product("diesel");
    station_.put_price("pr1", "diesel", "2026-01-01T00:00:00Z", "12500");
    station_.put_product("gone", "u1", "g1", "", true);
  }

  // Returns the entity that save_tank itself hands back, so the product attached on saving can be
  // checked without a second read.
  records::TankEntity saved(const std::string& name, const std::string& product_id) {
    records::TankDTO dto;
    dto.name = name;
    dto.product_id = product_id;
    return station_.store()
        .in_transaction([&](SQLite::Database& tx) { return save_tank(tx, dto, kTankStamp); })
        .value();
  }

  testing::CatalogueStore station_;
};

TEST_F(TankProducts, EveryReadCarriesTheLiveProductOrNone) {
  struct TankProductCase {
    std::string tank;
    std::string product_id;
    std::optional<std::string> product_name;  // none: no product attached
  };
  // Two tanks share "diesel" to show that one product can be attached to several. Saving accepts
  // "nowhere" although no such product was stored.
  const std::vector<TankProductCase> cases{
      {"T-diesel", "diesel", "Product diesel"},
      {"T-second-diesel", "diesel", "Product diesel"},
      {"T-deleted-product", "gone", std::nullopt},
      {"T-unknown-product", "nowhere", std::nullopt},
  };
  std::map<std::string, std::string> ids;
  for (const auto& c : cases) {
    const auto tank = saved(c.tank, c.product_id);
    ids[c.tank] = *tank.id;
    // Presence is compared first and stops the test on a mismatch, so the product is dereferenced
    // below only when it is there.
    ASSERT_EQ(tank.product.has_value(), c.product_name.has_value()) << "save of " << c.tank;
    if (c.product_name) {
      EXPECT_EQ(tank.product->name, *c.product_name);
      EXPECT_EQ(tank.product->sale_price.to_string(), "12500");
    }
  }
  const auto listed = list_tanks(station_.store(), false).value();
  // An equal count shows that tanks without a live product are still listed rather than dropped.
  ASSERT_EQ(listed.size(), cases.size());
  for (const auto& c : cases) {
    SCOPED_TRACE(c.tank);
    const auto found =
        station_.store().in_transaction([&](SQLite::Database& tx) { return find_tank(tx, ids[c.tank]); }).value();
    EXPECT_EQ(found.product_id, c.product_id);
    // A missing product is turned into an empty optional, so one comparison covers both the name
    // and its absence.
    EXPECT_EQ(found.product ? std::optional(found.product->name) : std::nullopt, c.product_name);
    // The list is searched by name, so the tank names in the table must stay distinct.
    const auto in_list = std::ranges::find(listed, c.tank, &records::TankEntity::name);
    ASSERT_NE(in_list, listed.end());
    EXPECT_EQ(in_list->product_id, c.product_id);
    EXPECT_EQ(in_list->product ? std::optional(in_list->product->name) : std::nullopt, c.product_name);
  }

  // This tank was never deleted, so the restore runs on a live one and must still return it with
  // its product.
  const auto restored = station_.store().in_transaction(
      [&](SQLite::Database& tx) { return restore_tank(tx, ids["T-diesel"], "2026-05-01T11:00:00+00:00"); });
  ASSERT_TRUE(restored && restored->product);
  EXPECT_EQ(restored->product->name, "Product diesel");
}

// The product is reached in two steps, nozzle to tank and tank to product, and list_nozzles has to
// fill in both.
TEST_F(TankProducts, ANozzleShowsItsTanksProduct) {
  const auto tank = saved("T1", "diesel");
  dorvant::testing::rows::dispenser("d1").name("Колонка 1").insert(station_.store());
  dorvant::testing::rows::nozzle("n1", "d1").tank(*tank.id).insert(station_.store());
  const auto nozzles =
      station_.store().in_transaction([&](SQLite::Database& tx) { return list_nozzles(tx, "d1"); }).value();
  ASSERT_EQ(nozzles.size(), 1u);
  ASSERT_TRUE(nozzles[0].tank && nozzles[0].tank->product);
  EXPECT_EQ(nozzles[0].tank->product->name, "Product diesel");
}

}  // namespace
}  // namespace dorvant::repositories
