#pragma once
// Test support: random schedules of a peer's faults played against the real core, with the money
// invariants checked after each one.
//
//   explore::Explorer fuel{"fuel",
//       [](explore::Draw& d) {                      // a schedule from a seed's draws
//         explore::Schedule s;
//         for (int i = 0, n = 3 + d.below(6); i < n; ++i) s.push_back(draw_fuel_step(d));
//         return s;
//       },
//       [](const explore::Schedule& s) {            // one play on a fresh core and fresh fakes
//         FuelScene scene;                          // (its own folder, simulator, runner)
//         for (const auto& step : s) scene.apply(step);
//         scene.settle();                           // wait for the state, never a fixed time
//         return scene.check();                     // explore::held() or explore::broke(...)
//       }};
//   TEST(FuelExplorer, MoneyHoldsOverRandomSchedules) { explore::expect_holds(fuel); }
//
// Rules:
// - Every schedule comes from one seed: `draw` may use nothing but its Draw (no clock, no global
//   random source), so the same seed gives the same steps on every machine.
// - A step is data: a kind and up to three figures, with its words. `play` reads the kind and the
//   figures; the words are what a failure prints. A step must make sense on its own (a shrunk
//   schedule is any subsequence of the drawn one): a step whose precondition is not met does
//   nothing.
// - `play` builds everything fresh (folder, fakes, core) and waits for states, never for a time;
//   it returns the first invariant that broke, in words. A gtest failure inside it (an ASSERT in a
//   helper's wait, on any thread) or an exception counts as a broken invariant named by its text.
// - A failure prints the seed, the schedule's steps in words, and the shortest subsequence that
//   still breaks the same invariant (cut down by delta debugging within a bounded number of
//   plays). `DORVANT_EXPLORE_SEED=N` plays that seed alone.
//
// Environment (scripts/explore.sh sets them): DORVANT_EXPLORE_SCHEDULES (how many seeds; each
// explorer's own count otherwise), DORVANT_EXPLORE_FIRST_SEED (the first seed; 1 otherwise),
// DORVANT_EXPLORE_SEED (one seed only), DORVANT_EXPLORE_KEEP_GOING (1: play every seed and list
// every failure, else stop at the first), DORVANT_EXPLORE_SHRINK_PLAYS (plays the cut-down may
// take; 0 turns it off).

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <functional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace dorvant::testing::explore {

// The seed's draws: xoshiro256** seeded through splitmix64, the same figures everywhere.
class Draw {
 public:
  explicit Draw(std::uint64_t seed) {
    for (auto& word : s_) {
      seed += 0x9e3779b97f4a7c15ULL;
      std::uint64_t z = seed;
      z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
      z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
      word = z ^ (z >> 31);
    }
  }

  std::uint64_t next() {
    const std::uint64_t result = rotl(s_[1] * 5, 7) * 9;
    const std::uint64_t t = s_[1] << 17;
    s_[2] ^= s_[0];
    s_[3] ^= s_[1];
    s_[1] ^= s_[2];
    s_[0] ^= s_[3];
    s_[2] ^= t;
    s_[3] = rotl(s_[3], 45);
    return result;
  }

  // 0 … n-1 (0 when n is 0), without the modulo's bias.
  std::int64_t below(std::int64_t n) {
    if (n <= 1) return 0;
    const auto bound = static_cast<std::uint64_t>(n);
    const std::uint64_t limit = UINT64_MAX - UINT64_MAX % bound;
    std::uint64_t x = next();
    while (x >= limit) x = next();
    return static_cast<std::int64_t>(x % bound);
  }

  // lo … hi, both included.
  std::int64_t between(std::int64_t lo, std::int64_t hi) { return hi <= lo ? lo : lo + below(hi - lo + 1); }

  // True in `in` of `of` draws.
  bool chance(std::int64_t in, std::int64_t of) { return below(of) < in; }

  template <class T>
  const T& pick(const std::vector<T>& from) {
    return from.at(static_cast<std::size_t>(below(static_cast<std::int64_t>(from.size()))));
  }

 private:
  static std::uint64_t rotl(std::uint64_t x, int k) { return (x << k) | (x >> (64 - k)); }
  std::uint64_t s_[4]{};
};

// One step of a schedule: what the peer, the till or the core does, and its words.
struct Step {
  std::string kind;                  // what `play` switches on: "kill", "silence", "sale", …
  std::int64_t a = 0, b = 0, c = 0;  // its figures (a nozzle, litres, a delay, …)
  std::string words;                 // the step as a failure prints it
};
using Schedule = std::vector<Step>;

// After a play: held, or the first invariant that broke.
struct Verdict {
  bool held = true;
  std::string invariant;  // a short name ("books equal the pump"): the cut-down keeps it
  std::string words;      // what was seen, with its figures
};
inline Verdict held() { return {}; }
inline Verdict broke(std::string invariant, std::string words) {
  return {false, std::move(invariant), std::move(words)};
}

struct Explorer {
  std::string peer;                              // "fuel", "ev", "sync", "integration"
  std::function<Schedule(Draw&)> draw;           // a schedule from a seed
  std::function<Verdict(const Schedule&)> play;  // one play on fresh fakes and a fresh core
  int schedules = 6;                             // seeds in CI unless DORVANT_EXPLORE_SCHEDULES says
  std::uint64_t first_seed = 1;                  // the suite's first seed unless DORVANT_EXPLORE_FIRST_SEED says
  // Schedules the suite's own run passes over (a step whose fault is known and not mended yet, and
  // whose outcome then depends on timing); a run whose seeds the environment chose plays them all.
  std::function<bool(const Schedule&)> suite_passes_over = {};
};

inline std::string describe(const Schedule& schedule) {
  std::ostringstream out;
  for (std::size_t i = 0; i < schedule.size(); ++i) out << "  " << (i + 1) << ". " << schedule[i].words << '\n';
  return out.str();
}

inline Schedule schedule_of(const Explorer& explorer, std::uint64_t seed) {
  Draw draw(seed);
  return explorer.draw(draw);
}

// One play; a gtest failure on any thread or an exception breaks the play with its text.
inline Verdict play_once(const Explorer& explorer, const Schedule& schedule) {
  ::testing::TestPartResultArray failures;
  Verdict verdict;
  {
    ::testing::ScopedFakeTestPartResultReporter reporter(
        ::testing::ScopedFakeTestPartResultReporter::INTERCEPT_ALL_THREADS, &failures);
    try {
      verdict = explorer.play(schedule);
    } catch (const std::exception& e) {
      verdict = broke("no exception", e.what());
    } catch (...) {
      verdict = broke("no exception", "an exception of unknown type");
    }
  }
  for (int i = 0; i < failures.size(); ++i) {
    const auto& failure = failures.GetTestPartResult(i);
    if (!failure.failed()) continue;
    std::string where = failure.file_name() ? failure.file_name() : "?";
    where = where.substr(where.find_last_of('/') + 1) + ":" + std::to_string(failure.line_number());
    // The first failure names the invariant by its place; the words keep its message.
    return broke("a check at " + where, failure.message());
  }
  return verdict;
}

inline bool same_break(const Verdict& a, const Verdict& b) { return !a.held && !b.held && a.invariant == b.invariant; }

// Delta debugging (ddmin) over the steps: the shortest subsequence found within `max_plays`
// plays that still breaks the same invariant.
inline Schedule shrink(const Explorer& explorer, Schedule schedule, const Verdict& first, int max_plays) {
  int plays = 0;
  std::size_t parts = 2;
  while (schedule.size() >= 2 && plays < max_plays) {
    const std::size_t chunk = (schedule.size() + parts - 1) / parts;
    bool cut = false;
    for (std::size_t start = 0; start < schedule.size() && plays < max_plays; start += chunk) {
      Schedule without;
      for (std::size_t i = 0; i < schedule.size(); ++i)
        if (i < start || i >= start + chunk) without.push_back(schedule[i]);
      ++plays;
      if (same_break(play_once(explorer, without), first)) {
        schedule = std::move(without);
        parts = parts > 2 ? parts - 1 : 2;
        cut = true;
        break;
      }
    }
    if (!cut) {
      if (chunk <= 1) break;
      parts = std::min(parts * 2, schedule.size());
    }
  }
  return schedule;
}

struct Finding {
  std::uint64_t seed = 0;
  Schedule schedule, shortest;
  Verdict verdict;
};

struct Options {
  std::uint64_t first_seed = 1;
  int schedules = 0;  // 0: the explorer's own count
  bool keep_going = false;
  int shrink_plays = 24;
  bool chosen = false;  // the seeds came from the environment: none is passed over
};

inline Options options_from_environment(const Explorer& explorer) {
  Options o;
  o.schedules = explorer.schedules;
  o.first_seed = explorer.first_seed;
  auto number = [](const char* name, std::uint64_t& into) {
    if (const char* v = std::getenv(name); v && *v) into = std::strtoull(v, nullptr, 10);
    return std::getenv(name) != nullptr;
  };
  std::uint64_t n = 0;
  if (number("DORVANT_EXPLORE_SCHEDULES", n)) {
    o.schedules = static_cast<int>(n);
    o.chosen = true;
  }
  if (number("DORVANT_EXPLORE_FIRST_SEED", o.first_seed)) o.chosen = true;
  if (number("DORVANT_EXPLORE_SEED", n)) {
    o.first_seed = n;
    o.schedules = 1;
    o.chosen = true;
  }
  if (number("DORVANT_EXPLORE_KEEP_GOING", n)) o.keep_going = n != 0;
  if (number("DORVANT_EXPLORE_SHRINK_PLAYS", n)) o.shrink_plays = static_cast<int>(n);
  return o;
}

inline std::string report(const Explorer& explorer, const Finding& f) {
  std::ostringstream out;
  out << explorer.peer << " explorer: seed " << f.seed << " broke \"" << f.verdict.invariant
      << "\": " << f.verdict.words << "\nschedule (" << f.schedule.size() << " steps):\n"
      << describe(f.schedule);
  if (f.shortest.size() < f.schedule.size())
    out << "cut down to " << f.shortest.size() << " steps that still break it:\n" << describe(f.shortest);
  out << "again: DORVANT_EXPLORE_SEED=" << f.seed << " (or scripts/explore.sh " << explorer.peer << " --seed " << f.seed
      << ")\n";
  return out.str();
}

// `passed_over`: the seeds the suite's run passed over (Explorer::suite_passes_over).
inline std::vector<Finding> explore(const Explorer& explorer, const Options& options, int* passed_over = nullptr) {
  std::vector<Finding> findings;
  const bool may_pass_over = !options.chosen && explorer.suite_passes_over;
  std::uint64_t seed = options.first_seed;
  for (int played = 0; played < options.schedules; ++seed) {
    Finding f;
    f.seed = seed;
    f.schedule = schedule_of(explorer, seed);
    if (may_pass_over && explorer.suite_passes_over(f.schedule) && seed < options.first_seed + 1000) {
      if (passed_over) ++*passed_over;
      continue;
    }
    ++played;
    f.verdict = play_once(explorer, f.schedule);
    if (f.verdict.held) continue;
    f.shortest = options.shrink_plays > 0 ? shrink(explorer, f.schedule, f.verdict, options.shrink_plays) : f.schedule;
    findings.push_back(f);
    if (!options.keep_going) break;
  }
  return findings;
}

// The gtest body of an explorer: every seed of the run holds, or each failure is reported.
inline void expect_holds(const Explorer& explorer) {
  const auto options = options_from_environment(explorer);
  int passed_over = 0;
  const auto findings = explore(explorer, options, &passed_over);
  for (const auto& f : findings) ADD_FAILURE() << report(explorer, f);
  std::printf("[explore] %s: %d schedules from seed %llu (%d passed over), %zu broke\n", explorer.peer.c_str(),
              options.schedules, static_cast<unsigned long long>(options.first_seed), passed_over, findings.size());
}

}  // namespace dorvant::testing::explore
