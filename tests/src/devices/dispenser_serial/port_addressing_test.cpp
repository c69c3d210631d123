/*
 * Checks how a port's dispensers become a plan of port addresses, and how that plan is used
 * afterwards. The plan maps both ways, from nozzle id to address and from address to nozzle. Sanki
 * sides draw their slots from it to form the poll list, and incoming answers are given their
 * nozzle and side through it, so it has to be built over all dispensers of the port first. What is
 * left out on the way is checked through the captured log.
 */
#include "devices/dispenser_serial/port_addressing.hpp"

#include <gtest/gtest.h>

#include "shared/types/json_writer.hpp"
#include "src/station/log_capture.hpp"

namespace dorvant::dispenser_serial {
namespace {

using records::DispenserEntity;
using records::DispenserProtocolType;

// Nozzle ids follow the position in the list, not the address: "a" with addresses {3, 1} gets a-n1
// at 3 and a-n2 at 1. Tests clear the optional fields afterwards where they need them missing.
DispenserEntity dispenser(std::string id, DispenserProtocolType protocol, std::uint8_t base,
                          std::vector<std::uint8_t> nozzle_addresses, std::string port = "COM1") {
  DispenserEntity d;
  d.id = id;
  d.name = "name-" + id;
  d.base_address = base;
  records::DispenserPortEntity p;
  p.id = "p-" + port;
  p.port_name = port;
  p.protocol = protocol;
  d.port = p;
  int i = 0;
  for (auto a : nozzle_addresses) {
    records::NozzleEntity n;
    n.id = id + "-n" + std::to_string(++i);
    n.address = a;
    n.dispenser_id = id;
    d.nozzles.push_back(n);
  }
  return d;
}

TEST(PortAddressingTest, PlansGiveAddressesByProtocol) {
  auto ev = dispenser("ev", DispenserProtocolType::BlueSky, 1, {9});
  ev.dispenser_type = records::DispenserType::EvCharger;
  auto portless = dispenser("np", DispenserProtocolType::BlueSky, 1, {8});
  portless.port.reset();
  auto idless = dispenser("x", DispenserProtocolType::BlueSky, 1, {7});
  idless.id.reset();
  auto nozzle_without_id = dispenser("c", DispenserProtocolType::BlueSky, 1, {6, 5});
  // Only this nozzle drops out, not its dispenser: address 6 goes and c-n2 keeps 5.
  nozzle_without_id.nozzles[0].id.reset();

  struct Case {
    std::string name;
    std::vector<DispenserEntity> dispensers;
    std::vector<std::uint8_t> addresses;
    std::vector<std::pair<std::string, std::uint8_t>> by_nozzle;
  };
  // Sanki nozzles get numbers counted from 1 across the port, since nozzle 1 exists on both "a"
  // and "b"; the other protocols here keep the nozzle's own address. With Sanki nozzles {0, 10, 4,
  // 9} the first two are refused without using up a number, so 4 becomes 1 and 9 becomes 2.
  const std::vector<Case> cases = {
      {"own addresses, sorted",
       {dispenser("a", DispenserProtocolType::BlueSky, 1, {3, 1})},
       {1, 3},
       {{"a-n1", 3}, {"a-n2", 1}}},
      {"first claimant keeps a clashing address",
       {dispenser("a", DispenserProtocolType::Shelf, 1, {2}), dispenser("b", DispenserProtocolType::Shelf, 1, {2, 4})},
       {2, 4},
       {{"a-n1", 2}, {"b-n2", 4}}},
      {"sanki counts in dispenser then nozzle order",
       {dispenser("a", DispenserProtocolType::Sanki, 10, {2, 1}),
        dispenser("b", DispenserProtocolType::Sanki, 11, {1})},
       {1, 2, 3},
       {{"a-n1", 1}, {"a-n2", 2}, {"b-n1", 3}}},
      {"sanki nozzle outside the frame uses no number",
       {dispenser("a", DispenserProtocolType::Sanki, 10, {0, 10, 4, 9})},
       {1, 2},
       {{"a-n3", 1}, {"a-n4", 2}}},
      {"ev chargers, port-less and id-less dispensers are skipped",
       {ev, portless, idless, nozzle_without_id},
       {5},
       {{"c-n2", 5}}},
  };
  for (const auto& c : cases) {
    const auto plan = plan_port_addresses(c.dispensers);
    EXPECT_EQ(plan.addresses, c.addresses) << c.name;
    // The loop below looks only at expected nozzles; the size is what catches an extra one.
    EXPECT_EQ(plan.address_by_nozzle.size(), c.by_nozzle.size()) << c.name;
    for (const auto& [nozzle, address] : c.by_nozzle) {
      ASSERT_TRUE(plan.address_by_nozzle.contains(nozzle)) << c.name << " " << nozzle;
      EXPECT_EQ(plan.address_by_nozzle.at(nozzle), address) << c.name << " " << nozzle;
      EXPECT_EQ(plan.entries.at(address).nozzle_id, nozzle) << c.name;
    }
  }
}

TEST(PortAddressingTest, SankiPortHoldsAtMost255Nozzles) {
  std::vector<DispenserEntity> ds;
  // Five nozzles each: d0 to d50 fill 51 * 5 = 255 addresses exactly, so the whole of d51 is left
  // over.
  for (int i = 0; i < 52; ++i)
    ds.push_back(dispenser("d" + std::to_string(i), DispenserProtocolType::Sanki, 1, {1, 2, 3, 4, 5}));
  const auto plan = plan_port_addresses(ds);  // 260 valid nozzles
  ASSERT_EQ(plan.addresses.size(), 255u);
  EXPECT_EQ(plan.addresses.front(), 1);
  EXPECT_EQ(plan.addresses.back(), 255);
  EXPECT_EQ(plan.entries.at(255).nozzle_id, "d50-n5");
  for (int n = 1; n <= 5; ++n) EXPECT_FALSE(plan.address_by_nozzle.contains("d51-n" + std::to_string(n)));
}

TEST(PortAddressingTest, SankiPollListLeavesOutUnaddressableAndSharedSides) {
  struct Case {
    std::string name;
    std::vector<std::uint8_t> bases;
    std::vector<SankiNozzleSlot> want;
  };
  // Slots read as port address, base address, nozzle. Sides left out still use up their numbers:
  // with bases 5, 5, 7 the first two sides hold 1 to 4, so the side at 7 starts at 5.
  const std::vector<Case> cases = {
      {"distinct bases", {5, 7}, {{1, 5, 1}, {2, 5, 2}, {3, 7, 1}, {4, 7, 2}}},
      {"bases 5, 5, 7: only 7", {5, 5, 7}, {{5, 7, 1}, {6, 7, 2}}},
      {"base 0 and 100 unaddressable, not counted as sharing", {0, 100, 0, 9}, {{7, 9, 1}, {8, 9, 2}}},
  };
  for (const auto& c : cases) {
    std::vector<DispenserEntity> ds;
    for (std::size_t i = 0; i < c.bases.size(); ++i) {
      ds.push_back(dispenser("d" + std::to_string(i), DispenserProtocolType::Sanki, c.bases[i], {1, 2}));
    }
    const auto plan = plan_port_addresses(ds);
    EXPECT_EQ(plan.addresses.size(), 2 * c.bases.size()) << c.name;  // every nozzle keeps its port address
    std::vector<SankiSide> sides;
    for (const auto& d : ds) sides.push_back({d.name, d.base_address, build_sanki_side_slots(d, plan)});
    EXPECT_EQ(build_port_poll_plan(sides), c.want) << c.name;
  }
}

TEST(PortAddressingTest, AnswersTakeNozzleAndSideFromThePlan) {
  const auto plan = plan_port_addresses({dispenser("d", DispenserProtocolType::BlueSky, 1, {3})});
  struct Case {
    std::uint8_t address;
    bool side_wide;
    std::string json;
  };
  const Case cases[] = {
      {3, false, R"({"address":3,"side_wide":false,"nozzle":"d-n1","side":"d"})"},
      {3, true, R"({"address":3,"side_wide":true,"nozzle":null,"side":"d"})"},
      {4, false, R"({"address":4,"side_wide":false,"nozzle":null,"side":null})"},
  };
  for (const auto& c : cases) {
    auto answer = bs_response(c.address, c.side_wide, records::bs::StopFueling{});
    // Resolving must replace this even where it finds no nozzle: the side-wide answer and the
    // unknown address 4 both expect null.
    answer.address.nozzle = "stale";
    const auto resolved = resolve_answer_address(plan, answer);
    const auto json = records::dispenser_response_json(resolved);
    // Compares up to the first closing brace, which ends the address object as it has no nested
    // one; the answer's own fields stay out of the comparison.
    EXPECT_EQ(json.substr(0, json.find('}') + 1), "{\"BS\":[" + c.json) << json;
  }
}

}  // namespace
}  // namespace dorvant::dispenser_serial

namespace dorvant::dispenser_serial {
namespace {

// Every refusal is reported, never dropped in silence.
TEST(PortAddressingTest, RefusalsAreLogged) {
  struct Case {
    std::string name;
    std::vector<DispenserEntity> dispensers;
    std::string target;
    std::vector<std::string> lines;
  };
  std::vector<DispenserEntity> many;
  for (int i = 0; i < 52; ++i)
    many.push_back(dispenser("d" + std::to_string(i), DispenserProtocolType::Sanki, 1, {1, 2, 3, 4, 5}));
  const std::vector<Case> cases = {
      {"clashing addresses",
       {dispenser("a", DispenserProtocolType::BlueSky, 1, {2}), dispenser("b", DispenserProtocolType::BlueSky, 1, {2})},
       std::string(kPortAddressingTarget),
       {"error port address 2 is claimed by two nozzles: a-n1 keeps it, b-n1 is dropped"}},
      {"sanki nozzle outside the frame",
       {dispenser("a", DispenserProtocolType::Sanki, 1, {10})},
       std::string(kPortAddressingTarget),
       {"error SANKI nozzle address is outside the frame and will not be polled: dispenser=name-a, address=10, "
        "expected 1..=9"}},
  };
  for (const auto& c : cases) {
    // A new capture for each case, made before the call, so the exact comparison sees that case's
    // lines only.
    station::testing::LogCapture log(c.target);
    plan_port_addresses(c.dispensers);
    EXPECT_EQ(log.lines(), c.lines) << c.name;
  }
  {
    station::testing::LogCapture log(kPortAddressingTarget);
    plan_port_addresses(many);
    // One line for each nozzle over the limit: 260 - 255 = 5.
    ASSERT_EQ(log.lines().size(), 5u);
    EXPECT_EQ(log.lines().front(),
              "error port holds more than 255 SANKI nozzles, d51-n1 is dropped: dispenser=name-d51, address=1");
  }
  // Shared sides are found while the poll list is built, and are logged under another target than
  // the refusals of the plan.
  station::testing::LogCapture log(kPortManagerTarget);
  // A, B and D share base 5 and are named in one line although C stands between them. E has the
  // same base but no slots, so it is not named.
  const std::vector<SankiSide> sides = {
      {"A", 5, {{1, 5, 1}}}, {"B", 5, {{2, 5, 1}}}, {"C", 7, {{3, 7, 1}}}, {"D", 5, {{4, 5, 1}}}, {"E", 5, {}}};
  build_port_poll_plan(sides);
  EXPECT_EQ(log.lines(), std::vector<std::string>{"error SANKI sides share one address on the same port, none of "
                                                  "them will be polled: base_address=5, dispensers=[A, B, D]"});
}

}  // namespace
}  // namespace dorvant::dispenser_serial
