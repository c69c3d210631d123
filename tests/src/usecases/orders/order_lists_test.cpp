/*
 * Checks the two order listings against rows written straight into a test store. Each test first
 * puts clients, products and orders in the store, then calls the use case and compares the
 * returned ids in order, so both the filter and the sort are covered by one comparison. The first
 * test reads the open orders together with their client and lines. The second runs a table of
 * paged requests over one shared set of orders, so changing that set shifts the expected counts of
 * several cases at once.
 */
#include "usecases/orders/order_lists.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "shared/types/time_parse.hpp"
#include "tests/src/repositories/order_store_fixture.hpp"

namespace dorvant::usecases {
namespace {

namespace rows = dorvant::testing::rows;

// Orders written as rows: open, moved and deleted ones, some with a client.
class OrderListStation : public ::testing::Test {
 protected:
  // An empty `moved` or `client` leaves that field of the row unset. `created` serves three times:
  // as the creation date, as the row stamp and, for a deleted order, as the deletion time.
  void put_order(const std::string& id, const std::string& type, const std::string& created,
                 const std::string& moved = "", bool deleted = false, const std::string& client = "") {
    auto row = rows::order(id, type).created_on(created).stamped(created);
    if (!moved.empty()) row.moved(moved);
    if (!client.empty()) row.client(client);
    if (deleted) row.deleted(created);
    row.insert(db_.store());
  }
  static std::vector<std::string> ids_of(const std::vector<records::OrderEntity>& orders) {
    std::vector<std::string> out;
    // An order without an id shows up as "?" so that the comparison fails with a readable list
    // instead of throwing here.
    for (const auto& o : orders) out.push_back(o.id.value_or("?"));
    return out;
  }
  repositories::testing::OrderStation db_;
};

TEST_F(OrderListStation, ActiveOrdersAreTheLiveOpenOnesNewestFirstWithTheirRelations) {
  db_.put_client("c1", "Acme Trading");
  db_.put_product("p1", "Water", "Product", "1000");
  put_order("old", "Sale", "2026-01-01T08:00:00+00:00", "", false, "c1");
  put_order("new", "Income", "2026-01-03T08:00:00+00:00");
  // Inserted out of date order, so a listing that merely kept insertion order would give old, new,
  // mid and fail.
  put_order("mid", "SaleDispenser", "2026-01-02T08:00:00+00:00");
  put_order("moved", "Sale", "2026-01-04T08:00:00+00:00", "2026-01-04T09:00:00+00:00");
  put_order("gone", "Sale", "2026-01-05T08:00:00+00:00", "", true);
  rows::line("l1", "old", "p1")
      .count("2")
      .price("1000")
      .cost("2000")
      .stamped("2026-01-01T08:00:00+00:00")
      .insert(db_.store());

  const auto open = fetch_active_orders(db_.store(), repositories::testing::store_now());
  ASSERT_TRUE(open) << open.error().text();
  EXPECT_EQ(ids_of(*open), (std::vector<std::string>{"new", "mid", "old"}));
  // Newest first puts the order of January 1 last, and it is the one with a client and a line.
  const auto& old = open->back();
  ASSERT_TRUE(old.client);
  EXPECT_EQ(old.client->name, "Acme Trading");
  ASSERT_EQ(old.items.size(), 1U);
  EXPECT_EQ(old.items[0].product->id, "p1");
}

TEST_F(OrderListStation, ThePagedTableFiltersSortsAndCounts) {
  db_.put_client("c1", "Acme Trading");
  for (int i = 0; i < 10; ++i) {
    // Starting at 10 keeps the day at two digits, so the built text stays a valid date and o0 to
    // o9 are created in the order of their numbers.
    const auto day = std::to_string(10 + i);
    // Even numbers are sales and odd ones returns, five of each; o0, o1 and o2 belong to the
    // client. Each is moved one hour after its creation.
    put_order("o" + std::to_string(i), i % 2 ? "Returns" : "Sale", "2026-02-" + day + "T08:00:00+00:00",
              "2026-02-" + day + "T09:00:00+00:00", false, i < 3 ? "c1" : "");
  }
  put_order("deleted", "Sale", "2026-02-25T08:00:00+00:00", "", true);

  struct OrderPageCase {
    const char* name;
    std::uint64_t rows, page;
    records::OrderFilter filter;
    records::SortOrder sort;
    std::uint32_t want_page, want_count, want_pages;
    std::vector<std::string> want_ids;
  };
  records::OrderFilter by_company;
  // Taken from the middle of "Acme Trading", so a match on the start of the name or on whole words
  // would find nothing.
  by_company.company = "e Tra";
  records::OrderFilter returns;
  returns.order_type = records::OrderType::Returns;
  records::OrderFilter with_deleted;
  with_deleted.include_deleted = true;
  records::OrderFilter moved_range;
  // The bounds are exactly the move times of o1 and o3; an exclusive bound would drop one of them.
  moved_range.d_move = records::DateRange{*types::parse_rfc3339("2026-02-11T09:00:00+00:00"),
                                          *types::parse_rfc3339("2026-02-13T09:00:00+00:00")};
  records::OrderFilter one;
  one.id = "o4";
  records::OrderFilter missing;
  missing.id = "nope";
  // The count covers all matches, not just the page: ten orders by three give four pages, and five
  // returns by two give three. Page 0 is answered as 1, while a page past the end is echoed back
  // with no items.
  const std::vector<OrderPageCase> cases = {
      {"ten rows by three: four pages, the last holds one", 3, 4, {}, records::SortOrder::Asc, 4, 10, 4, {"o9"}},
      {"page 0 is page 1", 3, 0, {}, records::SortOrder::Desc, 1, 10, 4, {"o9", "o8", "o7"}},
      {"a page beyond the last is empty", 3, 9, {}, records::SortOrder::Asc, 9, 10, 4, {}},
      {"company inside the name", 20, 1, by_company, records::SortOrder::Asc, 1, 3, 1, {"o0", "o1", "o2"}},
      {"order type", 2, 1, returns, records::SortOrder::Asc, 1, 5, 3, {"o1", "o3"}},
      {"deleted ones on request", 20, 3, with_deleted, records::SortOrder::Asc, 3, 11, 1, {}},
      {"move date bounds both included", 20, 1, moved_range, records::SortOrder::Asc, 1, 3, 1, {"o1", "o2", "o3"}},
      {"one order by id (receipts)", 1, 0, one, records::SortOrder::Asc, 1, 1, 1, {"o4"}},
      {"an id of no order", 1, 0, missing, records::SortOrder::Asc, 1, 0, 0, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    records::OrderTableRequest request;
    request.rows = c.rows;
    request.page = c.page;
    request.sort_field = records::OrderColumn::DCreated;
    request.sort_order = c.sort;
    request.filters = c.filter;
    const auto page = list_orders_paged(db_.store(), request, repositories::testing::store_now());
    ASSERT_TRUE(page) << page.error().text();
    EXPECT_EQ(page->page, c.want_page);
    EXPECT_EQ(page->count, c.want_count);
    EXPECT_EQ(page->pageCount, c.want_pages);
    EXPECT_EQ(ids_of(page->items), c.want_ids);
  }

  records::OrderTableRequest empty_pages;
  // Zero rows per page is refused with a validation error rather than answered with an empty page.
  empty_pages.rows = 0;
  const auto refused = list_orders_paged(db_.store(), empty_pages, repositories::testing::store_now());
  ASSERT_FALSE(refused);
  EXPECT_EQ(types::fmt_app_error(refused.error()), "validation_error.rows_must_be_positive");
}

}  // namespace
}  // namespace dorvant::usecases
