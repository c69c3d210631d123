/*
 * Drives the operations that change the in-memory dispenser map and its nozzle-to-dispenser index
 * through a CommandContext, then reads both back to see that they agree. Small builders make the
 * records, and the station fixture supplies the context, a clock moved by hand and a desktop that
 * records events. The price tests follow one product through nozzle, tank and product, first by a
 * direct update and then by a price whose start time arrives. Expected event counts show when the
 * screens are told.
 */
#include "station/dispenser_ops.hpp"

#include <gtest/gtest.h>

#include "station/port_reload.hpp"
#include "src/station/station_fixture.hpp"

namespace dorvant::station {
namespace {

// Without a product the nozzle has no tank at all, which gives the price tests a nozzle they have
// to pass over. The product name "old" is a marker: it survives exactly where an update did not
// reach.
records::NozzleEntity nozzle(std::string id, std::string dispenser, std::optional<std::string> product = std::nullopt) {
  records::NozzleEntity n;
  n.id = std::move(id);
  n.dispenser_id = std::move(dispenser);
  if (product) {
    n.tank.emplace();
    n.tank->product.emplace();
    n.tank->product->id = product;
    n.tank->product->name = "old";
  }
  return n;
}

records::DispenserEntity dispenser(std::string id, std::vector<records::NozzleEntity> nozzles) {
  records::DispenserEntity d;
  d.id = std::move(id);
  d.nozzles = std::move(nozzles);
  return d;
}

// An unknown dispenser and one without nozzles both give an empty list, so tests that care about
// the difference also ask the map itself. A nozzle without an id shows as "-".
std::vector<std::string> nozzle_ids(const CommandContext& ctx, const std::string& dispenser_id) {
  std::vector<std::string> out;
  const auto d = ctx.dispensers().get(dispenser_id);
  if (!d) return out;
  for (const auto& n : d->nozzles) out.push_back(n.id.value_or("-"));
  return out;
}

TEST(DispenserOpsTest, UpsertsAndRemovalsKeepTheMapAndIndexInStep) {
  testing::Station station;
  const auto ctx = station.context();
  // The counter is read without a context, so its value at this point is not assumed to be zero;
  // the test compares the difference at the end.
  const auto generation = port_reload_generation();
  ASSERT_TRUE(upsert_dispenser(ctx, dispenser("d1", {nozzle("n1", "d1"), nozzle("n2", "d1")})));
  EXPECT_EQ(find_dispenser_by_nozzle(ctx, "n2").value()->id, "d1");

  // Replaced whole, runtime fields included; the dropped nozzle still points at d1.
  auto replacement = dispenser("d1", {nozzle("n1", "d1")});
  replacement.selected_nozzle_id = "n1";
  ASSERT_TRUE(upsert_dispenser(ctx, replacement));
  EXPECT_EQ(ctx.dispensers().get("d1")->selected_nozzle_id, "n1");
  EXPECT_TRUE(find_dispenser_by_nozzle(ctx, "n2"));

  auto moved = nozzle("n1", "d1");
  moved.address = 7;
  ASSERT_TRUE(upsert_nozzle_in_dispenser(ctx, nozzle("n3", "d1")));
  // n1 is already listed, so it is replaced in its place and not appended: the order stays n1, n3
  // although n3 was added before this call, and the first entry now has address 7.
  ASSERT_TRUE(upsert_nozzle_in_dispenser(ctx, moved));
  EXPECT_EQ(nozzle_ids(ctx, "d1"), (std::vector<std::string>{"n1", "n3"}));
  EXPECT_EQ(ctx.dispensers().get("d1")->nozzles[0].address, 7);

  ASSERT_TRUE(upsert_nozzle_in_dispenser(ctx, nozzle("n9", "absent")));  // only the index changes
  EXPECT_FALSE(ctx.dispensers().contains("absent"));
  EXPECT_EQ(ctx.nozzle_index().copy().at("n9"), "absent");

  remove_nozzle_from_dispenser(ctx, "n3");
  EXPECT_EQ(nozzle_ids(ctx, "d1"), (std::vector<std::string>{"n1"}));
  EXPECT_FALSE(find_dispenser_by_nozzle(ctx, "n3"));
  // An unknown nozzle id is accepted quietly, yet it still counts as a change for the reload total
  // below.
  remove_nozzle_from_dispenser(ctx, "nowhere");

  // Index entries go by the dispenser they name, not by the nozzles the record lists. n2 left the
  // list when d1 was replaced, but its entry still named d1, so it has to disappear here too.
  remove_dispenser(ctx, "d1");
  EXPECT_FALSE(ctx.dispensers().contains("d1"));
  EXPECT_FALSE(find_dispenser_by_nozzle(ctx, "n1"));
  EXPECT_FALSE(find_dispenser_by_nozzle(ctx, "n2"));
  EXPECT_EQ(ctx.nozzle_index().copy().size(), 1u);  // n9 names another dispenser

  // Eight calls: two dispenser upserts, three nozzle upserts (n3, n1, n9), two nozzle removals
  // (n3, nowhere) and one dispenser removal.
  EXPECT_EQ(port_reload_generation() - generation, 8u) << "every change requests a reload";
}

TEST(DispenserOpsTest, RecordsWithoutIdsAreRefusedWithoutChanges) {
  testing::Station station;
  const auto ctx = station.context();
  auto no_id = dispenser("x", {nozzle("n1", "x")});
  // The nozzle inside is complete and names x, so the empty index at the end shows that the
  // refusal comes before the nozzles are indexed.
  no_id.id.reset();
  EXPECT_EQ(upsert_dispenser(ctx, no_id).error(), types::AppError::General("dispenser.id cannot be None"));
  auto bare = nozzle("n1", "x");
  bare.id.reset();
  EXPECT_EQ(upsert_nozzle_in_dispenser(ctx, bare).error(), types::AppError::General("nozzle.id cannot be None"));
  EXPECT_TRUE(ctx.nozzle_index().copy().empty());
  EXPECT_TRUE(list_dispensers(ctx).empty());
}

TEST(DispenserOpsTest, PriceReachesEveryTankOfTheProductAndIsAnnouncedOnce) {
  testing::Station station;
  const auto ctx = station.context();
  ASSERT_TRUE(
      upsert_dispenser(ctx, dispenser("d1", {nozzle("n1", "d1", "p1"), nozzle("n2", "d1", "p2"), nozzle("n3", "d1")})));
  ASSERT_TRUE(upsert_dispenser(ctx, dispenser("d2", {nozzle("n4", "d2", "p1")})));
  records::ProductEntity product;
  product.id = "p1";
  product.name = "AI-92";
  // One call covers both dispensers: n1 and n4 hold p1 and take the new name, n2 holds p2 and
  // keeps "old", and n3 still has no tank afterwards.
  apply_price_to_dispensers(ctx, product);
  EXPECT_EQ(ctx.dispensers().get("d1")->nozzles[0].tank->product->name, "AI-92");
  EXPECT_EQ(ctx.dispensers().get("d1")->nozzles[1].tank->product->name, "old");
  EXPECT_FALSE(ctx.dispensers().get("d1")->nozzles[2].tank);
  EXPECT_EQ(ctx.dispensers().get("d2")->nozzles[0].tank->product->name, "AI-92");
  // No tank holds this product, yet it is announced as well. The two events below are therefore
  // one for each call, not one for each tank or dispenser changed.
  product.id = "unused";
  apply_price_to_dispensers(ctx, product);
  const auto events = station.desktop().events();
  ASSERT_EQ(events.size(), 2u);
  EXPECT_TRUE(events[0].second.starts_with(R"({"ProductUpdated":{"id":"p1","name":"AI-92")")) << events[0].second;
  EXPECT_TRUE(events[1].second.starts_with(R"({"ProductUpdated":{"id":"unused")")) << events[1].second;
}

// The text must be a valid decimal, since the parse result is dereferenced unchecked. Each price
// belongs to p1.
records::PriceEntity price(std::string_view value, types::UtcTime start,
                           records::PriceType type = records::PriceType::Sale) {
  records::PriceEntity p;
  p.product_id = "p1";
  p.start_time = start;
  p.value = *types::Decimal::parse(value);
  p.price_type = type;
  return p;
}

// A price dated to start later stands on the product's record from its save; the running
// dispensers take it at its start, the sale priced from it at once and the ticker's pass
// changing the map and telling the screens once.
TEST(DispenserOpsTest, APriceDatedToStartLaterTakesEffectAtItsStart) {
  testing::Station station;
  const auto ctx = station.context();
  const auto t0 = station.clock().now_utc();
  auto n1 = nozzle("n1", "d1", "p1");
  auto& product = *n1.tank->product;
  product.prices = {price("100", t0 - std::chrono::hours(24)),
                    price("80", t0 - std::chrono::hours(24), records::PriceType::Income),
                    price("120", t0 + std::chrono::seconds(60)), price("150", t0 + std::chrono::seconds(30))};
  // The last row is the 150 one, due at 30 s. Being deleted, it must not take effect when the
  // clock passes its start.
  product.prices.back().deleted_at = "2026-01-01T00:00:00Z";
  product.sale_price = *types::Decimal::parse("100");
  product.income_price = *types::Decimal::parse("80");
  // Copied only after the prices are filled in, so d2 holds the same p1 record as d1 and both have
  // to change in the same pass.
  auto n4 = n1;
  n4.id = "n4";
  n4.dispenser_id = "d2";
  ASSERT_TRUE(upsert_dispenser(ctx, dispenser("d1", {n1, nozzle("n2", "d1", "p2"), nozzle("n3", "d1")})));
  ASSERT_TRUE(upsert_dispenser(ctx, dispenser("d2", {n4})));
  station.desktop().clear();
  // Looks at the first nozzle only, so the p1 nozzle has to stay first in each dispenser's list.
  auto sale_price_of = [&](const std::string& dispenser_id) {
    return ctx.dispensers().get(dispenser_id)->nozzles[0].tank->product->sale_price.to_string();
  };

  EXPECT_TRUE(apply_started_prices(ctx).empty());
  // Prices a nozzle for a given moment without the map or the station clock. That is why 120 can
  // be asked for at 60 s while the map still holds 100.
  auto priced_at = [](const records::NozzleEntity& n, types::UtcTime at) {
    return nozzle_priced_at(n, at).tank->product->sale_price.to_string();
  };
  EXPECT_EQ(priced_at(n1, t0), "100");
  station.clock().advance(std::chrono::seconds(45));
  EXPECT_TRUE(apply_started_prices(ctx).empty()) << "a deleted price never starts";
  EXPECT_EQ(priced_at(n1, t0 + std::chrono::seconds(60)), "120");
  EXPECT_EQ(priced_at(n1, t0 + std::chrono::seconds(59)), "100");
  auto unpriced = nozzle("n2", "d1", "p2");
  unpriced.tank->product->sale_price = *types::Decimal::parse("9");
  EXPECT_EQ(priced_at(unpriced, t0), "9") << "a record with no prices keeps its own";
  EXPECT_TRUE(station.desktop().events().empty());

  // 45 s and 15 s make 60 s, exactly the start of the 120 price: a start time counts as reached at
  // its own instant.
  station.clock().advance(std::chrono::seconds(15));
  const auto changed = apply_started_prices(ctx);
  // Two dispensers changed but the product is returned once, and the single event below follows
  // the same rule.
  ASSERT_EQ(changed.size(), 1u);
  EXPECT_EQ(changed[0].sale_price.to_string(), "120");
  EXPECT_EQ(sale_price_of("d1"), "120");
  EXPECT_EQ(sale_price_of("d2"), "120");
  EXPECT_EQ(ctx.dispensers().get("d1")->nozzles[0].tank->product->income_price.to_string(), "80");
  EXPECT_EQ(ctx.dispensers().get("d1")->nozzles[1].tank->product->name, "old");
  const auto events = station.desktop().events();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_TRUE(events[0].second.starts_with(R"({"ProductUpdated":{"id":"p1")")) << events[0].second;
  EXPECT_NE(events[0].second.find(R"("sale_price":120)"), std::string::npos) << events[0].second;
  // A second pass at the same time finds the sale price already at 120 and reports nothing, so a
  // repeating ticker does not announce it again.
  EXPECT_TRUE(apply_started_prices(ctx).empty());
}

}  // namespace
}  // namespace dorvant::station
