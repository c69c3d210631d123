#include "repositories/fuelling/fueling_arming_repository.hpp"

#include <gtest/gtest.h>

#include "support/migrated_store.hpp"
#include "support/rows.hpp"

namespace dorvant::repositories {
namespace {

namespace rows = dorvant::testing::rows;

// Nozzle "n1" had the sale "a", armed at 1000 and finished with 2 l; then, by case, the sale
// "b" and maybe an order "c" after it. The billed reading is where the pump's totaliser stands
// once every pour of the nozzle is billed; none where the stored orders cannot tell.
TEST(NozzleBilledTotal, IsTheNewestArmingPlusItsPourOnceThatOrderIsDone) {
  struct BilledTotalCase {
    std::string label;
    bool b;  // the sale "b", armed at 1200
    bool b_finished, b_removed, b_line_gone;
    bool c_unarmed;  // an order after "b" that was never armed
    std::optional<std::uint64_t> billed;
  };
  const std::vector<BilledTotalCase> cases{
      {"a alone", false, false, false, false, false, 1200},
      {"b finished with 1.5 l", true, true, false, false, false, 1350},
      {"b still open", true, false, false, false, false, std::nullopt},
      {"b removed unpoured", true, false, true, false, false, 1200},
      {"b's line deleted", true, true, false, true, false, std::nullopt},
      {"an unarmed order after b", true, true, false, false, true, std::nullopt},
  };

  const auto when = *types::UtcTime::from_unix(1'780'000'000);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    dorvant::testing::MigratedStore db;
    rows::product("p1").name("AI-92").type("FuelLiquid").insert(db.store());
    auto lease = db.store().acquire();
    const database::Conn conn(lease->db());
    const auto sale = [&](const std::string& id, std::string_view volume, bool finished, bool removed) {
      auto order = rows::order(id, "SaleDispenser");
      if (removed) order.deleted();
      order.insert(db.store());
      rows::line(id + "-l", id, "p1").insert(db.store());
      auto pour = rows::pour(id + "-f", id + "-l", "n1").volume(volume);
      if (finished) pour.finished(rows::kRowStamp);
      pour.insert(db.store());
    };
    const auto arm = [&](const std::string& id, std::uint64_t total) {
      ASSERT_TRUE(insert_fueling_arming(conn, id + "-f", "n1", total, when));
    };
    sale("a", "2", true, false);
    arm("a", 1000);
    if (c.b) {
      sale("b", c.b_finished ? "1.5" : "0", c.b_finished, c.b_removed);
      arm("b", 1200);
      if (c.b_line_gone) db.exec("DELETE FROM fueling_order WHERE id = 'b-f'");
    }
    if (c.c_unarmed) sale("c", "1", true, false);
    const auto billed = find_nozzle_billed_total(conn, "n1");
    ASSERT_TRUE(billed) << types::fmt_app_error(billed.error());
    EXPECT_EQ(*billed, c.billed);
    EXPECT_EQ(*find_nozzle_billed_total(conn, "n2"), std::nullopt) << "a nozzle never armed";
  }
}

}  // namespace
}  // namespace dorvant::repositories
