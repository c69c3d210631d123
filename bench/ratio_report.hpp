#pragma once
// The console report of a bench program with the ratios it is judged by: each pair names a
// measured benchmark and its floor (the same work done the plainest way), and after the run one
// line per pair that ran: "ratio <label> = <subject>/<floor> = <x>", on real time per iteration.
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
  std::string label;
  std::string subject;  // benchmark function names, with their arguments if any ("BM_X/100")
  std::string floor;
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
      times_[name.args.empty() ? name.function_name : name.function_name + "/" + name.args] =
          run.iterations > 0 ? run.real_accumulated_time / static_cast<double>(run.iterations) : 0;
    }
    ConsoleReporter::ReportRuns(runs);
  }

  void PrintRatios() const {
    for (const auto& pair : pairs_) {
      const auto subject = times_.find(pair.subject);
      const auto floor = times_.find(pair.floor);
      if (subject == times_.end() || floor == times_.end() || floor->second <= 0) continue;
      std::printf("ratio %s = %s/%s = %.2f\n", pair.label.c_str(), pair.subject.c_str(), pair.floor.c_str(),
                  subject->second / floor->second);
    }
    std::fflush(stdout);
  }

 private:
  std::vector<RatioPair> pairs_;
  std::map<std::string, double> times_;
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
