// A sale survives its runner: the headless runner is killed with SIGKILL at chosen points of a
// sale (its preset on the way to the pump, mid-pour, as the pour ends and settles, while the till
// closes the order), the pump simulator goes on, and a new runner on the same folder must bill
// exactly what the pump poured. Each protocol runs its kills one after the other on one station,
// so the pump always shows the previous sale when a kill comes. After every round: no pour lost
// and none billed twice (the station's books equal the pump's totals), no hold left or taken
// twice (quota, card, journal), and no pump left armed without an order.
//
// DORVANT_PUMP_KILLS_PER_PHASE sets the kills per phase and protocol (2 by default; a soak run
// sets more); each protocol prints its figures.

#include <gtest/gtest.h>

#include <cstdlib>
#include <iostream>
#include <random>
#include <thread>
#include <tuple>

#include "tools/support/kill_books.hpp"
#include "tools/support/pump_station.hpp"

namespace dorvant::headless {
namespace {

using namespace std::chrono_literals;

// Where in the sale's life the runner is killed.
enum class KillPhase { Preset, Pouring, Settle, Close };
constexpr const char* kKillPhaseNames[] = {"preset", "pouring", "settle", "close"};

struct KillPoint {
  KillPhase phase = KillPhase::Pouring;
  bool fleet_card = false;
  int delay_ms = 0;             // after the phase's moment
  std::uint32_t at_volume = 0;  // hundredths poured before a mid-pour kill
};

constexpr std::uint32_t kKillPourRate = 400;  // hundredths of a litre a second
constexpr const char* kKillPreset = "4";      // litres
constexpr std::uint32_t kKillPresetCounter = 400;
constexpr int kKillQuota = 1000;

int kills_per_phase() {
  const char* text = std::getenv("DORVANT_PUMP_KILLS_PER_PHASE");
  const int n = text ? std::atoi(text) : 0;
  return n > 0 ? n : 2;
}

// `per_phase` points of every phase, cash and fleet card in turn, offsets drawn at random.
std::vector<KillPoint> draw_kill_points(std::mt19937& random, int per_phase) {
  std::vector<KillPoint> points;
  for (auto phase : {KillPhase::Preset, KillPhase::Pouring, KillPhase::Settle, KillPhase::Close}) {
    for (int i = 0; i < per_phase; ++i) {
      KillPoint p;
      p.phase = phase;
      p.fleet_card = i % 2 == 1;
      p.delay_ms = std::uniform_int_distribution<int>(0, phase == KillPhase::Settle ? 400 : 40)(random);
      p.at_volume = std::uniform_int_distribution<std::uint32_t>(5, kKillPresetCounter - 20)(random);
      points.push_back(p);
    }
  }
  std::shuffle(points.begin(), points.end(), random);
  return points;
}

std::string kill_point_text(const KillPoint& p) {
  return std::string(kKillPhaseNames[static_cast<int>(p.phase)]) + (p.fleet_card ? ", fleet card" : ", cash") +
         ", delay " + std::to_string(p.delay_ms) + " ms, at " + std::to_string(p.at_volume);
}

class PumpKill : public dorvant::testing::KillStationTest<std::string> {
 protected:
  void SetUp() override {
    start_station(GetParam(), kKillPourRate, kKillQuota);
    if (HasFatalFailure()) return;
    fleet_extra_ = R"(,"card_id":"fleet-card","contract_product_id":"fleet-quota")";
  }

  // One sale poured to its preset and paid: the pump's display and record now show it.
  void sell_and_pay() {
    auto& pump = station().pump();
    const auto before = pump.nozzle_now(1).total_volume;
    pump.lift(1);
    const auto reply = station().runner().call("start_fueling", station().preset_args("Volume", kKillPreset));
    ASSERT_EQ(dorvant::testing::PumpRunner::outcome_of(reply), "ok");
    ASSERT_TRUE(dorvant::testing::sale_poured(
        station(), before, kKillPresetCounter, [&] { return settled(); }, [&] { return books(); }));
    ASSERT_TRUE(pay_open_orders());
  }

  // One sale killed at `point`, recovered on a new runner and paid.
  void run_kill_point(const KillPoint& point) {
    auto& pump = station().pump();
    const auto closed_pours = [&] { return count("SELECT COUNT(*) FROM fueling_order WHERE d_move IS NOT NULL"); };
    const int closed_before = closed_pours();
    const auto total_before = pump.nozzle_now(1).total_volume;
    pump.lift(1);
    const auto start_id = station().runner().send(
        "start_fueling", station().preset_args("Volume", kKillPreset, point.fleet_card ? fleet_extra_ : ""));
    ASSERT_EQ(dorvant::testing::PumpRunner::outcome_of(station().runner().reply_to(start_id)), "ok");
    switch (point.phase) {
      case KillPhase::Preset:
        station().runner().drain(std::chrono::milliseconds(point.delay_ms));
        break;
      case KillPhase::Pouring:
        ASSERT_TRUE(wait_for(
            [&] {
              const auto n = pump.nozzle_now(1);
              return (n.fueling && n.done_volume >= point.at_volume) || n.total_volume > total_before;
            },
            30s));
        break;
      case KillPhase::Settle:
        // The pour's end is seen in the pump's totaliser: its "finished" flag lasts only until the
        // station closes the transaction, which a busy test can miss.
        ASSERT_TRUE(wait_for([&] { return pump.nozzle_now(1).total_volume > total_before; }, 30s)) << books();
        station().runner().drain(std::chrono::milliseconds(point.delay_ms));
        break;
      case KillPhase::Close: {
        ASSERT_TRUE(wait_for([&] { return closed_pours() > closed_before; }, 60s)) << books();
        const auto order = station().stored("SELECT id FROM orders WHERE deleted_at IS NULL AND d_move IS NULL");
        station().runner().send("close_active_order", dorvant::testing::close_args_of(station(), order));
        station().runner().drain(std::chrono::milliseconds(point.delay_ms));
        break;
      }
    }
    station().kill();

    // The pump finishes on its own (or never started); the next runner finds what it left.
    ASSERT_TRUE(wait_for([&] { return !pump.nozzle_now(1).fueling; }, 30s));
    ASSERT_TRUE(station().start());
    ASSERT_TRUE(wait_for([&] { return settled(); }, 60s)) << "the pump and the station disagree after the restart\n"
                                                          << books();
    ASSERT_TRUE(pay_open_orders());
    check_books();
  }

  // No pour open in the station, the pump idle, and the books equal to the pump's totals.
  std::string fleet_extra_;
};

TEST_P(PumpKill, NoSaleIsLostOrBilledTwiceWhereverTheRunnerIsKilled) {
  std::random_device seed;
  const auto seed_value = seed();
  std::mt19937 random(seed_value);
  const int per_phase = kills_per_phase();
  ASSERT_NO_FATAL_FAILURE(sell_and_pay());
  int kills[4] = {0, 0, 0, 0};
  for (const auto& point : draw_kill_points(random, per_phase)) {
    SCOPED_TRACE(kill_point_text(point) + " (seed " + std::to_string(seed_value) + ")");
    run_kill_point(point);
    if (HasFatalFailure()) return;
    ++kills[static_cast<int>(point.phase)];
  }
  std::cout << "PumpKill " << GetParam() << ": " << kills[0] + kills[1] + kills[2] + kills[3] << " kills (preset "
            << kills[0] << ", pouring " << kills[1] << ", settle " << kills[2] << ", close " << kills[3]
            << "); books equal the pump's totals " << pump_totals() << " after every one, " << billed() << " billed\n";
}

INSTANTIATE_TEST_SUITE_P(Protocols, PumpKill, ::testing::Values("BlueSky", "Shelf", "Sanki", "Genuine", "Azt"),
                         [](const auto& info) { return info.param; });

// A start lost on the line after the pump took the preset (Sanki and Azt pour only on the start
// that follows the preset's acknowledgement): the pump holds the preset and the sale must not stay
// open on it. The start goes again until the pump pours, with the core running and after a restart
// that finds the preset held.
enum class LostStart { Running, AfterRestart };
constexpr const char* kLostStartNames[] = {"Running", "AfterRestart"};

class PumpLostStart : public dorvant::testing::KillStationTest<std::tuple<std::string, int>> {
 protected:
  void SetUp() override { start_station(std::get<0>(GetParam()), kKillPourRate, kKillQuota); }
  LostStart when() const { return static_cast<LostStart>(std::get<1>(GetParam())); }
};

TEST_P(PumpLostStart, ASaleWhoseStartIsLostIsStartedAgain) {
  auto& pump = station().pump();
  for (const bool fleet : {false, true}) {
    SCOPED_TRACE(fleet ? "fleet card" : "cash");
    const auto total_before = pump.nozzle_now(1).total_volume;
    pump.lose_starts(1);
    pump.lift(1);
    const std::string extra = fleet ? R"(,"card_id":"fleet-card","contract_product_id":"fleet-quota")" : "";
    ASSERT_EQ(station().runner().outcome("start_fueling", station().preset_args("Volume", kKillPreset, extra)), "ok");
    ASSERT_TRUE(wait_for([&] { return pump.starts_to_lose() == 0; }, 30s)) << "the start never went\n" << books();
    if (when() == LostStart::AfterRestart) {
      station().kill();
      // The restart finds the preset held; its start is lost too (unless the pump already pours).
      pump.lose_starts(1);
      ASSERT_TRUE(station().start());
    }
    ASSERT_TRUE(wait_for(
        [&] { return pump.nozzle_now(1).total_volume == total_before + kKillPresetCounter && settled(); }, 60s))
        << "the sale stayed open on a pump that holds its preset\n"
        << books();
    ASSERT_TRUE(pay_open_orders());
    check_books();
  }
}

INSTANTIATE_TEST_SUITE_P(Protocols, PumpLostStart,
                         ::testing::Combine(::testing::Values("Sanki", "Azt"), ::testing::Range(0, 2)),
                         [](const auto& info) {
                           return std::get<0>(info.param) + "_" + kLostStartNames[std::get<1>(info.param)];
                         });

}  // namespace
}  // namespace dorvant::headless
