// One product label of 58 x 30 mm with a Code 128 barcode and its text, drawn and written as a
// PNG file: the time per label, beside the barcode picture alone.

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>

#include "shared/barcode/barcode_png.hpp"
#include "shared/barcode/product_label.hpp"

namespace barcode = dorvant::barcode;
namespace fs = std::filesystem;

namespace {

// Silences standard output (the renderer's progress lines) while it lives.
class QuietStdout {
 public:
  QuietStdout() : saved_(::dup(STDOUT_FILENO)) {
    std::fflush(stdout);
    const int null = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    ::dup2(null, STDOUT_FILENO);
    ::close(null);
  }
  ~QuietStdout() {
    std::fflush(stdout);
    ::dup2(saved_, STDOUT_FILENO);
    ::close(saved_);
  }
  QuietStdout(const QuietStdout&) = delete;
  QuietStdout& operator=(const QuietStdout&) = delete;

 private:
  int saved_;
};

barcode::ProductLabelContent code128_label() {
  return {.quantity = std::nullopt,
          .product_name = "Масло моторное 5W-40 синтетика 4 л",
          .barcode = "Ɓ4780012-ABC-77",
          .price = 185000,
          .label_width_mm = 58,
          .label_height_mm = 30};
}

void BM_Label58x30Code128(benchmark::State& state) {
  const fs::path folder = fs::temp_directory_path() / ("dorvant-bench-labels-" + std::to_string(::getpid()));
  const auto content = code128_label();
  {
    QuietStdout quiet;
    for (auto _ : state) {
      auto path = barcode::generate_product_label(content, folder);
      if (!path) {
        state.SkipWithError(path.error().c_str());
        break;
      }
      fs::remove(*path);
    }
  }
  std::error_code ec;
  fs::remove_all(folder, ec);
}
BENCHMARK(BM_Label58x30Code128)->Unit(benchmark::kMicrosecond);

void BM_Code128Png(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(barcode::render_code128_png("Ɓ4780012-ABC-77", 103));
}
BENCHMARK(BM_Code128Png)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
