/*
 * Exercises the fueling order store from preset to stored row: a preset is split into volume and
 * amount, inserted as a row, and then rewritten either whole or by its figures alone. The split
 * and the reading of odd texts are tested as plain functions; the writes go through the fixture's
 * database, where results are read back as raw cell text or as a row. An insert has to come first,
 * since both updates refuse a row that is not stored.
 */
#include "support/decimal_text.hpp"
#include "repositories/fuelling/fueling_order_repository.hpp"

#include <gtest/gtest.h>

#include "entity/crud.hpp"
#include "tests/src/repositories/order_store_fixture.hpp"

namespace dorvant::repositories {
namespace {

using records::PresetType;
using types::Decimal;

using dorvant::testing::dec;

// The unit price links the two figures for Volume and Amount: 20 at 12500 gives 250000, and 100000
// at 12500 gives 8. A zero or negative price leaves an Amount preset with volume 0 instead of
// dividing by it. Energy and Soc carry the preset in the volume and leave the amount at 0,
// whatever the price.
TEST(PresetSplit, VolumeAmountEnergyAndSocThroughTheUnitPrice) {
  struct Case {
    PresetType type;
    const char* preset;
    const char* price;
    const char* volume;
    const char* amount;
  };
  const Case cases[] = {
      {PresetType::Volume, "20", "12500", "20", "250000"},
      {PresetType::Amount, "100000", "12500", "8", "100000"},
      {PresetType::Amount, "100000", "0", "0", "100000"},
      {PresetType::Amount, "100000", "-5", "0", "100000"},
      {PresetType::Amount, "100000", "12345", "8.100445524503847711624139328", "100000"},
      {PresetType::Energy, "40", "3000", "40", "0"},
      {PresetType::Soc, "80", "3000", "80", "0"},
  };
  for (const auto& c : cases) {
    const auto [volume, amount] = split_preset(c.type, dec(c.preset), dec(c.price));
    // Compared as text, so the number of digits counts too: 100000 / 12345 does not end and is
    // expected with 28 significant digits.
    EXPECT_EQ(volume.to_string(), c.volume) << c.preset << " at " << c.price;
    EXPECT_EQ(amount.to_string(), c.amount) << c.preset << " at " << c.price;
  }
}

class FuelingOrders : public ::testing::Test {
 protected:
  // Count and cost are zero, so the figures the tests see come from the preset and not from the
  // order item. The product name is what the row takes as its title.
  records::OrderItemEntity line(const char* id) {
    records::OrderItemEntity l;
    l.id = id;
    l.order_id = "o1";
    l.product = records::ProductEntity{};
    l.product->name = "AI-92";
    l.count = dec("0");
    l.cost = dec("0");
    return l;
  }
  // Takes a lease of its own. The two dereferences open the query's result and then the row that
  // may be absent, and neither is checked, so the id has to be one already stored.
  FuelingOrderRow stored_row(const std::string& id) {
    auto lease = db_.store().acquire();
    return **entity::find_by_key<entity::fueling_order::Entity>(database::Conn(lease->db()), {database::Value(id)});
  }
  testing::OrderStation db_;
};

TEST_F(FuelingOrders, NewRowKeepsThePriceTextAndStartsOpen) {
  auto lease = db_.store().acquire();
  // The trailing zeros in the price are deliberate: a price written back from its number alone
  // could lose them.
  const FuelingPreset preset{"n1", PresetType::Volume, dec("20"), dec("12500.00"), std::string("card-1"), std::nullopt};
  const auto fo = insert_fueling_order(database::Conn(lease->db()), line("l1"), preset, testing::store_now());
  ASSERT_TRUE(fo) << fo.error().text();
  ASSERT_TRUE(fo->id);
  EXPECT_EQ(fo->title, "AI-92");
  // 20 x 12500.00, compared as a decimal so that the scale of the product does not matter.
  EXPECT_EQ(fo->preset_amount, dec("250000"));
  const std::string id = *fo->id;
  EXPECT_EQ(db_.cell("fueling_order", "unit_price", id), "12500.00");
  EXPECT_EQ(db_.cell("fueling_order", "fueling_type", id), "Regular");
  EXPECT_EQ(db_.cell("fueling_order", "preset_type", id), "Volume");
  EXPECT_EQ(db_.cell("fueling_order", "version", id), "1");
  EXPECT_EQ(db_.cell("fueling_order", "card_id", id), "card-1");
  // One instant is passed in, and all three stamps have to come from it.
  for (const auto* column : {"d_created", "created_at", "updated_at"})
    EXPECT_EQ(db_.cell("fueling_order", column, id), testing::kStoreNowText) << column;
  // A fresh order has no movement, transaction or charging data; these columns must hold NULL and
  // not a zero or an empty text.
  for (const auto* column : {"d_move", "deleted_at", "csms_transaction_id", "energy_kwh", "power_kw", "soc_percent",
                             "soc_start", "preset_soc", "contract_product_id"})
    EXPECT_EQ(db_.cell("fueling_order", column, id), "<null>") << column;

  // The row needs the order item's id, so an item without one is refused even though the rest is
  // valid.
  auto without_id = line("l2");
  without_id.id.reset();
  EXPECT_FALSE(insert_fueling_order(database::Conn(lease->db()), without_id, preset, testing::store_now()));
}

// Synced on the pooled connection, or Deferred in a transaction of its own: the same row stored,
// and the same refusal of a row that is not there.
TEST_F(FuelingOrders, UpdateWritesTheRunningValuesAndRefusesAMissingRow) {
  for (const auto durability : {database::Durability::Synced, database::Durability::Deferred}) {
    const bool deferred = durability == database::Durability::Deferred;
    SCOPED_TRACE(deferred ? "deferred" : "synced");
    std::string id;
    {
      // The lease ends with this block, before the row is read and updated through leases taken
      // elsewhere. Each pass inserts for a different order item, so the second does not meet the
      // first one's row.
      auto lease = db_.store().acquire();
      id = *insert_fueling_order(database::Conn(lease->db()), line(deferred ? "l2" : "l1"),
                                 {"n1", PresetType::Amount, dec("100000"), dec("12500"), std::nullopt, std::nullopt},
                                 testing::store_now())
                ->id;
    }
    auto fo = fueling_order_from_model(stored_row(id));
    fo.volume = dec("3.25");
    fo.amount = dec("40625");
    // 90'250 ms is 1 minute 30.250 seconds; the milliseconds have to survive in the stored stamp.
    const auto later = testing::store_now() + std::chrono::milliseconds(90'250);
    const auto stored = update_fueling_order(db_.store(), fo, later, durability);
    ASSERT_TRUE(stored) << stored.error().text();
    EXPECT_EQ(stored->volume, dec("3.25"));
    EXPECT_EQ(db_.amount("fueling_order", "amount", id), dec("40625"));
    // An update moves updated_at alone: the version and the creation stamp stay as inserted.
    EXPECT_EQ(db_.cell("fueling_order", "version", id), "1");
    EXPECT_EQ(db_.cell("fueling_order", "created_at", id), testing::kStoreNowText);
    EXPECT_EQ(db_.cell("fueling_order", "updated_at", id), "2026-06-01T08:01:30.250+00:00");

    auto missing = fo;
    missing.id = "no-such-row";
    EXPECT_EQ(update_fueling_order(db_.store(), missing, later, durability).error().kind(),
              types::AppErrorKind::Database);
    // Without an id there is no row to aim at, which is an error too and not a silent success.
    missing.id.reset();
    EXPECT_FALSE(update_fueling_order(db_.store(), missing, later, durability));
  }
}

// A reading's write: the volume, the amount and the stamp, nothing else of the record (its other
// columns and their indexes stay as stored), and the same refusals as the whole row's write.
TEST_F(FuelingOrders, FiguresWriteOnlyTheVolumeAndAmountAndRefuseAMissingRow) {
  std::string id;
  {
    auto lease = db_.store().acquire();
    id = *insert_fueling_order(database::Conn(lease->db()), line("l1"),
                               {"n1", PresetType::Volume, dec("20"), dec("12500"), std::nullopt, std::nullopt},
                               testing::store_now())
              ->id;
  }
  const auto before = stored_row(id);
  auto fo = fueling_order_from_model(before);
  fo.volume = dec("3.25");
  fo.amount = dec("40625");
  // These four fields differ from the stored row on purpose: if the figures' write carried one of
  // them along, the comparison of whole rows below would show it.
  fo.title = "not written";
  fo.nozzle_id = "n2";
  fo.d_move = testing::store_now();
  fo.unit_price = dec("99");
  const auto later = testing::store_now() + std::chrono::milliseconds(90'250);
  const auto written = update_fueling_figures(db_.store(), fo, later);
  ASSERT_TRUE(written) << written.error().text();
  auto after = stored_row(id);
  EXPECT_EQ(after.volume, dec("3.25"));
  EXPECT_EQ(db_.amount("fueling_order", "amount", id), dec("40625"));
  EXPECT_EQ(after.updated_at, "2026-06-01T08:01:30.250+00:00");
  // The three columns that may change are set back to their old values, so one comparison covers
  // the rest of the row.
  after.volume = before.volume;
  after.amount = before.amount;
  after.updated_at = before.updated_at;
  EXPECT_EQ(after, before) << "only the figures and the stamp change";

  auto missing = fo;
  missing.id = "no-such-row";
  EXPECT_EQ(update_fueling_figures(db_.store(), missing, later).error().kind(), types::AppErrorKind::Database);
  missing.id.reset();
  EXPECT_FALSE(update_fueling_figures(db_.store(), missing, later));
  // The refused writes left no row behind: the one row with a volume is the one inserted above.
  EXPECT_EQ(db_.text("SELECT COUNT(*) FROM fueling_order WHERE volume <> 0"), "1");
}

TEST(FuelingOrderRows, UnknownTextsReadAsTheirFallbacks) {
  // Reading a row does not fail on a bad text. A price that is no number becomes zero, and the
  // lower-case preset type still reads as Volume.
  FuelingOrderRow row;
  row.id = "f1";
  row.preset_type = "volume";
  row.fueling_type = "";
  row.unit_price = "twelve";
  const auto fo = fueling_order_from_model(row);
  EXPECT_EQ(fo.preset_type, PresetType::Volume);
  EXPECT_EQ(fo.fueling_type, records::FuelingType::Regular);
  EXPECT_EQ(fo.unit_price, Decimal());
  row.preset_type = "Amount";
  row.fueling_type = "Kalibr";
  EXPECT_EQ(fueling_order_from_model(row).preset_type, PresetType::Amount);
  EXPECT_EQ(fueling_order_from_model(row).fueling_type, records::FuelingType::Kalibr);
  // This model came from the first set of texts, so writing it back stores "0": the unreadable
  // price text does not survive a round trip.
  const auto written = fueling_order_to_active_model(fo, testing::store_now()).values();
  EXPECT_EQ(written.unit_price, "0");
}

}  // namespace
}  // namespace dorvant::repositories
