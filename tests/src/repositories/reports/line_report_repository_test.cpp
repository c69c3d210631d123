/*
 * Compares the line reports and order line lists with answers worked out in plain C++. Before each
 * test the fixture stores 40 orders with their lines, pours and taxes, and keeps its own copy of
 * what it wrote in lines_ and taxes_. A test filters and sums that copy with loops of its own,
 * runs the query on conn_, and compares ids, totals, order and paging. A change to the seed must
 * therefore reach both the stored row and the copy.
 */
#include "repositories/reports/line_report_repository.hpp"
#include "repositories/orders/line_list_repository.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "entity/all_tables.hpp"
#include "entity/crud.hpp"
#include "database/statement_exec.hpp"
#include "tests/src/repositories/reports/model_rows_test_base.hpp"

namespace dorvant::repositories {
namespace {

using types::Decimal;
using types::UtcTime;

// Unwraps the parse result unchecked, so the text must be a valid decimal.
Decimal D(const std::string& text) { return *Decimal::parse(text); }
// Times in these tests are minutes from one fixed instant. That instant is 20:26:40 UTC, so 8 * 60
// means eight hours after it and not eight in the morning.
UtcTime at(std::int64_t minute) { return *UtcTime::from_unix(1'780'000'000 + minute * 60); }
// Uses the store's own text form, so the result can be compared directly with date bounds and
// returned dates.
std::string text_at(std::int64_t minute) { return database::datetime_to_text(at(minute)); }

// One seeded order line as the test itself knows it.
struct Line {
  std::string id, order_id, order_type, product, product_name;
  std::optional<std::string> client;
  // Minutes as taken by at(), like moved, received and poured.
  std::int64_t created = 0;
  std::optional<std::int64_t> moved, received;
  bool order_deleted = false, line_deleted = false;
  Decimal count, price, cost, discount;
  std::optional<std::string> nozzle;   // the nozzle of its live fuelling order
  std::optional<std::int64_t> poured;  // the fuelling order's move minute
  bool contract = false;
  // The date the sold-line reports go by: the received date if there is one, else the move date,
  // but nothing for an order that has not moved. Order 10 moved at 795 and was received at 200, so
  // it counts at 200. Order 31 has a received date but no move, so it has no effective date.
  std::optional<std::int64_t> effective() const { return moved ? (received ? received : moved) : std::nullopt; }
};

class LineReportTest : public testing::ModelRowsTest {
 protected:
  // GoogleTest builds a new fixture for each test, so each one starts from the same rows and the
  // same copy.
  LineReportTest() { seed(); }

  void seed() {
    put<entity::units::Entity>({.id = "u1", .name = "Litre", .short_name = "l"});
    put<entity::groups::Entity>({.id = "g1", .group_type = "Product", .name = "Fuel"});
    // p2 names a unit and a group that have no rows. Its lines must still appear in the reports,
    // with those names empty, so a query that required a match would lose them.
    const std::vector<std::tuple<std::string, std::string, std::string, std::string>> products = {
        {"p1", "AI-92", "u1", "g1"}, {"p2", "Cola Zero", "u-gone", "g-gone"}, {"p3", "Diesel_X", "u1", "g1"}};
    for (const auto& [id, name, unit, group] : products) {
      entity::products::Model p;
      p.id = id;
      p.name = name;
      p.short_name = name.substr(0, 3);
      p.product_type = "Product";
      p.unit_id = unit;
      p.group_id = group;
      p.bar_code = "bc-" + id;
      p.article = "art-" + id;
      put<entity::products::Entity>(p);
    }
    for (const auto& [id, name] :
         std::vector<std::pair<std::string, std::string>>{{"c1", "Alpha LLC"}, {"c2", "Бета"}}) {
      entity::clients::Model c;
      c.id = id;
      c.client_type = "Juridical";
      c.name = name;
      c.login = "login-" + id;
      put<entity::clients::Entity>(c);
    }
    put<entity::users::Entity>({.id = "usr1", .full_name = "First Opener", .username = "first"});
    put<entity::users::Entity>({.id = "usr2", .full_name = "Second Opener", .username = "second"});
    // s1 08:00–20:00, s2 from 09:00 open, s3 from 10:00 deleted.
    const auto shift = [&](std::string id, std::int64_t open, std::optional<std::int64_t> close, std::string user,
                           bool deleted) {
      entity::shifts::Model s;
      s.id = std::move(id);
      s.d_open = at(open);
      if (close) s.d_close = at(*close);
      s.user_open_id = std::move(user);
      if (deleted) s.deleted_at = "2026-01-01T00:00:00+00:00";
      put<entity::shifts::Entity>(s);
    };
    shift("s1", 8 * 60, 20 * 60, "usr1", false);
    shift("s2", 9 * 60, std::nullopt, "usr2", false);
    shift("s3", 10 * 60, std::nullopt, "usr1", true);
    put<entity::dispensers::Entity>({.id = "d1", .name = "Pump 1"});
    // The dispenser is deleted while its nozzle n2 stays live. The two reports differ here: the
    // sold-line page leaves the dispenser name out, the pour journal still shows it.
    entity::dispensers::Model gone{.id = "d2", .name = "Old pump"};
    gone.deleted_at = "2026-01-01T00:00:00+00:00";
    put<entity::dispensers::Entity>(gone);
    // Tank t1 feeds n1 and n3, and t2 feeds n2, so tests express "tank t1" as any nozzle other
    // than n2.
    put<entity::nozzles::Entity>({.id = "n1", .dispenser_id = "d1", .address = 1, .tank_id = "t1"});
    put<entity::nozzles::Entity>({.id = "n2", .dispenser_id = "d2", .address = 2, .tank_id = "t2"});
    put<entity::nozzles::Entity>({.id = "n3", .dispenser_id = "d1", .address = 3, .tank_id = "t1"});

    // Orders every 37 minutes from 07:00; a deterministic mix of every case.
    const std::vector<std::string> types = {"Sale", "SaleDispenser", "Income", "Returns", "ContractSaleDispenser"};
    // A fixed start makes each run produce the same figures. The state is unsigned, so overflow
    // wraps by definition; the low 8 bits are dropped and the result lies in 0 to 999. One extra
    // call shifts all later values.
    std::uint32_t seed = 7;
    const auto next = [&] { return seed = seed * 1103515245u + 12345u, (seed >> 8) % 1000; };
    // The remainders use different divisors so that the special cases overlap in varied ways.
    // Created minutes run from 420 for order 0 to 1863 for order 39, and orders 4, 13, 22 and 31
    // stay unmoved.
    for (int o = 0; o < 40; ++o) {
      const std::string order_id = "o" + std::to_string(o);
      Line base;
      base.order_id = order_id;
      base.order_type = types[o % types.size()];
      base.created = 7 * 60 + o * 37;
      if (o % 9 != 4) base.moved = base.created + 5;
      if (o % 7 == 3) base.received = base.created - 600 + o;  // received earlier than moved
      // Orders 12, 25 and 38 are deleted, but their lines keep their own flag. That separates
      // queries that look at the order's deletion from those that look only at the line's.
      base.order_deleted = o % 13 == 12;
      if (o % 4 != 1) base.client = o % 3 == 0 ? "c2" : "c1";
      entity::orders::Model order;
      order.id = order_id;
      order.order_type = base.order_type;
      order.d_created = at(base.created);
      if (base.moved) order.d_move = at(*base.moved);
      if (base.received) order.d_received = at(*base.received);
      if (base.client) order.client_id = base.client;
      if (o % 5 == 0) order.comment = "note " + order_id;
      if (base.order_deleted) order.deleted_at = "2026-01-01T00:00:00+00:00";
      put<entity::orders::Entity>(order);
      // Orders have one, two or three lines in turn, 79 in all, well below the 1000 rows the tests
      // ask for when they want everything on one page. Products rotate along the lines: order 2
      // holds p3, p1 and p2.
      for (int i = 0; i < 1 + o % 3; ++i) {
        Line line = base;
        line.id = order_id + "-" + std::to_string(i);
        line.product = "p" + std::to_string(1 + (o + i) % 3);
        line.product_name = line.product == "p1" ? "AI-92" : line.product == "p2" ? "Cola Zero" : "Diesel_X";
        line.count = D(std::to_string(next()) + "." + std::to_string(next() % 1000));
        line.price = D(std::to_string(1 + next() % 50) + ".25");
        line.discount = D(std::to_string(next() % 7) + ".1");
        // Computed exactly. Three decimals of count times two of price can give five, so cost
        // totals need rounding to cents.
        line.cost = line.count * line.price - line.discount;
        line.line_deleted = (o + i) % 11 == 5;
        entity::order_items::Model item;
        item.id = line.id;
        item.order_id = order_id;
        item.product_id = line.product;
        item.count = line.count;
        item.price = line.price;
        item.cost = line.cost;
        item.discount = line.discount;
        if (line.line_deleted) item.deleted_at = "2026-01-01T00:00:00+00:00";
        put<entity::order_items::Entity>(item);
        // Lines of p1 and p3 get a pour and lines of p2 don't, so the product alone tells whether
        // a pour row exists, deleted or not.
        if (line.product != "p2") {
          entity::fueling_order::Model pour;
          pour.id = "fo-" + line.id;
          pour.title = "pour";
          pour.order_item_id = line.id;
          // The first condition is the one that picks p1, so all p1 pours are on n2. Pours of p3
          // go to n1 in even orders and to n3 in odd ones.
          pour.nozzle_id = (o + i) % 3 == 0 ? "n2" : (o % 2 == 0 ? "n1" : "n3");
          pour.d_created = at(base.created);
          // Without a move date the pour is missing from the journal and from nozzle totals with a
          // date bound, but it still counts in totals without one.
          if (o % 6 != 5) pour.d_move = at(base.created + 3);
          pour.volume = line.count;
          pour.amount = line.cost;
          pour.preset_type = "Volume";
          pour.fueling_type = "Regular";
          line.contract = o % 4 == 2;
          // The card is what makes the journal report the pour as a contract one.
          if (line.contract) pour.card_id = "card-1";
          const bool pour_deleted = (o + i) % 10 == 7;
          if (pour_deleted) pour.deleted_at = "2026-01-01T00:00:00+00:00";
          put<entity::fueling_order::Entity>(pour);
          // The copy records live pours only. A line whose pour is deleted therefore has no nozzle
          // here, though its pour row exists.
          if (!pour_deleted) {
            line.nozzle = pour.nozzle_id;
            if (pour.d_move) line.poured = base.created + 3;
          }
          // Writes the row and its copy together. VAT has a rate of 12 or 15 depending on the
          // order. Excise has none, which gives the tax report a name with no rate to average.
          const auto tax = [&](std::string name, std::string value, std::optional<std::string> rate) {
            entity::order_item_taxes::Model t;
            t.id = "t-" + line.id + name;
            t.order_item_id = line.id;
            t.name = std::move(name);
            t.value = D(value);
            if (rate) t.rate = D(*rate);
            put<entity::order_item_taxes::Entity>(t);
            taxes_.push_back({line.id, t.name, t.value, t.rate});
          };
          tax("VAT", std::to_string(1 + next() % 30) + ".37", o % 2 == 0 ? "12" : "15");
          if (i == 0) tax("Excise", "2.50", std::nullopt);
        }
        lines_.push_back(line);
      }
    }
  }

  // The shift named for an order created at `minute`: the live shift open then, opened last.
  static std::optional<std::string> shift_user(std::int64_t minute) {
    if (minute >= 9 * 60) return "Second Opener";
    if (minute >= 8 * 60 && minute <= 20 * 60) return "First Opener";
    return std::nullopt;
  }

  struct TaxRow {
    std::string line, name;
    Decimal value;
    std::optional<Decimal> rate;
  };

  std::vector<Line> lines_;
  std::vector<TaxRow> taxes_;
};

// Takes the period in minutes and turns it into the texts the filter carries. The defaults sort by
// effective date, oldest first.
records::OrderItemDetailPagedFilter paged(std::int64_t from, std::int64_t to, std::uint64_t page, std::uint64_t rows,
                                          std::string sort_field = "d_move", std::string sort_dir = "asc") {
  records::OrderItemDetailPagedFilter f;
  f.date_from = text_at(from);
  f.date_to = text_at(to);
  f.page = page;
  f.rows = rows;
  f.sort_field = std::move(sort_field);
  f.sort_dir = std::move(sort_dir);
  return f;
}

// Each case pairs a filter with a predicate that should pick the same lines. Deleted orders and
// lines are left out in the loop, so the predicates state only what the filter adds.
TEST_F(LineReportTest, PagedSoldLinesMatchAnIndependentSelection) {
  struct Case {
    const char* label;
    records::OrderItemDetailPagedFilter filter;
    std::function<bool(const Line&)> keep;
  };
  // Both ends are inclusive, and a line with no effective date fails. The bounds are captured by
  // value because the returned lambda outlives this call.
  const auto in_period = [](std::int64_t from, std::int64_t to) {
    return [=](const Line& l) { return l.effective() && *l.effective() >= from && *l.effective() <= to; };
  };
  // Minutes 0 to 2000 take in the seeded effective dates except that of order 3, received at -66.
  // Its lines must be absent although it moved at 536.
  auto typed = paged(0, 2000, 1, 1000);
  typed.order_type = "Sale";
  auto searched = paged(0, 2000, 1, 1000);
  // Must find "Cola Zero" despite the spaces and the lower case z.
  searched.search = "  zero ";
  auto client_search = paged(0, 2000, 1, 1000);
  client_search.search = "Бета";
  auto wildcard = paged(0, 2000, 1, 1000);
  wildcard.search = "l_X";
  auto by_tank = paged(0, 2000, 1, 1000);
  by_tank.tank_id = "t1";
  auto by_nozzle = paged(0, 2000, 1, 1000);
  by_nozzle.nozzle_id = "n2";
  // An empty text must act as no filter. Taken literally, it would match no tank and empty the
  // result.
  by_nozzle.tank_id = "";
  auto blank = paged(0, 2000, 1, 1000);
  blank.search = "   ";
  blank.order_type = "";
  auto lower = paged(0, 2000, 1, 1000);
  // Unlike the search text, the order type respects case, so this case expects no lines and a page
  // count of 0.
  lower.order_type = "sale";
  const auto base = in_period(0, 2000);
  const std::vector<Case> cases = {
      {"whole day", paged(0, 2000, 1, 1000), base},
      {"a window by effective date", paged(9 * 60, 15 * 60, 1, 1000), in_period(9 * 60, 15 * 60)},
      {"order type", typed, [&](const Line& l) { return base(l) && l.order_type == "Sale"; }},
      {"product search, trimmed, any case", searched, [&](const Line& l) { return base(l) && l.product == "p2"; }},
      {"client search in Cyrillic", client_search, [&](const Line& l) { return base(l) && l.client == "c2"; }},
      {"underscore matches one character", wildcard, [&](const Line& l) { return base(l) && l.product == "p3"; }},
      {"tank", by_tank, [&](const Line& l) { return base(l) && l.nozzle && *l.nozzle != "n2"; }},
      {"nozzle, empty tank ignored", by_nozzle, [&](const Line& l) { return base(l) && l.nozzle == "n2"; }},
      {"blank search and empty type add nothing", blank, base},
      {"the type is matched exactly", lower, [](const Line&) { return false; }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    const auto page = order_items_detail_page(conn_, c.filter);
    ASSERT_TRUE(page) << page.error().text();
    std::vector<const Line*> expected;
    Decimal count, cost, discount;
    for (const auto& l : lines_) {
      if (l.order_deleted || l.line_deleted || !c.keep(l)) continue;
      expected.push_back(&l);
      count += l.count;
      cost += l.cost;
      discount += l.discount;
    }
    EXPECT_EQ(page->count, expected.size());
    EXPECT_EQ(page->pageCount, expected.empty() ? 0u : 1u);
    EXPECT_EQ(page->meta.total_count, count.round(3, types::RoundingMode::HalfEven));
    // SQL sums doubles: the rounded total may differ from the exact one by its last cent at a tie.
    EXPECT_NEAR(page->meta.total_cost.to_f64(), cost.to_f64(), 0.0051);
    EXPECT_EQ(page->meta.total_cost.scale() <= 2, true);
    EXPECT_EQ(page->meta.total_discount, discount.round(2, types::RoundingMode::HalfEven));
    // Multisets keep repeats, so a line returned twice through a join would show up here where a
    // plain set would hide it.
    std::multiset<std::string> got, want;
    for (const auto& item : page->items) got.insert(item.item_id);
    for (const auto* l : expected) want.insert(l->id);
    EXPECT_EQ(got, want);
    for (std::size_t i = 1; i < page->items.size(); ++i) EXPECT_LE(*page->items[i - 1].d_move, *page->items[i].d_move);
    // Nozzle and dispenser are filled in only when a tank or nozzle was asked for. Otherwise both
    // must be absent, even for lines that have a pour.
    const bool by_pump = c.filter.tank_id.value_or("") != "" || c.filter.nozzle_id.value_or("") != "";
    for (const auto& item : page->items) {
      const auto& l = *std::find_if(lines_.begin(), lines_.end(), [&](const Line& x) { return x.id == item.item_id; });
      EXPECT_EQ(item.d_move, text_at(*l.effective()));
      EXPECT_EQ(item.count, l.count);
      EXPECT_EQ(item.cost, l.cost);
      EXPECT_EQ(item.product_name, l.product_name);
      EXPECT_EQ(item.unit_name, l.product == "p2" ? "" : "Litre");
      EXPECT_EQ(item.group_name, l.product == "p2" ? "" : "Fuel");
      EXPECT_EQ(item.client_name.has_value(), l.client.has_value());
      // The shift goes by the time the order was created, not by the effective date used for the
      // period and the sort.
      EXPECT_EQ(item.shift_user_name, shift_user(l.created)) << item.item_id;
      if (by_pump) {
        EXPECT_EQ(item.nozzle_address, *l.nozzle == "n1" ? 1 : *l.nozzle == "n2" ? 2 : 3);
        EXPECT_EQ(item.dispenser_name.has_value(), *l.nozzle != "n2");  // its dispenser is deleted
      } else {
        EXPECT_FALSE(item.nozzle_address);
        EXPECT_FALSE(item.dispenser_name);
      }
    }
  }
}

// Page numbers and sizes at and beyond their limits. The full count is read first and the
// expectations are derived from it; more than 20 lines are required so that the small page sizes
// give several pages.
TEST_F(LineReportTest, PagingSortingAndTheCap) {
  const auto all = order_items_detail_page(conn_, paged(0, 2000, 1, 1000));
  ASSERT_TRUE(all);
  const auto total = all->count;
  ASSERT_GT(total, 20u);

  struct Case {
    const char* label;
    std::uint64_t page, rows;
    std::uint32_t reply_page, limit, page_count;
    std::size_t items;
  };
  const std::vector<Case> cases = {
      {"page 0 is page 1", 0, 5, 1, 5, (total + 4) / 5, 5},
      {"rows 0: one item, limit 0", 1, 0, 1, 0, total, 1},
      {"rows above the cap: limit echoed", 1, 250000, 1, 250000, 1, total},
      {"beyond the last page", 99, 10, 99, 10, (total + 9) / 10, 0},
      {"the last page holds the rest", (total + 9) / 10, 10, (total + 9) / 10, 10, (total + 9) / 10,
       total % 10 == 0 ? 10 : total % 10},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    const auto page = order_items_detail_page(conn_, paged(0, 2000, c.page, c.rows));
    ASSERT_TRUE(page);
    EXPECT_EQ(page->page, c.reply_page);
    EXPECT_EQ(page->limit, c.limit);
    EXPECT_EQ(page->pageCount, c.page_count);
    EXPECT_EQ(page->items.size(), c.items);
    EXPECT_EQ(page->count, total);
    // Totals cover everything the filter matches, so they stay the same on each page, even one
    // past the end.
    EXPECT_EQ(page->meta.total_cost, all->meta.total_cost);
  }
  // The cap applies to the size really used, while the reply above still shows the 250000 that was
  // asked for.
  EXPECT_EQ(report_page(1, 250000).size, kReportPageCap);

  // Pages of one sort join up to the whole sorted list.
  std::vector<std::string> joined;
  for (std::uint64_t p = 1; p <= (total + 6) / 7; ++p) {
    const auto page = order_items_detail_page(conn_, paged(0, 2000, p, 7, "cost", "DESC"));
    ASSERT_TRUE(page);
    // Costs are compared, not ids, so lines of equal cost may come in either order.
    for (const auto& item : page->items) joined.push_back(item.cost.to_string());
  }
  std::vector<std::string> sorted;
  const auto whole = order_items_detail_page(conn_, paged(0, 2000, 1, 1000, "cost", "dEsC"));
  ASSERT_TRUE(whole);
  for (const auto& item : whole->items) sorted.push_back(item.cost.to_string());
  EXPECT_EQ(joined, sorted);
  for (std::size_t i = 1; i < sorted.size(); ++i) EXPECT_GE(D(sorted[i - 1]), D(sorted[i]));

  // Direction words: "asc" in any case ascends, anything else descends; unknown fields sort by date.
  for (const auto& [dir, ascending] : std::vector<std::pair<std::string, bool>>{
           {"ASC", true}, {"aSc", true}, {"", false}, {" asc", false}, {"up", false}}) {
    // Field names respect case: "Cost" is not "cost", so it counts as unknown and the sort falls
    // back to the date, which is why the dates of the first and last items reveal the direction.
    const auto page = order_items_detail_page(conn_, paged(0, 2000, 1, 1000, "Cost", dir));
    ASSERT_TRUE(page);
    const auto first = *page->items.front().d_move, last = *page->items.back().d_move;
    EXPECT_EQ(first < last, ascending) << dir;
  }
  // Null client names come last both ways.
  for (const auto* dir : {"asc", "desc"}) {
    // Orders such as 1 and 5 have no client, so both kinds of line are present. The missing names
    // must not move to the front when the direction turns.
    const auto page = order_items_detail_page(conn_, paged(0, 2000, 1, 1000, "client_name", dir));
    EXPECT_FALSE(page->items.back().client_name) << dir;
    EXPECT_TRUE(page->items.front().client_name) << dir;
  }
}

// The unpaged report must select by the same rule as the paged one: neither order nor line
// deleted, effective date within inclusive bounds. No pump filter exists here, so nozzle and
// dispenser stay empty.
TEST_F(LineReportTest, UnpagedSoldLinesInEffectiveDateOrder) {
  records::OrderItemDetailFilter filter{text_at(10 * 60), text_at(18 * 60)};
  const auto rows = order_items_detail(conn_, filter);
  ASSERT_TRUE(rows);
  std::multiset<std::string> want;
  for (const auto& l : lines_) {
    if (!l.order_deleted && !l.line_deleted && l.effective() && *l.effective() >= 600 && *l.effective() <= 1080)
      want.insert(l.id);
  }
  std::multiset<std::string> got;
  for (const auto& r : *rows) {
    got.insert(r.item_id);
    EXPECT_FALSE(r.nozzle_address);
    EXPECT_FALSE(r.dispenser_name);
  }
  EXPECT_EQ(got, want);
  for (std::size_t i = 1; i < rows->size(); ++i) EXPECT_LE(*(*rows)[i - 1].d_move, *(*rows)[i].d_move);

  // Bounds are texts: a bare date as the upper bound sorts before every stamp of that day.
  const auto day = text_at(0).substr(0, 10);
  EXPECT_TRUE(order_items_detail(conn_, {text_at(0), day})->empty());
  // Reversed bounds give an empty list, not an error.
  EXPECT_TRUE(order_items_detail(conn_, {text_at(2000), text_at(0)})->empty());
  // An empty lower bound sorts before any stamp and so leaves the start open. This brings in order
  // 3, effective at -66, which the paged call matches by starting at -5000.
  EXPECT_EQ(order_items_detail(conn_, {"", text_at(5000)})->size(),
            order_items_detail_page(conn_, paged(-5000, 5000, 1, 1000))->count);
}

// The journal goes by the pour's own move date rather than the order's, so pours of unmoved orders
// still belong in it. The pour must be live, and so must its line and its order.
TEST_F(LineReportTest, PourJournalCountsMovedLivePours) {
  struct Case {
    const char* label;
    std::optional<std::string> tank, nozzle;
  };
  const std::vector<Case> cases = {
      {"all", std::nullopt, std::nullopt}, {"tank t1", "t1", std::nullopt}, {"nozzle n2", std::nullopt, "n2"},
      {"tank and nozzle", "t1", "n2"},     {"empty texts", "", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    records::FuelingOrderDetailPagedFilter f{text_at(0), text_at(3000), 1, 1000, "asc", c.tank, c.nozzle};
    const auto page = fueling_orders_detail_page(conn_, f);
    ASSERT_TRUE(page) << page.error().text();
    std::set<std::string> want;
    for (const auto& l : lines_) {
      if (l.order_deleted || l.line_deleted || !l.nozzle || !l.poured) continue;
      const std::string tank = *l.nozzle == "n2" ? "t2" : "t1";
      if (c.tank.value_or("") != "" && tank != *c.tank) continue;
      if (c.nozzle.value_or("") != "" && *l.nozzle != *c.nozzle) continue;
      want.insert("fo-" + l.id);
    }
    std::set<std::string> got;
    for (const auto& r : page->items) {
      got.insert(r.id);
      const auto& l = *std::find_if(lines_.begin(), lines_.end(), [&](const Line& x) { return "fo-" + x.id == r.id; });
      EXPECT_EQ(r.volume, l.count);
      EXPECT_EQ(r.is_contract, l.contract);
      EXPECT_EQ(r.dispenser_name.has_value(), true);  // deleted dispensers still show their name
      EXPECT_EQ(r.product_name, l.product_name);
    }
    EXPECT_EQ(got, want);
    EXPECT_EQ(page->count, want.size());
    for (std::size_t i = 1; i < page->items.size(); ++i) EXPECT_LE(*page->items[i - 1].d_move, *page->items[i].d_move);
  }
  // Page 0 and zero rows follow the same rules as the sold-line page: the reply says page 1 and
  // limit 0, holds one item, and counts one page per pour.
  records::FuelingOrderDetailPagedFilter zero{text_at(0), text_at(3000), 0, 0, "DESC", std::nullopt, std::nullopt};
  const auto one = fueling_orders_detail_page(conn_, zero);
  ASSERT_TRUE(one);
  EXPECT_EQ(one->items.size(), 1u);
  EXPECT_EQ(one->limit, 0u);
  EXPECT_EQ(one->page, 1u);
  EXPECT_EQ(one->pageCount, one->count);
}

// Sums volume and amount per nozzle, once from the pours and once from the order lines. The seed
// gives a pour the same volume and amount as its line, so the two sums must agree exactly.
TEST_F(LineReportTest, NozzleTotalsAgainstTheSeededPours) {
  const auto check = [&](std::optional<std::int64_t> from, std::optional<std::int64_t> to) {
    std::map<std::string, std::pair<Decimal, Decimal>> want;  // volume, line count
    for (const auto& l : lines_) {
      if (l.line_deleted || !l.nozzle) continue;  // the order's deletion plays no part
      // Giving either bound leaves out pours that have not moved; with no bounds they count. This
      // test must come before the next two, which read the move minute without checking it.
      if ((from || to) && !l.poured) continue;
      if (from && *l.poured < *from) continue;
      if (to && *l.poured > *to) continue;
      want[*l.nozzle].first += l.count;
      want[*l.nozzle].second += l.cost;
    }
    const auto totals = summary_totals_by_nozzle(conn_, from ? std::optional(at(*from)) : std::nullopt,
                                                 to ? std::optional(at(*to)) : std::nullopt);
    ASSERT_TRUE(totals) << totals.error().text();
    ASSERT_EQ(totals->size(), want.size());
    for (const auto& t : *totals) {
      ASSERT_TRUE(want.count(t.nozzle_id)) << t.nozzle_id;
      EXPECT_NEAR(t.fo_volume.to_f64(), want[t.nozzle_id].first.to_f64(), 1e-6);
      EXPECT_EQ(t.fo_volume, t.oi_volume);
      EXPECT_NEAR(t.oi_amount.to_f64(), want[t.nozzle_id].second.to_f64(), 1e-6);
      EXPECT_EQ(t.fo_amount, t.oi_amount);
    }
  };
  // Open on both sides, then each bound alone, then both together, as each combination selects
  // differently.
  check(std::nullopt, std::nullopt);
  check(9 * 60, std::nullopt);
  check(std::nullopt, 12 * 60);
  check(10 * 60, 14 * 60);
  // A nozzle with no pours in the period has no entry at all, so the list is empty rather than
  // full of zeros.
  EXPECT_TRUE(summary_totals_by_nozzle(conn_, at(5000), std::nullopt)->empty());
}

// Only Sale and SaleDispenser orders that have moved count; contract sales, income and returns are
// left out, as are deleted orders and lines.
TEST_F(LineReportTest, TaxReportPerNameOverMovedSales) {
  // Per tax name: the sum of values, the ids of the orders, the sum of rates and how many rates
  // there were.
  std::map<std::string, std::tuple<Decimal, std::set<std::string>, double, int>> want;
  for (const auto& t : taxes_) {
    const auto& l = *std::find_if(lines_.begin(), lines_.end(), [&](const Line& x) { return x.id == t.line; });
    if (l.order_deleted || l.line_deleted || !l.moved) continue;
    if (l.order_type != "Sale" && l.order_type != "SaleDispenser") continue;
    auto& [sum, orders, rates, rated] = want[t.name];
    sum += t.value;
    orders.insert(l.order_id);
    // Only taxes with a rate enter the average: two at 12 and one at 15 give 39 / 3 = 13. A name
    // with none, like Excise, must report no rate at all.
    if (t.rate) rates += t.rate->to_f64(), ++rated;
  }
  const auto rows = tax_report(conn_, {text_at(0), text_at(5000)});
  ASSERT_TRUE(rows) << rows.error().text();
  ASSERT_EQ(rows->size(), want.size());
  for (std::size_t i = 0; i < rows->size(); ++i) {
    const auto& r = (*rows)[i];
    const auto& [sum, orders, rates, rated] = want.at(r.taxName);
    EXPECT_NEAR(r.totalValue.to_f64(), sum.to_f64(), 1e-6) << r.taxName;
    // Counts orders, not tax rows, so an order with VAT on two lines adds one.
    EXPECT_EQ(r.ordersCount, static_cast<std::int64_t>(orders.size()));
    if (rated == 0) {
      EXPECT_FALSE(r.rate);
    } else {
      EXPECT_NEAR(r.rate.value_or(-1), rates / rated, 1e-9);
    }
    // Names come with the largest total first.
    if (i > 0) {
      EXPECT_GE((*rows)[i - 1].totalValue, r.totalValue);
    }
  }
  // As an upper bound, an empty text closes the period instead of opening it, since each stamp
  // sorts after it.
  EXPECT_TRUE(tax_report(conn_, {text_at(0), ""})->empty());
  EXPECT_TRUE(tax_report(conn_, {text_at(5000), text_at(0)})->empty());
}

TEST_F(LineReportTest, OrderLineListFiltersSortsAndPages) {
  const auto request = [](records::OrderItemFilter f, std::uint64_t page, std::uint64_t rows) {
    records::OrderItemTableRequest r;
    r.filters = std::move(f);
    r.page = page;
    r.rows = rows;
    r.first = 777;  // read, not used
    r.sort_field = records::OrderItemColumn::Cost;
    r.sort_order = records::SortOrder::Desc;
    return r;
  };
  // This list looks only at the line's own deletion. Lines of deleted or unmoved orders count
  // here, unlike in the sold-line reports.
  const auto live = [&](const std::function<bool(const Line&)>& keep) {
    std::size_t n = 0;
    for (const auto& l : lines_) n += !l.line_deleted && keep(l) ? 1 : 0;
    return n;
  };
  const auto& sample = *std::find_if(lines_.begin(), lines_.end(), [](const Line& l) { return !l.line_deleted; });
  records::OrderItemFilter with_pour, without_pour, exact_price, by_name;
  with_pour.has_fueling_order = true;
  without_pour.has_fueling_order = false;
  // With both bounds at the same price, a line passes only if each bound includes its own value.
  // The sample line guarantees at least one match.
  exact_price.min_price = sample.price;
  exact_price.max_price = sample.price;
  by_name.product_name = "Cola";
  struct Case {
    const char* label;
    records::OrderItemFilter filter;
    std::size_t expected;
  };
  const std::vector<Case> cases = {
      {"every live line", {}, live([](const Line&) { return true; })},
      {"with a fuelling order", with_pour, live([](const Line& l) { return l.product != "p2"; })},
      {"without one", without_pour, live([](const Line& l) { return l.product == "p2"; })},
      {"price bounds are inclusive", exact_price, live([&](const Line& l) { return l.price == sample.price; })},
      {"product name contains the text", by_name, live([](const Line& l) { return l.product == "p2"; })},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    const auto page = list_order_items_page(conn_, request(c.filter, 0, 1000), at(0));
    ASSERT_TRUE(page) << page.error().text();
    EXPECT_EQ(page->count, c.expected);
    EXPECT_EQ(page->items.size(), c.expected);
    EXPECT_EQ(page->page, 1u);
    // The volume total stays zero in this list; the fuelling list below is the one that fills it.
    EXPECT_TRUE(page->meta.totalVolume.is_zero());
    for (std::size_t i = 1; i < page->items.size(); ++i) EXPECT_GE(page->items[i - 1].cost, page->items[i].cost);
  }
  // Pages of 7 join up to the whole list; each line brings its product, pour and taxes.
  const auto whole = list_order_items_page(conn_, request({}, 1, 1000), at(0));
  ASSERT_TRUE(whole);
  std::vector<std::string> joined;
  for (std::uint64_t p = 1; p <= (whole->count + 6) / 7; ++p) {
    const auto page = list_order_items_page(conn_, request({}, p, 7), at(0));
    ASSERT_TRUE(page);
    EXPECT_EQ(page->limit, 7u);
    EXPECT_EQ(page->pageCount, (whole->count + 6) / 7);
    // Ids are compared this time, so lines of equal cost must keep the same order from one call to
    // the next, or a line could be repeated or skipped between pages.
    for (const auto& item : page->items) joined.push_back(*item.id);
  }
  std::vector<std::string> all;
  for (const auto& item : whole->items) {
    all.push_back(*item.id);
    const auto& l = *std::find_if(lines_.begin(), lines_.end(), [&](const Line& x) { return x.id == *item.id; });
    ASSERT_TRUE(item.product);
    EXPECT_EQ(item.product->name, l.product_name);
    // The product comes with its relations: its unit and group, when their rows exist.
    EXPECT_EQ(item.product->unit.has_value(), l.product != "p2");
    EXPECT_EQ(item.product->group.has_value(), l.product != "p2");
    EXPECT_EQ(item.fueling_order.has_value(), l.product != "p2");
    const auto taxes = std::count_if(taxes_.begin(), taxes_.end(), [&](const TaxRow& t) { return t.line == l.id; });
    EXPECT_EQ(item.taxes.size(), static_cast<std::size_t>(taxes));
  }
  EXPECT_EQ(joined, all);
}

// The same kind of list seen from the pour. Only the pour's own deletion counts, so pours of
// deleted lines and orders are included.
TEST_F(LineReportTest, FuelingOrderLineListWithTotals) {
  records::FuelingOrderTableRequest r;
  r.rows = 1000;
  r.sort_field = records::FuelingOrderColumn::DMove;
  r.sort_order = records::SortOrder::Asc;
  // Every live pour, moved or not, whatever its line or order.
  std::size_t pours = 0, moved = 0;
  Decimal volume;
  for (const auto& l : lines_) {
    if (!l.nozzle) continue;
    ++pours;
    volume += l.count;
    if (l.poured) ++moved;
  }
  auto page = list_fueling_order_items_page(conn_, r, at(0));
  ASSERT_TRUE(page) << page.error().text();
  EXPECT_EQ(page->count, pours);
  EXPECT_NEAR(page->meta.totalVolume.to_f64(), volume.to_f64(), 1e-6);
  for (const auto& item : page->items) ASSERT_TRUE(item.fueling_order);

  // A range on the move date drops the pours that have none, even though the range covers all the
  // seeded dates.
  r.filters.d_move = records::DateRange{at(0), at(5000)};
  page = list_fueling_order_items_page(conn_, r, at(0));
  ASSERT_TRUE(page);
  EXPECT_EQ(page->count, moved);
  for (std::size_t i = 1; i < page->items.size(); ++i)
    EXPECT_LE(*page->items[i - 1].fueling_order->d_move, *page->items[i].fueling_order->d_move);

  // Clears the date range, so unmoved pours count again. The title filter finds "ou" inside
  // "pour", which all seeded pours share, so the nozzle alone narrows the result.
  r.filters = {};
  r.filters.title = "ou";
  r.filters.nozzle_id = "n2";
  r.rows = 2;
  page = list_fueling_order_items_page(conn_, r, at(0));
  ASSERT_TRUE(page);
  std::size_t on_n2 = 0;
  for (const auto& l : lines_) on_n2 += l.nozzle == "n2" ? 1 : 0;
  // The count covers all matches although a page holds two. Adding one before halving rounds the
  // page count up: 5 pours make 3 pages.
  EXPECT_EQ(page->count, on_n2);
  EXPECT_EQ(page->items.size(), std::min<std::size_t>(2, on_n2));
  EXPECT_EQ(page->pageCount, (on_n2 + 1) / 2);
}

}  // namespace
}  // namespace dorvant::repositories
