// Two writes to one order sent together end exactly as the same two sent one after the other
// (a double click, a retry, a scanner faster than the answers). Each order write command of the
// table runs twice in sequence on one set of orders and twice at once on another set made the
// same way, through the started core; the replies and everything stored about the two sets
// (orders, lines, payments, balances, change records, the till's list) compare equal.

#include <SQLiteCpp/Database.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <future>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "shared/types/json_writer.hpp"
#include "tests/src/commands/orders/shop_product.hpp"
#include "tests/src/commands/station_core.hpp"

namespace dorvant::commands {
namespace {

using testing::kAdminPassword;

// One set of orders a run works on: a sale of one "a" (2.50) and two "b" (5) with a stored cash
// payment of the total, and a goods receipt of four "a" at 2.00. Product ids carry the run's
// suffix, so each run has balances of its own.
struct TogetherOrders {
  std::string suffix;
  std::string sale, sale_line, payment, income, income_line;
  std::string product(const char* name) const { return std::string("p-") + name + "-" + suffix; }
};

struct TogetherCase {
  const char* command;
  std::function<std::string(const TogetherOrders&)> args;
  int times = 2;
};

class OrderWritesTogether : public testing::StationCore {
 protected:
  OrderWritesTogether() {
    EXPECT_EQ(login("admin", kAdminPassword), "ok");
    testing::put_client(data_dir() / "korvane_station.db", "c-acme", "Acme", "Acme", "acme");
  }

  std::vector<std::string> column(const std::string& query) {
    SQLite::Database db((data_dir() / "korvane_station.db").string(), SQLite::OPEN_READONLY);
    SQLite::Statement s(db, query);
    std::vector<std::string> out;
    while (s.executeStep()) out.push_back(s.getColumn(0).isNull() ? "<null>" : s.getColumn(0).getString());
    return out;
  }
  std::string one(const std::string& query) {
    const auto all = column(query);
    return all.empty() ? "<none>" : all.front();
  }

  void put_product(const std::string& id, const std::string& price) {
    testing::put_shop_product(data_dir() / "korvane_station.db", id, price);
  }

  std::string opened(const std::string& command, const std::string& client = "null") {
    auto reply = call(command, R"({"params":{"id":)" + client + "}}");
    EXPECT_EQ(outcome(reply), "ok") << command;
    return data(reply).as_string() ? *data(reply).as_string() : "";
  }
  static std::string add_args(const std::string& order, const std::string& product, const std::string& count,
                              const std::string& price = "null") {
    return R"({"params":{"order_id":")" + order + R"(","product_id":")" + product + R"(","count":)" + count +
           R"(,"price":)" + price + "}}";
  }

  TogetherOrders prepare(const std::string& suffix) {
    TogetherOrders o;
    o.suffix = suffix;
    put_product(o.product("a"), "2.50");
    put_product(o.product("b"), "5");
    o.sale = opened("add_sale_order");
    EXPECT_EQ(outcome("add_item_to_order", add_args(o.sale, o.product("a"), "1")), "ok");
    EXPECT_EQ(outcome("add_item_to_order", add_args(o.sale, o.product("b"), "2")), "ok");
    o.sale_line = one("SELECT id FROM order_items WHERE product_id = '" + o.product("a") + "'");
    EXPECT_EQ(outcome("ipc_add_payment_to_order", R"({"params":{"order_id":")" + o.sale +
                                                      R"(","payment_type":"Cash","summ":12.5,"delivery":0,)"
                                                      R"("transaction":"","ticket":"","data":"","card_id":null}})"),
              "ok");
    o.payment = one("SELECT id FROM payments WHERE order_id = '" + o.sale + "'");
    o.income = opened("add_income_order", "\"c-acme\"");
    EXPECT_EQ(outcome("add_item_to_order", add_args(o.income, o.product("a"), "4", "2.00")), "ok");
    o.income_line = one("SELECT id FROM order_items WHERE order_id = '" + o.income + "'");
    return o;
  }

  // The orders in the table now, to find the ones a run made.
  std::set<std::string> order_ids() {
    const auto ids = column("SELECT id FROM orders");
    return {ids.begin(), ids.end()};
  }

  // Everything stored about the run's orders and products, without ids, times or the suffix.
  std::string state(const TogetherOrders& o, const std::set<std::string>& orders) {
    const auto label = [&](std::string text) {
      for (auto at = text.find("-" + o.suffix); at != std::string::npos; at = text.find("-" + o.suffix))
        text.erase(at, o.suffix.size() + 1);
      return text;
    };
    std::map<std::string, std::string> held;
    const auto active = data("get_active_orders");
    for (const auto& entry : *active.as_array()) {
      held[text(entry, "id")] = types::write_json(*entry.find("summ")) + "/" +
                                std::to_string(entry.find("items")->as_array()->size()) + "/" +
                                types::write_json(*entry.find("comment"));
    }
    std::vector<std::string> described;
    for (const auto& id : orders) {
      const std::string of = "'" + id + "'";
      std::string d =
          one("SELECT order_type || ' summ ' || summ || ' tax ' || tax || ' v' || version || ' ' || "
              "(d_move IS NOT NULL) || (deleted_at IS NOT NULL) || (d_received IS NOT NULL) || ' ' || "
              "COALESCE(comment, '-') FROM orders WHERE id = " +
              of);
      for (const auto& line : column("SELECT product_id || ':' || count || ':' || price || ':' || cost || ':' || "
                                     "(deleted_at IS NOT NULL) FROM order_items WHERE order_id = " +
                                     of + " ORDER BY 1"))
        d += " line " + line;
      for (const auto& pay :
           column("SELECT payment_type || ':' || summ FROM payments WHERE order_id = " + of + " ORDER BY 1"))
        d += " pay " + pay;
      for (const auto& queued : column("SELECT entity_type || ':' || COUNT(*) FROM sync_queue WHERE entity_id = " + of +
                                       " OR data LIKE '%' || " + of + " || '%' GROUP BY entity_type ORDER BY 1"))
        d += " queued " + queued;
      const auto entry = held.find(id);
      d += " held " + (entry == held.end() ? std::string("-") : entry->second);
      described.push_back(label(d));
    }
    std::ranges::sort(described);
    std::string out;
    for (const auto& d : described) out += d + "\n";
    for (const char* name : {"a", "b"})
      out += std::string("balance ") + name + " " +
             one("SELECT balance FROM products WHERE id = '" + o.product(name) + "'") + "\n";
    return out;
  }

  // The outcomes of the calls sent one after the other (sorted).
  std::vector<std::string> one_after_another(const std::string& command, const std::string& args, int times) {
    std::vector<std::string> out;
    for (int i = 0; i < times; ++i) out.push_back(outcome(call(command, args)));
    std::ranges::sort(out);
    return out;
  }
  // The outcomes of the calls sent at once: every call is handed to the core before any answer
  // is awaited (sorted).
  std::vector<std::string> at_once(const std::string& command, const std::string& args, int times) {
    std::vector<std::promise<commands::Reply>> replies(static_cast<std::size_t>(times));
    for (auto& reply : replies)
      core_->invoke(command, args, [&reply](commands::Reply r) { reply.set_value(std::move(r)); });
    std::vector<std::string> out;
    for (auto& reply : replies) out.push_back(outcome(reply.get_future().get()));
    std::ranges::sort(out);
    return out;
  }

  // Runs the case both ways; the replies and the stored states of the two runs must be equal.
  void expect_together_as_one_after_another(const TogetherCase& c, const std::string& tag) {
    SCOPED_TRACE(std::string(c.command) + " " + tag);
    const auto before_seq = order_ids();
    const auto seq = prepare("seq" + tag);
    const auto seq_outcomes = one_after_another(c.command, c.args(seq), c.times);
    const auto before_par = order_ids();
    const auto par = prepare("par" + tag);
    const auto par_outcomes = at_once(c.command, c.args(par), c.times);
    const auto after = order_ids();

    std::set<std::string> seq_orders, par_orders;
    std::ranges::set_difference(before_par, before_seq, std::inserter(seq_orders, seq_orders.end()));
    std::ranges::set_difference(after, before_par, std::inserter(par_orders, par_orders.end()));
    EXPECT_EQ(par_outcomes, seq_outcomes);
    EXPECT_EQ(state(par, par_orders), state(seq, seq_orders));
  }
};

TEST_F(OrderWritesTogether, EveryOrderWriteSentTwiceAtOnceEndsAsTwoSentOneAfterTheOther) {
  const std::vector<TogetherCase> cases = {
      {"add_sale_order", [](const TogetherOrders&) { return std::string(R"({"params":{"id":null}})"); }},
      {"add_item_to_order", [](const TogetherOrders& o) { return add_args(o.sale, o.product("a"), "1"); }},
      {"add_item_to_order", [](const TogetherOrders& o) { return add_args(o.sale, o.product("b"), "-1"); }},
      {"remove_order_item",
       [](const TogetherOrders& o) {
         return R"({"params":{"order_id":")" + o.sale + R"(","order_item_id":")" + o.sale_line + R"("}})";
       }},
      {"set_order_item_price",
       [](const TogetherOrders& o) {
         return R"({"params":{"order_id":")" + o.income + R"(","order_item_id":")" + o.income_line + R"(","price":3}})";
       }},
      {"set_order_received_date",
       [](const TogetherOrders& o) { return R"({"params":{"order_id":")" + o.income + R"(","d_received":null}})"; }},
      {"update_order_comment",
       [](const TogetherOrders& o) { return R"({"params":{"order_id":")" + o.sale + R"(","comment":"twice"}})"; }},
      {"ipc_add_payment_to_order",
       [](const TogetherOrders& o) {
         return R"({"params":{"order_id":")" + o.sale +
                R"(","payment_type":"CashlessCard","summ":1,"delivery":0,"transaction":"","ticket":"","data":"",)"
                R"("card_id":null}})";
       }},
      {"ipc_remove_payment_from_order",
       [](const TogetherOrders& o) { return R"({"orderId":")" + o.sale + R"(","paymentId":")" + o.payment + R"("})"; }},
      {"ipc_delete_payment", [](const TogetherOrders& o) { return R"({"params":{"id":")" + o.payment + R"("}})"; }},
      {"close_active_order",
       [](const TogetherOrders& o) {
         return R"({"params":{"order_id":")" + o.sale +
                R"(","payments":[{"payment_type":"Cash","summ":12.5,"delivery":0,"transaction":"","ticket":"",)"
                R"("data":"","card_id":null}]}})";
       }},
      {"close_active_order",
       [](const TogetherOrders& o) {
         return R"({"params":{"order_id":")" + o.income +
                R"(","payments":[{"payment_type":"Cash","summ":8,"delivery":0,"transaction":"","ticket":"",)"
                R"("data":"","card_id":null}]}})";
       }},
      {"delete_order", [](const TogetherOrders& o) { return R"({"params":{"id":")" + o.sale + R"("}})"; }},
      {"close_fueling", [](const TogetherOrders& o) { return R"({"params":{"id":")" + o.sale + R"("}})"; }},
  };
  // A fault shows in some interleavings only: a few rounds of each.
  for (int round = 0; round < 3; ++round) {
    for (std::size_t i = 0; i < cases.size(); ++i)
      expect_together_as_one_after_another(cases[i], std::to_string(round) + "-" + std::to_string(i));
  }
}

TEST_F(OrderWritesTogether, SixAddsOfOneProductAtOnceLoseNoQuantity) {
  const auto o = prepare("six");
  const auto outcomes = at_once("add_item_to_order", add_args(o.sale, o.product("a"), "1"), 6);
  EXPECT_EQ(outcomes, std::vector<std::string>(6, "ok"));
  EXPECT_EQ(one("SELECT CAST(count AS INTEGER) FROM order_items WHERE id = '" + o.sale_line + "'"), "7");
  EXPECT_EQ(one("SELECT summ FROM orders WHERE id = '" + o.sale + "'"), "27.5");
  EXPECT_EQ(one("SELECT CAST(balance AS INTEGER) FROM products WHERE id = '" + o.product("a") + "'"), "-7");
  const auto active = data("get_active_orders");
  for (const auto& entry : *active.as_array()) {
    if (text(entry, "id") != o.sale) continue;
    EXPECT_EQ(types::write_json(*entry.find("summ")), "27.5") << "the till's entry is the last add's order";
  }
}

}  // namespace
}  // namespace dorvant::commands
