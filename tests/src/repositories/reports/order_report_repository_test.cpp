/*
 * Checks the movement and fuelling reports against figures worked out a second time in plain C++.
 * The fixture writes pseudo-random orders, lines and pours to the store and keeps a copy of each
 * in vectors; the tests filter and sum those vectors and compare the results with what the reports
 * return. GoogleTest builds a new fixture for each test, so rows one test adds don't reach
 * another. A rule changed in a report has to be changed in the loops here too, since both sides
 * state it separately.
 */
#include "support/decimal_text.hpp"
#include "repositories/reports/order_report_repository.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <tuple>
#include <random>

#include "tests/src/repositories/order_store_fixture.hpp"

namespace dorvant::repositories {
namespace {

using records::OrderType;
using types::Decimal;
namespace rows = dorvant::testing::rows;

using dorvant::testing::dec;
// The parse result is dereferenced unchecked, so the text must be a valid date-time.
types::UtcTime moved_at(const std::string& text) { return *database::datetime_from_text(text); }

// The month and the minutes are fixed: day_time(3, 9) gives "2026-03-03T09:15:00+00:00". Zero
// padding keeps the width constant, so comparing two of these texts as strings also compares their
// times, which the key paging test needs for its sort.
std::string day_time(int day, int hour) {
  char buf[40];
  std::snprintf(buf, sizeof buf, "2026-03-%02dT%02d:15:00+00:00", day, hour);
  return buf;
}
// The sign is printed apart from the digits because whole units alone would lose it: -50 divides
// to 0 units and 50 cents, and must come out as "-0.50", not "0.50".
std::string money(int cents) {
  char buf[40];
  std::snprintf(buf, sizeof buf, "%s%d.%02d", cents < 0 ? "-" : "", std::abs(cents) / 100, std::abs(cents) % 100);
  return buf;
}

// A seeded month of orders of every type; the test keeps its own copy of every line to
// compute the figures the report must give.
class Reports : public ::testing::Test {
 protected:
  // What the totals need to know of one line. The fuelling flag means that a pour row was written
  // for it, even if that pour is itself marked deleted.
  struct Line {
    std::string order_id;
    OrderType type;
    std::string product_type;
    bool fuelling = false;
    bool line_deleted = false;
    Decimal cost, tax, discount;
  };
  // The days are days of March 2026; an empty one means the date was not set on the stored order.
  struct Order {
    std::string id;
    OrderType type;
    std::optional<int> move_day, received_day;
    bool deleted = false;
  };

  // The fixed seed and the plain modulo give the same rows on every run. Each pick advances the
  // generator, so adding, removing or reordering one changes all the data drawn after it. The
  // braced initialisers below are evaluated left to right, which keeps the draws inside them in a
  // fixed order as well.
  Reports() {
    const char* product_types[] = {"FuelLiquid", "FuelGaseous", "Product", "Service", "Electricity"};
    // Product "p" + i has the type product_types[i]; the lines below rely on this to turn a type
    // back into a product id.
    for (int i = 0; i < 5; ++i)
      db_.put_product("p" + std::to_string(i), std::string("P") + std::to_string(i), product_types[i], "100");
    std::mt19937 rng(17);
    auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
    const OrderType types[] = {OrderType::Income,
                               OrderType::Outcome,
                               OrderType::Sale,
                               OrderType::SaleDispenser,
                               OrderType::ContractSaleDispenser,
                               OrderType::Returns,
                               OrderType::WriteOff};
    int fuelling_no = 0;
    for (int n = 0; n < 120; ++n) {
      Order o{"o" + std::to_string(n), types[pick(7)], std::nullopt, std::nullopt, pick(10) == 0};
      // About one order in eight stays without a move date, and so falls outside every period.
      if (pick(8) != 0) o.move_day = 1 + pick(10);
      // Drawn independently of the move day, so an order can be received before it was moved, or
      // received with no move date at all.
      if (pick(4) == 0) o.received_day = 1 + pick(10);
      orders_.push_back(o);
      // All seeded orders share one creation time, which leaves only their ids to order them when
      // a report sorts by creation.
      auto order = rows::order(o.id, std::string(types::enum_name(o.type))).created_on(day_time(1, 8));
      order.device("till").stamped("x");
      if (o.move_day) order.moved(day_time(*o.move_day, 9));
      if (o.received_day) order.received(day_time(*o.received_day, 9));
      if (o.deleted) order.deleted("x");
      order.insert(db_.store());
      const int lines = 1 + pick(3);
      for (int k = 0; k < lines; ++k) {
        // Costs run from -1000.00 to 48999.99, so some lines are negative and the sums are tested
        // with both signs.
        Line l{o.id,
               o.type,
               product_types[pick(5)],
               false,
               pick(9) == 0,
               dec(money(pick(5000000) - 100000)),
               dec(money(pick(200000))),
               dec(money(pick(50000)))};
        const std::string line_id = o.id + "-l" + std::to_string(k);
        const int product = static_cast<int>(
            std::find(std::begin(product_types), std::end(product_types), l.product_type) - std::begin(product_types));
        auto line = rows::line(line_id, o.id, "p" + std::to_string(product)).price("1").stamped("x");
        line.discount(l.discount.to_string()).cost(l.cost.to_string()).tax(l.tax.to_string());
        if (l.line_deleted) line.deleted("x");
        line.insert(db_.store());
        // The type is tested first, so a pick is spent only on dispenser orders. About a third of
        // their lines get no pour, which gives the totals a case of their own.
        if ((o.type == OrderType::SaleDispenser || o.type == OrderType::ContractSaleDispenser) && pick(3) != 0) {
          l.fuelling = true;
          const int fno = fuelling_no++;
          // Pours 0, 7, 14 and so on are deleted, whatever the state of their line or order.
          fuelling_.push_back({line_id, dec(money(pick(10000))), dec(money(pick(9000000))),
                               std::string("Pour ") + std::to_string(fno), fno % 7 == 0,
                               o.move_day ? std::optional<int>(*o.move_day) : std::nullopt, l.line_deleted});
          // The reference holds only until the next push_back into the vector, which comes no
          // sooner than another line's turn.
          const auto& f = fuelling_.back();
          auto pour = rows::pour("f" + std::to_string(fno), line_id, "n1").title(f.title).created_on(day_time(1, 8));
          pour.volume(f.volume.to_string()).amount(f.amount.to_string()).unit_price("12500").stamped("x");
          // The pour finishes on the order's move day; the received day plays no part here, unlike
          // in the effective date of an order.
          if (f.move_day) pour.finished(day_time(*f.move_day, 9));
          if (f.deleted) pour.deleted("x");
          pour.insert(db_.store());
        }
        // Copied only now, after the pour branch may have set the fuelling flag; an earlier copy
        // would miss it.
        lines_.push_back(l);
      }
    }
  }

  // The reference points into orders_, so it must not be kept across a change to that vector.
  const Order& order_of(const Line& l) const {
    for (const auto& o : orders_)
      if (o.id == l.order_id) return o;
    throw std::logic_error("no order");
  }
  // The received day replaces the move day when both are set, and both bounds are inclusive. For 3
  // to 6, an order moved on day 2 and received on day 5 is in; one moved on day 4 and received on
  // day 9 is out. Without a move day the received day alone doesn't count.
  static bool effective_in(const Order& o, int from, int to) {
    if (!o.move_day) return false;
    const int d = o.received_day.value_or(*o.move_day);
    return d >= from && d <= to;
  }

  struct Fuelling {
    std::string line_id;
    Decimal volume, amount;
    std::string title;
    bool deleted;
    std::optional<int> move_day;
    bool line_deleted;
  };

  testing::OrderStation db_;
  std::vector<Order> orders_;
  std::vector<Line> lines_;
  std::vector<Fuelling> fuelling_;
};

TEST_F(Reports, MovementTotalsMatchTheSeededLines) {
  MovementReportRequest request;
  request.rows = 7;
  // Page 0 is answered as page 1, as the checks on the page number and on the first item further
  // down show.
  request.page = 0;
  request.sort_field = records::OrderColumn::DMove;
  request.filters.d_move =
      records::DateRange{moved_at("2026-03-03T00:00:00+00:00"), moved_at("2026-03-06T23:59:59+00:00")};
  const auto report = movement_report_totals(db_.store(), request, testing::store_now());
  ASSERT_TRUE(report) << report.error().text();

  // Independent figures: live lines of live orders whose effective move date is in the period.
  std::map<std::string, Decimal> e;
  // Indexing the map creates a missing key with a default Decimal, so a kind with no lines in the
  // period compares as zero instead of failing.
  auto add = [&](const std::string& key, const Line& l) {
    e[key + "Sum"] += l.cost;
    e[key + "Tax"] += l.tax;
    e[key + "Discount"] += l.discount;
  };
  // Income is summed twice. These three follow the order's own move day and feed the overall
  // totals, while the "income" keys follow the effective date and feed the totals by type. An
  // income moved on day 4 and received on day 8 counts only here; one moved on day 2 and received
  // on day 4 counts only there.
  Decimal income_sum, income_tax, income_discount;
  for (const auto& l : lines_) {
    const auto& o = order_of(l);
    if (o.deleted || l.line_deleted) continue;
    const bool fuel = l.product_type == "FuelLiquid" || l.product_type == "FuelGaseous";
    if (o.type == OrderType::Income && o.move_day && *o.move_day >= 3 && *o.move_day <= 6) {
      income_sum += l.cost;
      income_tax += l.tax;
      income_discount += l.discount;
    }
    // Must stay below the income sums above, which don't use the effective date.
    if (!effective_in(o, 3, 6)) continue;
    switch (o.type) {
      case OrderType::Income:
        add("income", l);
        add(fuel ? "incomeFuel" : "incomeGoods", l);
        break;
      case OrderType::Outcome:
        add("outcome", l);
        add(fuel ? "outcomeFuel" : "outcomeGoods", l);
        break;
      case OrderType::Sale:
        add("sale", l);
        break;
      case OrderType::Returns:
        add("returns", l);
        break;
      case OrderType::WriteOff:
        add("writeoff", l);
        break;
      case OrderType::SaleDispenser:
        // A dispenser sale without a pour is counted as an ordinary sale.
        add(l.fuelling ? "saleDispenser" : "sale", l);
        break;
      case OrderType::ContractSaleDispenser:
        // Without a pour, a contract line enters no total by type.
        if (l.fuelling) add("contractSale", l);
        break;
    }
  }
  const auto& t = report->meta.totalsByType;
  const std::pair<const char*, const Decimal*> fields[] = {
      {"incomeSum", &t.incomeSum},
      {"incomeTax", &t.incomeTax},
      {"incomeDiscount", &t.incomeDiscount},
      {"outcomeSum", &t.outcomeSum},
      {"outcomeTax", &t.outcomeTax},
      {"saleSum", &t.saleSum},
      {"saleTax", &t.saleTax},
      {"saleDiscount", &t.saleDiscount},
      {"saleDispenserSum", &t.saleDispenserSum},
      {"saleDispenserTax", &t.saleDispenserTax},
      {"returnsSum", &t.returnsSum},
      {"writeoffSum", &t.writeoffSum},
      {"incomeFuelSum", &t.incomeFuelSum},
      {"incomeGoodsSum", &t.incomeGoodsSum},
      {"outcomeFuelSum", &t.outcomeFuelSum},
      {"outcomeGoodsTax", &t.outcomeGoodsTax},
      {"contractSaleSum", &t.contractSaleSum},
      {"contractSaleDiscount", &t.contractSaleDiscount},
  };
  for (const auto& [name, value] : fields) EXPECT_EQ(*value, e[name]) << name;
  // The costs hold their taxes: the money in and out are the costs alone, the tax the part of it.
  const Decimal incoming = e["saleSum"] + e["saleDispenserSum"] + e["outcomeSum"];
  // Takes income by its own move day, not e["incomeSum"]. Contract sales are on neither side of
  // the balance.
  const Decimal outgoing = income_sum + e["returnsSum"] + e["writeoffSum"];
  EXPECT_EQ(report->meta.totalIncoming, incoming);
  EXPECT_EQ(report->meta.totalOutgoing, outgoing);
  EXPECT_EQ(report->meta.totalSum, incoming - outgoing);
  // Signed like the sum: tax on what comes in, less tax on what goes out.
  EXPECT_EQ(report->meta.totalTax,
            e["outcomeTax"] + e["saleTax"] + e["saleDispenserTax"] - income_tax - e["returnsTax"] - e["writeoffTax"]);
  EXPECT_EQ(report->meta.totalDiscount, e["outcomeDiscount"] + e["saleDiscount"] + e["saleDispenserDiscount"] -
                                            income_discount - e["returnsDiscount"] - e["writeoffDiscount"]);

  // The page: live orders in the period, by effective move date.
  std::uint32_t expected_count = 0;
  // Counts orders, not lines, so an order whose lines are all deleted still counts, as does a
  // contract order without a pour.
  for (const auto& o : orders_) expected_count += !o.deleted && effective_in(o, 3, 6) ? 1 : 0;
  EXPECT_EQ(report->count, expected_count);
  EXPECT_EQ(report->page, 1U);
  // Rounds up: 14 orders make 20 / 7 = 2 pages, 15 make 21 / 7 = 3.
  EXPECT_EQ(report->pageCount, (expected_count + 6) / 7);
  ASSERT_EQ(report->items.size(), std::min<std::size_t>(7, expected_count));
  for (std::size_t i = 1; i < report->items.size(); ++i) {
    const auto& a = report->items[i - 1];
    const auto& b = report->items[i];
    // Equal dates are allowed, as many orders share a day. The move date can be dereferenced
    // because the period lets in no order without one.
    EXPECT_LE(a.d_received.value_or(*a.d_move), b.d_received.value_or(*b.d_move));
  }
  request.page = 1;
  EXPECT_EQ(movement_report_totals(db_.store(), request, testing::store_now())->items[0].id, report->items[0].id);
  // Past the last page the items run out, but the count and totals still describe the whole
  // selection.
  request.page = 1000;
  const auto beyond = movement_report_totals(db_.store(), request, testing::store_now());
  EXPECT_TRUE(beyond->items.empty());
  EXPECT_EQ(beyond->count, expected_count);
  EXPECT_EQ(beyond->meta.totalSum, report->meta.totalSum);
  EXPECT_EQ(report->meta.contractIncome, Decimal());
}

TEST_F(Reports, FiltersNarrowEveryFigureAndContractsAddTheirIncome) {
  // Of the contracts below only k-price and k-limit may count. Each of the others would show in
  // the result: the draft or the February one would add 7, the deleted payment 300, and taking
  // k-limit at what is left would give 2250.
  db_.put_contract("k-price", "0", "0", "Active", "2026-03-04T10:00:00+00:00", "1000");
  // Signed without a stored price (by an earlier version): what was paid for it counts, not
  // what is left of its limit and quota (500 + 60 × 12.5 after 40 were poured).
  db_.put_contract("k-limit", "0", "0", "Active", "2026-03-05T10:00:00+00:00", "", "500");
  db_.put_product("p-cp", "Diesel", "FuelLiquid", "12.5");
  db_.put_contract_product("cp1", "k-limit", "p-cp", "60", "0", "Volume");
  rows::contract_payment("pay-1", "k-limit").summ("1000").insert(db_.store());
  rows::contract_payment("pay-2", "k-limit").summ("750").insert(db_.store());
  rows::contract_payment("pay-gone", "k-limit").summ("300").deleted("2026-03-06T10:00:00+00:00").insert(db_.store());
  db_.put_contract("k-draft", "0", "0", "Draft", "2026-03-05T10:00:00+00:00", "7");
  db_.put_contract("k-old", "0", "0", "Active", "2026-02-05T10:00:00+00:00", "7");

  MovementReportRequest request;
  request.rows = 0;  // served as one row a page
  request.sort_field = records::OrderColumn::Summ;
  request.filters.order_type = OrderType::Sale;
  request.filters.d_move =
      records::DateRange{moved_at("2026-03-01T00:00:00+00:00"), moved_at("2026-03-31T00:00:00+00:00")};
  const auto report = movement_report_totals(db_.store(), request, testing::store_now());
  ASSERT_TRUE(report) << report.error().text();
  // The order type filter leaves contract income alone, although it empties the totals of the
  // other order types.
  EXPECT_EQ(report->meta.contractIncome, dec("2750"));  // 1000 + 1000 + 750
  EXPECT_EQ(report->limit, 0U);
  EXPECT_LE(report->items.size(), 1U);
  const auto& t = report->meta.totalsByType;
  EXPECT_EQ(t.incomeSum, Decimal());
  EXPECT_EQ(t.saleDispenserSum, Decimal());
  EXPECT_EQ(t.contractSaleSum, Decimal());
  for (const auto& o : report->items) EXPECT_EQ(o.order_type, OrderType::Sale);

  // Clearing the filters drops the period too, so orders without a move date are now expected as
  // well.
  request.filters = {};
  request.filters.include_deleted = true;
  request.rows = 500;
  const auto everything = movement_report_totals(db_.store(), request, testing::store_now());
  std::uint32_t live = 0;
  for (const auto& o : orders_) live += o.deleted ? 0 : 1;
  // Deleted orders stay out even with include_deleted set.
  EXPECT_EQ(everything->count, live);
  // The contracts are still in the store, but without a period none of their income is reported.
  EXPECT_EQ(everything->meta.contractIncome, Decimal());

  request.filters.company = "%";
  EXPECT_EQ(movement_report_totals(db_.store(), request, testing::store_now())->count, 0U);  // no order has a client
}

// Pages in the order of creation follow one another by key; the count and the totals read for the
// first page serve the next ones only while nothing was written, on any connection.
TEST_F(Reports, PagesFollowByKeyAndFiguresHoldOnlyWhileTheDataStands) {
  // Some orders share a creation time: their ids order them.
  for (int n = 0; n < 30; ++n) {
    // Three creation times with ten orders each, all later than the seeded ones. The ids sort as
    // text, so "late10" comes before "late2".
    auto order = rows::order("late" + std::to_string(n), "Sale").created_on(day_time(2, 8 + n % 3));
    order.device("till").stamped("x").moved(day_time(4, 9)).insert(db_.store());
    rows::line("late" + std::to_string(n) + "-l", "late" + std::to_string(n), "p2")
        .price("1")
        .cost("10")
        .tax("1")
        .stamped("x")
        .insert(db_.store());
  }
  struct Created {
    std::string at, id;
  };
  std::vector<Created> expected;
  // No move date is asked for, because the requests in the loop below carry no filters.
  for (const auto& o : orders_)
    if (!o.deleted) expected.push_back({day_time(1, 8), o.id});
  for (int n = 0; n < 30; ++n) expected.push_back({day_time(2, 8 + n % 3), "late" + std::to_string(n)});
  for (const auto order : {records::SortOrder::Desc, records::SortOrder::Asc}) {
    auto sorted = expected;
    // Descending reverses the whole pair, ids included, so it is the exact mirror of ascending.
    std::ranges::sort(sorted, [&](const Created& a, const Created& b) {
      const auto ka = std::tie(a.at, a.id);
      const auto kb = std::tie(b.at, b.id);
      return order == records::SortOrder::Desc ? kb < ka : ka < kb;
    });
    MovementReportRequest request;
    request.rows = 9;
    request.sort_field = records::OrderColumn::DCreated;
    request.sort_order = order;
    std::vector<std::string> read;
    // Ends at the first empty page, so it depends on a page past the end having no items. The
    // count is checked before the break, and so on that empty page too.
    for (request.page = 1;; ++request.page) {
      const auto page = movement_report_totals(db_.store(), request, testing::store_now());
      ASSERT_TRUE(page) << page.error().text();
      EXPECT_EQ(page->count, sorted.size());
      if (page->items.empty()) break;
      for (const auto& o : page->items) read.push_back(*o.id);
    }
    std::vector<std::string> want;
    for (const auto& c : sorted) want.push_back(c.id);
    EXPECT_EQ(read, want) << "every order once, in (created, id) order";
    // A page asked for without its predecessor is the same page.
    request.page = 4;
    const auto fourth = movement_report_totals(db_.store(), request, testing::store_now());
    ASSERT_TRUE(fourth);
    ASSERT_FALSE(fourth->items.empty());
    // Three pages of nine come before it, so page 4 starts at index 27. The 30 orders added above
    // guarantee that it exists.
    EXPECT_EQ(*fourth->items.front().id, want[27]);
  }

  MovementReportRequest request;
  request.rows = 9;
  request.page = 1;
  request.sort_field = records::OrderColumn::DCreated;
  request.filters.d_move =
      records::DateRange{moved_at("2026-03-04T00:00:00+00:00"), moved_at("2026-03-04T23:59:59+00:00")};
  // All 30 added orders moved on day 4, so the selection fills at least the three pages read
  // below.
  const auto first = movement_report_totals(db_.store(), request, testing::store_now());
  ASSERT_TRUE(first) << first.error().text();
  request.page = 2;
  const auto second = movement_report_totals(db_.store(), request, testing::store_now());
  ASSERT_TRUE(second);
  EXPECT_EQ(second->count, first->count);
  EXPECT_EQ(second->meta.totalSum, first->meta.totalSum);

  // A sale written through the store (the pool's own connection) shows on the next page.
  rows::order("new-1", "Sale")
      .created_on(day_time(4, 7))
      .device("till")
      .stamped("x")
      .moved(day_time(4, 9))
      .insert(db_.store());
  rows::line("new-1-l", "new-1", "p2").price("1").cost("5").tax("0.5").stamped("x").insert(db_.store());
  request.page = 3;
  const auto third = movement_report_totals(db_.store(), request, testing::store_now());
  ASSERT_TRUE(third);
  EXPECT_EQ(third->count, first->count + 1);
  // Only the cost moves the sum; the tax of 0.5 is already within the 5 and shows in the tax total
  // alone.
  EXPECT_EQ(third->meta.totalSum, first->meta.totalSum + dec("5"));
  EXPECT_EQ(third->meta.totalTax, first->meta.totalTax + dec("0.5"));

  // A write through a connection of its own, too.
  {
    // The block ends this connection's scope before the report is read again.
    auto other = db_.open_connection();
    other->exec("UPDATE order_items SET cost = 7 WHERE id = 'new-1-l'");
  }
  request.page = 1;
  const auto again = movement_report_totals(db_.store(), request, testing::store_now());
  ASSERT_TRUE(again);
  // The line's cost went from 5 to 7, so the difference from the first reading is 7, not 12. Page
  // 1 was already read before both writes, so figures kept from then would show no difference.
  EXPECT_EQ(again->meta.totalSum, first->meta.totalSum + dec("7"));
}

TEST_F(Reports, FuellingLinesPageThroughLiveFuellingOrders) {
  FuelingLinesRequest request;
  request.rows = 5;
  request.sort_field = records::FuelingOrderColumn::Volume;
  request.sort_order = records::SortOrder::Desc;
  const auto page = get_fueling_order_items_paged(db_.store(), request, testing::store_now());
  ASSERT_TRUE(page) << page.error().text();
  Decimal volume, amount;
  std::uint32_t live = 0;
  for (const auto& f : fuelling_) {
    // Only the pour's own mark takes it out; a pour under a deleted line or order is still
    // expected.
    if (f.deleted) continue;
    ++live;
    volume += f.volume;
    amount += f.amount;
  }
  EXPECT_EQ(page->count, live);
  EXPECT_EQ(page->meta.totalVolume, volume);
  EXPECT_EQ(page->meta.totalAmount, amount);
  // Fatal, because the checks below index into the items.
  ASSERT_EQ(page->items.size(), 5U);
  for (std::size_t i = 1; i < page->items.size(); ++i)
    EXPECT_GE(page->items[i - 1].fueling_order->volume, page->items[i].fueling_order->volume);
  ASSERT_TRUE(page->items[0].product);

  request.filters.title = "Pour 1_";  // "_" matches one character: Pour 10 .. Pour 19
  request.filters.d_move =
      records::DateRange{moved_at("2026-03-01T00:00:00+00:00"), moved_at("2026-03-31T00:00:00+00:00")};
  const auto narrowed = get_fueling_order_items_paged(db_.store(), request, testing::store_now());
  // Seven characters starting with "Pour 1" leave out "Pour 1" itself and "Pour 100". The period
  // covers every seeded day, so it drops only pours that have no finish date.
  std::uint32_t expected = 0;
  for (const auto& f : fuelling_)
    expected += !f.deleted && f.move_day && f.title.size() == 7 && f.title.rfind("Pour 1", 0) == 0 ? 1 : 0;
  EXPECT_EQ(narrowed->count, expected);

  request.filters = {};
  // Every seeded pour is on nozzle "n1", so nothing matches; an empty result has 0 pages, not 1.
  request.filters.nozzle_id = "none";
  const auto empty = get_fueling_order_items_paged(db_.store(), request, testing::store_now());
  EXPECT_EQ(empty->count, 0U);
  EXPECT_EQ(empty->pageCount, 0U);
  EXPECT_EQ(empty->meta.totalVolume, Decimal());
  EXPECT_TRUE(empty->items.empty());
}

}  // namespace
}  // namespace dorvant::repositories
