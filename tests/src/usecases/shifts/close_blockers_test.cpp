/*
 * Checks which dispensers and orders keep a shift from being closed. compute_close_blockers gets
 * both lists and returns one entry per obstacle, with pouring dispensers ahead of orders. The
 * helpers build small dispensers and orders whose nozzle ids link the two, and the table compares
 * the result as JSON, which also pins the field names and nulls.
 */
#include "usecases/shifts/close_blockers.hpp"

#include <gtest/gtest.h>

namespace dorvant::usecases {
namespace {

using namespace records;

// The dispenser gets a single nozzle. Its id is what an order refers to, while its address is the
// number shown in a blocker.
DispenserEntity dispenser(std::string id, std::string name, std::string nozzle_id, std::uint8_t address,
                          bool pouring = false) {
  DispenserEntity d;
  d.id = std::move(id);
  d.name = std::move(name);
  NozzleEntity n;
  n.id = std::move(nozzle_id);
  n.address = address;
  d.nozzles.push_back(n);
  d.fueling_state.start = pouring;
  return d;
}

// Without a nozzle id the item is shop goods; with one it is a fuelling, open until d_move is set.
// summ must be a readable decimal, as the parse result is used unchecked.
OrderEntity order(std::string id, OrderType type, const char* summ, std::optional<std::string> nozzle_id = {},
                  bool fuelling_done = false) {
  OrderEntity o;
  o.id = std::move(id);
  o.order_type = type;
  o.summ = *types::Decimal::parse(summ);
  OrderItemEntity item;
  if (nozzle_id) {
    FuelingOrderEntity f;
    f.nozzle_id = *nozzle_id;
    // The value of the time does not matter here, only that one is present.
    if (fuelling_done) f.d_move = types::UtcTime{};
    item.fueling_order = f;
  }
  o.items.push_back(item);
  return o;
}

std::string render(const std::vector<ShiftCloseBlocker>& blockers) { return types::write_json(blockers); }

TEST(CloseBlockers, RulesAsATable) {
  struct Case {
    const char* what;
    std::vector<DispenserEntity> dispensers;
    std::vector<OrderEntity> orders;
    std::string expect;
  };
  auto idle = dispenser("d1", "TRK-1", "n1", 3);
  auto busy = dispenser("d1", "TRK-1", "n1", 3, true);
  // A dispenser that is settling counts as pouring although its start flag is off.
  auto settling = idle;
  settling.settling = SettlingState{};
  auto no_items = order("o9", OrderType::Sale, "5");
  no_items.items.clear();
  // While a dispenser pours, the open order on its nozzle adds no second entry. Once the pour has
  // ended the same order is reported as FuelingOpen, and after the fuelling is finished as Unpaid.
  // Goods worth 0, stock movements and an order without items do not block.
  const std::vector<Case> cases{
      {"at rest", {idle}, {}, "[]"},
      {"pouring, no order",
       {busy},
       {},
       R"([{"reason":"Pouring","dispenser":"TRK-1","nozzle":null,"order_id":null,"summ":0.0}])"},
      {"settling",
       {settling},
       {},
       R"([{"reason":"Pouring","dispenser":"TRK-1","nozzle":null,"order_id":null,"summ":0.0}])"},
      {"pouring for its own order",
       {busy},
       {order("o1", OrderType::SaleDispenser, "30", "n1")},
       R"([{"reason":"Pouring","dispenser":"TRK-1","nozzle":null,"order_id":null,"summ":0.0}])"},
      {"fuelling open, pour ended",
       {idle},
       {order("o1", OrderType::SaleDispenser, "30", "n1")},
       R"([{"reason":"FuelingOpen","dispenser":"TRK-1","nozzle":3,"order_id":"o1","summ":30.0}])"},
      {"fuelling open, unknown nozzle",
       {idle},
       {order("o1", OrderType::SaleDispenser, "30", "n-x")},
       R"([{"reason":"FuelingOpen","dispenser":null,"nozzle":null,"order_id":"o1","summ":30.0}])"},
      {"shop goods unpaid",
       {},
       {order("o2", OrderType::Sale, "12.50")},
       R"([{"reason":"Unpaid","dispenser":null,"nozzle":null,"order_id":"o2","summ":12.5}])"},
      {"shop goods for nothing", {}, {order("o2", OrderType::Sale, "0")}, "[]"},
      {"finished fuelling unpaid",
       {idle},
       {order("o3", OrderType::ContractSaleDispenser, "30", "n1", true)},
       R"([{"reason":"Unpaid","dispenser":"TRK-1","nozzle":3,"order_id":"o3","summ":30.0}])"},
      {"never blocking",
       {},
       {order("a", OrderType::Income, "5"), order("b", OrderType::Outcome, "5"), order("c", OrderType::WriteOff, "5"),
        no_items},
       "[]"},
  };
  for (const auto& c : cases) EXPECT_EQ(render(compute_close_blockers(c.dispensers, c.orders)), c.expect) << c.what;
}

// An unpaid return blocks just as a sale does, so two pours and two orders give four entries.
TEST(CloseBlockers, PouringFirstThenOrdersInTheirOrder) {
  auto blockers = compute_close_blockers({dispenser("d1", "A", "n1", 1, true), dispenser("d2", "B", "n2", 2, true)},
                                         {order("o1", OrderType::Sale, "1"), order("o2", OrderType::Returns, "2")});
  ASSERT_EQ(blockers.size(), 4u);
  EXPECT_EQ(blockers[0].dispenser, "A");
  EXPECT_EQ(blockers[1].dispenser, "B");
  EXPECT_EQ(blockers[2].order_id, "o1");
  EXPECT_EQ(blockers[3].order_id, "o2");
}

}  // namespace
}  // namespace dorvant::usecases
