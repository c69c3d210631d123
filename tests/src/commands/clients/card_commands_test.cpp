/*
 * Sends card and limit commands as JSON and checks both the reply and the database rows behind it.
 * The tests start from card_json() or limit_json(), change a few members and pass the text to
 * call_params(); row() and queued() then read the stored result with plain SQL. A save without an
 * id creates a row, and the id in its reply is used by the later updates, top-ups and deletes.
 * Direct SQL updates between the calls set up values that a save must keep or clear.
 */
#include "commands/clients/card_commands.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "shared/types/time_format.hpp"
#include "src/commands/client_command_fixture.hpp"
#include "src/station/log_capture.hpp"

namespace dorvant::commands {
namespace {

using records::RoleType;
namespace rows = dorvant::testing::rows;

using Members = std::initializer_list<std::pair<std::string_view, std::string>>;

// A card as the front end sends it, with some members set anew.
std::string card_json(Members members = {}) {
  // There is no id, so a save of this text as it stands creates a card. The balance of 999, the
  // reserve of 5 and version 77 are there to be ignored: the save test expects 0, 0 and 1.
  return testing::ClientCommandTest::with_members(
      R"({"device_id":"","name":"Fleet 1","hw_id":"000000FF","balance":"999","reserved":"5",)"
      R"("d_begin":"2026-01-01T00:00:00Z","d_end":"2027-01-01T00:00:00Z","state":"Ready","comment":"",)"
      R"("created_at":"x","updated_at":"x","version":77})",
      members);
}

// Like the card, it has no id and a version that the save must not take over: 9 is sent, 1 is
// stored. It has no card_id member either, which the update test relies on.
std::string limit_json(Members members = {}) {
  return testing::ClientCommandTest::with_members(
      R"({"device_id":"","contract_car_id":"car-1","limit_type":"LimitVolume","period_type":"Day",)"
      R"("product_id":null,"d_begin":"2026-01-01T00:00:00Z","d_end":"2027-01-01T00:00:00Z",)"
      R"("include_holidays":false,"limit_value":50,"discount_id":null,"comment":"",)"
      R"("created_at":"x","updated_at":"x","deleted_at":null,"version":9})",
      members);
}

class IpcCardTest : public testing::ClientCommandTest {
 protected:
  // The columns text goes into the query as it is, so it may be an expression that joins several
  // columns into one string to compare.
  std::string row(const std::string& table, const std::string& columns, const std::string& id) {
    return sql("SELECT " + columns + " FROM " + table + " WHERE id = '" + id + "'");
  }
  // Joins action and version, so "upsert|2" shows that the save was queued and that the entry
  // carries the row's new version.
  std::string queued(const std::string& type, const std::string& id) {
    return sql("SELECT action || '|' || version FROM sync_queue WHERE entity_type = '" + type + "' AND entity_id = '" +
               id + "'");
  }
};

TEST_F(IpcCardTest, CommandsCheckLoginAndRoles) {
  struct CardGuardCase {
    std::string name, args;
    bool seller;  // Manager and Administrator may call every one
  };
  const std::string id = R"({"params":{"id":"x"}})";
  // The commands that change something (save, delete, top-up) are closed to a Seller; the reading
  // ones are open. The card lookup takes its hardware id under the key id, so it can share the
  // same argument text.
  const std::vector<CardGuardCase> cases = {
      {"get_cards", "{}", true},
      {"get_cards_by_client_id", id, true},
      {"get_cards_by_contract_car_id", id, true},
      {"get_card_topups", id, true},
      {"get_card_by_id", id, true},
      {"save_card", R"({"params":)" + card_json() + "}", false},
      {"delete_card", id, false},
      {"topup_card", R"({"params":{"card_id":"x","amount":"1","comment":""}})", false},
      {"lookup_card_by_hw_id", id, true},
      {"get_limits_by_contract_car_id", id, true},
      {"get_limit_by_id", id, true},
      {"save_limit", R"({"params":)" + limit_json() + "}", false},
      {"delete_limit", id, false},
      {"get_limit_consumption", id, true},
  };
  for (const auto& c : cases) expect_role_guard(c.name, c.args, true, c.seller);
}

TEST_F(IpcCardTest, SaveNeverWritesMoneyAndRaisesTheStoredVersion) {
  log_in_as({RoleType::Manager});
  rows::client("c1")
      .type("Physical")
      .named("Owner", "O")
      .login("owner")
      .password("owner-secret")
      .device("d")
      .created("c")
      .updated("u")
      .insert(*station_.store());
  // Of the nested client, the id ends up in client_id, while the reply's client is null. The sent
  // password differs from the stored one, and the null shows that neither comes back.
  const auto created = data(call_params(
      "save_card", card_json({{"client", R"({"id":"c1","client_type":"Physical","name":"Owner",)"
                                         R"("name_short":"O","login":"owner","password":"leak-me",)"
                                         R"("device_id":"d","created_at":"c","updated_at":"u","version":1})"}})));
  const auto id = *created.find("id")->as_string();
  const auto device = *station::current_device_id(station_.context());
  EXPECT_EQ(id.size(), 36u);
  // Money travels as JSON strings, hence the inner quotes, while version is a plain number.
  EXPECT_EQ(member(created, "balance"), R"("0")");
  EXPECT_EQ(member(created, "reserved"), R"("0")");
  EXPECT_EQ(member(created, "version"), "1");
  EXPECT_EQ(member(created, "client_id"), R"("c1")");
  EXPECT_EQ(member(created, "client"), "null");
  // An empty device_id is filled with the station's own id; the update below sends "abc", and that
  // is kept.
  EXPECT_EQ(member(created, "device_id"), "\"" + device + "\"");
  EXPECT_EQ(member(created, "created_at"), "\"" + types::format_row_time(station_.clock().now_utc()) + "\"");
  EXPECT_EQ(queued("cards", id), "upsert|1");

  // Prepares both kinds of column: balance and reserved must survive the next save, deleted_at and
  // contract_car_id must be cleared by it.
  station_.exec("UPDATE cards SET balance = 40, reserved = 10, deleted_at = 'gone', contract_car_id = 'car-1'");
  // Moves the time on so that the new updated_at can differ from the first one.
  station_.clock().advance(std::chrono::seconds(3));
  const auto updated = data(call_params("save_card", card_json({{"id", "\"" + id + "\""},
                                                                {"device_id", R"("abc")"},
                                                                {"state", R"("Blocked")"},
                                                                {"hw_id", R"("0000ABCD")"}})));
  // The version is the stored 1 plus 1, not the sent 77 plus 1. The client stays c1 although this
  // update names no client, and 40 reads back as 40.0 because it is held as a real number.
  EXPECT_EQ(row("cards", "balance || '|' || reserved || '|' || version || '|' || client_id || '|' || state", id),
            "40.0|10.0|2|c1|Blocked");
  // In SQL, joining with a NULL makes the whole text NULL, so IFNULL puts a dash in its place.
  EXPECT_EQ(row("cards", "IFNULL(deleted_at, '-') || '|' || IFNULL(contract_car_id, '-') || '|' || device_id", id),
            "-|-|abc");
  EXPECT_EQ(member(updated, "created_at"), member(created, "created_at"));
  EXPECT_NE(member(updated, "updated_at"), member(created, "updated_at"));
  EXPECT_EQ(queued("cards", id), "upsert|2");

  // An unknown id is an error and doesn't create a card. Searching backwards from position 0 tests
  // the start of the text, so the rest of the message stays open.
  EXPECT_EQ(call_params("save_card", card_json({{"id", R"("no-such-card")"}})).rfind("error:database_error.", 0), 0u);
  EXPECT_EQ(call_params("delete_card", R"({"id":")" + id + R"("})"), "1");
  // Deleting again is not an error: the reply is the number of cards deleted, now 0.
  EXPECT_EQ(call_params("delete_card", R"({"id":")" + id + R"("})"), "0");
  EXPECT_EQ(call_params("get_card_by_id", R"({"id":")" + id + R"("})"), "error:db_data_not_found.card_not_found");
}

TEST_F(IpcCardTest, TopupThroughTheCommandAndTheLookupByHardwareId) {
  log_in_as({RoleType::Administrator});
  station::testing::LogCapture log;
  const auto card = data(call_params("save_card", card_json()));
  const auto id = *card.find("id")->as_string();
  // The amount is a JSON number here and a string in the array call below; both are accepted. The
  // balance goes from 0 to 0.5 and then to 1, so the 999 sent with the card never counted.
  const auto topped = data(call_params("topup_card", R"({"card_id":")" + id + R"(","amount":0.5,"comment":"a"})"));
  EXPECT_EQ(member(topped, "balance"), R"("0.5")");
  EXPECT_EQ(member(data(call_params("topup_card", "[\"" + id + "\",\"0.5\",\"b\"]")), "balance"), R"("1")");
  const auto topups = data(call_params("get_card_topups", R"({"id":")" + id + R"("})"));
  ASSERT_TRUE(topups.as_array());
  ASSERT_EQ(topups.as_array()->size(), 2u);
  EXPECT_EQ(member((*topups.as_array())[0], "created_by"), R"("op")");
  // An unknown card gives an empty list, not an error.
  EXPECT_EQ(call_params("get_card_topups", R"({"id":"none"})"), "[]");

  const auto found = data(call_params("lookup_card_by_hw_id", R"({"id":"000000FF"})"));
  EXPECT_EQ(member(found, "id"), "\"" + id + "\"");
  // The hardware id is matched with its letter case, so "ff" doesn't find "FF".
  EXPECT_EQ(call_params("lookup_card_by_hw_id", R"({"id":"000000ff"})"),
            "error:db_data_not_found.card_not_found_by_hw_id");
  station_.exec("UPDATE cards SET state = 'Blocked'");
  // A blocked card has an error of its own, distinct from a card that isn't found.
  EXPECT_EQ(call_params("lookup_card_by_hw_id", R"({"id":"000000FF"})"), "error:validation_error.card_blocked");
  bool logged = false;
  // Both pieces must stand in the same line; what lies between them is left open.
  for (const auto& line : log.lines()) {
    if (line.find("lookup_card_by_hw_id | user: op") != std::string::npos &&
        line.find(R"(| data: "000000FF")") != std::string::npos)
      logged = true;
  }
  EXPECT_TRUE(logged);
}

TEST_F(IpcCardTest, LimitSaveKeepsItsOriginAndConsumptionFollowsTheClock) {
  log_in_as({RoleType::Manager});
  const auto created = data(call_params("save_limit", limit_json()));
  const auto id = *created.find("id")->as_string();
  EXPECT_EQ(member(created, "limit_type"), R"("LimitVolume")");
  // The bar with nothing before it means that card_id is an empty string; a NULL would have made
  // the whole text NULL.
  EXPECT_EQ(row("limits", "card_id || '|' || version", id), "|1");
  EXPECT_EQ(queued("limits", id), "upsert|1");
  const auto created_at = row("limits", "created_at", id);

  // Set behind the command's back: the next save doesn't send card_id and must leave card-7 in
  // place.
  station_.exec("UPDATE limits SET card_id = 'card-7'");
  station_.clock().advance(std::chrono::seconds(10));
  const auto updated = data(call_params(
      "save_limit",
      limit_json({{"id", "\"" + id + "\""}, {"limit_type", R"("LimitSumm")"}, {"period_type", R"("Week")"}})));
  EXPECT_EQ(member(updated, "period_type"), R"("Week")");
  EXPECT_EQ(row("limits", "card_id || '|' || version || '|' || created_at", id), "card-7|2|" + created_at);
  EXPECT_EQ(queued("limits", id), "upsert|2");
  EXPECT_EQ(call_params("save_limit", limit_json({{"id", R"("none")"}})).rfind("error:database_error.", 0), 0u);

  // the station's clock is the consumption's now; a sale of this week counts, one before it not
  const auto now = station_.clock().now_utc();
  const auto today = types::format_row_time(now);
  // The count and cost are chosen so that the amount's source shows: 12.5 at price 1 would give
  // 12.5, but the expected total is the line's cost of 125.
  rows::order("o1", "ContractSaleDispenser")
      .created_on(today)
      .moved(today)
      .car("car-1")
      .device("d")
      .line(rows::line("i1", "o1", "p").count("12.5").price("1").cost("125"))
      .insert(*station_.store());
  // Same car but years earlier; if it were counted, the totals would be 111.5 and 1115.
  rows::order("o2")
      .created_on("2020-01-01T00:00:00+00:00")
      .moved("2020-01-01T00:00:00+00:00")
      .car("car-1")
      .device("d")
      .line(rows::line("i2", "o2", "p").count("99").price("1").cost("990"))
      .insert(*station_.store());
  const auto consumption = [&] { return call("get_limit_consumption", R"({"params":{"id":")" + id + R"("}})").json; };
  EXPECT_NE(consumption().find(R"({"total_volume":12.5,"total_amount":125.0})"), std::string::npos);
  // A limit without a car has nothing to add up and answers with zeros, whereas an unknown limit
  // is an error.
  station_.exec("UPDATE limits SET contract_car_id = NULL");
  EXPECT_NE(consumption().find(R"({"total_volume":0.0,"total_amount":0.0})"), std::string::npos);
  EXPECT_EQ(call_params("get_limit_consumption", R"({"id":"none"})"), "error:db_data_not_found.limit_not_found");

  EXPECT_EQ(call_params("delete_limit", R"({"id":")" + id + R"("})"), "1");
  EXPECT_EQ(call_params("delete_limit", R"({"id":")" + id + R"("})"), "0");
}

}  // namespace
}  // namespace dorvant::commands
