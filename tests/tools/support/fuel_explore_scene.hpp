#pragma once
// Test support: what the fuel explorers share (tests/tools/explore/fuel_explorer_test.cpp on one
// nozzle, fuel_pair_explorer_test.cpp on two with price changes): the kill points, each
// protocol's totaliser width, the steps both draw alike, and a scene's hold on the core.
//
//   class MyScene : public explore::FuelSceneCore {
//    public:
//     explicit MyScene(const std::string& protocol) : FuelSceneCore(protocol, kRate, 1) {}
//     void apply(const explore::Step& s) {
//       reap();                                   // a core that ended itself at a kill point
//       if (s.kind == "late") return late(s);     // the steps both explorers play alike
//       ...
//     }
//   };
//
// Rules:
// - A draw helper makes exactly the draws the step always made, in the same order: a seed's
//   schedule is the same whichever explorer file draws it, before and after any move of code
//   into here. Change a draw only where every seed of both explorers may change with it.
// - The scene waits for states, never for a time (`wait`, `requests`); a wait that fails is the
//   next step's or the settle's to find, never a failure of its own.
// - The core may be down at any step (`up`); a core started to be killed at a point it has not
//   reached yet (`kill_pending_`) may end at any moment, and is reaped at the next step.

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "tools/support/fault_schedule.hpp"
#include "tools/support/kill_books.hpp"
#include "tools/support/pump_station.hpp"

namespace dorvant::testing::explore {

// The named points a core may be started to be killed at.
inline const std::vector<std::string> kFuelKillPoints = {
    "sale armed",    "preset sent",  "pour figures stored",    "pour closing",         "pour closed",
    "order closing", "order closed", "totaliser reading kept", "recovered order made", "unpoured sale removed"};

// The totaliser width each protocol's answer carries (its figure is cut to it).
inline std::uint64_t fuel_totaliser_wrap(const std::string& protocol) {
  if (protocol == "BlueSky") return 1'000'000'000'000ULL;
  if (protocol == "Shelf") return 1ULL << 32;
  return 10'000'000'000ULL;  // Sanki, Genuine, Azt: ten digits
}

// The pump's pace for a whole play, from DORVANT_EXPLORE_PACE_MS (scripts/explore.sh --pace MS):
// each schedule then begins with it, after the seed's own draws, so a seed plays the same steps at
// either pace and the cut-down can take the pace out. The suite plays at the pump's own pace.
inline void pace_from_environment(Schedule& schedule) {
  const char* text = std::getenv("DORVANT_EXPLORE_PACE_MS");
  if (!text || !*text) return;
  char* end = nullptr;
  const auto ms = std::strtoll(text, &end, 10);
  if (*end || ms <= 0) return;
  Step s;
  s.kind = "pace";
  s.a = ms;
  s.words = "the pump reading each request " + std::to_string(ms) + " ms after it came, throughout (--pace " +
            std::to_string(ms) + ")";
  schedule.insert(schedule.begin(), std::move(s));
}

// The steps both explorers draw alike, each with the draws it always made.
inline Step draw_fuel_late(Draw& d) {
  Step s;
  s.kind = "late";
  s.a = d.between(110, 300);  // ms
  s.b = d.between(5, 30);     // requests
  s.words = "answers " + std::to_string(s.a) + " ms late for " + std::to_string(s.b) + " requests";
  return s;
}

inline Step draw_fuel_kill_at(Draw& d) {
  Step s;
  s.kind = "kill at";
  s.a = d.below(static_cast<std::int64_t>(kFuelKillPoints.size()));
  s.words = "the core restarted to be killed at \"" + kFuelKillPoints[static_cast<std::size_t>(s.a)] + "\"";
  return s;
}

inline Step draw_fuel_kill(Draw& d) {
  Step s;
  s.kind = "kill";
  s.a = d.between(0, 40);
  s.words = "the core killed after " + std::to_string(s.a) + " more requests";
  return s;
}

inline Step fuel_stop_step() {
  Step s;
  s.kind = "stop";
  s.words = "the core stopped";
  return s;
}

inline Step draw_fuel_restart(Draw& d) {
  Step s;
  s.kind = "restart";
  s.a = d.chance(1, 2) ? d.between(10, 60) : 0;
  s.words = s.a ? "the core started with the line silent for " + std::to_string(s.a) + " requests" : "the core started";
  return s;
}

// A "lie" step's kind and figures (0 stale, 1 zero, 2 absurd, 3 lagging; `b` answers), and how
// the totaliser's answers read in words.
inline void draw_fuel_lie(Draw& d, Step& s) {
  s.kind = "lie";
  s.a = d.below(4);
  s.b = d.between(1, 2);
}
inline std::string fuel_lie_words(const Step& s) {
  return std::string(s.a == 0   ? "stale"
                     : s.a == 1 ? "zero"
                     : s.a == 2 ? "813503550214"
                                : "lagging behind the last pour") +
         " " + std::to_string(s.a == 3 ? 3 : s.b) + " times";
}

// A scene's hold on the core and the pump: the station, whether the core is up, the waits, the
// faults on the line, kills and restarts, and paying what has closed.
class FuelSceneCore {
 public:
  // With DORVANT_EXPLORE_KEEP_LOGS=<folder>, a broken play's runner logs are copied there (the
  // play's own folder goes with it); run with DORVANT_TEST_RUNNER_LOG=info or debug to have them.
  void keep_logs() {
    const char* into = std::getenv("DORVANT_EXPLORE_KEEP_LOGS");
    if (!into || !*into) return;
    if (const auto kept = station_.keep_logs(into); !kept.empty())
      std::printf("[explore] the runner's logs of the broken play: %s\n", kept.c_str());
  }

 protected:
  FuelSceneCore(const std::string& protocol, std::uint32_t rate, int nozzles) : station_(protocol, rate, nozzles) {}

  fakes::PumpSimulator& pump() { return station_.pump(); }
  bool up() { return station_.running(); }
  // A runner that ended itself (at a kill point) is reaped: the core is down.
  void reap() {
    if (up() && station_.runner().exited()) station_.kill();
    if (!up()) kill_pending_ = false;
  }
  bool wait(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
    return wait_draining(station_, done, timeout);
  }
  // The simulator's requests to wait for; the core polls while it runs. Down, nothing to wait.
  void requests(std::size_t n) {
    if (!up() || n == 0) return;
    const auto until = pump().request_count() + n;
    wait([&] { return pump().request_count() >= until || station_.runner().exited(); }, std::chrono::seconds(30));
  }
  std::string stored(const std::string& sql) { return station_.stored(sql); }
  int count(const std::string& sql) { return std::stoi(stored(sql)); }

  // The core has read `nozzles` nozzles as it does at its start: each one's first totaliser reading
  // kept and, on a pump that gives the figures of its last pour on an idle nozzle (Genuine, Shelf,
  // Azt), those figures kept too. The faults act on nozzles so read: a false answer is false
  // against the count the record holds, and a pour keyed before the core had either is one from
  // before the till knew the pump (a zero answered after a pour it never saw is a new pump's count
  // to any record; figures first read after such a pour are a pour before the first reading).
  bool read_at_start(int nozzles, std::chrono::milliseconds timeout) {
    const std::string& p = station_.protocol();
    const bool figures = p == "Genuine" || p == "Shelf" || p == "Azt";
    const auto n = std::to_string(nozzles);
    return wait(
        [&] {
          return count("SELECT COUNT(DISTINCT nozzle_id) FROM nozzle_first_reading") >= nozzles &&
                 (!figures || count("SELECT COUNT(DISTINCT nozzle_id) FROM nozzle_last_pour_figures") >= nozzles);
        },
        timeout);
  }

  // Every order whose pours are closed, paid in full.
  void pay_closed() {
    for (int i = 0; i < 20 && up(); ++i) {
      const auto order = stored(
          "SELECT o.id FROM orders o WHERE o.deleted_at IS NULL AND o.d_move IS NULL AND NOT EXISTS (SELECT 1 FROM "
          "order_items i JOIN fueling_order f ON f.order_item_id = i.id WHERE i.order_id = o.id AND f.d_move IS NULL "
          "AND f.deleted_at IS NULL) LIMIT 1");
      if (order.empty()) return;
      const auto outcome = station_.runner().outcome("close_active_order", close_args_of(station_, order));
      if (outcome != "ok") {
        reap();
        if (!up()) return;
        station_.runner().drain(std::chrono::milliseconds(50));
      }
    }
  }

  // The answers a "lie" step makes nozzle `n`'s totaliser give.
  void lie(std::uint8_t n, const Step& s) {
    const auto z = pump().nozzle_now(n);
    const std::uint64_t stale = z.total_volume - std::min<std::uint64_t>(z.total_volume, z.record_volume);
    std::vector<std::uint64_t> lies;
    if (s.a == 0) lies.assign(static_cast<std::size_t>(s.b), stale);
    if (s.a == 1) lies.assign(static_cast<std::size_t>(s.b), 0);
    if (s.a == 2) lies.assign(static_cast<std::size_t>(s.b), 813'503'550'214ULL);
    if (s.a == 3) lies.assign(3, stale);
    pump().lie_totals(n, lies);
  }

  // The pump's pace for the rest of the play (pace_from_environment).
  void pace(const Step& s) { pump().set_pace(std::chrono::milliseconds(s.a)); }

  void late(const Step& s) {
    pump().set_faults({.answer_delay = std::chrono::milliseconds(s.a)});
    requests(static_cast<std::size_t>(s.b));
    pump().set_faults({});
  }

  void kill_at(const std::string& point) {
    station_.kill();
    // Pending until the core is seen down: a start that failed may leave it running to the point.
    kill_pending_ = true;
    if (!station_.start({{"DORVANT_TEST_KILL_AT", point}})) reap();
  }

  void kill_after(std::size_t n) {
    requests(n);
    station_.kill();
  }

  void restart(std::size_t silent) {
    if (up()) return;
    if (silent) pump().set_faults({.silent = true});
    // A start that fails is the settle's to find: it starts the core again and says so.
    if (station_.start()) requests(silent);
    pump().set_faults({});
  }

  // After a counter set to `total`, until the core doubts that count (it reads the new count
  // before the schedule goes on: a pour made on it before any reading of it is, to any record,
  // part of the counter's change). Not read in time (the core busy or gone): the steps after it
  // say what follows.
  void wait_counter_doubted(std::uint64_t total) {
    const auto shown = std::to_string(total % fuel_totaliser_wrap(station_.protocol()));
    static_cast<void>(station_.runner().wait_event(
        [&](const types::Json& e) {
          const auto* doubted = hub_event_of(e, "TotaliserDoubted");
          return doubted && json_text_of(doubted->find("reading")) == shown;
        },
        std::chrono::seconds(30)));
  }

  PumpStation station_;
  // Started to be killed at a point (kill_at) and still running: it ends itself when it gets there.
  bool kill_pending_ = false;
};

}  // namespace dorvant::testing::explore
