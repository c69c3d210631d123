// A pour survives its runner: the headless runner is killed with SIGKILL at random points of a
// pour (before the preset is acknowledged, mid-pour, as the pump ends, while the till settles
// the order), the pump simulator goes on, and a new runner on the same folder must recover the
// pour with exactly the pump's figures or release it, leaving quota, card and journal agreeing.

#include <gtest/gtest.h>

#include <random>
#include <thread>

#include "tools/support/pump_station.hpp"

namespace dorvant::headless {
namespace {

using namespace std::chrono_literals;
using dorvant::testing::PumpStation;

// Where in the pour's life the runner is killed.
enum class KillPhase { BeforeAck, MidPour, PourEnd, Settlement };

struct KillPoint {
  KillPhase phase = KillPhase::MidPour;
  bool fleet_card = false;
  int delay_ms = 0;             // after the phase's moment
  std::uint32_t at_volume = 0;  // hundredths poured before a mid-pour kill
};

constexpr std::uint32_t kKillPourRate = 400;  // hundredths of a litre a second
constexpr const char* kKillPreset = "4";      // litres
constexpr std::uint32_t kKillPresetCounter = 400;
constexpr int kKillQuota = 100;

// Ten or more points: every phase with and without the fleet card, the offsets drawn at random.
std::vector<KillPoint> draw_kill_points(std::mt19937& random) {
  std::vector<KillPoint> points;
  for (auto phase : {KillPhase::BeforeAck, KillPhase::MidPour, KillPhase::MidPour, KillPhase::PourEnd,
                     KillPhase::Settlement, KillPhase::MidPour}) {
    for (bool card : {false, true}) {
      KillPoint p;
      p.phase = phase;
      p.fleet_card = card;
      p.delay_ms = std::uniform_int_distribution<int>(0, phase == KillPhase::PourEnd ? 400 : 40)(random);
      p.at_volume = std::uniform_int_distribution<std::uint32_t>(5, kKillPresetCounter - 20)(random);
      points.push_back(p);
    }
  }
  std::shuffle(points.begin(), points.end(), random);
  return points;
}

std::string kill_point_text(const KillPoint& p) {
  static constexpr const char* kNames[] = {"before the preset ack", "mid-pour", "at the end of the pour",
                                           "during settlement"};
  return std::string(kNames[static_cast<int>(p.phase)]) + (p.fleet_card ? ", fleet card" : ", cash") + ", delay " +
         std::to_string(p.delay_ms) + " ms, at " + std::to_string(p.at_volume);
}

// Waits for `done`, reading the runner's output meanwhile (when one runs).
bool wait_until(PumpStation& station, const std::function<bool()>& done, std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (std::chrono::steady_clock::now() < deadline) {
    if (done()) return true;
    if (station.running()) {
      station.runner().drain(20ms);
    } else {
      std::this_thread::sleep_for(20ms);
    }
  }
  return done();
}

class PumpKill : public ::testing::TestWithParam<std::string> {
 protected:
  // One pour killed at `point` and recovered on a new runner; the checks of the whole cycle.
  void run_kill_point(const KillPoint& point) {
    PumpStation station(GetParam(), kKillPourRate);
    ASSERT_TRUE(station.start());
    ASSERT_EQ(station.set_up(), "");
    std::string extra;
    if (point.fleet_card) {
      const auto fleet = station.add_fleet_card(std::to_string(kKillQuota));
      extra = R"(,"card_id":")" + fleet.card + R"(","contract_product_id":")" + fleet.quota + R"(")";
    }
    auto& pump = station.pump();
    pump.lift(1);
    const auto start_id = station.runner().send("start_fueling", station.preset_args("Volume", kKillPreset, extra));
    switch (point.phase) {
      case KillPhase::BeforeAck:
        station.runner().drain(std::chrono::milliseconds(point.delay_ms));
        break;
      case KillPhase::MidPour:
        ASSERT_EQ(dorvant::testing::PumpRunner::outcome_of(station.runner().reply_to(start_id)), "ok");
        ASSERT_TRUE(wait_until(
            station, [&] { return pump.nozzle_now(1).done_volume >= point.at_volume; }, 20s));
        break;
      case KillPhase::PourEnd:
        ASSERT_EQ(dorvant::testing::PumpRunner::outcome_of(station.runner().reply_to(start_id)), "ok");
        ASSERT_TRUE(wait_until(
            station, [&] { return pump.nozzle_now(1).finished; }, 20s));
        station.runner().drain(std::chrono::milliseconds(point.delay_ms));
        break;
      case KillPhase::Settlement: {
        ASSERT_EQ(dorvant::testing::PumpRunner::outcome_of(station.runner().reply_to(start_id)), "ok");
        ASSERT_TRUE(wait_until(
            station,
            [&] { return station.stored("SELECT COUNT(*) FROM fueling_order WHERE d_move IS NOT NULL") == "1"; }, 30s))
            << kill_state(station);
        station.runner().send("close_active_order", close_args(station, point.fleet_card));
        station.runner().drain(std::chrono::milliseconds(point.delay_ms));
        break;
      }
    }
    station.kill();

    // The pump finishes on its own (or never started); the next runner finds what it left.
    ASSERT_TRUE(wait_until(
        station, [&] { return !pump.nozzle_now(1).fueling; }, 20s));
    ASSERT_TRUE(station.start());
    const auto live_orders = [&] { return station.stored("SELECT COUNT(*) FROM orders WHERE deleted_at IS NULL"); };
    const auto settled = [&] {
      return station.stored(
                 "SELECT COUNT(*) FROM fueling_order f JOIN order_items i ON i.id = f.order_item_id "
                 "JOIN orders o ON o.id = i.order_id WHERE f.d_move IS NULL AND o.deleted_at IS NULL") == "0";
    };
    ASSERT_TRUE(wait_until(station, settled, 30s)) << "a pour is still open after the restart\n" << kill_state(station);
    // A pour whose start was lost with the runner may have been started by the new one.
    ASSERT_TRUE(wait_until(
        station, [&] { return !pump.nozzle_now(1).fueling; }, 20s));
    const auto pump_volume = pump.nozzle(1).total_volume;
    const auto pump_amount = pump.nozzle(1).total_amount;
    if (pump_volume == 0) {
      EXPECT_EQ(live_orders(), "0") << "a pour that never ran is released\n" << kill_state(station);
    } else {
      ASSERT_EQ(live_orders(), "1") << kill_state(station);
      EXPECT_EQ(station.stored("SELECT CAST(ROUND(volume * 100) AS INTEGER) FROM fueling_order"),
                std::to_string(pump_volume));
      EXPECT_EQ(station.stored("SELECT CAST(ROUND(amount) AS INTEGER) FROM fueling_order"),
                std::to_string(pump_amount));
      if (station.stored("SELECT d_move IS NULL FROM orders WHERE deleted_at IS NULL") == "1") {
        EXPECT_EQ(station.runner().outcome("close_active_order", close_args(station, point.fleet_card)), "ok");
      }
      EXPECT_EQ(station.stored("SELECT CAST(ROUND(summ) AS INTEGER) FROM orders WHERE deleted_at IS NULL"),
                std::to_string(pump_amount));
    }
    // Nothing counted twice, nothing lost, no hold left: the quota books exactly what was poured.
    EXPECT_EQ(station.stored("SELECT COUNT(*) FROM settlement_journal WHERE status <> 'Done'"), "0");
    if (point.fleet_card) {
      EXPECT_EQ(station.stored("SELECT CAST(ROUND(count * 100) AS INTEGER) FROM contract_products"),
                std::to_string(kKillQuota * 100 - static_cast<int>(pump_volume)));
      EXPECT_EQ(station.stored("SELECT CAST(ROUND(reserved * 100) AS INTEGER) FROM contract_products"), "0");
      EXPECT_EQ(station.stored("SELECT state FROM cards"), "Ready");
      EXPECT_EQ(station.stored("SELECT CAST(ROUND(balance) AS INTEGER) FROM cards"), "0");
    }
  }

  // What the pump and the database hold, for a failure's message.
  static std::string kill_state(PumpStation& station) {
    const auto n = station.pump().nozzle(1);
    return "pump: fueling " + std::to_string(n.fueling) + ", finished " + std::to_string(n.finished) + ", done " +
           std::to_string(n.done_volume) + ", total " + std::to_string(n.total_volume) + "/" +
           std::to_string(n.total_amount) + "\norders: " +
           station.stored(
               "SELECT group_concat(coalesce(deleted_at, '-') || ' ' || coalesce(d_move, '-') || ' ' || summ, "
               "'; ') FROM orders") +
           "\nfueling_order: " +
           station.stored(
               "SELECT group_concat(coalesce(d_move, '-') || ' ' || volume || ' ' || amount, '; ') FROM "
               "fueling_order");
  }

  static std::string close_args(PumpStation& station, bool fleet_card) {
    const auto order = station.stored("SELECT id FROM orders WHERE deleted_at IS NULL");
    const auto summ = station.stored("SELECT summ FROM orders WHERE deleted_at IS NULL");
    const std::string payment = fleet_card ? R"("CashlessFuel","card_id":"fleet-card")" : R"("Cash","card_id":null)";
    return R"({"params":{"order_id":")" + order + R"(","payments":[{"payment_type":)" + payment + R"(,"summ":")" +
           summ + R"(","delivery":0,"transaction":"","ticket":"","data":""}]}})";
  }
};

TEST_P(PumpKill, APourKilledAnywhereIsRecoveredOrReleasedAndCountedOnce) {
  std::random_device seed;
  const auto seed_value = seed();
  std::mt19937 random(seed_value);
  for (const auto& point : draw_kill_points(random)) {
    SCOPED_TRACE(kill_point_text(point) + " (seed " + std::to_string(seed_value) + ")");
    run_kill_point(point);
  }
}

INSTANTIATE_TEST_SUITE_P(Protocols, PumpKill, ::testing::Values("BlueSky", "Shelf", "Sanki", "Genuine", "Azt"),
                         [](const auto& info) { return info.param; });

}  // namespace
}  // namespace dorvant::headless
