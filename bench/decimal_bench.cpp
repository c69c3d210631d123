// Decimal add, multiply, parse and format against its floor, scaled integers (a 64-bit count of
// units with its number of places, products in 128 bits), and against double, in one run; the
// ratios (Decimal time / scaled time, and Decimal time / double time) are printed after the table.

#include <benchmark/benchmark.h>

#include <charconv>
#include <cstdint>
#include <utility>
#include <random>
#include <string>
#include <vector>

#include "ratio_report.hpp"
#include "shared/types/decimal.hpp"

using dorvant::types::Decimal;

namespace {

// One set of inputs, built on first use, holds the same numbers as text, Decimal, Scaled and
// double, so an index names one number in all four forms. Each benchmark passes one of these lists
// and a small operation to run_over, which feeds it neighbouring pairs. The BM_ names then tie the
// results together: main builds the same names from strings to choose which times to divide.
constexpr std::size_t kCount = 1024;

// Money-like values: up to a million with two places, and quantities with three.
// 128-bit products, as the decimal type itself widens them.
__extension__ typedef __int128 Int128;

// A scaled integer: `units` / 10^`places`.
struct Scaled {
  // 12.345 is held as units 12345 with places 3; trailing zeros are kept, so 1.50 stays 150 with
  // places 2.
  std::int64_t units = 0;
  unsigned places = 0;
};

// Indexed by the difference in places between two operands, which therefore must not exceed 8; the
// inputs here differ by one.
constexpr std::int64_t kPowers[] = {1, 10, 100, 1000, 10000, 100000, 1000000, 10000000, 100000000};

Scaled scaled_add(Scaled a, Scaled b) {
  // After the swap `a` has the finer scale, so only `b` is scaled up: 1.25 + 0.375 becomes 375 +
  // 125 * 10 = 1625 with places 3, that is 1.625.
  if (a.places < b.places) std::swap(a, b);
  const Int128 sum = static_cast<Int128>(a.units) + static_cast<Int128>(b.units) * kPowers[a.places - b.places];
  // The sum has to fit 64 bits again; these inputs reach at most 1.1 billion units.
  return {static_cast<std::int64_t>(sum), a.places};
}

Scaled scaled_multiply(Scaled a, Scaled b) {
  // Widening one operand first makes the multiplication itself run in 128 bits. Places simply add
  // up: 1.25 * 0.375 gives 46875 with places 5.
  const Int128 product = static_cast<Int128>(a.units) * b.units;
  return {static_cast<std::int64_t>(product), a.places + b.places};
}

// Expects digits with at most one point, with no sign, spaces or exponent, which is how the
// positive inputs are written. "12.345" gathers 12345 and counts three places after the point.
Scaled scaled_parse(const std::string& text) {
  Scaled out;
  bool point = false;
  for (const char c : text) {
    if (c == '.') {
      point = true;
    } else {
      out.units = out.units * 10 + (c - '0');
      if (point) ++out.places;
    }
  }
  return out;
}

// Expects units that are not negative, since the padding below counts every character as a digit.
void scaled_append(Scaled v, std::string& out) {
  char digits[24];
  const auto end = std::to_chars(digits, digits + sizeof digits, v.units).ptr;
  const auto count = static_cast<std::size_t>(end - digits);
  if (v.places == 0) {
    out.append(digits, count);
    return;
  }
  // With no digit left for the whole part, zeros fill the gap: units 5 with places 3 gives "0." +
  // "00" + "5". When the counts are equal no padding is added, as in 0.375.
  if (count <= v.places) {
    out += "0.";
    out.append(v.places - count, '0');
    out.append(digits, count);
    return;
  }
  out.append(digits, count - v.places);
  out += '.';
  out.append(end - v.places, v.places);
}

struct Inputs {
  std::vector<std::string> texts;
  std::vector<Decimal> decimals;
  std::vector<Scaled> scaled;
  std::vector<double> doubles;
};

// Built on the first call, which happens while run_over's arguments are evaluated, so the cost
// stays outside the timed loop.
const Inputs& inputs() {
  static const Inputs in = [] {
    Inputs r;
    // The fixed seed repeats the same inputs from run to run.
    std::mt19937_64 gen(42);
    std::uniform_int_distribution<long long> units(1, 100'000'000);
    for (std::size_t i = 0; i < kCount; ++i) {
      // Alternating scales give every neighbouring pair different places, including the wrap from
      // the last to the first as kCount is even, so each addition has to align its operands.
      const unsigned scale = (i % 2 == 0) ? 2 : 3;
      const long long v = units(gen);
      const Decimal d = *Decimal::from_parts(static_cast<unsigned long long>(v), scale);
      r.texts.push_back(d.to_string());
      r.decimals.push_back(d);
      r.scaled.push_back({v, scale});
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
    // The pair at i = 1023 is elements 1023 and 0. Parsing and formatting ignore the second
    // element.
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
void BM_Add_Scaled(benchmark::State& s) { run_over(s, inputs().scaled, scaled_add); }
void BM_Multiply_Decimal(benchmark::State& s) {
  run_over(s, inputs().decimals, [](const Decimal& a, const Decimal& b) { return a * b; });
}
void BM_Multiply_Double(benchmark::State& s) {
  run_over(s, inputs().doubles, [](double a, double b) { return a * b; });
}
void BM_Multiply_Scaled(benchmark::State& s) { run_over(s, inputs().scaled, scaled_multiply); }
void BM_Parse_Decimal(benchmark::State& s) {
  run_over(s, inputs().texts, [](const std::string& t, const std::string&) { return Decimal::parse(t); });
}
void BM_Parse_Scaled(benchmark::State& s) {
  run_over(s, inputs().texts, [](const std::string& t, const std::string&) { return scaled_parse(t); });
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
void BM_Format_Scaled(benchmark::State& s) {
  std::string out;
  run_over(s, inputs().scaled, [&out](Scaled v, Scaled) {
    out.clear();
    scaled_append(v, out);
    return out.size();
  });
}
void BM_Format_Double(benchmark::State& s) {
  std::string out;
  run_over(s, inputs().doubles, [&out](double d, double) {
    out.clear();
    char buf[32];
    // Without a precision argument, to_chars writes the shortest text that reads back as the same
    // double, which fits in 32 characters.
    const auto res = std::to_chars(buf, buf + sizeof buf, d);
    out.append(buf, res.ptr);
    return out.size();
  });
}

BENCHMARK(BM_Add_Decimal);
BENCHMARK(BM_Add_Scaled);
BENCHMARK(BM_Add_Double);
BENCHMARK(BM_Multiply_Decimal);
BENCHMARK(BM_Multiply_Scaled);
BENCHMARK(BM_Multiply_Double);
BENCHMARK(BM_Parse_Decimal);
BENCHMARK(BM_Parse_Scaled);
BENCHMARK(BM_Parse_Double);
BENCHMARK(BM_Format_Decimal);
BENCHMARK(BM_Format_Scaled);
BENCHMARK(BM_Format_Double);

}  // namespace

int main(int argc, char** argv) {
  std::vector<dorvant::bench::RatioPair> pairs;
  // Each name must match the middle part of the registered functions: "Add" pairs BM_Add_Decimal
  // with BM_Add_Scaled, then with BM_Add_Double.
  for (const std::string op : {"Add", "Multiply", "Parse", "Format"}) {
    pairs.push_back({op + " Decimal/scaled", "BM_" + op + "_Decimal", "BM_" + op + "_Scaled"});
    pairs.push_back({op + " Decimal/double", "BM_" + op + "_Decimal", "BM_" + op + "_Double"});
  }
  return dorvant::bench::run_with_ratios(argc, argv, std::move(pairs));
}
