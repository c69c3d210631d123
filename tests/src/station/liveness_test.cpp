/*
 * Checks which dispensers count as online from the time of their last answer. Answers are marked
 * in a context, the station clock is moved by hand, and the resulting list is read directly, as
 * events on the desktop, or through the ticker. A dispenser is reported only if it is both
 * configured and has answered at least once.
 */
#include "station/liveness.hpp"

#include <gtest/gtest.h>

#include <thread>

#include "src/station/station_fixture.hpp"

namespace dorvant::station {
namespace {

using namespace std::chrono_literals;

void configure(const CommandContext& ctx, std::initializer_list<std::string> ids) {
  for (const auto& id : ids) {
    records::DispenserEntity d;
    d.id = id;
    ctx.dispensers().insert(id, d);
  }
}

TEST(LivenessTest, ReportsAnsweringDispensersInIdOrderByTheFiveSecondRule) {
  testing::Station station;
  const auto ctx = station.context();
  configure(ctx, {"b", "a", "ab", "never", "late"});
  for (const auto* id : {"b", "a", "ab"}) mark_dispenser_activity(ctx, std::string(id));
  mark_dispenser_activity(ctx, std::nullopt);  // an answer without a source changes nothing
  station.clock().advance(1s);
  mark_dispenser_activity(ctx, std::string("late"));
  mark_dispenser_activity(ctx, std::string("gone"));  // answered, but not configured

  struct Case {
    // Added to the clock on top of the earlier cases. The first three ids answered at 0 s and late
    // at 1 s, so the steps land on 1 s, 5 s, 5 s plus 1 ns, and 6 s plus 1 ns. Each group goes
    // offline just after its own fifth second.
    std::chrono::nanoseconds after;
    std::vector<std::pair<std::string, bool>> expected;
  };
  const std::vector<Case> cases = {
      {0s, {{"a", true}, {"ab", true}, {"b", true}, {"late", true}}},
      {4s, {{"a", true}, {"ab", true}, {"b", true}, {"late", true}}},  // 5 s exactly: online
      {1ns, {{"a", false}, {"ab", false}, {"b", false}, {"late", true}}},
      {1s, {{"a", false}, {"ab", false}, {"b", false}, {"late", false}}},
  };
  for (const auto& c : cases) {
    station.clock().advance(c.after);
    EXPECT_EQ(dispenser_liveness(ctx, kSilenceTimeout), c.expected) << c.after.count();
  }
  mark_dispenser_activity(ctx, std::string("b"));  // back on the next tick
  ctx.dispensers().erase("a");                     // no longer configured: no longer reported
  // Drops earlier events so that the exact comparison sees this report alone.
  station.desktop().clear();
  report_silent_dispensers(ctx, kSilenceTimeout);
  // The report covers online and offline dispensers alike. "never" stays out because it has not
  // answered, "gone" because it is not configured.
  const std::vector<std::pair<std::string, std::string>> events = {
      {"HubEvent", R"({"DispenserCommStatus":{"dispenser_id":"ab","is_online":false}})"},
      {"HubEvent", R"({"DispenserCommStatus":{"dispenser_id":"b","is_online":true}})"},
      {"HubEvent", R"({"DispenserCommStatus":{"dispenser_id":"late","is_online":false}})"},
  };
  EXPECT_EQ(station.desktop().events(), events);
}

TEST(LivenessTest, SeparateContextsKeepSeparateActivity) {
  testing::Station station;
  const auto answer_path = station.context();
  configure(answer_path, {"d-1"});
  mark_dispenser_activity(answer_path, std::string("d-1"));
  EXPECT_EQ(dispenser_liveness(answer_path, kSilenceTimeout).size(), 1u);
  // A new context of the same station does not see the answer marked above, so whoever marks
  // answers and whoever reports them must use the same context.
  EXPECT_TRUE(dispenser_liveness(station.context(), kSilenceTimeout).empty());
}

TEST(LivenessTest, TickerReportsAtOnceAndStopsWhenTold) {
  testing::Station station;
  auto ctx = std::make_shared<CommandContext>(station.context());
  configure(*ctx, {"d-1"});
  mark_dispenser_activity(*ctx, std::string("d-1"));
  boost::asio::io_context io;
  // With an hour between ticks, the one event expected below can only come from the report made at
  // the start.
  auto stop = dispenser_liveness_ticker(io, ctx, std::chrono::hours(1), kSilenceTimeout);
  std::thread runner([&] { io.run(); });
  // Waits in 2 ms steps for about a second at most; if nothing arrives, the event count at the end
  // fails the test.
  for (int i = 0; i < 500 && station.desktop().events().empty(); ++i) std::this_thread::sleep_for(2ms);
  stop();
  runner.join();  // returns only once the ticker has ended
  EXPECT_EQ(station.desktop().events().size(), 1u);
}

}  // namespace
}  // namespace dorvant::station
