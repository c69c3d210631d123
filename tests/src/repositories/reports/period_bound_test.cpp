// Reports over a period compare the stored time texts with the period's bounds. The rows hold the
// row form ("...T08:00:00+00:00", "...T08:00:00.250+00:00") while callers write the bounds as the
// front end sends them ("...T08:00:00.000Z") or in the row form; a row in the bound's own second
// must fall on the same side whatever the bound's form.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "entity/all_tables.hpp"
#include "entity/crud.hpp"
#include "repositories/catalogue/product_report_repository.hpp"
#include "repositories/catalogue/product_repository.hpp"
#include "repositories/clients/client_repository.hpp"
#include "repositories/contracts/contract_report_repository.hpp"
#include "repositories/reports/category_report_repository.hpp"
#include "repositories/reports/line_report_repository.hpp"
#include "tests/src/repositories/reports/model_rows_test_base.hpp"

namespace dorvant::repositories {
namespace {

using std::chrono::milliseconds;
using types::Decimal;
using types::UtcTime;

// 2026-03-01T08:00:00Z and 18:00:00Z.
const UtcTime kFrom = *UtcTime::from_unix(1'772'352'000);
const UtcTime kTo = kFrom + std::chrono::hours(10);

// Order i moves at kMoves[i] and is worth 2^i in every sum, so a sum names the orders it took.
const std::vector<UtcTime> kMoves = {
    kFrom - milliseconds(1),        // 0: just before the period
    kFrom,                          // 1: the first second, whole
    kFrom + milliseconds(250),      // 2: the first second, with a fraction
    kTo,                            // 3: the last instant, whole
    kTo + milliseconds(500),        // 4: half a second after the last instant
    kTo + std::chrono::seconds(1),  // 5: just after
};

std::int64_t weight(std::size_t i) { return std::int64_t{1} << i; }

class PeriodBoundTest : public testing::ModelRowsTest {
 protected:
  PeriodBoundTest() { seed(); }

  void seed() {
    put<entity::units::Entity>({.id = "u1", .name = "Litre", .short_name = "l"});
    put<entity::groups::Entity>({.id = "g1", .group_type = "Product", .name = "Fuel"});
    put<entity::groups::Entity>({.id = "g2", .group_type = "Product", .name = "Contract fuel"});
    entity::clients::Model client;
    client.id = "c1";
    client.client_type = "Juridical";
    client.name = "Alpha LLC";
    client.login = "alpha";
    put<entity::clients::Entity>(client);
    const auto product = [&](const std::string& id, const std::string& group) {
      entity::products::Model p;
      p.id = id;
      p.name = "Product " + id;
      p.short_name = id;
      p.product_type = "Product";
      p.unit_id = "u1";
      p.group_id = group;
      p.bar_code = "bc-" + id;
      p.article = "art-" + id;
      put<entity::products::Entity>(p);
    };
    product("p1", "g1");
    product("r1", "g2");
    entity::contracts::Model contract;
    contract.id = "k1";
    contract.client_id = "c1";
    contract.name = "K-1";
    contract.contract_name = "Fleet";
    contract.d_begin = kFrom - std::chrono::days(30);
    contract.d_end = kTo + std::chrono::days(30);
    contract.device_id = "dev";
    contract.limit_reserved = "0";
    contract.limit_spent = "0";
    contract.status = "Active";
    contract.created_at = "2026-01-01T00:00:00+00:00";
    contract.updated_at = "2026-01-01T00:00:00+00:00";
    put<entity::contracts::Entity>(contract);
    // An order moved at `at` with one line of `product_id` worth `amount` per unit and in total.
    const auto order = [&](const std::string& id, const std::string& type, UtcTime at, const std::string& line_id,
                           const std::string& product_id, const Decimal& amount) {
      entity::orders::Model o;
      o.id = id;
      o.order_type = type;
      o.d_created = at;
      o.d_move = at;
      if (type == "Sale") {
        o.client_id = "c1";
        o.summ = amount;
      } else {
        o.contract_id = "k1";
      }
      put<entity::orders::Entity>(o);
      entity::order_items::Model item;
      item.id = line_id;
      item.order_id = id;
      item.product_id = product_id;
      item.count = amount;
      item.price = *Decimal::parse("1");
      item.cost = amount;
      put<entity::order_items::Entity>(item);
    };
    for (std::size_t i = 0; i < kMoves.size(); ++i) {
      const std::string n = std::to_string(i);
      const Decimal w = *Decimal::parse(std::to_string(weight(i)));
      product("q" + n, "g1");
      // A weighted sale of p1 with its tax, an empty sale of the order's own product, and a
      // contract pour of a product of its own group, all at the same time.
      order("o" + n, "Sale", kMoves[i], "i" + n, "p1", w);
      order("m" + n, "Sale", kMoves[i], "k" + n, "q" + n, Decimal());
      order("x" + n, "ContractSaleDispenser", kMoves[i], "y" + n, "r1", w);
      entity::order_item_taxes::Model tax;
      tax.id = "t" + n;
      tax.order_item_id = "i" + n;
      tax.name = "VAT";
      tax.value = w;
      put<entity::order_item_taxes::Entity>(tax);
    }
  }

  // The orders a report took, as the sum of their weights, from each report that filters by the
  // period; every report must agree.
  struct Taken {
    std::int64_t history = 0, movement = 0, active = 0, category = 0, client = 0, tax = 0, detail = 0, contract = 0;
  };

  Taken taken(const std::string& from, const std::string& to) {
    Taken t;
    const auto mask_of_orders = [](const std::string& order_id) { return weight(std::stoul(order_id.substr(1))); };
    const auto whole = [](const Decimal& d) { return std::stoll(d.to_string()); };

    auto history = find_product_history(conn_, {.productId = "p1", .dateFrom = from, .dateTo = to});
    EXPECT_TRUE(history) << history.error().text();
    if (history)
      for (const auto& row : *history) t.history += mask_of_orders(row.orderId);

    auto movement = product_movement_report(conn_, {.dateFrom = from, .dateTo = to, .productId = "p1"});
    EXPECT_TRUE(movement) << movement.error().text();
    if (movement)
      for (const auto& row : movement->items) t.movement += whole(row.saleQty);

    auto active = find_active_product_ids(conn_, from, to);
    EXPECT_TRUE(active) << active.error().text();
    if (active)
      for (const auto& id : *active)
        if (id.starts_with("q")) t.active += weight(std::stoul(id.substr(1)));

    auto category = category_report(conn_, from, to);
    EXPECT_TRUE(category) << category.error().text();
    if (category)
      for (const auto& row : *category)
        if (row.groupId == "g1") t.category += whole(row.saleSum);

    auto clients = client_report(conn_, from, to);
    EXPECT_TRUE(clients) << clients.error().text();
    if (clients)
      for (const auto& row : *clients) t.client += whole(row.saleSum);

    auto tax = tax_report(conn_, {.dateFrom = from, .dateTo = to});
    EXPECT_TRUE(tax) << tax.error().text();
    if (tax)
      for (const auto& row : *tax) t.tax += whole(row.totalValue);

    auto detail = order_items_detail(conn_, {.date_from = from, .date_to = to});
    EXPECT_TRUE(detail) << detail.error().text();
    if (detail)
      for (const auto& row : *detail)
        if (row.item_id.starts_with("i")) t.detail += mask_of_orders(row.order_id);

    auto contracts = contract_report(conn_, from, to, kTo);
    EXPECT_TRUE(contracts) << contracts.error().text();
    if (contracts)
      for (const auto& row : *contracts) t.contract += whole(row.dispensedSum);
    return t;
  }
};

TEST_F(PeriodBoundTest, RowsInTheBoundsOwnSecondFallOnTheSameSideWhateverTheBoundsForm) {
  const std::int64_t inside = weight(1) + weight(2) + weight(3);
  struct Case {
    std::string from, to;
    std::int64_t expected;
  };
  const std::vector<Case> cases = {
      {"2026-03-01T08:00:00Z", "2026-03-01T18:00:00Z", inside},
      {"2026-03-01T08:00:00.000Z", "2026-03-01T18:00:00.000Z", inside},
      {"2026-03-01T08:00:00+00:00", "2026-03-01T18:00:00+00:00", inside},
      {"2026-03-01T08:00:00.000+00:00", "2026-03-01T18:00:00.000000Z", inside},
      // Another zone names the same instants.
      {"2026-03-01T11:00:00+03:00", "2026-03-01T13:00:00-05:00", inside},
      // Bounds with fractions take the rows up to exactly them.
      {"2026-03-01T07:59:59.999Z", "2026-03-01T18:00:00.500Z", inside + weight(0) + weight(4)},
      {"2026-03-01T08:00:00.001Z", "2026-03-01T18:00:00.499Z", weight(2) + weight(3)},
      {"2026-03-01T08:00:00.250+00:00", "2026-03-01T18:00:01Z", weight(2) + weight(3) + weight(4) + weight(5)},
      // A text that is no date-time is compared as it stands: a bare day starts before its rows.
      {"2026-03-01", "2026-03-02", inside + weight(0) + weight(4) + weight(5)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.from + " .. " + c.to);
    const auto t = taken(c.from, c.to);
    EXPECT_EQ(t.history, c.expected) << "product history";
    EXPECT_EQ(t.movement, c.expected) << "product movement";
    EXPECT_EQ(t.active, c.expected) << "products active in the period";
    EXPECT_EQ(t.category, c.expected) << "category report";
    EXPECT_EQ(t.client, c.expected) << "client report";
    EXPECT_EQ(t.tax, c.expected) << "tax report";
    EXPECT_EQ(t.detail, c.expected) << "sold lines";
    EXPECT_EQ(t.contract, c.expected) << "contract report";
  }
}

}  // namespace
}  // namespace dorvant::repositories
