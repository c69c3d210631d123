// A till paired to the fake central server, which brings a till its own pushes back on a pull as
// the central server does. What the till spent or was paid stands across a full sync
// (`sync_force`), the full sync of a reconnect after a dropped connection, and a restart: a
// card's balance after its top-ups, an open sale's stored total, a comment on a closed sale; and
// the server holds the same figures.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "tools/support/sync_till.hpp"

namespace dorvant::headless {
namespace sync_own_rows {

using dorvant::testing::sync_figure;
using dorvant::testing::sync_text;
using dorvant::testing::sync_wait;
using types::Json;

class SyncOwnRowsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    server_.send_own_rows_back();
    ASSERT_TRUE(till_.start());
    server_.issue_setup_code("CODE-OWN", "device-1");
    const auto paired =
        till_.call("sync_setup_by_code", R"({"serverUrl":")" + server_.base_url() + R"(","code":"CODE-OWN"})");
    ASSERT_EQ(sync_text(paired, "device_id"), "device-1") << types::write_json(paired);
    ASSERT_TRUE(settled()) << till_.sync_state();
    const auto unit = id_of(till_.data("save_unit", R"({"params":{"id":null,"name":"Piece","short_name":"pc"}})"));
    const auto group =
        id_of(till_.data("save_group", R"({"params":{"id":null,"group_type":"Product",)"
                                       R"("mark_id":null,"name":"Shop","parent_id":null,"discount_ids":[]}})"));
    product_ = id_of(till_.data("save_product", R"({"params":{"id":null,"name":"Water","short_name":"W",)"
                                                R"("product_type":"Product","unit_id":")" +
                                                    unit +
                                                    R"(","bar_code":"4780000099001","article":"OWN-1",)"
                                                    R"("group_id":")" +
                                                    group + R"(","discount_ids":[],"tax_ids":[],"image_paths":[]}})"));
    ASSERT_FALSE(product_.empty());
    ASSERT_EQ(
        till_.outcome("save_price", R"({"params":{"product_id":")" + product_ +
                                        R"(","price_type":"Sale","value":"700","start_time":"2020-01-01T00:00:00Z"}})"),
        "ok");
    card_ = id_of(till_.data("save_card",
                             R"({"params":{"device_id":"","name":"Fleet","hw_id":"0000BB01","balance":"0",)"
                             R"("reserved":"0","d_begin":"2026-01-01T00:00:00Z","d_end":"2030-01-01T00:00:00Z",)"
                             R"("state":"Ready","comment":"","created_at":"x","updated_at":"x","version":1}})"));
    ASSERT_FALSE(card_.empty());
    ASSERT_EQ(till_.outcome("open_shift", R"({"params":{"data":[]}})"), "ok");
    ASSERT_TRUE(settled());
  }

  static std::string id_of(const Json& row) { return sync_text(row, "id"); }
  // Connected with nothing left to send.
  bool settled() {
    return sync_wait([&] { return till_.sync_state() == "Connected" && till_.pending() == "0"; });
  }
  // A full sync has run since `requests` pulls were asked for (every type is pulled in one).
  bool pulled_since(std::size_t requests) {
    return sync_wait([&] { return server_.received("SYNC_REQUEST").size() >= requests + 20; }) && settled();
  }
  std::string sale_with(int pieces) {
    const auto order = till_.data("add_sale_order", R"({"params":{"id":null}})");
    if (!order.as_string()) return "";
    const auto added =
        till_.outcome("add_item_to_order", R"({"params":{"order_id":")" + *order.as_string() + R"(","product_id":")" +
                                               product_ + R"(","count":)" + std::to_string(pieces) + "}}");
    return added == "ok" ? *order.as_string() : "";
  }
  std::string server_member(const std::string& type, const std::string& id, const std::string& key) {
    const auto rows = server_.stored(type);
    return rows.contains(id) ? sync_text(rows.at(id).data, key) : "<none>";
  }

  dorvant::testing::TempDir tmp_;
  fakes::SyncServer server_{dorvant::testing::make_dir(tmp_, "server")};
  dorvant::testing::SyncRunnerTill till_{tmp_, 1, server_};
  std::string product_, card_;
};

// Before, each of these pulled the till's own earlier pushes back over the rows: the card's
// balance fell to what it was when the card was made, the open sale's total to 0 (its lines
// unchanged, so it could not be paid after a restart), and the comment was erased.
TEST_F(SyncOwnRowsTest, AFullSyncAReconnectAndARestartLeaveWhatTheTillSpentOrWasPaid) {
  const auto closed = sale_with(1);
  ASSERT_FALSE(closed.empty());
  ASSERT_EQ(till_.outcome("close_active_order",
                          R"({"params":{"order_id":")" + closed +
                              R"(","payments":[{"payment_type":"Cash","card_id":null,)"
                              R"("summ":"700","delivery":0,"transaction":"","ticket":"","data":""}]}})"),
            "ok");
  ASSERT_TRUE(settled());
  const auto open = sale_with(3);
  ASSERT_FALSE(open.empty());

  const auto events =
      dorvant::testing::full_sync_happenings(server_, till_, [&] { return till_.outcome("sync_force") == "ok"; });
  int topped = 0;
  for (std::size_t i = 0; i < events.size(); ++i) {
    SCOPED_TRACE(events[i].name);
    topped += 1000;
    const auto comment = std::string("after ") + events[i].name;
    ASSERT_EQ(till_.outcome("topup_card", R"({"params":{"card_id":")" + card_ + R"(","amount":"1000","comment":""}})"),
              "ok");
    ASSERT_EQ(till_.outcome("update_order_comment",
                            R"({"params":{"order_id":")" + closed + R"(","comment":")" + comment + R"("}})"),
              "ok");
    const auto requests = server_.received("SYNC_REQUEST").size();
    ASSERT_TRUE(events[i].happen());
    ASSERT_TRUE(pulled_since(requests)) << till_.sync_state();

    const auto balance = sync_figure(till_.value("SELECT balance FROM cards WHERE id = '" + card_ + "'"));
    EXPECT_EQ(balance, sync_figure(std::to_string(topped)));
    EXPECT_EQ(sync_figure(till_.value("SELECT SUM(amount) FROM card_topups WHERE card_id = '" + card_ + "'")), balance);
    EXPECT_EQ(sync_figure(till_.value("SELECT summ FROM orders WHERE id = '" + open + "'")), "2100.00");
    EXPECT_EQ(till_.value("SELECT comment FROM orders WHERE id = '" + closed + "'"), comment);
    EXPECT_EQ(sync_figure(server_member("cards", card_, "balance")), balance);
    EXPECT_EQ(sync_figure(server_member("orders", open, "summ")), "2100.00");
    EXPECT_EQ(server_member("orders", closed, "comment"), comment);
  }
  // The open sale is paid in full after all of it.
  EXPECT_EQ(till_.outcome("close_active_order",
                          R"({"params":{"order_id":")" + open +
                              R"(","payments":[{"payment_type":"Cash","card_id":null,)"
                              R"("summ":"2100","delivery":0,"transaction":"","ticket":"","data":""}]}})"),
            "ok");
}

// Before, an article of nothing but white space counted as set: "Молоко" and "Хлеб", each with
// article " " on its own till, were folded into one product when they met, and the other's lines
// and prices moved to it.
TEST(SyncBlankCodes, TwoTillsProductsWithABlankArticleStayTwoProducts) {
  dorvant::testing::TempDir tmp;
  fakes::SyncServer server(dorvant::testing::make_dir(tmp, "server"));
  std::vector<std::unique_ptr<dorvant::testing::SyncRunnerTill>> tills;
  std::vector<std::string> products;
  for (int n = 1; n <= 2; ++n) {
    tills.push_back(std::make_unique<dorvant::testing::SyncRunnerTill>(tmp, n, server));
    auto& till = *tills.back();
    ASSERT_TRUE(till.start());
    const auto unit =
        sync_text(till.data("save_unit", R"({"params":{"id":null,"name":"Piece","short_name":"pc"}})"), "id");
    const auto group =
        sync_text(till.data("save_group", R"({"params":{"id":null,"group_type":"Product","mark_id":null,)"
                                          R"("name":"Shop","parent_id":null,"discount_ids":[]}})"),
                  "id");
    const std::string name = n == 1 ? "Молоко" : "Хлеб";
    const auto product =
        till.data("save_product", R"({"params":{"id":null,"name":")" + name +
                                      R"(","short_name":"P","product_type":"Product",)"
                                      R"("unit_id":")" +
                                      unit + R"(","bar_code":"  ","article":" ","group_id":")" + group +
                                      R"(","discount_ids":[],"tax_ids":[],"image_paths":[]}})");
    ASSERT_FALSE(sync_text(product, "id").empty()) << types::write_json(product);
    EXPECT_EQ(sync_text(product, "article"), "") << "a blank article is stored as none";
    EXPECT_EQ(sync_text(product, "bar_code"), "");
    products.push_back(sync_text(product, "id"));
  }
  for (auto& till : tills) {
    const auto code = "CODE-" + std::to_string(till->number());
    server.issue_setup_code(code, till->device());
    ASSERT_EQ(sync_text(till->call("sync_setup_by_code",
                                   R"({"serverUrl":")" + server.base_url() + R"(","code":")" + code + R"("})"),
                        "device_id"),
              till->device());
  }
  // Both products live on both tills, each with its own name.
  std::string seen;
  EXPECT_TRUE(sync_wait([&] {
    seen.clear();
    bool both = true;
    for (auto& till : tills) {
      const auto rows = till->rows("SELECT id || ' ' || name FROM products WHERE deleted_at IS NULL AND id IN ('" +
                                   products[0] + "', '" + products[1] + "') ORDER BY name");
      for (const auto& row : rows) seen += row + "; ";
      both = both && rows.size() == 2;
    }
    return both;
  })) << seen;
}

}  // namespace sync_own_rows
}  // namespace dorvant::headless
