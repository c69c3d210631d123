/*
 * Runs the discount commands through the router on a test station, then checks both the JSON
 * answer and the rows left in discounts, the link tables and sync_queue. Each test logs in with a
 * role, makes its calls and reads the store back with SQL, so a fault in an answer and one in
 * storage show up separately. The steps inside a test build on each other: versions, queue entries
 * and links from one call are what the next expects. Times are compared exactly with the station's
 * clock, which the tests move themselves.
 */
#include "commands/pricing/discount_commands.hpp"

#include <gtest/gtest.h>

#include "commands/router.hpp"
#include "records/report_records.hpp"
#include "shared/types/time_format.hpp"
#include "station/session.hpp"
#include "src/station/log_capture.hpp"
#include "src/commands/command_fixture.hpp"
#include "src/station/station_fixture.hpp"
#include "support/rows.hpp"

namespace dorvant::commands {
namespace {

using records::RoleType;
using testing::reply_answer;
namespace rows = dorvant::testing::rows;

class IpcDiscountTest : public testing::CommandTest {
 protected:
  IpcDiscountTest() { register_discount_commands(router_); }

  // The answer as JSON. An unreadable answer records a failure with the raw text and yields an
  // empty value instead of stopping the test.
  types::Json data(const commands::Reply& r) {
    auto v = types::parse_json(reply_answer(r));
    EXPECT_TRUE(v) << r.json;
    return v ? *v : types::Json();
  }
  std::string member(const types::Json& j, std::string_view key) {
    const auto* m = j.find(key);
    return m ? types::write_json(*m) : "<none>";
  }
  // `params` must be a whole JSON object; only the closing brace of the outer object is added
  // here.
  std::string save(const std::string& params) {
    return reply_answer(call("save_discount", R"({"params":)" + params + "}"));
  }
  std::string sql(const std::string& query) { return station_.text(query); }
  // The queue entry of one discount in a single string: "upsert|1|0" is action upsert, version 1,
  // synced 0.
  std::string queued(const std::string& id) {
    return sql(
        "SELECT action || '|' || version || '|' || synced FROM sync_queue WHERE entity_type = 'discounts' AND "
        "entity_id = '" +
        id + "'");
  }
  std::string queued_data(const std::string& id) {
    return sql("SELECT data FROM sync_queue WHERE entity_type = 'discounts' AND entity_id = '" + id + "'");
  }
  // Writes the row without calling a command. The device name differs from the station's own, so a
  // test can tell whether a command rewrites device_id; an empty `deleted_at` leaves the row live.
  void insert_discount(const std::string& id, const std::string& name, int version = 1,
                       const std::string& deleted_at = "") {
    auto row = rows::discount(id).name(name).device("other-device").version(version);
    if (!deleted_at.empty()) row.deleted(deleted_at);
    row.insert(*station_.store());
  }
  // The station's time in the form the rows store. It equals a stored stamp only if the clock was
  // not advanced between the command and this call.
  std::string now() { return types::format_row_time(station_.clock().now_utc()); }
};

// A Percent 10 rule with a Money bound, as the front end sends it; `extra` adds members.
std::string rule(const std::string& bound = R"("10.50")", const std::string& extra = "") {
  // Both arguments are pasted in as raw JSON. `bound` therefore brings its own quotes when it is a
  // string (the default is the string "10.50", while "1" gives a number), and `extra` has to start
  // with a comma.
  return R"({"name":"Ten","discount_type":"Price","discount_bound_type":"Money","discount_unit_type":"Percent",)"
         R"("bound":)" +
         bound + R"(,"value":10,"order_type":"Sale")" + extra + "}";
}

TEST_F(IpcDiscountTest, CommandsCheckLoginAndRoles) {
  struct Case {
    std::string name, args;
    // Whether the role is let through. The two commands with false for both are the ones the later
    // tests run as an Administrator.
    bool manager, seller;
  };
  const std::string saved = R"({"params":)" + rule() + "}";
  const std::vector<Case> cases = {
      {"get_discounts", "{}", true, true},
      {"get_all_discounts", "{}", false, false},
      {"preview_discount", R"({"params":{"discount":)" + rule() + R"(,"product_id":"none","count":1}})", true, true},
      {"save_discount", saved, true, false},
      {"delete_discount", R"({"params":{"id":"x"}})", true, false},
      {"restore_discount", R"({"params":{"id":"x"}})", true, false},
      {"delete_discount_permanent", R"({"params":{"id":"x"}})", false, false},
  };
  // The ids "x" and "none" match no row, so of these calls only save_discount can add one. A count
  // of 1 afterwards shows that the refused roles stored nothing.
  for (const auto& c : cases) expect_role_guard(c.name, c.args, c.manager, c.seller);
  EXPECT_EQ(sql("SELECT COUNT(*) FROM discounts"), "1");  // the Manager's save
}

TEST_F(IpcDiscountTest, SaveCreatesThenUpdatesWithLinksAndChangeRecord) {
  log_in_as({RoleType::Administrator});
  station::testing::LogCapture log;
  // The extra members are chosen to be tidied or ignored: order types and product ids arrive
  // unsorted with a duplicate and come back as Sale, SaleDispenser and p1, p2, while the sent
  // `targets` and version 77 have no effect on the new row, which starts at version 1.
  const auto first = call("save_discount", R"({"params":)" +
                                               rule(R"("10.50")", R"(,"order_types":["SaleDispenser","Sale","Sale"],)"
                                                                  R"("product_ids":["p2","p1","p2"],"targets":{"x":1},)"
                                                                  R"("version":77)") +
                                               "}");
  // Searched in the raw text because the order of members matters here: product_ids comes first in
  // the answer, while parsing and writing it again, as member() does, puts group_ids first.
  EXPECT_NE(first.json.find(R"("targets":{"product_ids":["p1","p2"],"group_ids":[]})"), std::string::npos)
      << first.json;
  const auto created = types::parse_json(reply_answer(first));
  const auto device = *station::current_device_id(station_.context());
  ASSERT_TRUE(created);
  const auto id = created->find("id")->as_string() ? *created->find("id")->as_string() : std::string();
  // No id was sent, so the command made one; 36 characters is the length of a UUID in text form.
  ASSERT_EQ(id.size(), 36u);
  EXPECT_EQ(member(*created, "version"), "1");
  EXPECT_EQ(member(*created, "bound"), R"("10.5")");  // a REAL column keeps no trailing zero
  EXPECT_EQ(member(*created, "order_type"), R"("Sale")");
  EXPECT_EQ(member(*created, "order_types"), R"(["Sale","SaleDispenser"])");
  EXPECT_EQ(member(*created, "only_above_bound"), "false");
  EXPECT_EQ(member(*created, "device_id"), "\"" + device + "\"");
  EXPECT_EQ(member(*created, "created_at"), "\"" + now() + "\"");
  EXPECT_EQ(member(*created, "updated_at"), member(*created, "created_at"));
  EXPECT_EQ(sql("SELECT order_types FROM discounts"), R"(["Sale","SaleDispenser"])");
  // A product type that was not sent is stored as NULL, not as an empty string.
  EXPECT_EQ(sql("SELECT product_type IS NULL FROM discounts"), "1");
  EXPECT_EQ(queued(id), "upsert|1|0");
  EXPECT_NE(queued_data(id).find(R"("product_ids":["p1","p2"])"), std::string::npos);
  ASSERT_EQ(log.lines().size(), 1u);
  // A prefix test: rfind with position 0 can match only at the start. The rest of the logged data
  // is left open.
  EXPECT_EQ(log.lines()[0].rfind("info [ACTION] save_discount | user: op [Administrator] | data: DiscountDTO {", 0),
            0u);

  // A later save of the same id: version up, created_at kept, product links kept when absent.
  station_.exec("UPDATE discounts SET version = 4, device_id = 'other', deleted_at = '2026-01-01T00:00:00+00:00'");
  // The row now has version 4, another device and a deletion mark, so the next save has to change
  // all three. Moving the clock by 90 seconds makes a fresh updated_at differ from the kept
  // created_at.
  station_.clock().advance(std::chrono::seconds(90));
  // Number and string swap places compared with the first save: bound is now the number 3 and
  // value the string "2", and both forms are accepted. A null only_above_bound is accepted too.
  // group_ids is sent and product_ids is not, so only the group links are replaced.
  const auto updated =
      types::parse_json(save(R"({"id":")" + id +
                             R"(","name":"Ten","discount_type":"Card","discount_bound_type":"Volume",)"
                             R"("discount_unit_type":"Count","bound":3,"value":"2","order_type":"Sale",)"
                             R"("order_types":["SaleDispenser"],"only_above_bound":null,"group_ids":["g1"]})"));
  ASSERT_TRUE(updated);
  // One more than the stored 4; the params carry no version.
  EXPECT_EQ(member(*updated, "version"), "5");
  // The sent order_type was "Sale", but order_types held only SaleDispenser: the single value
  // follows the list.
  EXPECT_EQ(member(*updated, "order_type"), R"("SaleDispenser")");
  EXPECT_EQ(member(*updated, "deleted_at"), "null");
  EXPECT_EQ(member(*updated, "device_id"), "\"" + device + "\"");
  EXPECT_EQ(member(*updated, "created_at"), member(*created, "created_at"));
  EXPECT_EQ(member(*updated, "updated_at"), "\"" + now() + "\"");
  EXPECT_EQ(member(*updated, "targets"), R"({"group_ids":["g1"],"product_ids":["p1","p2"]})");
  EXPECT_EQ(sql("SELECT deleted_at IS NULL FROM discounts"), "1");
  EXPECT_EQ(queued(id), "upsert|5|0");

  // An empty product list removes the product links only.
  save(rule("1", R"(,"id":")" + id + R"(","product_ids":[])"));
  // The params had an empty product_ids and no group_ids at all. An empty list clears its links,
  // an absent one leaves them alone.
  EXPECT_EQ(sql("SELECT COUNT(*) FROM discount_to_product"), "0");
  EXPECT_EQ(sql("SELECT group_id FROM discount_to_group"), "g1");
}

TEST_F(IpcDiscountTest, SaveRefusals) {
  log_in_as({RoleType::Manager});
  struct Case {
    const char* label;
    std::string args;
    std::string expected_prefix;
  };
  // An empty id is not the same as none: without an id the save creates a row, but "" is looked up
  // like any other id and fails.
  const std::vector<Case> cases = {
      {"an id no row has", R"({"params":)" + rule("1", R"(,"id":"missing")") + "}", "error:database_error."},
      {"an empty id", R"({"params":)" + rule("1", R"(,"id":"")") + "}", "error:database_error."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    EXPECT_EQ(reply_answer(call("save_discount", c.args)).rfind(c.expected_prefix, 0), 0u);
  }
  // Unreadable arguments reject the call before anything runs.
  station::testing::LogCapture log;
  // In turn: a rule with nothing but a name, a bound that is neither number nor string, and
  // Percent given as the discount type, although it is a unit type. The log capture starts just
  // before, so lines of the refusals above do not count.
  for (const std::string& bad : {std::string(R"({"params":{"name":"x"}})"), R"({"params":)" + rule("true") + "}",
                                 std::string(R"({"params":{"name":"x","discount_type":"Percent"}})")}) {
    const auto reply = call("save_discount", bad);
    EXPECT_FALSE(reply.ok) << bad;
  }
  EXPECT_TRUE(log.lines().empty());
  // This and the queue count cover both groups of refusals: none left a row or a change to send.
  EXPECT_EQ(sql("SELECT COUNT(*) FROM discounts"), "0");
  EXPECT_EQ(sql("SELECT COUNT(*) FROM sync_queue WHERE entity_type = 'discounts'"), "0");
}

TEST_F(IpcDiscountTest, ListsShowLiveWithTargetsAndAllWithoutThem) {
  log_in_as({RoleType::Administrator});
  EXPECT_EQ(reply_answer(call("get_discounts")), "[]");
  ::testing::internal::CaptureStdout();
  EXPECT_EQ(reply_answer(call("get_all_discounts")), "[]");
  // The command prints its count to standard output. Reading the captured text also ends the
  // capture, so the second listing below has to start a new one.
  EXPECT_NE(::testing::internal::GetCapturedStdout().find("Found 0 discounts (including deleted)\n"),
            std::string::npos);

  insert_discount("d-live", "Live");
  insert_discount("d-gone", "Gone", 2, "2026-02-01T00:00:00+00:00");
  // The links go in as b, a, c and are expected back as a, b, c. The first pair names its type so
  // that the plain braces after it can be deduced.
  for (const auto& [discount, product] : {std::pair{"d-live", "b"}, {"d-live", "a"}, {"d-live", "c"}, {"d-gone", "x"}})
    rows::discount_link(discount, product).insert(*station_.store());
  const auto live = data(call("get_discounts"));
  ASSERT_TRUE(live.as_array());
  ASSERT_EQ(live.as_array()->size(), 1u);
  EXPECT_EQ(member((*live.as_array())[0], "targets"), R"({"group_ids":[],"product_ids":["a","b","c"]})");

  ::testing::internal::CaptureStdout();
  const auto all = data(call("get_all_discounts"));
  EXPECT_NE(::testing::internal::GetCapturedStdout().find("Found 2 discounts (including deleted)\n"),
            std::string::npos);
  ASSERT_EQ(all.as_array()->size(), 2u);
  // Both discounts have links, yet the full list gives null for their targets.
  for (const auto& d : *all.as_array()) EXPECT_EQ(member(d, "targets"), "null");
}

TEST_F(IpcDiscountTest, DeleteRestoreAndPermanentDeletion) {
  log_in_as({RoleType::Manager});
  insert_discount("d1", "Rule", 3);
  // This link lets the test see that the data queued by a deletion carries the targets as well.
  rows::discount_group_link("d1", "g1").insert(*station_.store());

  EXPECT_EQ(reply_answer(call("delete_discount", R"({"params":{"id":"d1"}})")), "1");
  const auto stamp = now();
  // Deleting raises the version from 3 to 4 and gives deleted_at and updated_at the same stamp,
  // but leaves device_id and created_at as they were.
  EXPECT_EQ(sql("SELECT deleted_at || '|' || updated_at || '|' || version || '|' || device_id || '|' || created_at "
                "FROM discounts"),
            stamp + "|" + stamp + "|4|other-device|2026-01-01T00:00:00+00:00");
  // The deletion is queued as an upsert with version 0, not the row's 4; what marks it as a
  // deletion is deleted_at inside the data.
  EXPECT_EQ(queued("d1"), "upsert|0|0");
  EXPECT_NE(queued_data("d1").find(R"("deleted_at":")" + stamp), std::string::npos);
  EXPECT_NE(queued_data("d1").find(R"("group_ids":["g1"])"), std::string::npos);
  EXPECT_EQ(reply_answer(call("delete_discount", R"({"params":{"id":"d1"}})")),
            "error:db_data_not_found.discount_not_found");
  // The second delete found no live discount and did not raise the version again.
  EXPECT_EQ(sql("SELECT version FROM discounts"), "4");

  station_.clock().advance(std::chrono::seconds(5));
  const auto restored = data(call("restore_discount", R"({"params":{"id":"d1"}})"));
  EXPECT_EQ(member(restored, "deleted_at"), "null");
  EXPECT_EQ(member(restored, "version"), "5");
  // The restored discount comes back without its targets, although the link to g1 still exists.
  EXPECT_EQ(member(restored, "targets"), "null");
  EXPECT_EQ(member(restored, "updated_at"), "\"" + now() + "\"");
  EXPECT_EQ(member(restored, "device_id"), R"("other-device")");
  EXPECT_EQ(queued("d1"), "upsert|5|0");  // one pending change: the restoration's
  // A live discount is restored all the same.
  EXPECT_EQ(member(data(call("restore_discount", R"({"params":{"id":"d1"}})")), "version"), "6");

  for (const auto* name : {"delete_discount", "restore_discount"})
    EXPECT_EQ(reply_answer(call(name, R"({"params":{"id":"none"}})")), "error:db_data_not_found.discount_not_found")
        << name;

  log_in_as({RoleType::Administrator});
  // Emptied so that the last count shows that a permanent deletion queues nothing.
  station_.exec("DELETE FROM sync_queue");
  EXPECT_EQ(reply_answer(call("delete_discount_permanent", R"({"params":{"id":"d1"}})")), "1");
  // Deleting what is already gone answers 0 rows and is not an error, unlike delete_discount and
  // restore_discount.
  EXPECT_EQ(reply_answer(call("delete_discount_permanent", R"({"params":{"id":"d1"}})")), "0");
  EXPECT_EQ(reply_answer(call("restore_discount", R"({"params":{"id":"d1"}})")),
            "error:db_data_not_found.discount_not_found");
  // Only the discount's own row was removed; its group link is still in the table.
  EXPECT_EQ(sql("SELECT COUNT(*) FROM discount_to_group"), "1");
  EXPECT_EQ(sql("SELECT COUNT(*) FROM sync_queue"), "0");
}

TEST_F(IpcDiscountTest, PreviewPricesTheRuleAtTheCurrentSalePrice) {
  log_in_as({RoleType::Seller});
  dorvant::testing::rows::product("p1").name("Cola").unit("u").group("g").bar_code("b1").article("a1").insert(
      *station_.store());
  const auto price = [&](const char* id, const char* start, const char* value, const char* type) {
    return rows::price(id, "p1").starts(start).value(value).type(type).stamped("");
  };
  // Only pr2 can be the current sale price: pr1 is older, pr3 starts in the future and pr4 is
  // newer but an Income price.
  price("pr1", "2026-01-01T00:00:00+00:00", "8.00", "Sale").insert(*station_.store());
  price("pr2", "2026-02-01T00:00:00+00:00", "10.00", "Sale").insert(*station_.store());
  price("pr3", "2030-01-01T00:00:00+00:00", "99.00", "Sale").insert(*station_.store());
  price("pr4", "2026-03-01T00:00:00+00:00", "50.00", "Income").insert(*station_.store());
  // A withdrawn (soft-deleted) newer sale price never counts.
  price("pr5", "2026-02-15T00:00:00+00:00", "77.00", "Sale")
      .deleted("2026-02-16T00:00:00+00:00")
      .insert(*station_.store());
  // `rule` and `count` are raw JSON, while the product id gets its quotes here. The parameter
  // hides the function rule() inside the lambda, so callers build the rule before the call.
  const auto preview = [&](const std::string& rule, const std::string& product, const std::string& count) {
    return reply_answer(call("preview_discount", R"({"params":{"discount":)" + rule + R"(,"product_id":")" + product +
                                                     R"(","count":)" + count + "}}"));
  };
  // The deletion mark and the Income order type do not stop the preview: the rule is still applied
  // to a sale price.
  const std::string ten = rule("0", R"(,"deleted_at":"x","order_types":["Income"])");
  const auto breakdown = [](const char* base, const char* discount, const char* total) {
    return types::write_json(records::PriceBreakdown{*types::Decimal::parse(base), *types::Decimal::parse(discount),
                                                     *types::Decimal::parse(total)});
  };
  station::testing::LogCapture log;
  // 10.00 × 1.005 = 10.05. Ten percent of that is 1.005, which becomes 1.00 and not 1.01, leaving
  // 9.05.
  EXPECT_EQ(preview(ten, "p1", "1.005"), breakdown("10.05", "1.00", "9.05"));
  // 2 × 10.00 = 20.00 stays below the bound of 500, so nothing is taken off.
  EXPECT_EQ(preview(rule("\"500\""), "p1", "2"), breakdown("20.00", "0", "20.00"));
  EXPECT_EQ(preview(ten, "missing", "1"), "error:db_data_not_found.product_not_found");
  // A preview writes no action line, whether it succeeds or fails.
  EXPECT_TRUE(log.lines().empty());
}

}  // namespace
}  // namespace dorvant::commands
