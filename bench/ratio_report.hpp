#pragma once
// The console report of a bench program with the ratios it is judged by: each pair names a
// measured benchmark and its floor (the same work done the plainest way), and after the run one
// line per pair that ran: "ratio <label> = <subject>/<floor> = <x>", on real time per iteration,
// or on a counter both report when the pair names one ("ratio <label> = <subject>.<counter>/
// <floor>.<counter> = <x>": a latency percentile of each, say).
//
//   int main(int argc, char** argv) {
//     return dorvant::bench::run_with_ratios(argc, argv, {{"qr_raster", "BM_QrRaster300", "BM_QrRasterFloor"}});
//   }

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <map>
#include <utility>
#include <string>
#include <vector>

namespace dorvant::bench {

struct RatioPair {
  RatioPair(std::string label_, std::string subject_, std::string floor_, std::string counter_ = {})
      : label(std::move(label_)),
        subject(std::move(subject_)),
        floor(std::move(floor_)),
        counter(std::move(counter_)) {}

  std::string label;
  std::string subject;  // benchmark function names, with their arguments if any ("BM_X/100")
  std::string floor;
  std::string counter;  // empty: real time per iteration
};

class RatioReporter : public benchmark::ConsoleReporter {
 public:
  // Colours only on a terminal, so the lines read well in a log.
  explicit RatioReporter(std::vector<RatioPair> pairs)
      : benchmark::ConsoleReporter(::isatty(STDOUT_FILENO) ? OO_Defaults : OO_Tabular), pairs_(std::move(pairs)) {}

  void ReportRuns(const std::vector<Run>& runs) override {
    for (const auto& run : runs) {
      if (run.run_type != Run::RT_Iteration || run.error_occurred) continue;
      const auto& name = run.run_name;
      // Seconds per iteration, whatever unit each benchmark shows.
      const auto key = name.args.empty() ? name.function_name : name.function_name + "/" + name.args;
      times_[key] = run.iterations > 0 ? run.real_accumulated_time / static_cast<double>(run.iterations) : 0;
      for (const auto& [counter, value] : run.counters) counters_[key][counter] = value.value;
    }
    ConsoleReporter::ReportRuns(runs);
  }

  void PrintRatios() const {
    for (const auto& pair : pairs_) {
      if (!pair.counter.empty()) {
        const double subject = counter(pair.subject, pair.counter);
        const double floor = counter(pair.floor, pair.counter);
        if (subject < 0 || floor <= 0) continue;
        std::printf("ratio %s = %s.%s/%s.%s = %.2f\n", pair.label.c_str(), pair.subject.c_str(), pair.counter.c_str(),
                    pair.floor.c_str(), pair.counter.c_str(), subject / floor);
        continue;
      }
      const auto subject = times_.find(pair.subject);
      const auto floor = times_.find(pair.floor);
      if (subject == times_.end() || floor == times_.end() || floor->second <= 0) continue;
      std::printf("ratio %s = %s/%s = %.2f\n", pair.label.c_str(), pair.subject.c_str(), pair.floor.c_str(),
                  subject->second / floor->second);
    }
    std::fflush(stdout);
  }

 private:
  // A counter's value in a run that reported it; -1 without one.
  double counter(const std::string& run, const std::string& name) const {
    const auto found = counters_.find(run);
    if (found == counters_.end()) return -1;
    const auto value = found->second.find(name);
    return value == found->second.end() ? -1 : value->second;
  }

  std::vector<RatioPair> pairs_;
  std::map<std::string, double> times_;
  std::map<std::string, std::map<std::string, double>> counters_;
};

inline int run_with_ratios(int argc, char** argv, std::vector<RatioPair> pairs) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  RatioReporter reporter(std::move(pairs));
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.PrintRatios();
  benchmark::Shutdown();
  return 0;
}

}  // namespace dorvant::bench
