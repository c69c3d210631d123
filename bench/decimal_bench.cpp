// Decimal add, multiply, parse and format against double, in one run; the ratios
// (Decimal time / double time) are printed after the table.

#include <benchmark/benchmark.h>

#include <charconv>
#include <cstdio>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "shared/types/decimal.hpp"

using dorvant::types::Decimal;

namespace {

constexpr std::size_t kCount = 1024;

// Money-like values: up to a million with two places, and quantities with three.
struct Inputs {
  std::vector<std::string> texts;
  std::vector<Decimal> decimals;
  std::vector<double> doubles;
};

const Inputs& inputs() {
  static const Inputs in = [] {
    Inputs r;
    std::mt19937_64 gen(42);
    std::uniform_int_distribution<long long> units(1, 100'000'000);
    for (std::size_t i = 0; i < kCount; ++i) {
      const unsigned scale = (i % 2 == 0) ? 2 : 3;
      const long long v = units(gen);
      const Decimal d = *Decimal::from_parts(static_cast<unsigned long long>(v), scale);
      r.texts.push_back(d.to_string());
      r.decimals.push_back(d);
      double x = 0;
      std::from_chars(r.texts.back().data(), r.texts.back().data() + r.texts.back().size(), x);
      r.doubles.push_back(x);
    }
    return r;
  }();
  return in;
}

// Runs `op` over the inputs in turn, one call per iteration.
template <class Value, class Op>
void run_over(benchmark::State& state, const std::vector<Value>& values, Op op) {
  std::size_t i = 0;
  for (auto _ : state) {
    auto r = op(values[i % kCount], values[(i + 1) % kCount]);
    benchmark::DoNotOptimize(r);
    ++i;
  }
}

void BM_Add_Decimal(benchmark::State& s) {
  run_over(s, inputs().decimals, [](const Decimal& a, const Decimal& b) { return a + b; });
}
void BM_Add_Double(benchmark::State& s) {
  run_over(s, inputs().doubles, [](double a, double b) { return a + b; });
}
void BM_Multiply_Decimal(benchmark::State& s) {
  run_over(s, inputs().decimals, [](const Decimal& a, const Decimal& b) { return a * b; });
}
void BM_Multiply_Double(benchmark::State& s) {
  run_over(s, inputs().doubles, [](double a, double b) { return a * b; });
}
void BM_Parse_Decimal(benchmark::State& s) {
  run_over(s, inputs().texts, [](const std::string& t, const std::string&) { return Decimal::parse(t); });
}
void BM_Parse_Double(benchmark::State& s) {
  run_over(s, inputs().texts, [](const std::string& t, const std::string&) {
    double r = 0;
    std::from_chars(t.data(), t.data() + t.size(), r);
    return r;
  });
}
// Both formats append to a reused string, as a writer does.
void BM_Format_Decimal(benchmark::State& s) {
  std::string out;
  run_over(s, inputs().decimals, [&out](const Decimal& d, const Decimal&) {
    out.clear();
    d.append_to(out);
    return out.size();
  });
}
void BM_Format_Double(benchmark::State& s) {
  std::string out;
  run_over(s, inputs().doubles, [&out](double d, double) {
    out.clear();
    char buf[32];
    const auto res = std::to_chars(buf, buf + sizeof buf, d);
    out.append(buf, res.ptr);
    return out.size();
  });
}

BENCHMARK(BM_Add_Decimal);
BENCHMARK(BM_Add_Double);
BENCHMARK(BM_Multiply_Decimal);
BENCHMARK(BM_Multiply_Double);
BENCHMARK(BM_Parse_Decimal);
BENCHMARK(BM_Parse_Double);
BENCHMARK(BM_Format_Decimal);
BENCHMARK(BM_Format_Double);

// Console output plus the per-operation ratio Decimal / double.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const auto& run : runs)
      if (run.run_type == Run::RT_Iteration) times_[run.benchmark_name()] = run.GetAdjustedRealTime();
    ConsoleReporter::ReportRuns(runs);
  }
  void PrintRatios() const {
    for (const char* op : {"Add", "Multiply", "Parse", "Format"}) {
      const auto d = times_.find(std::string("BM_") + op + "_Decimal");
      const auto f = times_.find(std::string("BM_") + op + "_Double");
      if (d == times_.end() || f == times_.end() || f->second <= 0) continue;
      std::printf("ratio %-8s Decimal/double = %.2f\n", op, d->second / f->second);
    }
  }

 private:
  std::map<std::string, double> times_;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.PrintRatios();
  benchmark::Shutdown();
  return 0;
}
