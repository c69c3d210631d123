// The accounting integration through the headless runner: switched on with its commands, a shift
// opened and closed, a shop sale and a pour sold; the core's own sender delivers the documents
// and the shift events to the fake receiver and the outbox list shows them sent. A core killed
// while the receiver has taken a document but not yet answered sends it again under the same
// event id after its restart, which the receiver counts once.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "fakes/integration_receiver.hpp"
#include "tools/support/headless_call.hpp"
#include "tools/support/headless_runner.hpp"
#include "tools/support/pump_station.hpp"

namespace dorvant::headless {
namespace {

using namespace std::chrono_literals;

// Pasted unescaped into the login JSON below, so it must hold no quote or backslash. The same
// value goes to the child's environment and to the login, which have to agree.
constexpr const char* kIntegrationAdminPassword = "adm-Integr-51";

// Owns one runner process for a test and talks to it one request at a time, each call waiting for
// its reply. Construction returns once the core has finished starting, so a test can log in
// straight away.
class IntegrationRunner {
 public:
  explicit IntegrationRunner(const std::filesystem::path& folder)
      : child_(
            dorvant::testing::start_headless_runner(folder, {{"DORVANT_ADMIN_PASSWORD", kIntegrationAdminPassword}})) {
    // The core answers "app_starting" until it is up, and any other outcome ends the loop. 1200
    // tries with 50 ms between them give it at least a minute; after that the test goes on and its
    // first command shows the failure.
    for (int i = 0; i < 1200 && outcome("is_login") == "app_starting"; ++i) std::this_thread::sleep_for(50ms);
  }
  // Closing the input is what tells a runner in lines mode to end, so it has to come before the
  // wait for the exit.
  ~IntegrationRunner() {
    child_.close_stdin();
    child_.wait_exit(60s);
  }
  // Ids count up from "1", so no two requests of a runner share one. With no answer the failure is
  // recorded without stopping the test, and the caller gets a null value.
  types::Json call(const std::string& cmd, const std::string& args = "{}") {
    if (auto reply = dorvant::testing::call_headless(child_, std::to_string(++next_id_), cmd, args)) return *reply;
    ADD_FAILURE() << "no answer to " << cmd;
    return types::Json();
  }
  std::string outcome(const std::string& cmd, const std::string& args = "{}") {
    return dorvant::testing::reply_outcome(call(cmd, args));
  }
  // Gives null when the reply has no result or a null one, as a refused command may. A result that
  // is not null must carry "data", because it is dereferenced without a check.
  types::Json data(const std::string& cmd, const std::string& args = "{}") {
    auto reply = call(cmd, args);
    const auto* result = reply.find("result");
    return result && !result->is_null() ? *result->find("data") : types::Json();
  }

 private:
  dorvant::testing::ChildProcess child_;
  int next_id_ = 0;
};

TEST(IntegrationScenario, ShiftEventsReachTheReceiverThroughTheCoresSender) {
  dorvant::testing::TempDir folder;
  fakes::IntegrationReceiver receiver;
  // Declared after the folder and the receiver, so it is destroyed first: the process ends while
  // its data folder and the server it sends to still exist.
  IntegrationRunner runner(folder.path());
  ASSERT_EQ(runner.outcome("login", R"({"params":{"username":"admin","password":")" +
                                        std::string(kIntegrationAdminPassword) + R"("}})"),
            "ok");
  // Saved before the shift is opened, so that both the opening and the closing happen with the
  // integration switched on.
  ASSERT_EQ(
      runner.outcome("integration_save_settings", R"({"params":{"enabled":true,"base_url":")" + receiver.base_url() +
                                                      R"(","username":"acc","password":"pw","doc_types":["sale"]}})"),
      "ok");
  const auto check = runner.data("integration_check_connection", R"({"params":{"base_url":")" + receiver.base_url() +
                                                                     R"(","username":"acc","password":"pw"}})");
  ASSERT_NE(check.find("stage"), nullptr) << types::write_json(check);
  EXPECT_EQ(*check.find("stage")->as_string(), "ok");

  const auto shift = runner.data("open_shift", R"({"params":{"data":[]}})");
  ASSERT_NE(shift.find("id"), nullptr) << types::write_json(shift);
  const std::string shift_id = *shift.find("id")->as_string();
  ASSERT_NE(runner.data("close_shift", R"({"params":{"data":[]}})").find("version"), nullptr);

  // Matching the shift's id as well as the type ties the event to the shift opened above. An event
  // with no "shift", or with no text id in it, is passed over rather than dereferenced.
  const auto delivered = [&](const std::string& type) {
    for (const auto& event : receiver.events()) {
      const auto* id = event.data.find("shift") ? event.data.find("shift")->find("id") : nullptr;
      if (event.type == type && id != nullptr && id->as_string() && *id->as_string() == shift_id) return true;
    }
    return false;
  };
  // The two events may come in either order, since each check searches the whole list again.
  EXPECT_TRUE(receiver.wait_until([&] { return delivered("shift.opened") && delivered("shift.closed"); }))
      << receiver.events().size() << " events";

  // The outbox list shows both rows sent (the sender records the verdict after the answer).
  bool all_sent = false;
  for (int i = 0; i < 1200 && !all_sent; ++i) {
    const auto page = runner.data("integration_list_outbox", R"({"params":{"status":"sent","page":1,"per_page":50}})");
    // Two rows are expected, one for the opening and one for the closing. A reply without a total
    // counts as not yet sent and is asked for again.
    all_sent = page.find("total") != nullptr && page.find("total")->as_u64().value_or(0) >= 2u;
    if (!all_sent) std::this_thread::sleep_for(50ms);
  }
  EXPECT_TRUE(all_sent);
}

// Waits for `done` with a generous deadline, reading the runner's output meanwhile.
bool integration_wait(dorvant::testing::PumpStation& station, const std::function<bool()>& done) {
  return dorvant::testing::wait_draining(station, done, 60s);
}

std::string integration_id_of(const types::Json& row) { return dorvant::testing::json_text_of(row.find("id")); }

// The "document.posted" events about one document, as the receiver took them.
std::vector<fakes::ReceivedEvent> posted_events_of(const fakes::IntegrationReceiver& receiver, const std::string& id) {
  // Keeps the order in which the receiver lists its events; the checks below take the first entry
  // as the first delivery and the rest as repeats.
  std::vector<fakes::ReceivedEvent> out;
  for (const auto& event : receiver.events()) {
    const auto* document = event.data.find("document");
    if (event.type == "document.posted" && document != nullptr &&
        dorvant::testing::json_text_of(document->find("id")) == id)
      out.push_back(event);
  }
  return out;
}

TEST(IntegrationScenario, SalesReachTheReceiverOnceAcrossAKillInTheMiddleOfASend) {
  // Declared before the station so that it outlives the station's runner, which sends to it until
  // the end.
  fakes::IntegrationReceiver receiver;
  dorvant::testing::PumpStation station("Shelf");
  ASSERT_TRUE(station.start());
  auto& runner = station.runner();
  // Both document types are switched on, because the shop order is expected as "sale" and the pour
  // as "fuel_sale". This comes before the set-up, so the shift it opens falls under the
  // integration too.
  ASSERT_EQ(runner.outcome("integration_save_settings",
                           R"({"params":{"enabled":true,"base_url":")" + receiver.base_url() +
                               R"(","username":"acc","password":"pw","doc_types":["sale","fuel_sale"]}})"),
            "ok");
  ASSERT_EQ(station.set_up(), "");  // ends with an open shift

  // A shop product, and a sale of two of it.
  const auto unit = runner.data("save_unit", R"({"params":{"id":null,"name":"Piece","short_name":"pc"}})");
  const auto group = runner.data("save_group", R"({"params":{"id":null,"group_type":"Product","mark_id":null,)"
                                               R"("name":"Shop","parent_id":null,"discount_ids":[]}})");
  const auto water = integration_id_of(runner.data(
      "save_product", R"({"params":{"id":null,"name":"Water","short_name":"Water","product_type":"Product",)"
                      R"("unit_id":")" +
                          integration_id_of(unit) + R"(","bar_code":"4780000000015","article":"15","group_id":")" +
                          integration_id_of(group) + R"(","discount_ids":[],"tax_ids":[],"image_paths":[]}})"));
  ASSERT_FALSE(water.empty());
  // The start time is long past, so the price already applies when the order below is made.
  ASSERT_EQ(
      runner.outcome("save_price", R"({"params":{"product_id":")" + water +
                                       R"(","price_type":"Sale","value":"4500","start_time":"2020-01-01T00:00:00Z"}})"),
      "ok");
  // The data here is the bare id and not an object with an "id" member, hence the address of the
  // value itself is passed on.
  const auto created = runner.data("add_sale_order", R"({"params":{"id":null}})");  // the new order's id
  const auto shop = dorvant::testing::json_text_of(&created);
  ASSERT_FALSE(shop.empty());
  ASSERT_EQ(runner.outcome("add_item_to_order",
                           R"({"params":{"order_id":")" + shop + R"(","product_id":")" + water + R"(","count":"2"}})"),
            "ok");

  // A pour of two litres, completed.
  station.pump().lift(1);
  ASSERT_EQ(runner.outcome("start_fueling", station.preset_args("Volume", "2")), "ok");
  // True when the pour is finished. The second count is needed because an empty table also has no
  // unfinished row: before the pour is stored the counts are 0 and 0, while it runs 1 and 1, and
  // at the end 0 and 1.
  const auto open_pours = [&] {
    return station.stored("SELECT COUNT(*) FROM fueling_order WHERE d_move IS NULL") == "0" &&
           station.stored("SELECT COUNT(*) FROM fueling_order") == "1";
  };
  ASSERT_TRUE(integration_wait(station, open_pours)) << "the pour was not completed";
  // The pour's order was not opened by this test, so its id is found by going from the fuelling
  // row to its order item and on to the order.
  const auto fuel = station.stored(
      "SELECT o.id FROM orders o JOIN order_items i ON i.order_id = o.id "
      "JOIN fueling_order f ON f.order_item_id = i.id");
  ASSERT_FALSE(fuel.empty());

  // Reads the order's sum at the moment of the call, so call it only once the items are in. One
  // cash payment covers the whole sum, which the payment checks below count on.
  const auto close_args = [&](const std::string& order) {
    return R"({"params":{"order_id":")" + order + R"(","payments":[{"payment_type":"Cash","card_id":null,"summ":")" +
           station.stored("SELECT summ FROM orders WHERE id = '" + order + "'") +
           R"(","delivery":0,"transaction":"","ticket":"","data":""}]}})";
  };
  // The shop sale is closed and received before answers are withheld, so the interrupted send
  // concerns the pour alone.
  ASSERT_EQ(station.runner().outcome("close_active_order", close_args(shop)), "ok");
  ASSERT_TRUE(integration_wait(station, [&] { return !posted_events_of(receiver, shop).empty(); }))
      << "the shop sale never reached the receiver";

  // The receiver takes the pour's document but keeps its answer; the core dies waiting for it.
  receiver.withhold_event_answers(true);
  // Withholding is already on here; otherwise the answer could reach the core before the kill. The
  // command still has to answer "ok", so closing a sale must not wait for the receiver.
  ASSERT_EQ(station.runner().outcome("close_active_order", close_args(fuel)), "ok");
  ASSERT_TRUE(integration_wait(station, [&] { return !posted_events_of(receiver, fuel).empty(); }))
      << "the pour's sale never reached the receiver";
  // The order matters: the core dies while its answer is still held back, and answers are allowed
  // again only then, in time for the restarted core to get one.
  station.kill();
  receiver.withhold_event_answers(false);
  ASSERT_TRUE(station.start());

  // Joins the statuses of all the document's rows, so comparing with "sent" also proves there is a
  // single row: two sent rows would read "sent,sent".
  const auto outbox_of = [&](const std::string& id) {
    return station.stored("SELECT group_concat(status) FROM integration_outbox WHERE document_id = '" + id + "'");
  };
  ASSERT_TRUE(integration_wait(station, [&] { return outbox_of(fuel) == "sent"; }))
      << "the pour's outbox row after the restart: " << outbox_of(fuel);
  EXPECT_EQ(outbox_of(shop), "sent");
  // The killed core never saw the answer, so the restarted one sent the pour's document again.
  EXPECT_GE(posted_events_of(receiver, fuel).size(), 2u);

  for (const auto& id : {shop, fuel}) {
    SCOPED_TRACE(id);
    const auto delivered = posted_events_of(receiver, id);
    ASSERT_FALSE(delivered.empty());
    // One delivery taken; any later one is the same event, seen as a duplicate.
    EXPECT_EQ(delivered.front().verdict, "accepted");
    // Does not run for a document delivered once. For the pour, sent before the kill and again
    // after it, the same id shows that the restart reused the stored event instead of making a new
    // one.
    for (std::size_t i = 1; i < delivered.size(); ++i) {
      EXPECT_EQ(delivered[i].id, delivered.front().id);
      EXPECT_EQ(delivered[i].verdict, "duplicate");
    }
    const auto& document = *delivered.front().data.find("document");
    // The expected amount comes from the till's own order row, not from a figure worked out here.
    // A missing number in the document becomes -1 and so fails the comparison.
    const double summ = std::stod(station.stored("SELECT summ FROM orders WHERE id = '" + id + "'"));
    EXPECT_EQ(document.find("amount")->as_f64().value_or(-1), summ);
    const auto* payments = document.find("payments")->as_array();
    ASSERT_EQ(payments->size(), 1u);
    EXPECT_EQ(payments->front().find("amount")->as_f64().value_or(-1), summ);
    EXPECT_EQ(dorvant::testing::json_text_of(document.find("type")), id == shop ? "sale" : "fuel_sale");
    // One expected quantity serves both orders: two pieces of water and two litres of fuel.
    const auto* items = document.find("items")->as_array();
    ASSERT_EQ(items->size(), 1u);
    EXPECT_EQ(items->front().find("quantity")->as_f64().value_or(-1), 2.0);
  }
  // One for the shop sale and one for the pour; sending the pour again must not add a third.
  EXPECT_EQ(station.stored("SELECT COUNT(*) FROM integration_documents"), "2");

  // The shift's close reaches the receiver as well.
  ASSERT_NE(station.runner().data("close_shift", R"({"params":{"data":[]}})").find("version"), nullptr);
  // The type alone is enough here, as this test closes only one shift.
  ASSERT_TRUE(integration_wait(station, [&] {
    for (const auto& event : receiver.events())
      if (event.type == "shift.closed") return true;
    return false;
  })) << "no shift.closed";
  // Every row ends sent, and the outbox list says so.
  ASSERT_TRUE(integration_wait(station, [&] {
    // The event reaches the receiver before its row is marked sent, so the table has to settle
    // before the list is compared with it.
    return station.stored("SELECT COUNT(*) FROM integration_outbox WHERE status <> 'sent'") == "0";
  })) << station.stored("SELECT group_concat(event || ':' || status) FROM integration_outbox");
  const auto page =
      station.runner().data("integration_list_outbox", R"({"params":{"status":"sent","page":1,"per_page":50}})");
  ASSERT_NE(page.find("total"), nullptr) << types::write_json(page);
  // The list is filtered by "sent" while the count takes in every row, so the two agree only when
  // nothing is left unsent.
  EXPECT_EQ(std::to_string(page.find("total")->as_u64().value_or(0)),
            station.stored("SELECT COUNT(*) FROM integration_outbox"));
}

}  // namespace
}  // namespace dorvant::headless
