// One product label of 58 x 30 mm with a Code 128 barcode and its text, drawn and written as a
// PNG file: the time per label, beside the barcode picture alone. The floor is the same label
// drawn the plainest way with the same libraries: a cairo surface of the same size, the same
// font face loaded once through FreeType, the name and the text shown with cairo, the bars as
// rectangles straight from the modules, the surface written by cairo's PNG writer; the ratio
// (label / floor) is printed after the table.

#include <benchmark/benchmark.h>
#include <cairo-ft.h>
#include <cairo.h>
#include <fcntl.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>

#include "shared/barcode/barcode_png.hpp"
#include "ratio_report.hpp"
#include "shared/barcode/product_label.hpp"
#include "shared/barcode/symbologies.hpp"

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

// The first of the label's fonts that FreeType opens, for the floor's whole run.
struct FloorFont {
  FT_Library library = nullptr;
  FT_Face face = nullptr;
  cairo_font_face_t* cairo = nullptr;
  FloorFont() {
    if (FT_Init_FreeType(&library) != 0) return;
    for (const auto path : barcode::kLabelFontFiles) {
      if (FT_New_Face(library, std::string(path).c_str(), 0, &face) == 0) break;
      face = nullptr;
    }
    if (face) cairo = cairo_ft_font_face_create_for_ft_face(face, 0);
  }
  ~FloorFont() {
    if (cairo) cairo_font_face_destroy(cairo);
    if (face) FT_Done_Face(face);
    if (library) FT_Done_FreeType(library);
  }
  FloorFont(const FloorFont&) = delete;
  FloorFont& operator=(const FloorFont&) = delete;
};

void BM_Label58x30Floor(benchmark::State& state) {
  FloorFont font;
  if (!font.cairo) {
    state.SkipWithError("no font");
    return;
  }
  const auto content = code128_label();
  const auto layout = *barcode::label_layout(content);
  const auto modules = *barcode::encode_code128(content.barcode);
  const fs::path file =
      fs::temp_directory_path() / ("dorvant-bench-label-floor-" + std::to_string(::getpid()) + ".png");
  for (auto _ : state) {
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, static_cast<int>(layout.width),
                                                          static_cast<int>(layout.height));
    cairo_t* cr = cairo_create(surface);
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_paint(cr);
    cairo_set_source_rgb(cr, 0, 0, 0);
    cairo_set_font_face(cr, font.cairo);
    cairo_set_font_size(cr, layout.name_px);
    // The name in lines of whole words that fit the width.
    std::string line;
    double y = layout.name_px;
    auto flush = [&] {
      cairo_text_extents_t extents;
      cairo_text_extents(cr, line.c_str(), &extents);
      cairo_move_to(cr, (layout.width - extents.x_advance) / 2, y);
      cairo_show_text(cr, line.c_str());
      y += layout.name_px;
      line.clear();
    };
    std::size_t at = 0;
    while (at < content.product_name.size()) {
      const auto end = std::min(content.product_name.find(' ', at), content.product_name.size());
      const std::string word = content.product_name.substr(at, end - at);
      at = end + 1;
      const std::string candidate = line.empty() ? word : line + " " + word;
      cairo_text_extents_t extents;
      cairo_text_extents(cr, candidate.c_str(), &extents);
      if (extents.x_advance > layout.width - 8 && !line.empty()) flush();
      line = line.empty() ? word : line + " " + word;
    }
    if (!line.empty()) flush();
    // The bars.
    const double module = static_cast<double>(layout.bars_width) / static_cast<double>(modules.size());
    for (std::size_t m = 0; m < modules.size(); ++m) {
      if (modules[m]) cairo_rectangle(cr, layout.bars_x + m * module, layout.bars_y, module, layout.barcode_band);
    }
    cairo_fill(cr);
    // The text under the bars.
    cairo_set_font_size(cr, layout.text_px);
    cairo_text_extents_t extents;
    cairo_text_extents(cr, content.barcode.c_str(), &extents);
    cairo_move_to(cr, (layout.width - extents.x_advance) / 2, layout.bars_y + layout.barcode_band + layout.text_px);
    cairo_show_text(cr, content.barcode.c_str());
    cairo_destroy(cr);
    if (cairo_surface_write_to_png(surface, file.c_str()) != CAIRO_STATUS_SUCCESS) state.SkipWithError("no PNG");
    cairo_surface_destroy(surface);
    fs::remove(file);
  }
}
BENCHMARK(BM_Label58x30Floor)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  return dorvant::bench::run_with_ratios(argc, argv, {{"label", "BM_Label58x30Code128", "BM_Label58x30Floor"}});
}
