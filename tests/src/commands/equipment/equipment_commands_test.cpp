/*
 * Runs the dispenser, nozzle, port, tank and camera commands by name through the router of a test
 * station and checks who may call them, what they log, and what they answer and store. The session
 * is set first, because the same call ends differently by role; the reply is then reduced to a
 * short outcome or its data is dug out. Where a test needs a nozzle, it saves port, dispenser and
 * nozzle in that order, since each names the id of the one before. Some checks look past the
 * reply, at the audit log, the database or the loaded dispensers.
 */
#include "commands/equipment/equipment_commands.hpp"

#include <gtest/gtest.h>

#include "commands/equipment/dispenser_commands.hpp"
#include "commands/router.hpp"
#include "station/session.hpp"
#include "src/station/log_capture.hpp"
#include "src/commands/command_fixture.hpp"
#include "src/station/station_fixture.hpp"

namespace dorvant::commands {
namespace {

using records::RoleType;

class EquipmentCommands : public testing::CommandTest {
 protected:
  // Both registrations go on one router, so a test can mix their commands under one session.
  EquipmentCommands() {
    register_dispenser_commands(router_);
    register_equipment_commands(router_);
  }
  // Parses the reply and copies out result.data, so the value outlives the parsed document. The
  // parse and the lookups are not checked: the reply must be known to hold a result, which is what
  // the ASSERTs on the outcome ahead of it are for.
  types::Json data(const commands::Reply& r) { return *types::parse_json(r.json)->find("result")->find("data"); }
};

// Takes each command through no login, Seller and Manager in turn. Only refusals are asserted by
// name: an admitted call may still fail on its arguments, and its outcome is not looked at, but
// its audit line is required all the same.
TEST_F(EquipmentCommands, GuardsAndAuditLinesAsATable) {
  const std::string id = R"({"params":{"id":"x"}})";
  // None: no line even for an admitted call, as with restore_dispenser_port. Action: a line
  // without a data part. Data: a line with one.
  enum Audit { None, Action, Data };
  struct Case {
    std::string command, args;
    bool manager, seller;  // allowed (the administrator always is)
    Audit audit;
  };
  // The first flag is the manager, the second the seller: true, false admits a Manager and turns a
  // Seller away; false, false leaves the command to the administrator, who is not tried here.
  const std::vector<Case> cases{
      {"get_all_dispensers", "{}", false, false, Action},
      {"save_dispenser", R"({"params":{"name":"D","base_address":0,"state":"Active","dispenser_type":"EvCharger"}})",
       true, false, Data},
      {"delete_dispenser", id, true, false, Data},
      {"restore_dispenser", id, true, false, Data},
      {"delete_dispenser_permanent", id, false, false, Data},
      {"get_nozzles", id, true, false, Action},
      {"get_all_nozzles", "{}", false, false, Action},
      {"delete_nozzle", id, true, false, Data},
      {"restore_nozzle", id, true, false, Action},
      {"delete_nozzle_permanent", id, false, false, Action},
      {"save_nozzle_flow_bound", R"({"nozzleId":"x","litresPerMinute":60})", true, false, Data},
      {"get_nozzle_flow_bound", R"({"nozzleId":"x"})", true, false, Action},
      {"save_dispenser_port", R"({"params":{"protocol":"Sanki","port_name":"/dev/x","port_speed":9600}})", true, false,
       Data},
      {"delete_dispenser_port", id, true, false, Data},
      {"restore_dispenser_port", id, true, false, None},
      {"get_dispenser_ports", "{}", true, true, Action},
      {"get_all_dispenser_ports", "{}", false, false, None},
      {"delete_dispenser_port_permanent", id, false, false, None},
      {"save_tank", R"({"params":{"name":"T","product_id":"p","balance":"1","volume_max":"2"}})", true, false, Data},
      {"get_tanks", "{}", true, true, Action},
      {"get_all_tanks", "{}", false, false, Action},
      {"delete_tank", id, true, false, Data},
      {"restore_tank", id, true, false, Data},
      {"delete_tank_permanent", id, false, false, Data},
      {"save_camera", R"({"params":{"camera_type":"Local","name":"C","address":"a"}})", true, false, Data},
      {"get_cameras", "{}", true, true, Action},
      {"get_all_cameras", "{}", false, false, Action},
      {"delete_camera", id, true, false, Data},
      {"restore_camera", id, true, false, Data},
      {"delete_camera_permanent", id, false, false, Data},
  };
  for (const auto& c : cases) {
    // A fresh capture for each row, so the count below covers this row's calls alone. The call
    // without a login must add nothing to it.
    station::testing::LogCapture log;
    // The previous row left a Manager logged in.
    station_.context().session().set(std::nullopt);
    EXPECT_EQ(outcome(call(c.command, c.args)), "not_logged_in") << c.command;
    log_in_as({RoleType::Seller});
    const auto seller = outcome(call(c.command, c.args));
    if (!c.seller) {
      EXPECT_EQ(seller, "not_authorized") << c.command;
    }
    log_in_as({RoleType::Manager});
    const auto manager = outcome(call(c.command, c.args));
    if (!c.manager) {
      EXPECT_EQ(manager, "not_authorized") << c.command;
    }
    // Two calls were made with a role, and a refused one must leave no line. For save_tank only
    // the Manager gets in: refused is 1 and one line is due. For get_tanks both pass, so two
    // lines; for get_all_tanks neither, so none.
    const std::size_t refused = (c.seller ? 0 : 1) + (c.manager ? 0 : 1);
    const std::size_t lines = 2 - refused;
    ASSERT_EQ(log.lines().size(), c.audit == None ? 0 : lines) << c.command;
    // With no line due there is nothing to match, and back() on an empty list would be undefined.
    if (c.audit == None || lines == 0) continue;
    // The last line belongs to the Manager's call, the later of the two.
    const auto line = log.lines().back();
    EXPECT_TRUE(line.starts_with("info [ACTION] " + c.command + " | user: op")) << line;
    EXPECT_EQ(line.find(" | data: ") != std::string::npos, c.audit == Data) << line;
  }
  // A missing argument record rejects the call before the guard.
  station_.context().session().set(std::nullopt);
  EXPECT_TRUE(outcome(call("delete_tank", "{}")).starts_with("rejected"));
}

TEST_F(EquipmentCommands, RepliesCarryTheStoredRecordsAndCounts) {
  log_in_as({RoleType::Administrator});
  // A null id asks for a new record, whose version starts at 1.
  const auto port = call("save_dispenser_port",
                         R"({"params":{"id":null,"protocol":"Sanki","port_name":"/dev/ttyS0","port_speed":9600}})");
  ASSERT_EQ(outcome(port), "ok") << port.json;
  const auto port_id = *data(port).find("id")->as_string();
  EXPECT_EQ(types::write_json(*data(port).find("version")), "1");
  const auto dispenser = call("save_dispenser", R"({"params":{"name":"D1","base_address":1,"port_id":")" + port_id +
                                                    R"(","state":"Active","dispenser_type":"FuelLiquid"}})");
  ASSERT_EQ(outcome(dispenser), "ok") << dispenser.json;
  const auto dispenser_id = *data(dispenser).find("id")->as_string();
  const auto nozzle = call("save_nozzle", R"({"params":{"address":3,"dispenser_id":")" + dispenser_id + R"("}})");
  ASSERT_EQ(outcome(nozzle), "ok") << nozzle.json;
  // The dispenser hangs on a Sanki port, where addresses run from 1 to 9, so 12 is refused while 3
  // was taken above. The counts that follow must stay at one, which shows that the refused nozzle
  // was not stored.
  EXPECT_EQ(outcome(call("save_nozzle", R"({"params":{"address":12,"dispenser_id":")" + dispenser_id + R"("}})")),
            "dispenser_error.адрес 12 вне 1..9 для этого протокола");
  EXPECT_EQ(data(call("get_nozzles", R"({"params":{"id":")" + dispenser_id + R"("}})")).as_array()->size(), 1u);
  const auto listed = call("get_dispensers");
  ASSERT_EQ(data(listed).as_array()->size(), 1u);
  EXPECT_EQ(data(listed).as_array()->at(0).find("nozzles")->as_array()->size(), 1u);
  // An unknown id is no error for a delete: the reply succeeds with a count of 0.
  EXPECT_EQ(call("delete_dispenser_port", R"({"params":{"id":"nope"}})").json, R"({"error":null,"result":{"data":0}})");
  EXPECT_EQ(call("delete_camera_permanent", R"({"params":{"id":"nope"}})").json,
            R"({"error":null,"result":{"data":0}})");
}

// A nozzle's flow bound of its own is a whole number of litres a minute from 1 to 1000, kept for
// the nozzle; null takes it off, and the default (300) holds again. Anything else is refused in
// words and changes nothing.
TEST_F(EquipmentCommands, ANozzlesFlowBoundIsWholeLitresAMinuteInRange) {
  log_in_as({RoleType::Manager});
  const auto port = call("save_dispenser_port",
                         R"({"params":{"id":null,"protocol":"Sanki","port_name":"/dev/ttyS0","port_speed":9600}})");
  ASSERT_EQ(outcome(port), "ok") << port.json;
  const auto dispenser = call("save_dispenser", R"({"params":{"name":"D1","base_address":1,"port_id":")" +
                                                    *data(port).find("id")->as_string() +
                                                    R"(","state":"Active","dispenser_type":"FuelLiquid"}})");
  ASSERT_EQ(outcome(dispenser), "ok") << dispenser.json;
  const auto nozzle = call("save_nozzle", R"({"params":{"address":1,"dispenser_id":")" +
                                              *data(dispenser).find("id")->as_string() + R"("}})");
  ASSERT_EQ(outcome(nozzle), "ok") << nozzle.json;
  const auto nozzle_id = *data(nozzle).find("id")->as_string();
  // Reads the table directly, so a command that claims success without storing would show. The
  // subquery gives NULL when the nozzle has no row, and COALESCE turns that into the text none.
  const auto kept = [&] {
    return station_.text("SELECT COALESCE((SELECT litres_per_minute FROM nozzle_flow_bounds WHERE nozzle_id = '" +
                         nozzle_id + "'), 'none')");
  };
  const std::string refused =
      "validation_error.the flow bound of a nozzle is a whole number of litres a minute from "
      "1 to 1000";
  struct BoundCase {
    std::string litres;   // the argument as sent
    std::string outcome;  // "ok", or the refusal
    std::string reply;    // the bound in effect, when ok
    std::string kept;     // what the nozzle keeps after the call
  };
  // The order matters, as each row starts from what the last one stored. 60 comes first so that
  // the refusals of 0, -5 and 1001 have a value to leave alone; 1 and 1000 are the accepted ends;
  // null comes last and empties the store.
  const std::vector<BoundCase> cases{
      {"60", "ok", "60", "60"},      {"0", refused, "", "60"}, {"-5", refused, "", "60"},
      {"1001", refused, "", "60"},   {"1", "ok", "1", "1"},    {"1000", "ok", "1000", "1000"},
      {"null", "ok", "300", "none"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.litres);
    // The litres go in without quotes, so -5 arrives as a number and null as a JSON null.
    const auto reply =
        call("save_nozzle_flow_bound", R"({"nozzleId":")" + nozzle_id + R"(","litresPerMinute":)" + c.litres + "}");
    EXPECT_EQ(outcome(reply), c.outcome) << reply.json;
    if (c.outcome == "ok") {
      EXPECT_EQ(types::write_json(data(reply)), c.reply);
    }
    EXPECT_EQ(kept(), c.kept);
    // The form shows the nozzle's own bound and the one in effect, the default where it has none.
    const auto shown = call("get_nozzle_flow_bound", R"({"nozzleId":")" + nozzle_id + R"("})");
    ASSERT_EQ(outcome(shown), "ok") << shown.json;
    EXPECT_EQ(types::write_json(data(shown)),
              c.kept == "none" ? R"({"in_effect":300,"litres_per_minute":null})"
                               : R"({"in_effect":)" + c.kept + R"(,"litres_per_minute":)" + c.kept + "}");
  }
  // 2.5 ends differently from 0 or 1001: it cannot be read as a whole number, so the call is
  // rejected instead of answering with the validation text.
  EXPECT_TRUE(outcome(call("save_nozzle_flow_bound", R"({"nozzleId":")" + nozzle_id + R"(","litresPerMinute":2.5})"))
                  .starts_with("rejected"))
      << "a bound that is not a whole number";
  EXPECT_EQ(outcome(call("save_nozzle_flow_bound", R"({"nozzleId":"none","litresPerMinute":60})")),
            "dispenser_error.nozzle_not_found");
  EXPECT_EQ(outcome(call("get_nozzle_flow_bound", R"({"nozzleId":"none"})")), "dispenser_error.nozzle_not_found");
}

TEST_F(EquipmentCommands, DiagnosticReadsNeedAPortWhoseProtocolOffersThem) {
  log_in_as({RoleType::Administrator});
  // Saves a record and hands back its id, which the next record's parameters need.
  auto save = [&](std::string name, std::string args) {
    const auto r = call(std::move(name), std::move(args));
    EXPECT_EQ(outcome(r), "ok") << r.json;
    return *data(r).find("id")->as_string();
  };
  const auto port =
      save("save_dispenser_port", R"({"params":{"protocol":"BlueSky","port_name":"/dev/ttyS0","port_speed":9600}})");
  const auto dispenser = save("save_dispenser", R"({"params":{"name":"D1","base_address":1,"port_id":")" + port +
                                                    R"(","state":"Active","dispenser_type":"FuelLiquid"}})");
  const auto nozzle = save("save_nozzle", R"({"params":{"address":1,"dispenser_id":")" + dispenser + R"("}})");
  const std::string params = R"({"params":{"nozzle_id":")" + nozzle + R"("}})";
  // The nozzle exists but its port speaks BlueSky, which does not offer this read. The unknown
  // nozzle below is reported as a dispenser that was not found.
  EXPECT_EQ(outcome(call("read_software_version", params)), "validation_error.command_not_supported_by_protocol");
  EXPECT_EQ(outcome(call("read_config", R"({"params":{"nozzle_id":"nope"}})")), "dispenser_error.dispenser_not_found");
  // The id makes this an update of the stored port, not a second port.
  save("save_dispenser_port",
       R"({"params":{"id":")" + port + R"(","protocol":"Sanki","port_name":"/dev/ttyS0","port_speed":9600}})");
  // The map keeps the port record it was loaded with until the next reload or save.
  station::CommandContext c = station_.context();
  c.dispensers().write(dispenser).value()->port->protocol = records::DispenserProtocolType::Sanki;
  // The reply is just true, not the configuration that was asked for.
  EXPECT_EQ(call("read_config", params).json, R"({"error":null,"result":{"data":true}})");
  // The two names must give the same capabilities, compared as whole replies.
  EXPECT_EQ(call("get_protocol_capabilities", R"({"params":{"protocol":"Korvane"}})").json,
            call("get_protocol_capabilities", R"({"params":{"protocol":"BlueSky"}})").json);
}

}  // namespace
}  // namespace dorvant::commands
