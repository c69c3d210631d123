// The explorers' harness itself: a seed gives the same steps everywhere, a failure anywhere in a
// play breaks it with its words, and the cut-down finds the steps that matter.
#include "tools/support/fault_schedule.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <set>
#include <thread>

namespace explore = dorvant::testing::explore;

namespace {

// A schedule of numbered steps; `bad` lists the step numbers whose joint presence breaks it.
explore::Explorer numbered_steps(int steps, std::set<std::int64_t> bad, int* plays = nullptr) {
  // Both lambdas capture by value, since the explorer outlives this call's parameters. `plays` is
  // copied as a pointer only, so the counter it names must outlive the explorer.
  return explore::Explorer{"numbers",
                           [steps](explore::Draw&) {
                             explore::Schedule s;
                             // The step's number goes in `a`, the field the play matches on, so a
                             // step can still be told apart once others around it are cut.
                             for (int i = 0; i < steps; ++i) s.push_back({"n", i, 0, 0, "step " + std::to_string(i)});
                             return s;
                           },
                           [bad, plays](const explore::Schedule& s) {
                             if (plays) ++*plays;
                             std::size_t seen = 0;
                             // `count` gives 0 or 1 and the drawn numbers don't repeat, so `seen`
                             // reaches `bad.size()` just when every bad step is present. With {3,
                             // 11}, a schedule that lost step 11 sees 1 of 2 and holds. An empty
                             // `bad` breaks every schedule, as 0 equals 0.
                             for (const auto& step : s) seen += bad.count(step.a);
                             return seen == bad.size() ? explore::broke("no bad pair", "both bad steps ran")
                                                       : explore::held();
                           }};
}

}  // namespace

TEST(FaultSchedule, ASeedGivesTheSameDrawsEverywhere) {
  // Pinned figures: a change to the generator changes every recorded seed's schedule.
  explore::Draw a(1), b(1), c(2);
  const auto first = a.next();
  EXPECT_EQ(first, b.next());
  EXPECT_NE(first, c.next());
  explore::Draw pinned(42);
  std::vector<std::int64_t> figures;
  for (int i = 0; i < 8; ++i) figures.push_back(pinned.below(100));
  explore::Draw again(42);
  for (int i = 0; i < 8; ++i) EXPECT_EQ(figures[i], again.below(100)) << i;
  // `below(100)` leaves its bound out, while `between` further down includes both ends.
  for (auto f : figures) EXPECT_TRUE(f >= 0 && f < 100);

  explore::Draw ranges(7);
  for (int i = 0; i < 1000; ++i) {
    const auto v = ranges.between(-3, 3);
    ASSERT_TRUE(v >= -3 && v <= 3) << v;
  }
  // Degenerate ranges still give a value: `below(0)` gives 0, and reversed bounds give the first
  // one, so `between(5, 2)` is 5.
  EXPECT_EQ(ranges.below(0), 0);
  EXPECT_EQ(ranges.below(1), 0);
  EXPECT_EQ(ranges.between(5, 5), 5);
  EXPECT_EQ(ranges.between(5, 2), 5);
}

TEST(FaultSchedule, AFailureAnywhereInAPlayBreaksItWithItsWords) {
  // `invariant_starts` is matched as a prefix only. For the two gtest cases it ends at the colon
  // after the file name, so a check can move within this file without breaking its case.
  struct Case {
    const char* name;
    std::function<explore::Verdict(const explore::Schedule&)> play;
    std::string invariant_starts;
    std::string words_has;
  };
  const std::vector<Case> cases{
      {"verdict", [](const explore::Schedule&) { return explore::broke("books equal the pump", "3 l twice"); },
       "books equal the pump", "3 l twice"},
      {"exception", [](const explore::Schedule&) -> explore::Verdict { throw std::runtime_error("socket gone"); },
       "no exception", "socket gone"},
      {"assert on this thread",
       [](const explore::Schedule&) {
         // ASSERT_EQ returns from the function it stands in and needs that function to return
         // void, hence the inner lambda. Only that lambda is left early: the play goes on to
         // return `held()`, so the break has to come from the recorded failure, not from the
         // verdict.
         [] { ASSERT_EQ(1, 2) << "waited for ready"; }();
         return explore::held();
       },
       "a check at fault_schedule_test.cpp:", "waited for ready"},
      {"check on another thread",
       [](const explore::Schedule&) {
         std::thread t([] { ADD_FAILURE() << "reader saw a torn frame"; });
         // Joined before the play returns, so the other thread's failure is recorded while the
         // play is still running.
         t.join();
         return explore::held();
       },
       "a check at fault_schedule_test.cpp:", "torn frame"},
  };
  for (const auto& c : cases) {
    explore::Explorer e{"cases", [](explore::Draw&) { return explore::Schedule{}; }, c.play};
    // Two of the cases raise real gtest failures. This test can pass only if `play_once` turns
    // them into the verdict and keeps them out of the test's own result.
    const auto v = explore::play_once(e, {});
    EXPECT_FALSE(v.held) << c.name;
    EXPECT_EQ(v.invariant.rfind(c.invariant_starts, 0), 0u) << c.name << ": " << v.invariant;
    EXPECT_NE(v.words.find(c.words_has), std::string::npos) << c.name << ": " << v.words;
  }
  explore::Explorer fine{"fine", [](explore::Draw&) { return explore::Schedule{}; },
                         [](const explore::Schedule&) { return explore::held(); }};
  // Played after the breaking cases, so it also shows that none of their failures carries over
  // into a later play.
  EXPECT_TRUE(explore::play_once(fine, {}).held);
}

TEST(FaultSchedule, TheCutDownKeepsOnlyTheStepsThatBreak) {
  // A single step, two apart, the first and last of the sixteen, and two neighbours.
  for (const auto& bad : std::vector<std::set<std::int64_t>>{{7}, {3, 11}, {0, 15}, {5, 6}}) {
    const auto e = numbered_steps(16, bad);
    const auto schedule = explore::schedule_of(e, 1);
    const auto first = explore::play_once(e, schedule);
    ASSERT_FALSE(first.held);
    const auto shortest = explore::shrink(e, schedule, first, 200);
    std::set<std::int64_t> kept;
    for (const auto& s : shortest) kept.insert(s.a);
    // Equality checks both directions: no needless step was kept and no needed one was cut.
    EXPECT_EQ(kept, bad);
  }
  // A different break is not the same break: the cut-down never trades one fault for another.
  explore::Explorer two{"two", numbered_steps(4, {}).draw, [](const explore::Schedule& s) {
                          // Cutting any step still breaks the play, but as "second" instead of
                          // "first". A cut-down that asked only whether the play broke would go on
                          // shortening, so all four steps must stay.
                          return s.size() == 4 ? explore::broke("first", "all four")
                                               : explore::broke("second", "fewer");
                        }};
  const auto all = explore::schedule_of(two, 1);
  EXPECT_EQ(explore::shrink(two, all, explore::play_once(two, all), 50).size(), 4u);
  // The bound holds.
  int plays = 0;
  const auto bounded = numbered_steps(64, {1, 62}, &plays);
  const auto sched = explore::schedule_of(bounded, 1);
  const auto v = explore::play_once(bounded, sched);
  // `play_once` above has already counted one play, and the bound covers only those `shrink`
  // makes.
  plays = 0;
  explore::shrink(bounded, sched, v, 5);
  EXPECT_LE(plays, 5);
}

TEST(FaultSchedule, TheEnvironmentChoosesTheSeeds) {
  const auto e = numbered_steps(3, {99});
  ::unsetenv("DORVANT_EXPLORE_SEED");
  ::setenv("DORVANT_EXPLORE_SCHEDULES", "9", 1);
  ::setenv("DORVANT_EXPLORE_FIRST_SEED", "40", 1);
  auto o = explore::options_from_environment(e);
  EXPECT_EQ(o.schedules, 9);
  EXPECT_EQ(o.first_seed, 40u);
  ::setenv("DORVANT_EXPLORE_SEED", "1234", 1);
  o = explore::options_from_environment(e);
  // The single seed wins although the other two variables are still set to 9 and 40.
  EXPECT_EQ(o.schedules, 1);
  EXPECT_EQ(o.first_seed, 1234u);
  // The environment belongs to the whole process, so the variables are cleared both for the
  // fallback checks below and for tests that run later.
  for (const char* n : {"DORVANT_EXPLORE_SEED", "DORVANT_EXPLORE_SCHEDULES", "DORVANT_EXPLORE_FIRST_SEED"})
    ::unsetenv(n);
  o = explore::options_from_environment(e);
  EXPECT_EQ(o.schedules, e.schedules);
  EXPECT_EQ(o.first_seed, 1u);

  // Every seed of a run is played, failures stop it unless told to go on, and each report names
  // the seed again.
  explore::Explorer odd{
      "odd",
      [](explore::Draw& d) {
        // One step whose `a` is 0 or 1, so a seed either holds or breaks on its first draw. The
        // play reads `s[0]` and needs that step to be there.
        return explore::Schedule{{"n", d.below(2), 0, 0, "x"}};
      },
      [](const explore::Schedule& s) { return s[0].a ? explore::broke("even", "odd") : explore::held(); }};
  explore::Options all;
  all.schedules = 20;
  all.keep_going = true;
  all.shrink_plays = 0;
  const auto findings = explore::explore(odd, all);
  // Strict on both sides: among the twenty seeds some must break and some must hold, or the later
  // comparisons would show nothing.
  EXPECT_GT(findings.size(), 0u);
  EXPECT_LT(findings.size(), 20u);
  all.keep_going = false;
  EXPECT_EQ(explore::explore(odd, all).size(), 1u);
  // The suite's own run passes over the schedules its explorer names; seeds the environment chose
  // are all played.
  auto passing_odd = odd;
  // This passes over exactly the schedules the play would break, so a run that honours it has no
  // findings left.
  passing_odd.suite_passes_over = [](const explore::Schedule& s) { return s[0].a != 0; };
  int passed_over = 0;
  all.keep_going = true;
  EXPECT_TRUE(explore::explore(passing_odd, all, &passed_over).empty());
  EXPECT_GT(passed_over, 0);
  // With the seeds marked as chosen, the same filter must be ignored, which brings back as many
  // findings as the unfiltered run gave.
  all.chosen = true;
  passed_over = 0;
  EXPECT_EQ(explore::explore(passing_odd, all, &passed_over).size(), findings.size());
  EXPECT_EQ(passed_over, 0);
  all.keep_going = false;
  all.chosen = false;
  const auto text = explore::report(odd, findings.front());
  EXPECT_NE(text.find("DORVANT_EXPLORE_SEED=" + std::to_string(findings.front().seed)), std::string::npos) << text;
}
