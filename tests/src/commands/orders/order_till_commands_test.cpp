/*
 * Each test here seeds a fresh station, sends JSON commands through the router and then checks
 * every place an order lives: the reply, the database rows, the till's in-memory list, the sync
 * queue, the dispenser and the messages sent to the pump. The fixture's helpers split that work:
 * `pour_on` and `shop_order` prepare orders, `call` runs a command, `outcome` and `data` read its
 * reply, and `cell`, `held` and `dispenser` read the state left behind. An order has to be stored,
 * and for most commands also listed, before a command can act on it. Role checks depend on the
 * session set by `log_in_as`, which starts as a seller.
 */
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "commands/orders/order_commands.hpp"
#include "commands/router.hpp"
#include "usecases/orders/active_order_list.hpp"
#include "usecases/orders/order_creation.hpp"
#include "usecases/orders/order_store_creation.hpp"
#include "database/statement_exec.hpp"
#include "repositories/fuelling/recovered_pour_repository.hpp"
#include "repositories/orders/order_item_repository.hpp"
#include "repositories/orders/order_repository.hpp"
#include "station/port_manager.hpp"
#include "station/session.hpp"
#include "shared/types/json_kinds.hpp"
#include "src/station/log_capture.hpp"
#include "src/station/station_fixture.hpp"
#include "support/rows.hpp"

namespace dorvant::commands {
namespace {

using records::RoleType;
using types::Decimal;
namespace rows = dorvant::testing::rows;

// Stands in for the port to the pump: it keeps each message in order and reports success, so a
// test can compare exactly what was sent, including that nothing was.
class TillStopSender final : public station::PortSender {
 public:
  bool send(const station::PortMessage& m) override {
    sent.push_back(m);
    return true;
  }
  std::vector<station::PortMessage> sent;
};

// One fixed time for creation and update stamps, so a test can prove that a command left
// `updated_at` alone by comparing it with this text.
constexpr const char* kTillStamp = "2026-01-01T00:00:00+00:00";

// The till's order commands on a migrated store: one fuel product (12 000 a litre) on nozzle n-1
// of dispenser d-1 (pump address 5), one shop product, and a cashier logged in.
class OrderTill : public ::testing::Test {
 protected:
  OrderTill() : ctx_(station_.context()) {
    register_order_commands(router_);
    namespace rows = dorvant::testing::rows;
    rows::product("p-fuel")
        .name("AI-92")
        .type("FuelLiquid")
        .price("12000", "Sale", rows::kPriceStart, "pr-fuel")
        .insert(*station_.store());
    rows::product("p-tea").name("Tea").price("5000", "Sale", rows::kPriceStart, "pr-tea").insert(*station_.store());
    // The route shares ownership of `sender_`, so messages the commands send through it land in
    // the same object the tests inspect. Default member initialisers run before this body, so
    // `sender_` is already set.
    auto pm = std::make_shared<station::DispenserPortManager>();
    pm->nozzle_routes["n-1"] = station::NozzleRoute{"COM1", sender_, 5};
    ctx_.port_manager().set(pm);
    records::DispenserEntity d;
    d.id = "d-1";
    records::NozzleEntity n;
    n.id = "n-1";
    // The nozzle's own address is 1 while its route says 5. The stop test expects 5, which shows
    // that the route decides where the message goes.
    n.address = 1;
    n.dispenser_id = "d-1";
    d.nozzles.push_back(n);
    ctx_.dispensers().insert("d-1", d);
    // The index leads from a nozzle id to its dispenser's id. "n-far" is deliberately in neither
    // this index nor the routes, so a pour on it has no pump to stop.
    ctx_.nozzle_index().with([](auto& index) { index["n-1"] = "d-1"; });
    log_in_as(RoleType::Seller);
  }

  // Replaces the session's user with one holding exactly the given role, or clears the session for
  // `nullopt`. The name "op" and the role reappear in the audit line that the removal test
  // expects.
  void log_in_as(std::optional<RoleType> role) {
    if (!role) {
      station_.context().session().set(std::nullopt);
      return;
    }
    records::UserEntity u;
    u.id = "u-1";
    u.username = "op";
    u.roles = {*role};
    station_.context().session().set(u);
  }

  // A pour of `volume` litres on the nozzle, as the response handler leaves it in the till's list:
  // the order stored open with its fuelling order, the entry holding what the pump reported.
  records::OrderEntity pour_on(const std::string& nozzle, const std::string& volume) {
    usecases::DispenserOrderRequest r;
    r.device_id = "till";
    r.nozzle.id = nozzle;
    r.nozzle.tank = records::TankEntity{};
    {
      // The lease lives in its own block so that it is given up before `create_dispenser_order` is
      // handed the same store.
      auto lease = station_.store()->acquire();
      r.nozzle.tank->product =
          **repositories::find_live_product(database::Conn(lease->db()), "p-fuel", station_.clock().now_utc());
    }
    // The preset differs from the volumes the tests pass in, so a total taken from it would show:
    // 20 litres would give 240000, while a reported 10.5 litres gives 126000.
    r.preset = Decimal(20);
    r.price = Decimal(12000);
    auto order = usecases::create_dispenser_order(*station_.store(), r, usecases::catalogue_line_pricing(),
                                                  station_.clock().now_utc());
    EXPECT_TRUE(order) << order.error().text();
    auto& pour = *order->items.front().fueling_order;
    // These figures are set after the order was stored, so they reach the list entry and not the
    // row. That is what lets the tests see that closing settles from the till's list.
    pour.volume = *Decimal::parse(volume);
    pour.amount = pour.volume * Decimal(12000);
    usecases::insert_active_order(ctx_.active_orders(), *order);
    // The link is put on the first nozzle of "d-1" whatever `nozzle` was passed. A pour on "n-far"
    // therefore still leaves its order id on this dispenser, and the tests can tell that the
    // pour's own nozzle is what picks the pump.
    change_dispenser([&](records::DispenserEntity& d) { d.nozzles.front().fueling_order_id = order->id; });
    return *order;
  }

  // A shop order stored open with no lines, and held in the till's list.
  std::string shop_order(const std::string& id, bool in_list = true) {
    // Version 3 and the fixed stamp are a baseline: a command that bumps either one on the order
    // row shows up in a later comparison.
    rows::order(id).created_on(kTillStamp).stamped(kTillStamp).version(3).insert(*station_.store());
    // The entry is read back from the store, so list and row start out equal. With `in_list` false
    // the order exists in the database alone.
    if (in_list)
      usecases::insert_active_order(ctx_.active_orders(),
                                    *repositories::find_order_by_id(*station_.store(), id, station_.clock().now_utc()));
    return id;
  }

  commands::Reply call(std::string name, std::string args) {
    commands::Invocation inv{std::move(name), std::move(args), false, "main", &station_.app()};
    return commands::dispatch_command(router_, inv);
  }
  // Reduces a reply to one comparable text: "rejected: " plus the raw JSON when the call failed or
  // the reply does not parse, the error's message when there is one, and otherwise "ok". For
  // example, `{"error":null,"result":{"data":1}}` gives "ok". An error must carry a text
  // `message`.
  std::string outcome(const commands::Reply& reply) {
    const auto json = types::parse_json(reply.json);
    if (!reply.ok || !json) return "rejected: " + reply.json;
    const auto* error = json->find("error");
    return error && !error->is_null() ? *error->find("message")->as_string() : "ok";
  }
  // Returns a copy, because the parsed reply is local to this method. A reply that does not parse
  // or has a null `result` gives a null value.
  types::Json data(const commands::Reply& reply) {
    const auto json = types::parse_json(reply.json);
    if (!json || json->find("result")->is_null()) return types::Json();
    return *json->find("result")->find("data");
  }
  // A snapshot, not a view: call it again after each command to see the new state. The order must
  // be in the till's list, since the lookup is dereferenced directly.
  records::OrderEntity held(const std::string& id) { return *usecases::find_active_order(ctx_.active_orders(), id); }
  records::DispenserEntity dispenser() { return *ctx_.dispensers().get("d-1"); }
  // Edits the registered dispenser in place, unlike `dispenser()`, which hands back a copy whose
  // changes would be lost.
  void change_dispenser(const std::function<void(records::DispenserEntity&)>& change) {
    auto entry = ctx_.dispensers().write("d-1");
    change(**entry);
  }
  // A NULL value reads as "<null>", and so does a query that finds no row; the comment test relies
  // on both.
  std::string cell(const std::string& sql) { return station_.text(sql); }
  std::vector<std::string> hub_events() {
    std::vector<std::string> out;
    for (const auto& [name, payload] : station_.desktop().events())
      if (name == "HubEvent") out.push_back(payload);
    return out;
  }

  // Declaration order matters: `ctx_` is built from `station_` in the constructor, so `station_`
  // has to be declared first.
  station::testing::Station station_;
  station::CommandContext ctx_;
  commands::Router router_;
  std::shared_ptr<TillStopSender> sender_ = std::make_shared<TillStopSender>();
};

// ---- close_fueling ----

TEST_F(OrderTill, ClosingAPourStopsThePumpSettlesTheLineAndKeepsTheOrderOpen) {
  const auto order = pour_on("n-1", "10.5");
  const auto id = *order.id;
  const auto queued_order = [&] {
    return cell("SELECT COUNT(*) FROM sync_queue WHERE entity_type = 'orders' AND entity_id = '" + id + "'");
  };
  // Storing the order may already have queued changes, so the test compares against this count and
  // not against zero.
  const auto queued_before = queued_order();
  const auto reply = call("close_fueling", R"({"params":{"id":")" + id + R"("}})");
  ASSERT_EQ(outcome(reply), "ok") << reply.json;

  const std::vector<station::PortMessage> stop = {
      {5, station::DispenserCommand{station::DispenserCommandKind::StopFueling}}};
  // Equality of the whole list proves three things at once: one message, the stop command, and
  // pump address 5.
  EXPECT_EQ(sender_->sent, stop);
  const auto d = dispenser();
  EXPECT_FALSE(d.nozzles.front().fueling_order_id);
  EXPECT_EQ(d.closed_order_id, id);

  // The line is settled from what the pump reported; the order stays open and in the list.
  const auto answered = data(reply);
  EXPECT_TRUE(answered.find("d_move")->is_null());
  // Compared as decimals, so the way the number is spelled in JSON does not matter. The value is
  // 10.5 litres × 12000 = 126000.
  EXPECT_EQ(*Decimal::parse(types::write_json(*answered.find("summ"))), Decimal(126000));
  EXPECT_EQ(held(id).summ, Decimal(126000));
  EXPECT_TRUE(held(id).items.front().fueling_order->d_move);
  EXPECT_NE(cell("SELECT d_move FROM fueling_order WHERE order_item_id = '" + *order.items.front().id + "'"), "<null>");
  EXPECT_EQ(cell("SELECT d_move FROM orders WHERE id = '" + id + "'"), "<null>");

  // The front end learns the dispenser's new state, without the till's own mark.
  const auto events = hub_events();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_NE(events.front().find("\"Dispenser\""), std::string::npos);
  EXPECT_EQ(events.front().find("closed_order_id"), std::string::npos);
  EXPECT_NE(queued_order(), queued_before) << "the order is queued for the server";

  // Settling again (the pour already has its d_move) sends no second stop.
  ASSERT_EQ(outcome(call("close_fueling", R"({"params":{"id":")" + id + R"("}})")), "ok");
  EXPECT_EQ(sender_->sent.size(), 1u);
}

TEST_F(OrderTill, ARunningOrSettlingPumpRefusesAndNothingChanges) {
  const auto order = pour_on("n-1", "3");
  const auto id = *order.id;
  const auto args = R"({"params":{"id":")" + id + R"("}})";
  struct PumpStateCase {
    const char* label;
    std::function<void(records::DispenserEntity&)> state;
    std::string outcome;
  };
  const std::vector<PumpStateCase> cases = {
      {"delivering", [](records::DispenserEntity& d) { d.fueling_state.start = true; },
       "dispenser_error.dispenser_is_fueling"},
      {"in its settle window",
       [](records::DispenserEntity& d) {
         // The cases run in turn on one dispenser, so the `start` flag left by the first case must
         // be cleared here; otherwise the refusal would not show that settling alone is enough.
         d.fueling_state.start = false;
         d.settling = records::SettlingState{};
       },
       "dispenser_error.dispenser_is_settling"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    change_dispenser(c.state);
    EXPECT_EQ(outcome(call("close_fueling", args)), c.outcome);
    // The link to the order has to survive a refusal, because the close that finally succeeds
    // below works on the same pour.
    EXPECT_EQ(dispenser().nozzles.front().fueling_order_id, id);
    EXPECT_FALSE(dispenser().closed_order_id);
    EXPECT_TRUE(sender_->sent.empty());
    EXPECT_FALSE(held(id).items.front().fueling_order->d_move);
    EXPECT_EQ(cell("SELECT COUNT(*) FROM fueling_order WHERE d_move IS NOT NULL"), "0");
  }
  // Once the window has ended the same command goes through.
  change_dispenser([](records::DispenserEntity& d) { d.settling.reset(); });
  EXPECT_EQ(outcome(call("close_fueling", args)), "ok");
  EXPECT_EQ(dispenser().closed_order_id, id);
}

TEST_F(OrderTill, RefusalsBeforeAnyPumpIsTouched) {
  const auto stored_only = shop_order("o-stored", false);
  const auto shop = shop_order("o-shop");
  struct CloseFuelingRefusal {
    const char* label;
    std::optional<RoleType> role;
    std::string id;
    std::string outcome;
  };
  // Each case gets one step further than the check it replaces. The first uses a listed order and
  // still answers "not_logged_in", so the session is checked before the order's contents. The
  // second has a row in the database, which shows that the lookup goes by the till's list. The
  // last is found but has no lines.
  const std::vector<CloseFuelingRefusal> cases = {
      {"no one logged in", std::nullopt, shop, "not_logged_in"},
      {"stored but not among the till's orders", RoleType::Seller, stored_only, "dispenser_error.order_not_found"},
      {"unknown id", RoleType::Seller, "o-none", "dispenser_error.order_not_found"},
      {"no fuel line to settle", RoleType::Seller, shop, "dispenser_error.order_item_not_found"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    log_in_as(c.role);
    EXPECT_EQ(outcome(call("close_fueling", R"({"params":{"id":")" + c.id + R"("}})")), c.outcome);
  }
  // Checked once after the loop, because the sender, the dispenser and the events keep whatever
  // any of the cases would have left.
  EXPECT_TRUE(sender_->sent.empty());
  EXPECT_FALSE(dispenser().closed_order_id);
  EXPECT_TRUE(hub_events().empty());
}

TEST_F(OrderTill, APourOnANozzleNoDispenserHoldsIsSettledWithoutAStop) {
  const auto order = pour_on("n-far", "2");
  ASSERT_EQ(outcome(call("close_fueling", R"({"params":{"id":")" + *order.id + R"("}})")), "ok");
  EXPECT_TRUE(sender_->sent.empty());
  EXPECT_TRUE(hub_events().empty());
  EXPECT_FALSE(dispenser().closed_order_id);
  // Without a pump the line is still settled from the reported volume: 2 × 12000 = 24000.
  EXPECT_EQ(held(*order.id).summ, Decimal(24000));
}

// ---- remove_order_item ----

// Before, any logged-in user could take a poured line off its order (and so write the litres off),
// and an order showed as recovered from the totaliser by its comment, which anybody may type.
TEST_F(OrderTill, ALineThePumpDeliveredLeavesItsOrderOnlyForAManagerAndItsAuditLineNamesIt) {
  struct DeliveredCase {
    const char* what;
    const char* volume;
    bool recovered;    // the core's own mark, as the recovery sets it
    const char* note;  // the order's comment
    bool delivered;
  };
  // The expected result follows the volume alone. The recovery mark and the comment vary around
  // it, so neither blanking the note nor copying it onto another order changes who may remove the
  // line.
  const DeliveredCase cases[] = {
      {"a completed pour", "3.5", false, nullptr, true},
      {"an order recovered from the totaliser", "3.5", true, "Налив восстановлен по счётчику колонки", true},
      {"a recovered order whose note was blanked", "3.5", true, "", true},
      {"a pour that delivered nothing", "0", false, nullptr, false},
      {"the recovery's note copied onto an order that delivered nothing", "0", false,
       "Налив восстановлен по счётчику колонки", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    log_in_as(RoleType::Seller);
    const auto order = pour_on("n-far", c.volume);
    const auto id = *order.id;
    const auto line = *order.items.front().id;
    // The pour has to be closed first: settling is what writes the 3.5 litres to the stored line,
    // which the checks below read as its `count`.
    ASSERT_EQ(outcome(call("close_fueling", R"({"params":{"id":")" + id + R"("}})")), "ok");
    if (c.recovered) {
      auto lease = station_.store()->acquire();
      ASSERT_TRUE(repositories::mark_recovered_pour_order(database::Conn(lease->db()), id, station_.clock().now_utc()));
    }
    // This tests the pointer, not the text: a null note leaves the column alone, while "" is
    // written and really blanks the comment.
    if (c.note) station_.exec("UPDATE orders SET comment = '" + std::string(c.note) + "' WHERE id = '" + id + "'");
    const auto lines_left = [&] { return cell("SELECT COUNT(*) FROM order_items WHERE id = '" + line + "'"); };
    const std::string remove = R"({"params":{"order_id":")" + id + R"(","order_item_id":")" + line + R"("}})";

    // Capturing starts after the close and anew for each case, so the lines searched below come
    // from this case's removal attempts.
    station::testing::LogCapture audit;
    const auto by_seller = call("remove_order_item", remove);
    if (!c.delivered) {
      EXPECT_EQ(outcome(by_seller), "ok") << by_seller.json;
      EXPECT_EQ(lines_left(), "0");
      for (const auto& l : audit.lines()) EXPECT_EQ(l.find("remove_delivered_fuel_line"), std::string::npos) << l;
      continue;
    }
    EXPECT_EQ(outcome(by_seller), "not_authorized") << by_seller.json;
    // Taking litres back off the line is a removal too.
    const auto lowered =
        call("add_item_to_order", R"({"params":{"order_id":")" + id + R"(","product_id":"p-fuel","count":-1}})");
    EXPECT_EQ(outcome(lowered), "not_authorized") << lowered.json;
    EXPECT_EQ(lines_left(), "1");
    EXPECT_EQ(held(id).items.size(), 1u);
    // Had the -1 been accepted, the count would now be 2.5.
    EXPECT_EQ(cell("SELECT count FROM order_items WHERE id = '" + line + "'"), "3.5");

    log_in_as(RoleType::Manager);
    ASSERT_EQ(outcome(call("remove_order_item", remove)), "ok");
    EXPECT_EQ(lines_left(), "0");
    // The whole line is matched, so the order and the format of its fields matter. 3.5 stands once
    // beside the product and once beside the nozzle, and 42000 is 3.5 × 12000. The last field
    // follows the recovery mark and not the comment, as the case with the blanked note shows.
    const std::string named = "info [ACTION] remove_delivered_fuel_line | user: op [Manager] | data: (\"" + id +
                              "\", \"" + line + "\", \"AI-92\", 3.5, \"" + *order.items.front().fueling_order->id +
                              "\", \"n-far\", 3.5, 42000, " + (c.recovered ? "true" : "false") + ")";
    const auto lines = audit.lines();
    EXPECT_NE(std::find(lines.begin(), lines.end(), named), lines.end())
        << "no audit line names the removed line: " << named;
  }
}

// ---- update_order_comment ----

TEST_F(OrderTill, TheCommentChangesTheRowAndTheTillsEntryOnly) {
  const auto open = shop_order("o-open");
  shop_order("o-gone", false);
  station_.exec("UPDATE orders SET deleted_at = '" + std::string(kTillStamp) + "' WHERE id = 'o-gone'");
  // Read after the setup, so the difference at the end counts only what the comment commands
  // queued.
  const auto queued = cell("SELECT COUNT(*) FROM sync_queue");
  struct OrderCommentCase {
    const char* label;
    std::string args;
    std::string outcome;
    std::string id;
    std::string stored;  // the row's comment afterwards
  };
  // The order of the cases matters, since each one starts from the comment the previous one left.
  // "x" sits between the two clearing cases so that leaving the field out has a real value to
  // clear; straight after the null case it would prove nothing.
  const std::vector<OrderCommentCase> cases = {
      {"a text", R"({"order_id":"o-open","comment":"call back"})", "ok", open, "call back"},
      {"an empty text stays empty", R"({"order_id":"o-open","comment":""})", "ok", open, ""},
      {"null clears it", R"({"order_id":"o-open","comment":null})", "ok", open, "<null>"},
      {"another text", R"({"order_id":"o-open","comment":"x"})", "ok", open, "x"},
      {"absent clears it", R"({"order_id":"o-open"})", "ok", open, "<null>"},
      {"a soft-deleted order takes it too", R"({"order_id":"o-gone","comment":"late"})", "ok", "o-gone", "late"},
      {"unknown order", R"({"order_id":"o-none","comment":"x"})", "dispenser_error.order_not_found", "o-none",
       "<null>"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    const auto reply = call("update_order_comment", R"({"params":)" + c.args + "}");
    ASSERT_EQ(outcome(reply), c.outcome) << reply.json;
    EXPECT_EQ(cell("SELECT comment FROM orders WHERE id = '" + c.id + "'"), c.stored);
    if (c.outcome != "ok") continue;
    EXPECT_EQ(*data(reply).find("id")->as_string(), c.id);
    // "o-gone" takes its comment in the database but is not in the till's list, so `held` can be
    // asked about "o-open" only.
    if (c.id == open) {
      EXPECT_EQ(held(open).comment.value_or("<null>"), c.stored);
    }
  }
  EXPECT_EQ(ctx_.active_orders().copy().size(), 1u) << "an order not in the list is not added";
  // Five comments were accepted on this order, yet its version is still 3 and its stamp is the one
  // it was created with.
  EXPECT_EQ(cell("SELECT version || ' ' || updated_at FROM orders WHERE id = 'o-open'"),
            std::string("3 ") + kTillStamp);
  // The server keeps the order: each comment queues the row as it stands (one change per row),
  // so no pull of an earlier copy takes it back.
  EXPECT_EQ(std::stoi(cell("SELECT COUNT(*) FROM sync_queue")), std::stoi(queued) + 2);
  EXPECT_EQ(cell("SELECT version || ' ' || json_extract(data, '$.comment') FROM sync_queue WHERE entity_type = "
                 "'orders' AND entity_id = 'o-gone'"),
            "3 late");
  log_in_as(std::nullopt);
  EXPECT_EQ(outcome(call("update_order_comment", R"({"params":{"order_id":"o-open","comment":"y"}})")),
            "not_logged_in");
}

// ---- payments ----

std::string payment_args(const std::string& order, const std::string& type, const std::string& summ) {
  // `summ` goes in unquoted, so the caller chooses its JSON type: `10` sends a number, and
  // `"2.50"` with its own quotes sends a text. A card id is always sent, which is what gives the
  // later check that no card is stored its meaning.
  return R"({"params":{"order_id":")" + order + R"(","payment_type":")" + type + R"(","summ":)" + summ +
         R"(,"delivery":0,"transaction":"t","ticket":"","data":"","card_id":"card-9"}})";
}

TEST_F(OrderTill, PaymentCommandsNeedAnAdministratorOrAManager) {
  shop_order("o-pay");
  struct PaymentGuardCase {
    std::optional<RoleType> role;
    std::string outcome;
  };
  const std::vector<PaymentGuardCase> cases = {
      {std::nullopt, "not_logged_in"},
      {RoleType::Seller, "not_authorized"},
      {RoleType::Manager, "ok"},
      {RoleType::Administrator, "ok"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.outcome);
    log_in_as(c.role);
    const auto added = call("ipc_add_payment_to_order", payment_args("o-pay", "Cash", "1"));
    EXPECT_EQ(outcome(added), c.outcome);
    // A refused role has no payment to name, so it sends an id that does not exist. Getting the
    // role error back, and not "payment_not_found", shows that the role is checked before the
    // payment is looked up.
    const auto id = c.outcome == "ok" ? *data(added).find("id")->as_string() : std::string("p-none");
    const bool allowed = c.outcome == "ok";
    EXPECT_EQ(outcome(call("ipc_remove_payment_from_order", R"({"orderId":"o-pay","paymentId":")" + id + R"("})")),
              allowed ? "ok" : c.outcome);
    // For an allowed role the removal above has already taken the payment, so this also shows that
    // deleting an id that is gone still answers "ok".
    EXPECT_EQ(outcome(call("ipc_delete_payment", R"({"params":{"id":")" + id + R"("}})")), allowed ? "ok" : c.outcome);
  }
  EXPECT_EQ(cell("SELECT COUNT(*) FROM payments"), "0");
}

TEST_F(OrderTill, PaymentsComeAndGoWithTombstonesForTheServer) {
  log_in_as(RoleType::Manager);
  shop_order("o-pay");
  shop_order("o-other");
  const auto tombstones = [&](const std::string& id) {
    return cell("SELECT COUNT(*) FROM sync_queue WHERE entity_type = 'payments' AND entity_id = '" + id + "'");
  };

  // A missing order takes no payment at all.
  EXPECT_EQ(outcome(call("ipc_add_payment_to_order", payment_args("o-none", "Cash", "5"))),
            "dispenser_error.order_not_found");
  EXPECT_EQ(cell("SELECT COUNT(*) FROM payments"), "0");

  // A number and a text of one amount are one amount; the row keeps no card; nothing is queued.
  const auto first = data(call("ipc_add_payment_to_order", payment_args("o-pay", "Cash", "10")));
  const auto second = data(call("ipc_add_payment_to_order", payment_args("o-pay", "CashlessCard", "\"2.50\"")));
  const auto first_id = *first.find("id")->as_string();
  const auto second_id = *second.find("id")->as_string();
  ASSERT_EQ(held("o-pay").payments.size(), 2u);
  // Payments are matched by id, so the test does not depend on their order in the list. The text
  // "2.50" must equal 2.5.
  for (const auto& p : held("o-pay").payments) {
    EXPECT_EQ(p.summ, p.id == first_id ? Decimal(10) : *Decimal::parse("2.5"));
    EXPECT_EQ(p.payment_type, p.id == first_id ? records::PaymentType::Cash : records::PaymentType::CashlessCard);
  }
  EXPECT_EQ(cell("SELECT COUNT(*) FROM payments WHERE card_id IS NOT NULL OR discard IS NOT NULL"), "0");
  EXPECT_EQ(cell("SELECT COUNT(*) FROM sync_queue WHERE entity_type = 'payments'"), "0");
  // SQLite yields 1 for a true comparison, so "3 1" means version 3 and a total still at 0,
  // although 12.5 has been paid.
  EXPECT_EQ(cell("SELECT version || ' ' || (summ = 0) FROM orders WHERE id = 'o-pay'"), "3 1") << "the order row stays";

  // Removal checks the order; a removed payment leaves a tombstone one version up.
  const auto remove = [&](const std::string& order, const std::string& payment) {
    return outcome(
        call("ipc_remove_payment_from_order", R"({"orderId":")" + order + R"(","paymentId":")" + payment + R"("})"));
  };
  // Tried while the payment still exists, so the refusal can only come from naming the wrong
  // order; it must leave the payment in place for the next removal.
  EXPECT_EQ(remove("o-other", first_id), "dispenser_error.payment_order_mismatch");
  EXPECT_EQ(tombstones(first_id), "0");
  EXPECT_EQ(remove("o-pay", first_id), "ok");
  EXPECT_EQ(remove("o-pay", first_id), "dispenser_error.payment_not_found");
  EXPECT_EQ(cell("SELECT COUNT(*) FROM payments WHERE id = '" + first_id + "'"), "0");
  // Two removals were sent by now, and the refused second one added no tombstone.
  EXPECT_EQ(tombstones(first_id), "1");
  EXPECT_EQ(cell("SELECT version FROM sync_queue WHERE entity_id = '" + first_id + "'"), "2");
  EXPECT_NE(cell("SELECT json_extract(data, '$.deleted_at') FROM sync_queue WHERE entity_id = '" + first_id + "'"),
            "<null>");
  ASSERT_EQ(held("o-pay").payments.size(), 1u);
  EXPECT_EQ(held("o-pay").payments.front().id, second_id);

  // Deletion by id answers the rows removed; an unknown id queues nothing.
  EXPECT_EQ(call("ipc_delete_payment", R"({"params":{"id":")" + second_id + R"("}})").json,
            R"({"error":null,"result":{"data":1}})");
  EXPECT_EQ(call("ipc_delete_payment", R"({"params":{"id":")" + second_id + R"("}})").json,
            R"({"error":null,"result":{"data":0}})");
  EXPECT_EQ(tombstones(second_id), "1");
  EXPECT_EQ(cell("SELECT COUNT(*) FROM payments"), "0");
}

// ---- get_history_orders ----

TEST_F(OrderTill, DispenserHistoryKeepsFinishedSalesOfThatDispenserNewestFirst) {
  rows::nozzle("hn-1", "hd-1").insert(*station_.store());
  // A deleted nozzle still belongs to its dispenser's history: "h-08" was poured on this one alone
  // and is expected first in the list for "hd-1".
  rows::nozzle("hn-2", "hd-1").address(2).deleted(kTillStamp).insert(*station_.store());
  rows::nozzle("hn-9", "hd-9").insert(*station_.store());
  // Each sale: id, type, minute of d_created, nozzles of its finished pours, open pour, deleted.
  struct HistorySale {
    std::string id;
    std::string type;
    int minute;
    std::vector<std::string> finished;
    bool open_pour;
    bool deleted;
  };
  // For "hd-1" this leaves h-08, h-02 and h-01. The others drop out for one reason each: h-03 has
  // no finished pour, h-04 and h-07 are of other types, h-05 is deleted and h-06 was poured at
  // "hd-9". h-02 has two pours on the dispenser and must still appear once.
  const std::vector<HistorySale> sales = {
      {"h-01", "SaleDispenser", 1, {"hn-1"}, false, false},
      {"h-02", "SaleDispenser", 2, {"hn-1", "hn-2"}, false, false},
      {"h-03", "SaleDispenser", 3, {}, true, false},
      {"h-04", "ContractSaleDispenser", 4, {"hn-1"}, false, false},
      {"h-05", "SaleDispenser", 5, {"hn-1"}, false, true},
      {"h-06", "SaleDispenser", 6, {"hn-9"}, false, false},
      {"h-07", "Sale", 7, {"hn-1"}, false, false},
      {"h-08", "SaleDispenser", 8, {"hn-2"}, false, false},
  };
  for (const auto& s : sales) {
    // The minute is pasted after a single "0", so it has to stay between 1 and 9 for the times to
    // be valid and to sort as intended.
    const auto created = "2026-03-01T10:0" + std::to_string(s.minute) + ":00+00:00";
    auto order = rows::order(s.id, s.type).created_on(created).stamped("");
    if (s.deleted) order.deleted(created);
    auto pours = s.finished;
    // The open pour goes in after the finished ones, so the index test below can tell them apart
    // by position.
    if (s.open_pour) pours.push_back("hn-1");
    for (std::size_t i = 0; i < pours.size(); ++i) {
      const auto line = s.id + "-l" + std::to_string(i);
      order.line(rows::line(line, s.id, "p-fuel").price("1").cost("1").stamped(""));
      auto pour = rows::pour("f-" + line, line, pours[i]).created_on(created).volume("1").amount("1").stamped("");
      if (i < s.finished.size()) pour.finished(created);
      order.pour(pour);
    }
    order.insert(*station_.store());
  }
  struct DispenserHistoryCase {
    std::string params;
    std::vector<std::string> ids;
  };
  // A null limit acts like an absent one, while 0 is a real limit that gives no orders. An unknown
  // dispenser gives an empty list and not an error.
  const std::vector<DispenserHistoryCase> cases = {
      {R"({"dispenser_id":"hd-1"})", {"h-08", "h-02", "h-01"}},
      {R"({"dispenser_id":"hd-1","limit":null})", {"h-08", "h-02", "h-01"}},
      {R"({"dispenser_id":"hd-1","limit":2})", {"h-08", "h-02"}},
      {R"({"dispenser_id":"hd-1","limit":0})", {}},
      {R"({"dispenser_id":"hd-9"})", {"h-06"}},
      {R"({"dispenser_id":"nowhere"})", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.params);
    const auto reply = call("get_history_orders", R"({"params":)" + c.params + "}");
    ASSERT_EQ(outcome(reply), "ok") << reply.json;
    std::vector<std::string> ids;
    // Kept in a local because the loop walks an array inside this value; a temporary could be gone
    // before the first step.
    const auto orders = data(reply);
    for (const auto& o : *orders.as_array()) {
      ids.push_back(*o.find("id")->as_string());
      EXPECT_FALSE(o.find("items")->as_array()->empty()) << "each order comes with its lines";
    }
    EXPECT_EQ(ids, c.ids);
  }
  // Twenty-one finished sales: twenty without a limit.
  for (int n = 0; n < 21; ++n) {
    const auto id = "hx-" + std::to_string(100 + n);
    rows::order(id, "SaleDispenser")
        .created_on("2026-04-01T00:00:00+00:00")
        .stamped("")
        .line(rows::line(id + "-l", id, "p-fuel").price("1").cost("1").stamped(""))
        .pour(rows::pour("f-" + id, id + "-l", "hn-9")
                  .finished("2026-04-01T00:00:00+00:00")
                  .volume("1")
                  .amount("1")
                  .stamped(""))
        .insert(*station_.store());
  }
  // "h-06" is on this dispenser too, so 22 finished sales qualify and the default limit cuts them
  // to 20.
  EXPECT_EQ(data(call("get_history_orders", R"({"params":{"dispenser_id":"hd-9"}})")).as_array()->size(), 20u);
  log_in_as(std::nullopt);
  EXPECT_EQ(outcome(call("get_history_orders", R"({"params":{"dispenser_id":"hd-1"}})")), "not_logged_in");
}

}  // namespace
}  // namespace dorvant::commands
