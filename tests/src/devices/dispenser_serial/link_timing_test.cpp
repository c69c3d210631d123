// Timing rules of the serial link: frame gaps, open back-off, idle reopen, word-format switching.
#include <gtest/gtest.h>

#include "devices/dispenser_serial/link_supervisor.hpp"
#include "devices/dispenser_serial/port_addressing.hpp"
#include "src/station/log_capture.hpp"

namespace dorvant::dispenser_serial {
namespace {

using namespace std::chrono_literals;
using records::DispenserProtocolType;

// Between the two limits the gap is 115200 divided by the baud rate, in milliseconds: 4800 gives
// 24 and 1200 gives 96. 9600 would give 12 and is raised to 15, 600 would give 192 and is cut to
// 100. A rate of 0 takes the 15 ms floor, so it must not reach the division.
TEST(LinkTimingTest, FrameGapFollowsTheBaudRate) {
  const std::pair<std::uint32_t, int> cases[] = {{0, 15},    {115200, 15}, {19200, 15}, {9600, 15}, {4800, 24},
                                                 {2400, 48}, {1200, 96},   {600, 100},  {300, 100}, {1, 100}};
  for (const auto& [baud, ms] : cases) EXPECT_EQ(frame_gap_for_baud(baud), std::chrono::milliseconds{ms}) << baud;
}

// The order of the candidates matters, since the supervisor's format index starts at 0 and moves
// through this list: Shelf is opened as 8N1 first and as 8E1 after a silence. A list of one leaves
// nothing to switch to.
TEST(LinkTimingTest, WordFormatCandidatesPerProtocol) {
  const WordFormat n81{Parity::None, DataBits::Eight, StopBits::One};
  const WordFormat e81{Parity::Even, DataBits::Eight, StopBits::One};
  const WordFormat e72{Parity::Even, DataBits::Seven, StopBits::Two};
  const std::pair<DispenserProtocolType, std::vector<WordFormat>> cases[] = {
      {DispenserProtocolType::BlueSky, {e81}},    {DispenserProtocolType::Korvane, {e81}},
      {DispenserProtocolType::Shelf, {n81, e81}}, {DispenserProtocolType::Sanki, {n81}},
      {DispenserProtocolType::Genuine, {n81}},    {DispenserProtocolType::Azt, {e72}},
  };
  for (const auto& [protocol, want] : cases) EXPECT_EQ(word_format_candidates(protocol), want);
  EXPECT_EQ(to_platform_format(e72), platform::kWord7E2);
  EXPECT_EQ(to_platform_format(e81), platform::kWord8E1);
  EXPECT_EQ(to_platform_format(n81), platform::kWord8N1);
}

// A line that stays what the test says: opens fail while `fail` is set.
struct TimedLine final : FrameTransport {
  // The opening itself counts as the first request, so idle time runs from the open even when no
  // frame is ever sent. The clock is kept by reference and must outlive the line.
  explicit TimedLine(const types::Clock& c) : clock(c), opened_at(c.now_monotonic()) {}
  std::expected<Answer, LinkError> transact_frame(std::span<const std::uint8_t>) override {
    opened_at = clock.now_monotonic();
    return Answer{};
  }
  void clear_serial_input() override {}
  types::MonotonicTime last_request() const override { return opened_at; }
  const types::Clock& clock;
  types::MonotonicTime opened_at;
};

// Starts out failing. Tests that need a working port from the beginning write {false, {}}, and a
// test may flip `fail` between two opens.
struct OpenLog {
  bool fail = true;
  std::vector<WordFormat> formats;
};

// The returned function holds references to the log and the clock, so both are declared before the
// supervisor that keeps it. The format is recorded before the failure check, which makes
// formats.size() the number of attempts, failed ones included.
LinkSupervisor::Opener opener(OpenLog& log, const types::Clock& clock) {
  return [&log, &clock](const WordFormat& f) -> std::expected<std::unique_ptr<FrameTransport>, LinkError> {
    log.formats.push_back(f);
    if (log.fail) return std::unexpected(LinkError{platform::SerialErrorKind::NotFound, 2, "gone"});
    return std::make_unique<TimedLine>(clock);
  };
}

TEST(LinkTimingTest, FailedOpensBackOffInRuns) {
  // Failure number -> wait that follows it.
  std::map<int, int> want;
  // Failures come in runs of five: four waits of 1 s, then a long one. The long wait doubles from
  // 20 s for each run, and the fifth run's 320 s is held at 300 s, as are the later ones.
  for (int i = 1; i <= 40; ++i) want[i] = 1;
  want[5] = 20;
  want[10] = 40;
  want[15] = 80;
  want[20] = 160;
  want[25] = 300;
  want[30] = 300;
  want[35] = 300;
  want[40] = 300;
  types::ManualClock clock;
  OpenLog log;
  station::testing::LogCapture lines(kPortManagerTarget);
  LinkSupervisor sup("/dev/ttyX", 9600, DispenserProtocolType::BlueSky, clock, opener(log, clock));
  for (int i = 1; i <= 40; ++i) {
    const auto wait = sup.ensure_link();
    ASSERT_TRUE(wait.has_value()) << i;
    EXPECT_EQ(*wait, std::chrono::seconds{want[i]}) << "after failure " << i;
    clock.advance(*wait);
  }
  // The error's own text is never logged, only the counts.
  EXPECT_EQ(lines.lines(), (std::vector<std::string>{
                               "error Cannot open serial port /dev/ttyX after 5 attempts",
                               "warning Port /dev/ttyX still unavailable (attempt 10)",
                               "warning Port /dev/ttyX still unavailable (attempt 15)",
                               "warning Port /dev/ttyX still unavailable (attempt 20)",
                               "warning Port /dev/ttyX still unavailable (attempt 25)",
                               "warning Port /dev/ttyX still unavailable (attempt 30)",
                               "debug Port /dev/ttyX still unavailable (attempt 35)",
                               "debug Port /dev/ttyX still unavailable (attempt 40)",
                           }));
  // The long wait hangs on the first argument: with 4 there the wait stays 1 s, even with 100 as
  // the second.
  EXPECT_EQ(open_retry_wait(5, 5), 20s);
  EXPECT_EQ(open_retry_wait(4, 100), 1s);
}

TEST(LinkTimingTest, ReconnectResetsTheCounts) {
  types::ManualClock clock;
  OpenLog log;
  LinkSupervisor sup("/dev/ttyX", -5, DispenserProtocolType::BlueSky, clock, opener(log, clock));
  EXPECT_EQ(sup.baud(), 9600u);  // a negative speed opens at 9600
  for (int i = 0; i < 12; ++i) clock.advance(*sup.ensure_link());
  EXPECT_EQ(sup.total_failures(), 12u);
  log.fail = false;
  station::testing::LogCapture lines(kPortManagerTarget);
  // No value means the link is open and ready; a value is the time to wait before the next try.
  EXPECT_FALSE(sup.ensure_link().has_value());
  EXPECT_NE(sup.link(), nullptr);
  EXPECT_EQ(lines.lines().back(), "warning Serial port reconnected after 12 failures: /dev/ttyX");
  EXPECT_EQ(sup.total_failures(), 0u);
  // A later failure starts a new run with short waits.
  sup.drop_link();
  log.fail = true;
  // The clock stands still here, yet the fifth call returns 20 s: ensure_link tries the port at
  // every call and leaves the waiting to its caller. Had the 12 earlier failures still counted,
  // the long wait would have come at the third call.
  for (int i = 0; i < 4; ++i) EXPECT_EQ(sup.ensure_link(), std::optional<std::chrono::nanoseconds>(1s));
  EXPECT_EQ(sup.ensure_link(), std::optional<std::chrono::nanoseconds>(20s));
}

TEST(LinkTimingTest, IdleLinkIsReopenedAndDroppedLinkReopensAtOnce) {
  types::ManualClock clock;
  OpenLog log{false, {}};
  LinkSupervisor sup("/dev/ttyX", 9600, DispenserProtocolType::Sanki, clock, opener(log, clock));
  EXPECT_FALSE(sup.ensure_link().has_value());
  auto* first = sup.link();
  clock.advance(30s);
  EXPECT_FALSE(sup.ensure_link().has_value());
  EXPECT_EQ(sup.link(), first);  // exactly 30 s is not idle
  EXPECT_EQ(log.formats.size(), 1u);
  clock.advance(1ns);
  EXPECT_FALSE(sup.ensure_link().has_value());
  // The number of opens is checked instead of the pointer, because a new link may be allocated at
  // the old one's address.
  EXPECT_EQ(log.formats.size(), 2u);
  sup.link()->transact_frame({});
  sup.drop_link();
  EXPECT_EQ(sup.link(), nullptr);
  EXPECT_FALSE(sup.ensure_link().has_value());
  EXPECT_EQ(log.formats.size(), 3u);
}

TEST(LinkTimingTest, OnlyShelfSwitchesWordFormatWhenSilent) {
  // Protocols with a single candidate keep both link and format through a minute of silence.
  // check_silence also leaves the 30 s idle rule alone, which ensure_link applies.
  for (auto protocol : {DispenserProtocolType::BlueSky, DispenserProtocolType::Korvane, DispenserProtocolType::Sanki,
                        DispenserProtocolType::Genuine, DispenserProtocolType::Azt}) {
    types::ManualClock clock;
    OpenLog log{false, {}};
    LinkSupervisor sup("/dev/ttyX", 9600, protocol, clock, opener(log, clock));
    ASSERT_FALSE(sup.ensure_link().has_value());
    clock.advance(60s);
    sup.check_silence();
    EXPECT_NE(sup.link(), nullptr);
    EXPECT_EQ(sup.format_index(), 0u);
  }
  types::ManualClock clock;
  OpenLog log{false, {}};
  LinkSupervisor sup("/dev/ttyX", 9600, DispenserProtocolType::Shelf, clock, opener(log, clock));
  ASSERT_FALSE(sup.ensure_link().has_value());
  clock.advance(4999ms);
  sup.check_silence();
  EXPECT_EQ(sup.format_index(), 0u);  // whole seconds: 4 s
  clock.advance(1ms);
  station::testing::LogCapture lines(kPortManagerTarget);
  sup.check_silence();
  EXPECT_EQ(sup.format_index(), 1u);
  // The switch drops the link and does no opening; the next ensure_link opens the port with the
  // new format.
  EXPECT_EQ(sup.link(), nullptr);
  EXPECT_EQ(
      lines.lines().back(),
      "info /dev/ttyX: no answer for 5s, reopening as WordFormat { parity: Even, data_bits: Eight, stop_bits: One }");
  ASSERT_FALSE(sup.ensure_link().has_value());  // opened as 8E1; the open restarts the silence
  EXPECT_EQ(log.formats.back(), (WordFormat{Parity::Even, DataBits::Eight, StopBits::One}));
  sup.check_silence();
  EXPECT_EQ(sup.format_index(), 1u);
  clock.advance(3s);
  // The answer moves the start of the silence. At the next check the link has been open for 7 s,
  // enough for a switch, but the last answer is 4 s old, so the format stays; one second later the
  // 5 s are reached.
  sup.note_answer(clock.now_monotonic());
  clock.advance(4s);
  sup.check_silence();
  EXPECT_EQ(sup.format_index(), 1u);  // an answer 4 s ago
  clock.advance(1s);
  sup.check_silence();
  EXPECT_EQ(sup.format_index(), 0u);  // wraps to the first candidate
}

}  // namespace
}  // namespace dorvant::dispenser_serial
