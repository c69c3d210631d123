/*
 * Drives three schedulers by hand to check what a port asks next. The group scheduler works from
 * sizes and silence counts; the two configuration schedulers read shared state that the tests
 * change between calls, with time from a manual clock. Handing out a read also starts its wait, so
 * the order of calls matters.
 */
#include "devices/dispenser_serial/poll_schedulers.hpp"

#include <gtest/gtest.h>

namespace dorvant::dispenser_serial {
namespace {

using namespace std::chrono_literals;

// Taken by reference because the position carries over between picks: from a new scheduler with
// three answering groups the first pick is 1, not 0.
std::vector<std::size_t> picks(GroupScheduler& s, int n) {
  std::vector<std::size_t> out;
  for (int i = 0; i < n; ++i) out.push_back(next_group(s));
  return out;
}

TEST(PollSchedulersTest, GroupsAreTakenInTurnAndSilentOnesProbedSparingly) {
  struct Case {
    std::string name;
    std::vector<std::size_t> sizes;
    std::vector<std::uint32_t> silence;
    int count;
    std::vector<std::size_t> want;
  };
  const std::vector<Case> cases = {
      {"all answering", {1, 2, 1}, {0, 0, 0}, 6, {1, 2, 0, 1, 2, 0}},
      {"no groups", {}, {0}, 3, {0, 0, 0}},
      // Group 1 (size 2, silence 6) is probed in pass 1, then not before pass 6.
      {"one silent group", {1, 2, 1}, {0, 6, 0}, 12, {1, 2, 0, 2, 0, 2, 0, 2, 0, 2, 0, 1}},
      // Two silent groups: one probe per pass; the other waits for the next pass.
      {"two silent groups", {1, 1, 1}, {0, 3, 3}, 8, {1, 0, 2, 0, 0, 0, 0, 1}},
      // Every group silent and none due: still moves on by one.
      {"all silent", {1, 1}, {3, 3}, 6, {1, 0, 1, 0, 1, 1}},
      {"size 0 weighs 1", {0, 1}, {2, 0}, 4, {1, 0, 1, 0}},
  };
  for (const auto& c : cases) {
    auto s = new_group_scheduler(c.sizes);
    // A scheduler without groups still has one slot, so the "no groups" case sets one count and
    // keeps getting 0.
    ASSERT_EQ(s.slots(), c.silence.size()) << c.name;
    s.silence = c.silence;
    EXPECT_EQ(picks(s, c.count), c.want) << c.name;
  }
}

TEST(PollSchedulersTest, AztReadsFollowWhatTheStateKnows) {
  const std::vector<std::uint8_t> addresses = {1, 2};
  auto state = std::make_shared<AztState>(std::span<const std::uint8_t>(addresses));
  types::ManualClock clock;
  ConfigReadScheduler s({1, 2, 3}, state);  // 3 has no record: never offered
  using K = DispenserCommandKind;
  using R = std::optional<std::pair<std::uint8_t, K>>;
  EXPECT_EQ(s.next_config_read(clock.now_monotonic()), R({1, K::ReadConfig}));
  EXPECT_EQ(s.next_config_read(clock.now_monotonic()), R({2, K::ReadConfig}));
  EXPECT_EQ(s.next_config_read(clock.now_monotonic()), R());
  // Stops 1 ms short of the 5 s after which an unanswered read is offered again.
  clock.advance(4999ms);
  EXPECT_EQ(s.next_config_read(clock.now_monotonic()), R());
  state->update(1, [](AztAddressState& a) { a.widths = AztFieldWidths{6, 4, 6}; });
  EXPECT_EQ(s.next_config_read(clock.now_monotonic()), R({1, K::ReadSoftwareVersion}));  // wanted read changed
  clock.advance(1ms);
  EXPECT_EQ(s.next_config_read(clock.now_monotonic()), R({2, K::ReadConfig}));
  // The next read follows without a wait: address 2 is offered both reads at the same instant,
  // 5000 ms.
  s.mark_config_read_unsupported(2, K::ReadConfig);
  EXPECT_EQ(s.next_config_read(clock.now_monotonic()), R({2, K::ReadSoftwareVersion}));
  s.mark_config_read_unsupported(2, K::ReadSoftwareVersion);
  state->update(1, [](AztAddressState& a) { a.protocol_version = 3; });
  // Longer than the 5 s wait, so an empty result means nothing is left to ask, not that a read is
  // still waiting.
  clock.advance(10s);
  EXPECT_EQ(s.next_config_read(clock.now_monotonic()), R());
  EXPECT_EQ(ConfigReadScheduler({}, state).next_config_read(clock.now_monotonic()), R());
}

TEST(PollSchedulersTest, SankiSidesAreAskedUntilTheirConfigurationIsKnown) {
  auto cache = std::make_shared<SankiConfigCache>();
  types::ManualClock clock;
  SankiConfigScheduler s({{1, 12, 1}, {2, 12, 2}, {3, 14, 1}}, cache);
  // Counts base addresses, not slots: three slots on bases 12 and 14 make two sides. Each side is
  // asked through its first slot, port addresses 1 and 3.
  EXPECT_EQ(s.pending_sides(), 2u);
  EXPECT_EQ(s.next_sanki_config_read(clock.now_monotonic()), std::optional<std::uint8_t>(1));
  EXPECT_EQ(s.next_sanki_config_read(clock.now_monotonic()), std::optional<std::uint8_t>(3));
  EXPECT_EQ(s.next_sanki_config_read(clock.now_monotonic()), std::nullopt);
  clock.advance(5s);
  cache->store(12, {2, 0, 2, 3});
  EXPECT_EQ(s.next_sanki_config_read(clock.now_monotonic()), std::optional<std::uint8_t>(3));
  EXPECT_EQ(s.pending_sides(), 1u);
  cache->store(14, {1, 0, 2, 3});
  // Without this step the empty result could also come from the wait after the last read.
  clock.advance(5s);
  EXPECT_EQ(s.next_sanki_config_read(clock.now_monotonic()), std::nullopt);
  EXPECT_EQ(s.pending_sides(), 0u);
}

}  // namespace
}  // namespace dorvant::dispenser_serial
