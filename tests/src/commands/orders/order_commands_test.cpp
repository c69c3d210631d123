/*
 * Drives the order commands through a started station and checks their replies, the rows they
 * leave and the movement report. Helpers build the requests as text and paste counts, prices, sums
 * and client ids in as raw JSON, so a caller picks between number, string and null. Direct checks
 * open short-lived SQLite connections to the station's own file, so they see what was committed
 * and not what the station holds in memory. Within a test the steps depend on each other: log in,
 * open an order, add lines, close it with payments, then read lists or reports.
 */
#include "commands/orders/order_commands.hpp"

#include <SQLiteCpp/Database.h>
#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "database/statement_exec.hpp"
#include "repositories/orders/order_repository.hpp"
#include "shared/types/decimal.hpp"
#include "shared/types/json_writer.hpp"
#include "shared/types/time_format.hpp"
#include "tests/src/commands/orders/shop_product.hpp"
#include "tests/src/commands/station_core.hpp"

namespace dorvant::commands {
namespace {

using testing::kAdminPassword;

// A started station with two shop products (water 2.50, bread 5) and one supplier.
class OrderCommands : public testing::StationCore {
 protected:
  // The base class is built first, so data_dir() can already be used here. The rows go in by path,
  // beside the commands, and before any test logs in.
  OrderCommands() {
    put_product("p-water", "2.50");
    put_product("p-bread", "5");
    testing::put_client(data_dir() / "korvane_station.db", "c-supplier", "Acme Supply", "Acme", "acme");
  }

  // Changes rows behind the station's back on a second connection. The 5000 ms busy timeout lets
  // the write wait for a lock that the station holds instead of failing at once.
  void sql(const std::string& statement) {
    SQLite::Database db((data_dir() / "korvane_station.db").string(), SQLite::OPEN_READWRITE, 5000);
    db.exec(statement);
  }
  // Takes the first column of the first row as an integer, so any query with one whole number will
  // do, not just a COUNT. The connection is new on each call and therefore reads what is committed
  // at that moment.
  std::int64_t count(const std::string& query) {
    SQLite::Database db((data_dir() / "korvane_station.db").string(), SQLite::OPEN_READONLY);
    return db.execAndGet(query).getInt64();
  }
  void put_product(const std::string& id, const std::string& price) {
    testing::put_shop_product(data_dir() / "korvane_station.db", id, price);
  }

  // Opens an order and gives its id, which the reply carries as a plain string. The client is
  // pasted unquoted: the default becomes a JSON null, and a real id has to bring its own quotes,
  // as in "\"c-supplier\"". The check is an EXPECT because gtest's ASSERT macros return without a
  // value and cannot be used in a function that returns one.
  std::string open(const std::string& command, const std::string& client = "null") {
    auto reply = call(command, R"({"params":{"id":)" + client + "}}");
    EXPECT_EQ(outcome(reply), "ok") << command << ": " << reply.json;
    return *data(reply).as_string();
  }
  // Gives just the outcome text; a test that needs the answered order makes the call itself. A
  // count of 1 is sent as a number and "\"1\"" as a string. A negative count takes goods off the
  // line.
  std::string add(const std::string& order, const std::string& product, const std::string& count,
                  const std::string& price = "null") {
    return outcome("add_item_to_order", R"({"params":{"order_id":")" + order + R"(","product_id":")" + product +
                                            R"(","count":)" + count + R"(,"price":)" + price + "}}");
  }
  // Turns each sum into a payment of its own, all of the same type: {"\"4\"", "6.00"} sends two
  // payments, one with a string and one with a number. An empty list sends "payments":[], which is
  // how a write-off is closed.
  std::string close(const std::string& order, const std::vector<std::string>& sums, const std::string& type = "Cash") {
    std::string payments;
    for (const auto& s : sums) {
      if (!payments.empty()) payments += ",";
      payments += R"({"payment_type":")" + type + R"(","summ":)" + s +
                  R"(,"delivery":0,"transaction":"","ticket":"","data":"","card_id":null})";
    }
    return outcome("close_active_order", R"({"params":{"order_id":")" + order + R"(","payments":[)" + payments + "]}}");
  }
  // A reply without a list gives the one entry "<error>", so a refused call cannot pass for a till
  // with no open orders where a test expects the result to be empty.
  std::vector<std::string> active_ids() {
    std::vector<std::string> out;
    const auto list = data("get_active_orders");
    if (!list.as_array()) return {"<error>"};
    for (const auto& o : *list.as_array()) out.push_back(text(o, "id"));
    return out;
  }
  // The filters are a whole JSON object, "{}" for none. With 50 rows on page 1, the few orders a
  // test makes fit on a single page.
  static std::string page_request(const std::string& filters) {
    return R"({"params":{"first":0,"rows":50,"page":1,"sort_field":"DCreated","sort_order":"Asc","filters":)" +
           filters + "}}";
  }
};

// Follows one sale through refusal before login, opening, adding, refused closes, the real close
// and the order list, with the sync queue and the stock checked on the way.
TEST_F(OrderCommands, ShopSaleFromOpeningToTheOrderList) {
  EXPECT_EQ(outcome("add_sale_order", R"({"params":{"id":null}})"), "not_logged_in");
  EXPECT_EQ(outcome("get_active_orders"), "not_logged_in");
  ASSERT_EQ(login("admin", kAdminPassword), "ok");

  const auto sale = open("add_sale_order");
  EXPECT_EQ(active_ids(), std::vector<std::string>{sale});
  // The new order is queued for sync as soon as it is opened, before it has a line.
  EXPECT_EQ(count("SELECT COUNT(*) FROM sync_queue WHERE entity_type = 'orders' AND entity_id = '" + sale +
                  "' AND version = 0"),
            1);
  // The same water is added once as a number and once as a string; both count, and they merge into
  // one line of 2. The total is 2 x 2.50 + 1 x 5 = 10. Had the price of 99 been taken for the
  // bread, it would be 104.
  ASSERT_EQ(add(sale, "p-water", "1"), "ok");
  ASSERT_EQ(add(sale, "p-water", "\"1\""), "ok");
  ASSERT_EQ(add(sale, "p-bread", "1", "99"), "ok") << "a price is ignored on a sale";
  put_product("p-gone", "1");
  // The row stays in the table with a deletion date, so the loop below shows that a soft-deleted
  // product is answered just like an id that was never there.
  sql("UPDATE products SET deleted_at = '2026-01-02T00:00:00+00:00' WHERE id = 'p-gone'");
  for (const char* product : {"p-none", "p-gone"})
    EXPECT_EQ(add(sale, product, "1"), "db_data_not_found.product_not_found") << product;
  const auto active = data("get_active_orders");
  const auto held = active.as_array()->front();
  EXPECT_EQ(held.find("items")->as_array()->size(), 2u) << "the water merged into one line";
  // Compared as decimals, so 10 and 10.00 count as the same total.
  EXPECT_EQ(types::Decimal::parse(types::write_json(*held.find("summ"))).value(), types::Decimal(10));

  struct SaleCloseCase {
    std::vector<std::string> sums;
    const char* outcome;
  };
  // The cases run in this order against the same sale. The first two are refused and leave it
  // open: 9.98 is 0.02 short and 9.99 is 0.01 short, and each gap draws its own message. Then 4 +
  // 6.00 makes 10 and closes the sale, so the last case, though its sum is right, finds no open
  // order. Moving a row changes what the later ones see.
  const std::vector<SaleCloseCase> closes = {
      {{"9.98"}, "validation_error.Payments sum (9.98) must equal order total (10)"},
      {{"9.99"}, "validation_error.Payment total (9.99) does not match order total (10)"},
      {{"\"4\"", "6.00"}, "ok"},
      {{"10.0"}, "dispenser_error.order_not_found"},
  };
  for (const auto& c : closes) EXPECT_EQ(close(sale, c.sums), c.outcome) << c.sums.front();

  EXPECT_TRUE(active_ids().empty());
  // The closed sale has left the active list and is now looked up by id in the paged list, where
  // it carries a move date and both payments.
  const auto page = data("get_orders", page_request(R"({"id":")" + sale + R"("})"));
  ASSERT_EQ(page.find("count")->as_i64().value(), 1);
  const auto& listed = page.find("items")->as_array()->front();
  EXPECT_FALSE(listed.find("d_move")->is_null());
  EXPECT_EQ(listed.find("payments")->as_array()->size(), 2u);
  EXPECT_EQ(count("SELECT COUNT(*) FROM sync_queue WHERE entity_type = 'payments' AND synced = 0"), 2)
      << "the close's payments travel with the order";
  // The two waters sold show up as -2, so selling may take the balance below zero. The cast gives
  // count() the integer it reads.
  EXPECT_EQ(count("SELECT CAST(balance AS INTEGER) FROM products WHERE id = 'p-water'"), -2);
}

// Opens the other kinds of order side by side, then takes them through their own rules: dates and
// prices on income, an unpaid write-off, an order emptied and deleted, and a return left open for
// the restart.
TEST_F(OrderCommands, EveryOrderKindWithItsRules) {
  ASSERT_EQ(login("admin", kAdminPassword), "ok");
  struct OrderKindCase {
    const char* command;
    const char* client;
    const char* outcome;
    const char* type;
  };
  // An empty type marks a refused opening, which has no id to keep. The unknown client is tried on
  // a sale as well as on an income order.
  const std::vector<OrderKindCase> kinds = {
      {"add_return_order", "null", "ok", "Returns"},
      {"add_outcome_order", "null", "ok", "Outcome"},
      {"add_writeoff_order", "null", "ok", "WriteOff"},
      {"add_income_order", "\"c-supplier\"", "ok", "Income"},
      {"add_income_order", "\"no-such-client\"", "db_data_not_found.client_not_found", ""},
      {"add_sale_order", "\"no-such-client\"", "db_data_not_found.client_not_found", ""},
  };
  std::map<std::string, std::string> opened;
  for (const auto& k : kinds) {
    auto reply = call(k.command, std::string(R"({"params":{"id":)") + k.client + "}}");
    ASSERT_EQ(outcome(reply), k.outcome) << k.command;
    if (*k.type) opened[k.type] = *data(reply).as_string();
  }
  // Six openings were tried and two refused; the refused ones left no row behind.
  EXPECT_EQ(count("SELECT COUNT(*) FROM orders"), 4);

  // A received date at most 300 s ahead; a price of its own on an income line only.
  const auto& income = opened["Income"];
  // Gives a quoted time the given number of seconds from now, cut to whole seconds. Against the
  // 300 s limit, 290 is only brought closer by the time a test takes, and 400 leaves about 100 s
  // before a slow run would bring it inside.
  const auto at = [](int seconds) {
    return "\"" +
           types::format_row_time(types::UtcTime::from_sys(std::chrono::time_point_cast<std::chrono::seconds>(
                                      std::chrono::system_clock::now())) +
                                  std::chrono::seconds(seconds)) +
           "\"";
  };
  const auto received = [&](const std::string& date) {
    return outcome("set_order_received_date",
                   R"({"params":{"order_id":")" + income + R"(","d_received":)" + date + "}}");
  };
  EXPECT_EQ(received(at(290)), "ok");
  EXPECT_EQ(received(at(400)), "validation_error.income_date_in_future");
  // Null clears the date set two calls earlier. Without this the order would keep a received date
  // some 290 s ahead, and the check after the close, that it equals the move date, would fail.
  EXPECT_EQ(received("null"), "ok");
  // Here the price does count: 4 x 2.00 = 8, the sum that closes the order further down. At the
  // product's own 2.50 the total would be 10.
  ASSERT_EQ(add(income, "p-water", "4", "2.00"), "ok");
  // All four orders are open at this point, so the income order is picked out by id before its
  // only line is read.
  const auto line = data("get_active_orders");
  std::string line_id;
  for (const auto& o : *line.as_array()) {
    if (text(o, "id") == income) line_id = text(o.find("items")->as_array()->front(), "id");
  }
  EXPECT_EQ(outcome("set_order_item_price",
                    R"({"params":{"order_id":")" + income + R"(","order_item_id":")" + line_id + R"(","price":-1}})"),
            "validation_error.income_price_negative");
  // The return has no line "x", yet the answer is about the kind of order: that is checked before
  // the line is looked for.
  EXPECT_EQ(outcome("set_order_item_price",
                    R"({"params":{"order_id":")" + opened["Returns"] + R"(","order_item_id":"x","price":1}})"),
            "validation_error.order_not_income");
  EXPECT_EQ(close(income, {"8"}), "ok");
  // In SQL a comparison with NULL is not true, so a count of 1 also proves that both dates are
  // set.
  EXPECT_EQ(count("SELECT COUNT(*) FROM orders WHERE id = '" + income + "' AND d_received = d_move"), 1)
      << "a receipt closed without a received date is received when it is closed";

  // A write-off closes without payment; lines come off an order and the order goes away.
  ASSERT_EQ(add(opened["WriteOff"], "p-bread", "1"), "ok");
  EXPECT_EQ(close(opened["WriteOff"], {}), "ok");
  // Adding 2 and then -2 brings the line to zero, which removes its row from order_items
  // altogether; the count has no filter on deleted rows that could hide one.
  ASSERT_EQ(add(opened["Outcome"], "p-bread", "2"), "ok");
  ASSERT_EQ(add(opened["Outcome"], "p-bread", "-2"), "ok");
  EXPECT_EQ(count("SELECT COUNT(*) FROM order_items WHERE order_id = '" + opened["Outcome"] + "'"), 0);
  EXPECT_EQ(outcome("delete_order", R"({"params":{"id":")" + opened["Outcome"] + R"("}})"), "ok");
  EXPECT_EQ(count("SELECT COUNT(*) FROM orders WHERE id = '" + opened["Outcome"] + "'"), 0);
  // The order's row is gone from orders, but its entry in the sync queue remains and carries the
  // deletion. The pattern wants a value starting with 2, as a date of this millennium does, so an
  // entry with "deleted_at":null would not match.
  EXPECT_EQ(count("SELECT COUNT(*) FROM sync_queue WHERE entity_type = 'orders' AND entity_id = '" + opened["Outcome"] +
                  "' AND data LIKE '%\"deleted_at\":\"2%'"),
            1)
      << "the server learns that the queued order is gone";

  // The open return survives a restart of the till.
  restart();
  // The income and the write-off were closed and the outcome order deleted, so the return is the
  // only one left to come back.
  EXPECT_EQ(active_ids(), std::vector<std::string>{opened["Returns"]});
}

// Checks the report's totals against sums taken from the lines of the same reply, so totals and
// lines cannot drift apart unnoticed.
TEST_F(OrderCommands, MovementReportAgreesWithTheOrdersItCounts) {
  ASSERT_EQ(login("admin", kAdminPassword), "ok");
  const auto sale = open("add_sale_order");
  ASSERT_EQ(add(sale, "p-water", "3"), "ok");
  ASSERT_EQ(close(sale, {"7.5"}), "ok");
  const auto second = open("add_sale_order");
  ASSERT_EQ(add(second, "p-bread", "2"), "ok");
  ASSERT_EQ(close(second, {"10"}), "ok");
  const auto back = open("add_return_order");
  ASSERT_EQ(add(back, "p-bread", "1"), "ok");
  ASSERT_EQ(close(back, {"5"}), "ok");
  const auto income = open("add_income_order", "\"c-supplier\"");
  // No price is given, so the income line takes the product's 2.50: 10 x 2.50 = 25, the sum it is
  // closed with.
  ASSERT_EQ(add(income, "p-water", "10"), "ok");
  ASSERT_EQ(close(income, {"25"}), "ok");
  // This sale stays open on purpose. The report's count of 5 includes it beside the four closed
  // orders.
  const auto still_open = open("add_sale_order");
  ASSERT_EQ(add(still_open, "p-bread", "7"), "ok");

  const auto report = data("get_movement_report", page_request("{}"));
  ASSERT_FALSE(report.is_null());
  // The first += for an order type starts from a default Decimal, which is zero. With all five
  // orders on the page the sale lines come to 7.5 + 10 + 35 = 52.5, the return to 5 and the income
  // to 25.
  std::map<std::string, types::Decimal> by_type;
  for (const auto& o : *report.find("items")->as_array()) {
    for (const auto& line : *o.find("items")->as_array())
      by_type[text(o, "order_type")] += types::Decimal::parse(types::write_json(*line.find("cost"))).value();
  }
  const auto& meta = *report.find("meta");
  const auto& totals = *meta.find("totalsByType");
  const auto amount = [](const types::Json& j, const char* key) {
    return types::Decimal::parse(types::write_json(*j.find(key))).value();
  };
  EXPECT_EQ(report.find("count")->as_i64().value(), 5);
  EXPECT_EQ(amount(totals, "saleSum"), by_type["Sale"]);
  EXPECT_EQ(amount(totals, "returnsSum"), by_type["Returns"]);
  EXPECT_EQ(amount(totals, "incomeSum"), by_type["Income"]);
  EXPECT_EQ(amount(totals, "incomeGoodsSum"), by_type["Income"]);
  // Sales are the money in; income and returns are the money out. With the sums above that is 52.5
  // in, 25 + 5 = 30 out and 22.5 in total.
  EXPECT_EQ(amount(meta, "totalIncoming"), by_type["Sale"]);
  EXPECT_EQ(amount(meta, "totalOutgoing"), by_type["Income"] + by_type["Returns"]);
  EXPECT_EQ(amount(meta, "totalSum"), by_type["Sale"] - by_type["Income"] - by_type["Returns"]);
}

// Asked for products by page, the report is the same page with each line naming its product by
// id and every product of the page written once after `meta`: put back under the lines, the
// records give the full form's page exactly. Without the option (or with it false) the reply
// is the full form, byte for byte.
TEST_F(OrderCommands, MovementReportWithProductsByPageIsTheFullReportWithEachProductOnce) {
  ASSERT_EQ(login("admin", kAdminPassword), "ok");
  // The third sale names bread before water, the reverse of the order in which the first two sales
  // bring them up. That lets the page cases tell the order of first use on a page from a fixed
  // order.
  const std::vector<std::vector<std::pair<const char*, const char*>>> sales = {
      {{"p-water", "3"}}, {{"p-bread", "2"}}, {{"p-bread", "1"}, {"p-water", "1"}}};
  for (const auto& lines : sales) {
    const auto sale = open("add_sale_order");
    for (const auto& [product, count] : lines) ASSERT_EQ(add(sale, product, count), "ok");
    // Each sale is closed before the next one is opened, so the first active order is the one just
    // filled, and its own total is sent back as the payment.
    const auto order = data("get_active_orders").as_array()->front();
    ASSERT_EQ(close(sale, {types::write_json(*order.find("summ"))}), "ok");
  }
  // The option goes after the brace that closes params, so it is a sibling of params and not a
  // member of it. An empty option asks for the full form.
  const auto request = [](int rows, int page, const std::string& option) {
    return R"({"params":{"first":0,"rows":)" + std::to_string(rows) + R"(,"page":)" + std::to_string(page) +
           R"(,"sort_field":"DCreated","sort_order":"Asc","filters":{}})" + option + "}";
  };
  struct PageCase {
    int rows, page;
    std::vector<std::string> products;  // the page's products, in the order its lines name them
  };
  // With 2 rows, page 1 holds the water sale and the bread sale, and page 2 only the mixed one,
  // hence bread first. With 50 rows both products are sold twice but listed once. Page 9 lies past
  // the end and still has to answer with an empty product list.
  const std::vector<PageCase> pages = {{50, 1, {"p-water", "p-bread"}},
                                       {2, 1, {"p-water", "p-bread"}},
                                       {2, 2, {"p-bread", "p-water"}},
                                       {1, 2, {"p-bread"}},
                                       {1, 9, {}}};
  for (const auto& c : pages) {
    const std::string where = std::to_string(c.rows) + " rows, page " + std::to_string(c.page);
    const auto full_reply = call("get_movement_report", request(c.rows, c.page, ""));
    ASSERT_EQ(outcome(full_reply), "ok") << where;
    for (const char* same : {R"(,"products_by_page":false)", R"(,"products_by_page":null)"})
      EXPECT_EQ(call("get_movement_report", request(c.rows, c.page, same)).json, full_reply.json) << where << same;
    const auto full = data(full_reply);
    EXPECT_EQ(full.find("products"), nullptr) << where;

    const auto by_page_reply = call("get_movement_report", request(c.rows, c.page, R"(,"products_by_page":true)"));
    ASSERT_EQ(outcome(by_page_reply), "ok") << where;
    const auto& raw = by_page_reply.json;
    // Searched in the raw text, because the place and form of the member matter here: an array
    // written straight after a closing brace, even when it is empty.
    ASSERT_NE(raw.find(R"(},"products":[)"), std::string::npos) << where;
    EXPECT_LT(raw.find(R"("meta":{)"), raw.find(R"("products":[)")) << where << ": the products follow meta";
    auto by_page = data(by_page_reply);
    auto& members = *by_page.as_object();
    ASSERT_EQ(members.back().key, "products") << where;
    // Keeps a copy of each product by id for the rebuilding below; emplace reports false for an id
    // that is already there, which catches a product written twice.
    std::map<std::string, types::Json> records;
    std::vector<std::string> listed;
    for (const auto& product : *members.back().value.as_array()) {
      listed.push_back(text(product, "id"));
      EXPECT_TRUE(records.emplace(listed.back(), product).second) << where << ": " << listed.back() << " twice";
    }
    EXPECT_EQ(listed, c.products) << where;
    // What remains must equal the full form, which has no products member. The records were copied
    // above, so they outlive this removal.
    members.pop_back();
    // Gives a reference into the document itself, so assigning through it edits by_page in place.
    // A missing member throws, which gtest reports as a failure.
    const auto member = [](types::Json& record, std::string_view key) -> types::Json& {
      for (auto& m : *record.as_object())
        if (m.key == key) return m.value;
      throw std::runtime_error("no member " + std::string(key));
    };
    for (auto& order : *member(by_page, "items").as_array()) {
      for (auto& line : *member(order, "items").as_array()) {
        auto& product = member(line, "product");
        ASSERT_NE(product.as_object(), nullptr) << where;
        ASSERT_EQ(product.as_object()->size(), 1u) << where << ": a line names its product by id alone";
        // The id has to be read before the assignment below replaces the short product with its
        // full record.
        const auto it = records.find(text(product, "id"));
        ASSERT_NE(it, records.end()) << where;
        product = it->second;
      }
    }
    // Both sides are compared as text, so the order of members and the way numbers are written
    // have to agree too, not only the values.
    EXPECT_EQ(types::write_json(by_page), types::write_json(full)) << where;
  }
  // Only true, false and null are accepted in these cases; a string is refused as an argument
  // error and not read as a yes.
  EXPECT_NE(outcome("get_movement_report", request(50, 1, R"(,"products_by_page":"yes")")).find("invalid args"),
            std::string::npos);
}

// A shift with a sale taxed both ways and discounted: the report's money is what was paid.
TEST_F(OrderCommands, TaxedShiftMoneyIsWhatTheCustomerPaid) {
  {
    // The block closes this connection before the station is used. The links are what tie a tax or
    // discount to a product: juice gets the tax included in its price, oil the one added on top
    // and the discount, while water from the fixture has neither.
    SQLite::Database db((data_dir() / "korvane_station.db").string(), SQLite::OPEN_READWRITE, 5000);
    namespace rows = dorvant::testing::rows;
    rows::product("p-juice").name("p-juice").prices("1000", {"Sale"}).insert(db);
    rows::product("p-oil").name("p-oil").prices("30000", {"Sale"}).insert(db);
    rows::tax("t-in").rate("12").inclusive().insert(db);
    rows::tax("t-ex").rate("12").inclusive(false).insert(db);
    rows::discount("d-five").insert(db);
    rows::tax_link("t-in", "p-juice").insert(db);
    rows::tax_link("t-ex", "p-oil").insert(db);
    rows::discount_link("d-five", "p-oil").insert(db);
  }
  ASSERT_EQ(login("admin", kAdminPassword), "ok");
  const std::string snapshot = R"({"params":{"data":[]}})";
  const auto shift = data("open_shift", snapshot);
  ASSERT_FALSE(shift.is_null());
  // The sale is opened and paid between open_shift and close_shift, so its move date falls within
  // the period the report is asked for at the end.
  const auto sale = open("add_sale_order");
  ASSERT_EQ(add(sale, "p-juice", "3"), "ok");
  ASSERT_EQ(add(sale, "p-oil", "1"), "ok");
  ASSERT_EQ(add(sale, "p-water", "2"), "ok");
  const auto amount = [](const types::Json& j, const char* key) {
    return types::Decimal::parse(types::write_json(*j.find(key))).value();
  };
  types::Decimal due, taxes, discounts, order_tax;
  const auto active = data("get_active_orders");
  // The expected figures are read from the order and its lines and not worked out here, so the
  // test checks that order and report agree without repeating the tax arithmetic.
  for (const auto& o : *active.as_array()) {
    if (text(o, "id") != sale) continue;
    due = amount(o, "summ");
    order_tax = amount(o, "tax");
    for (const auto& line : *o.find("items")->as_array()) {
      taxes += amount(line, "tax");
      discounts += amount(line, "discount");
    }
  }
  ASSERT_GT(taxes, types::Decimal()) << "the sale is taxed";
  // Each taxed add moved the order's tax; the untaxed one after them left it as it was.
  EXPECT_EQ(order_tax, taxes) << "the order's tax is its lines' taxes";
  ASSERT_GT(discounts, types::Decimal()) << "the sale is discounted";
  ASSERT_EQ(close(sale, {types::write_json(types::Json(due.to_string()))}), "ok");
  const auto closed = data("close_shift", snapshot);
  ASSERT_FALSE(closed.is_null());

  // The shift's money as its details read it: the report of its period.
  const auto report = data("get_movement_report",
                           R"({"params":{"first":0,"rows":1,"page":1,"sort_field":"DCreated","sort_order":"Desc",)"
                           R"("filters":{"d_move":[")" +
                               text(closed, "d_open") + R"(",")" + text(closed, "d_close") + R"("]}}})");
  ASSERT_FALSE(report.is_null());
  const auto& meta = *report.find("meta");
  const auto& totals = *meta.find("totalsByType");
  // The sale's total already holds its taxes. Adding saleTax to it once more would push
  // totalIncoming above what was paid; with nothing going out, totalSum is that same amount.
  EXPECT_EQ(amount(totals, "saleSum"), due);
  EXPECT_EQ(amount(totals, "saleTax"), taxes);
  EXPECT_EQ(amount(totals, "saleDiscount"), discounts);
  EXPECT_EQ(amount(meta, "totalIncoming"), due) << "the money in is what the customer paid, taxes once";
  EXPECT_EQ(amount(meta, "totalOutgoing"), types::Decimal());
  EXPECT_EQ(amount(meta, "totalSum"), due);
  EXPECT_EQ(amount(meta, "totalTax"), taxes);
}

// Each add answers its order as a read of the file gives it right after: a new line last, a merged
// one in its place, a lowered and a removed one, on taxed (both ways) and discounted products; so
// does the close.
TEST_F(OrderCommands, AnAddAndTheCloseAnswerTheOrderAsStored) {
  {
    // Juice carries both an included and an added tax at fractional rates and price, and is sold
    // in fractions, so a difference in rounding between the answer and the stored order would show
    // in the text.
    SQLite::Database db((data_dir() / "korvane_station.db").string(), SQLite::OPEN_READWRITE, 5000);
    namespace rows = dorvant::testing::rows;
    rows::product("p-juice").name("p-juice").prices("7.35", {"Sale"}).insert(db);
    rows::product("p-oil").name("p-oil").prices("30000", {"Sale"}).insert(db);
    rows::tax("t-in").rate("12.5").inclusive().insert(db);
    rows::tax("t-ex").rate("3").inclusive(false).insert(db);
    rows::discount("d-five").insert(db);
    rows::tax_link("t-in", "p-juice").insert(db);
    rows::tax_link("t-ex", "p-juice").insert(db);
    rows::tax_link("t-ex", "p-oil").insert(db);
    rows::discount_link("d-five", "p-oil").insert(db);
  }
  ASSERT_EQ(login("admin", kAdminPassword), "ok");
  const auto sale = open("add_sale_order");
  struct Add {
    const char* product;
    const char* count;
    std::size_t lines;  // the order's lines after it
  };
  // The water line goes 1, 3, 0 and is removed at zero, which drops the order from three lines to
  // two; the next water starts a new line at the end. Juice reaches 1.75 and oil falls from 2 to
  // 1, both keeping their places.
  const std::vector<Add> adds = {
      {"p-water", "1", 1},  {"p-juice", "\"1.5\"", 2},  {"p-oil", "2", 3},
      {"p-water", "2", 3},  {"p-juice", "\"0.25\"", 3}, {"p-oil", "-1", 3},
      {"p-water", "-3", 2}, {"p-water", "1", 3},        {"p-bread", "4", 4},
  };
  // Reads the order through the repository on a separate connection. Writing, parsing and writing
  // again puts it through the same steps as a reply, so the two texts can be compared. If the read
  // fails, the error text comes back instead and shows up in the mismatch.
  const auto as_stored = [&] {
    SQLite::Database db((data_dir() / "korvane_station.db").string(), SQLite::OPEN_READONLY);
    const auto stored = repositories::find_order_by_id(
        database::Conn(db), sale,
        types::UtcTime::from_sys(
            std::chrono::time_point_cast<std::chrono::nanoseconds>(std::chrono::system_clock::now())));
    return stored ? types::write_json(*types::parse_json(types::write_json(*stored))) : stored.error().text();
  };
  for (const auto& a : adds) {
    // Called directly, since add() keeps only the outcome and the answered order is needed here.
    const auto reply = call("add_item_to_order", R"({"params":{"order_id":")" + sale + R"(","product_id":")" +
                                                     a.product + R"(","count":)" + a.count + "}}");
    ASSERT_EQ(outcome(reply), "ok") << a.product << " " << a.count << ": " << reply.json;
    const auto answered = data(reply);
    // An add answers with a pair, the order being its first element; the close below answers with
    // the order alone.
    ASSERT_TRUE(answered.as_array() && answered.as_array()->size() == 2) << reply.json;
    const auto& order = answered.as_array()->front();
    EXPECT_EQ(order.find("items")->as_array()->size(), a.lines) << a.product << " " << a.count;
    EXPECT_EQ(types::write_json(order), as_stored()) << a.product << " " << a.count;
  }
  const auto due = types::write_json(*data("get_active_orders").as_array()->front().find("summ"));
  const auto closed = call("close_active_order",
                           R"({"params":{"order_id":")" + sale + R"(","payments":[{"payment_type":"Cash","summ":)" +
                               due + R"(,"delivery":0,"transaction":"","ticket":"","data":"","card_id":null}]}})");
  ASSERT_EQ(outcome(closed), "ok") << closed.json;
  EXPECT_EQ(types::write_json(data(closed)), as_stored());
}

}  // namespace
}  // namespace dorvant::commands
