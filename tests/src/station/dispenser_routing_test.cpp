/*
 * Checks how a command finds its way to one port and how protocol questions find the codec of a
 * nozzle. The fixture builds a port manager by hand, with two ports, a few nozzle routes and a
 * codec for COM1 only, and places it in the context. Recording senders then show which port got
 * which message and at what address.
 */
#include "station/dispenser_routing.hpp"

#include <gtest/gtest.h>

#include "src/station/log_capture.hpp"
#include "src/station/station_fixture.hpp"

namespace dorvant::station {
namespace {

// Stands in for a port's queue: messages are kept in order, and once closed it returns false and
// records nothing, which the router has to treat as undelivered.
class RecordingSender final : public PortSender {
 public:
  bool send(const PortMessage& m) override {
    if (closed) return false;
    sent.push_back(m);
    return true;
  }
  std::vector<PortMessage> sent;
  bool closed = false;
};

// Answers like a protocol with limits 1..999999 and one refusal.
class LimitsCodec final : public ProtocolCodec {
 public:
  std::optional<PresetLimits> preset_limits(std::uint8_t) const override { return PresetLimits{1, 999999}; }
  // The answer contains the address, so a test can see that the route's address was passed on:
  // address 11 and price 5 give 11005.
  std::optional<std::uint32_t> price_limit(std::uint8_t address, std::uint32_t price) const override {
    return address * 1000u + price;
  }
  std::optional<std::string> validate_preset(std::uint8_t, const DispenserCommand& c) const override {
    if (c.kind == DispenserCommandKind::PresetAmount && c.first >= 1'000'000) return "preset_amount_over_pump";
    return std::nullopt;
  }
};

class RoutingTest : public ::testing::Test {
 protected:
  RoutingTest() : ctx_(station_.context()) {
    auto pm = std::make_shared<DispenserPortManager>();
    // In each nozzle entry the third value is the address a message is sent to and the fourth is
    // the nozzle's own address. For d1 on COM1, n-b wins with 1 against 2, so the message goes to
    // 12.
    pm->ports.push_back(PortEntry{"COM1", {{"n-a", "d1", 11, 2}, {"n-b", "d1", 12, 1}, {"n-c", "d2", 13, 1}}, com1_});
    // n-d has own address 0, lower than both d1 nozzles on COM1, but a side command stops at the
    // first port that serves the dispenser and never reaches it.
    pm->ports.push_back(PortEntry{"COM2", {{"n-d", "d1", 21, 0}, {"n-e", "d3", 22, 1}}, com2_});
    pm->nozzle_routes["n-a"] = NozzleRoute{"COM1", com1_, 11};
    pm->nozzle_routes["n-e"] = NozzleRoute{"COM2", com2_, 22};
    pm->nozzle_routes["n-x"] = NozzleRoute{"COM9", com2_, 5};
    pm->codecs["COM1"] = std::make_shared<LimitsCodec>();
    ctx_.port_manager().set(pm);
  }

  // Members are initialised in this order, so the station exists before the context is taken from
  // it, and both senders exist when the constructor body uses them.
  testing::Station station_;
  CommandContext ctx_;
  std::shared_ptr<RecordingSender> com1_ = std::make_shared<RecordingSender>();
  std::shared_ptr<RecordingSender> com2_ = std::make_shared<RecordingSender>();
};

TEST_F(RoutingTest, CommandsReachExactlyOnePortAtTheRightAddress) {
  const DispenserCommand stop{DispenserCommandKind::StopFueling};
  ASSERT_TRUE(route_dispenser_command(ctx_, NozzleTarget{"n-a", stop}));
  // d1 sits on both ports: the first port only, at its nozzle with the lowest own address.
  ASSERT_TRUE(route_dispenser_command(ctx_, SideTarget{"d1", stop}));
  ASSERT_TRUE(route_dispenser_command(ctx_, SideTarget{"d3", stop}));
  EXPECT_EQ(com1_->sent, (std::vector<PortMessage>{{11, stop}, {12, stop}}));
  EXPECT_EQ(com2_->sent, (std::vector<PortMessage>{{22, stop}}));
}

TEST_F(RoutingTest, UndeliverableCommandsAreLoggedAndReported) {
  const DispenserCommand stop{DispenserCommandKind::StopFueling};
  testing::LogCapture log;
  EXPECT_EQ(route_dispenser_command(ctx_, NozzleTarget{"n-none", stop}).error(),
            types::AppError::Dispenser("dispenser_not_routed"));
  EXPECT_FALSE(route_dispenser_command(ctx_, SideTarget{"d-none", stop}));
  com2_->closed = true;  // the port task has ended
  EXPECT_FALSE(route_dispenser_command(ctx_, NozzleTarget{"n-e", stop}));
  // Taken before the port manager is removed, so it holds three lines: unknown nozzle, unknown
  // dispenser and closed port.
  const auto lines = log.lines();
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0], "warning dispenser command not delivered: no port serves nozzle n-none");
  EXPECT_EQ(lines[1], "warning dispenser command not delivered: no port serves dispenser d-none");
  ctx_.port_manager().set(nullptr);
  EXPECT_FALSE(route_dispenser_command(ctx_, NozzleTarget{"n-a", stop}));
}

TEST_F(RoutingTest, ProtocolQuestionsGoToTheNozzlesCodec) {
  EXPECT_EQ(protocol_preset_limits(ctx_, "n-a"), (PresetLimits{1, 999999}));
  EXPECT_EQ(protocol_price_limit(ctx_, "n-a", 5), 11005u);
  EXPECT_EQ(protocol_validate_preset(ctx_, "n-a", {DispenserCommandKind::PresetAmount, 1'000'000, 0}),
            "preset_amount_over_pump");
  EXPECT_EQ(protocol_validate_preset(ctx_, "n-a", {DispenserCommandKind::PresetAmount, 10, 0}), std::nullopt);
  EXPECT_EQ(protocol_preset_limits(ctx_, "n-none"), std::nullopt);  // no route
  EXPECT_EQ(protocol_preset_limits(ctx_, "n-e"), std::nullopt);     // no codec for COM2
  // n-x has a route, but it names COM9, for which there is no codec; the result is the same empty
  // answer as for a nozzle without a route.
  EXPECT_EQ(protocol_price_limit(ctx_, "n-x", 1), std::nullopt);
}

}  // namespace
}  // namespace dorvant::station
