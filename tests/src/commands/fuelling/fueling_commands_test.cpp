#include "commands/fuelling/fueling_commands.hpp"

#include <gtest/gtest.h>

#include "commands/router.hpp"
#include "station/port_manager.hpp"
#include "station/session.hpp"
#include "src/station/log_capture.hpp"
#include "src/station/station_fixture.hpp"

namespace dorvant::commands {
namespace {

using K = station::DispenserCommandKind;
using P = records::DispenserProtocolType;

class FuelingSender final : public station::PortSender {
 public:
  bool send(const station::PortMessage& m) override {
    sent.push_back(m);
    return true;
  }
  std::vector<station::PortMessage> sent;
};

class FuelingCommands : public ::testing::Test {
 protected:
  FuelingCommands() : ctx_(station_.context()) {
    register_fueling_commands(router_);
    auto pm = std::make_shared<station::DispenserPortManager>();
    pm->nozzle_routes["n-1"] = station::NozzleRoute{"COM1", sender_, 5};
    ctx_.port_manager().set(pm);
    put_dispenser(P::BlueSky);
  }
  void put_dispenser(P protocol) {
    records::DispenserEntity d;
    d.id = "d-1";
    d.port = records::DispenserPortEntity{};
    d.port->protocol = protocol;
    records::NozzleEntity n;
    n.id = "n-1";
    n.address = 1;
    n.dispenser_id = "d-1";
    d.nozzles.push_back(n);
    d.fueling_state.nozzle_down = true;
    ctx_.dispensers().insert("d-1", d);
    ctx_.nozzle_index().with([](auto& index) { index["n-1"] = "d-1"; });
  }
  commands::Reply call(std::string name, std::string args) {
    commands::Invocation inv{std::move(name), std::move(args), false, "main", &station_.app()};
    return commands::dispatch_command(router_, inv);
  }
  void log_in() {
    records::UserEntity u;
    u.id = "u-1";
    u.username = "cashier";
    u.roles = {records::RoleType::Seller};
    station_.context().session().set(u);
  }

  station::testing::Station station_;
  station::CommandContext ctx_;
  commands::Router router_;
  std::shared_ptr<FuelingSender> sender_ = std::make_shared<FuelingSender>();
};

constexpr std::string_view kFuelingNozzle = R"({"params":{"nozzle_id":"n-1"}})";

struct FuelingCommandCase {
  std::string name;
  std::string args;
  bool needs_login;
  enum { NoLine, Action, Data } audit;
  std::string reply;                                // the envelope on a BlueSky dispenser
  std::optional<station::DispenserCommand> queued;  // what reached the port
};

TEST_F(FuelingCommands, EveryCommandAsATableOfAccessAuditReplyAndQueuedCommand) {
  const std::string nozzle(kFuelingNozzle);
  const std::string ok_true = R"({"error":null,"result":{"data":true}})";
  const std::string ok_null = R"({"error":null,"result":{"data":null}})";
  const std::string unsupported =
      R"({"error":{"message":"validation_error.command_not_supported_by_protocol"},"result":null})";
  using C = FuelingCommandCase;
  const std::vector<C> cases{
      {"return_control", nozzle, true, C::Data, ok_true, station::DispenserCommand{K::ReturnControl}},
      {"ask_control", nozzle, true, C::Data, ok_true, station::DispenserCommand{K::AskControl}},
      {"stop_fueling", nozzle, false, C::Data, ok_null, station::DispenserCommand{K::StopFueling}},
      {"read_shift_total", nozzle, false, C::Action, ok_true, station::DispenserCommand{K::ReadShiftTotal}},
      {"read_total", nozzle, false, C::Action, ok_true, station::DispenserCommand{K::ReadTotal}},
      {"read_fueling", nozzle, false, C::Action, ok_true, station::DispenserCommand{K::ReadFueling}},
      {"preset_volume", R"({"params":["n-1",1250000,1000]})", true, C::Data, ok_true,
       station::DispenserCommand{K::PresetVolume, 1000, 1250000}},
      {"preset_amount", R"({"params":{"nozzle_id":"n-1","price":4294967295,"value":0}})", true, C::Data, ok_true,
       station::DispenserCommand{K::PresetAmount, 0, 4294967295u}},
      {"read_solenoid", nozzle, false, C::Action, unsupported, std::nullopt},
      {"write_solenoid", R"({"params":{"nozzle_id":"n-1","value":255}})", true, C::Data, ok_true,
       station::DispenserCommand{K::WriteSolenoid, 255}},
      {"read_price", nozzle, false, C::Action, ok_true, station::DispenserCommand{K::ReadPrice}},
      // Held back: no pump has answered here, so the till does not know the nozzle's count, and a
      // price goes to the pump only once it does (write_nozzle_price).
      {"write_price", R"({"params":{"nozzle_id":"n-1","price":1250000}})", true, C::Data, ok_true, std::nullopt},
      {"get_preset_limits", nozzle, false, C::NoLine,
       R"({"error":null,"result":{"data":{"max_volume":null,"reason":null,"price":"0"}}})", std::nullopt},
      {"select_nozzle", nozzle, true, C::Data, ok_null, station::DispenserCommand{K::SelectNozzle}},
      {"pause_fueling", nozzle, true, C::Data, ok_null, station::DispenserCommand{K::PauseFueling}},
      {"resume_fueling", nozzle, true, C::Data, ok_null, station::DispenserCommand{K::ResumeFueling}},
      {"clear_shift_total", nozzle, true, C::Data, ok_true, station::DispenserCommand{K::ClearShiftTotal}},
      {"read_transaction", nozzle, false, C::Action, unsupported, std::nullopt},
      {"close_transaction", R"({"params":{"nozzle_id":"n-1","snr":255}})", true, C::Action, unsupported, std::nullopt},
      {"clear_error", R"({"params":{"id":"d-1"}})", true, C::Data, ok_null,
       station::DispenserCommand{K::ResetErrorFlag}},
      {"write_dencity", R"({"params":["n-1",65535]})", true, C::Data, ok_true,
       station::DispenserCommand{K::WriteDencity, 65535}},
      {"read_dencity", nozzle, false, C::Action, unsupported, std::nullopt},
      {"read_flow", nozzle, false, C::Action, unsupported, std::nullopt},
      {"read_pressure", nozzle, false, C::Action, unsupported, std::nullopt},
      {"reset_error_flag", nozzle, true, C::Data, ok_true, station::DispenserCommand{K::ResetErrorFlag}},
      {"reset_kb_preset_flag", nozzle, true, C::Data, ok_true, station::DispenserCommand{K::ResetKbPresetFlag}},
      {"read_id", nozzle, false, C::Action, unsupported, std::nullopt},
      {"read_error_code", nozzle, false, C::Action, ok_true, station::DispenserCommand{K::ReadErrorCode}},
      {"read_card_id", nozzle, false, C::Action, ok_true, station::DispenserCommand{K::ReadCardId}},
      {"read_preset", nozzle, false, C::Action, ok_true, station::DispenserCommand{K::ReadPreset}},
  };
  for (const auto& c : cases) {
    station_.context().session().set(std::nullopt);
    sender_->sent.clear();
    {
      station::testing::LogCapture log;
      const auto anonymous = call(c.name, c.args);
      if (c.needs_login) {
        EXPECT_EQ(anonymous.json, R"({"error":{"message":"not_logged_in"},"result":null})") << c.name;
        EXPECT_TRUE(log.lines().empty()) << c.name;
        EXPECT_TRUE(sender_->sent.empty()) << c.name;
      } else {
        EXPECT_EQ(anonymous.json, c.reply) << c.name;
      }
    }
    log_in();
    sender_->sent.clear();
    station::testing::LogCapture log;
    const auto reply = call(c.name, c.args);
    EXPECT_EQ(reply.json, c.reply) << c.name;
    if (c.queued) {
      EXPECT_EQ(sender_->sent, (std::vector<station::PortMessage>{{5, *c.queued}})) << c.name;
    } else {
      EXPECT_TRUE(sender_->sent.empty()) << c.name;
    }
    const auto lines = log.lines();
    if (c.audit == C::NoLine) {
      EXPECT_TRUE(lines.empty()) << c.name;
      continue;
    }
    ASSERT_EQ(lines.size(), 1u) << c.name;
    EXPECT_TRUE(lines[0].starts_with("info [ACTION] " + c.name + " | user: cashier")) << lines[0];
    EXPECT_EQ(lines[0].find(" | data: ") != std::string::npos, c.audit == C::Data) << lines[0];
  }
}

TEST_F(FuelingCommands, UnreadableArgumentsRejectTheCallBeforeAnythingHappens) {
  log_in();
  const std::pair<std::string, std::string> cases[] = {
      {"preset_volume", R"({"params":["n-1",1250000,12.5]})"},
      {"preset_volume", R"({"params":["n-1",1250000,-1]})"},
      {"preset_amount", R"({"params":{"nozzle_id":"n-1","price":4294967296,"value":1}})"},
      {"close_transaction", R"({"params":{"nozzle_id":"n-1","snr":256}})"},
      {"write_dencity", R"({"params":{"nozzle_id":"n-1","dencity":70000}})"},
      {"write_dencity", R"({"params":{"nozzle_id":"n-1","dencity":"700"}})"},
      {"write_solenoid", R"({"params":{"nozzle_id":"n-1","value":256}})"},
      {"read_total", R"({"params":{"nozzle_id":7}})"},
      {"read_total", R"({"params":["n-1","n-2"]})"},
      {"stop_fueling", "{}"},
  };
  for (const auto& [name, args] : cases) {
    station::testing::LogCapture log;
    const auto reply = call(name, args);
    EXPECT_FALSE(reply.ok) << name << " " << args;
    EXPECT_TRUE(log.lines().empty()) << name;
  }
  EXPECT_TRUE(sender_->sent.empty());
}

TEST_F(FuelingCommands, LookupFailuresKeepTheirTexts) {
  log_in();
  EXPECT_EQ(call("read_total", R"({"params":{"nozzle_id":"nope"}})").json,
            R"({"error":{"message":"dispenser_error.dispenser_not_found"},"result":null})");
  EXPECT_EQ(call("get_preset_limits", R"({"params":{"nozzle_id":"nope"}})").json,
            R"({"error":{"message":"dispenser_error.Dispenser not found"},"result":null})");
  EXPECT_EQ(call("clear_error", R"({"params":{"id":"nope"}})").json,
            R"({"error":{"message":"dispenser_error.dispenser_not_found"},"result":null})");
  // Genuine alone cannot stop; Sanki and Azt close transactions.
  put_dispenser(P::Genuine);
  EXPECT_EQ(call("stop_fueling", std::string(kFuelingNozzle)).json,
            R"({"error":{"message":"validation_error.command_not_supported_by_protocol"},"result":null})");
  put_dispenser(P::Sanki);
  EXPECT_EQ(call("close_transaction", R"({"params":{"nozzle_id":"n-1","snr":0}})").json,
            R"({"error":null,"result":{"data":true}})");
  EXPECT_EQ(sender_->sent.back(), (station::PortMessage{5, {K::CloseTransaction, 0}}));
}

TEST_F(FuelingCommands, AStartNeedsALoginAndAnOpenShift) {
  const std::string eight = R"({"params":["n-1","Volume",10,"12500",null,null,null,null]})";
  EXPECT_EQ(call("start_fueling", eight).json, R"({"error":{"message":"not_logged_in"},"result":null})");
  log_in();
  {
    station::testing::LogCapture log;
    EXPECT_EQ(call("start_fueling", eight).json,
              R"({"error":{"message":"dispenser_error.shift_is_not_opened"},"result":null})");
    ASSERT_EQ(log.lines().size(), 1u);
    EXPECT_NE(log.lines()[0].find("[ACTION] start_fueling | user: cashier"), std::string::npos);
  }
  // Arrays of eight or nine members are read; seven or ten reject the call.
  EXPECT_TRUE(call("start_fueling", R"({"params":["n-1","Volume",10,"12500",null,null,null,null,true]})").ok);
  EXPECT_FALSE(call("start_fueling", R"({"params":["n-1","Volume",10,"12500",null,null,null]})").ok);
  EXPECT_FALSE(call("start_fueling", R"({"params":["n-1","Volume",10,"12500",null,null,null,null,true,1]})").ok);
  station_.context().current_shift().set(records::ShiftEntity{});
  EXPECT_EQ(
      call("start_fueling", R"({"params":{"nozzle_id":"n-9","preset_type":"Volume","preset":10,"price":"12500"}})")
          .json,
      R"({"error":{"message":"dispenser_error.Dispenser not found"},"result":null})");
  EXPECT_TRUE(sender_->sent.empty());
}

}  // namespace
}  // namespace dorvant::commands
