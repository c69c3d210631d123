/*
 * Checks the paged list of order lines by sending get_order_items through a router straight to its
 * handler, over rows written directly into the station's store. The fixture lays out lines whose
 * costs give a known sort order, and a table of page requests states which ids, counts and page
 * numbers must come back. Nothing in the tests changes those rows, so the cases do not depend on
 * each other's order.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "commands/reports/order_item_report_commands.hpp"
#include "commands/router.hpp"
#include "station/session.hpp"
#include "shared/types/json_kinds.hpp"
#include "src/station/station_fixture.hpp"
#include "support/rows.hpp"

namespace dorvant::commands {
namespace {

namespace rows = dorvant::testing::rows;

// Ten live lines l01..l10 of order o-live with cost = its number; the odd ones poured (a fuelling
// order each). One soft-deleted line of the same order, and one live line (cost 7.5) of a
// soft-deleted order.
class OrderItemJournal : public ::testing::Test {
 protected:
  // Only the commands under test are registered. The session gets its user set directly, with no
  // login call, and the seller role is enough for the list.
  OrderItemJournal() {
    register_order_item_report_commands(router_);
    records::UserEntity u;
    u.id = "u-1";
    u.username = "cashier";
    u.roles = {records::RoleType::Seller};
    station_.context().session().set(u);
    dorvant::testing::rows::product("p-oil").named("Motor oil", "Oil").insert(*station_.store());
    rows::order("o-live").created_on("2026-03-01T10:00:00+00:00").summ("55").stamped("").insert(*station_.store());
    rows::order("o-gone")
        .created_on("2026-03-01T11:00:00+00:00")
        .summ("7")
        .stamped("")
        .deleted("2026-03-02T00:00:00+00:00")
        .insert(*station_.store());
    for (int n = 1; n <= 10; ++n) put_line(line_id(n), "o-live", std::to_string(n), n % 2 == 1, false);
    put_line("l-deleted", "o-live", "3", false, true);
    put_line("l-of-gone", "o-gone", "7.5", false, false);
  }

  // Pads to two digits so that the ids sort like the numbers: l09 comes before l10.
  static std::string line_id(int n) { return std::string(n < 10 ? "l0" : "l") + std::to_string(n); }

  // Price and cost are both the given value, which makes the cost the sort key the cases rely on.
  // A poured line also gets a fuelling row that points back at it by id, with the same amount.
  void put_line(const std::string& id, const std::string& order, const std::string& c, bool poured, bool deleted) {
    auto line = rows::line(id, order, "p-oil").price(c).cost(c).stamped("");
    if (deleted) line.deleted("2026-03-02T00:00:00+00:00");
    line.insert(*station_.store());
    if (!poured) return;
    rows::pour("f-" + id, id, "n1")
        .created_on("2026-03-01T10:00:00+00:00")
        .volume("1")
        .amount(c)
        .stamped("")
        .insert(*station_.store());
  }

  // Always sorts by cost; the filters are pasted in as a JSON object. The reply is returned whole,
  // so a test can look at an error as well as at the data.
  commands::Reply journal(std::uint64_t rows, std::uint64_t page, const std::string& filters,
                          const std::string& order = "Asc") {
    const std::string args = R"({"params":{"first":0,"rows":)" + std::to_string(rows) + R"(,"page":)" +
                             std::to_string(page) + R"(,"sort_field":"Cost","sort_order":")" + order +
                             R"(","filters":)" + filters + "}}";
    commands::Invocation inv{"get_order_items", args, false, "main", &station_.app()};
    return commands::dispatch_command(router_, inv);
  }

  station::testing::Station station_;
  commands::Router router_;
};

// The served page is the number the reply states, which differs from the one asked for only when
// page 0 is answered as page 1.
struct JournalPageCase {
  const char* label;
  std::uint64_t rows;
  std::uint64_t page;
  std::string filters;
  std::string order;
  std::uint64_t served_page;
  std::uint64_t count;
  std::uint64_t page_count;
  std::vector<std::string> ids;
};

TEST_F(OrderItemJournal, PagesFiltersAndSortAsATable) {
  // Unfiltered, 11 lines count: the ten of o-live and the one of the deleted order, whose 7.5
  // sorts between l07 and l08. At 3 a page that makes 4 pages, the last with 2 lines. Without a
  // pour there are 6: l02, l04, l06, l-of-gone, l08 and l10, so page 3 of 2 rows holds the last
  // two. The soft-deleted line is not found even by its id.
  const std::vector<JournalPageCase> cases = {
      {"page 0 is page 1", 3, 0, "{}", "Asc", 1, 11, 4, {"l01", "l02", "l03"}},
      {"page 1", 3, 1, "{}", "Asc", 1, 11, 4, {"l01", "l02", "l03"}},
      {"the last page is short", 3, 4, "{}", "Asc", 4, 11, 4, {"l09", "l10"}},
      {"past the last page", 3, 9, "{}", "Asc", 9, 11, 4, {}},
      {"descending", 4, 1, "{}", "Desc", 1, 11, 3, {"l10", "l09", "l08", "l-of-gone"}},
      {"one order's lines: 10 of 3 make 4 pages",
       3,
       2,
       R"({"order_id":"o-live"})",
       "Asc",
       2,
       10,
       4,
       {"l04", "l05", "l06"}},
      {"a line of a deleted order stays", 5, 2, "{}", "Asc", 2, 11, 3, {"l06", "l07", "l-of-gone", "l08", "l09"}},
      {"equal cost bounds keep that cost", 5, 1, R"({"min_cost":"7","max_cost":7})", "Asc", 1, 1, 1, {"l07"}},
      {"poured lines", 10, 1, R"({"has_fueling_order":true})", "Asc", 1, 5, 1, {"l01", "l03", "l05", "l07", "l09"}},
      {"lines without a pour", 2, 3, R"({"has_fueling_order":false})", "Asc", 3, 6, 3, {"l08", "l10"}},
      {"nothing matches: no pages", 3, 1, R"({"id":"l-deleted"})", "Asc", 1, 0, 0, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    const auto reply = journal(c.rows, c.page, c.filters, c.order);
    const auto json = types::parse_json(reply.json);
    ASSERT_TRUE(json);
    ASSERT_TRUE(json->find("error")->is_null()) << reply.json;
    const auto& data = *json->find("result")->find("data");
    // A value that is not an unsigned number becomes 999, which no case expects, so it fails as a
    // mismatch.
    const auto number = [&](const char* key) { return data.find(key)->as_u64().value_or(999); };
    EXPECT_EQ(number("page"), c.served_page);
    EXPECT_EQ(number("count"), c.count);
    EXPECT_EQ(number("limit"), c.rows);
    EXPECT_EQ(number("pageCount"), c.page_count);
    ASSERT_NE(data.find("meta"), nullptr);
    std::vector<std::string> ids;
    for (const auto& item : *data.find("items")->as_array()) {
      ids.push_back(*item.find("id")->as_string());
      // Every line comes whole: its product, and its pour exactly when it has one.
      EXPECT_EQ(*item.find("product")->find("name")->as_string(), "Motor oil");
      // The truth comes from the table itself: the member must be null exactly when no fuelling
      // row points at this line.
      EXPECT_EQ(item.find("fueling_order")->is_null(), station_.text("SELECT COUNT(*) FROM fueling_order WHERE "
                                                                     "order_item_id = '" +
                                                                     ids.back() + "'") == "0");
    }
    EXPECT_EQ(ids, c.ids);
  }
}

// Zero rows would leave the page count without a meaning, so the request gets an error and a null
// result instead of an empty page.
TEST_F(OrderItemJournal, APageOfNoRowsIsRefused) {
  EXPECT_EQ(journal(0, 1, "{}").json,
            R"({"error":{"message":"validation_error.rows_must_be_positive"},"result":null})");
}

}  // namespace
}  // namespace dorvant::commands
