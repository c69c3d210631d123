#pragma once
// Product labels for 203 dpi thermal label printers: the product name on up to three centred
// lines at the top, the barcode in the middle and its text below it, as a PNG file.
//
//   barcode::ProductLabelContent label{.product_name = "Milk 1 l", .barcode = "4006381333931",
//                                      .price = 12000, .label_width_mm = 58, .label_height_mm = 30};
//   auto path = barcode::generate_product_label(label, std::filesystem::temp_directory_path());
//   // ".../product_label_<uuid>.png", 463 x 239 pixels; or the message text
//
// Layout of a label W x H pixels (u = H - 8, all arithmetic in single precision, truncated):
//   name band N = 0.2 u at the top, from y = 4; barcode band B = max(1 - R, 0.3) u from
//   y = N + 4, where R = 0.2 (0.4 with a price above 0) + 0.15 with a quantity + 0.15; the bars
//   are 0.92 W wide and centred; the barcode text, in a band T = 0.15 u, below them. Texts are
//   28 and 24 px at the reference width of 463 px and scale with W.
// The size is refused before any picture is made unless it lies within the bounds below.
// The progress lines of a rendering go to standard output (the UPC-A fallback to standard error).

#include <array>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace dorvant::barcode {

struct ProductLabelContent {
  std::optional<double> quantity;  // only its presence matters (layout)
  std::string product_name;        // empty: a single space
  std::string barcode;             // empty: "0000000000000"
  double price = 0;                // only whether it is above 0 matters (layout)
  std::uint32_t label_width_mm = 58;
  std::uint32_t label_height_mm = 30;
};

inline constexpr std::uint32_t kLabelDpi = 203;
inline constexpr std::uint32_t kMinLabelWidthMm = 15;
inline constexpr std::uint32_t kMaxLabelWidthMm = 120;
inline constexpr std::uint32_t kMinLabelHeightMm = 10;
inline constexpr std::uint32_t kMaxLabelHeightMm = 300;

// The font files tried in order; the first that loads is used.
extern const std::array<std::string_view, 14> kLabelFontFiles;

struct LabelLayout {
  std::uint32_t width = 0;        // W
  std::uint32_t height = 0;       // H
  std::int32_t name_band = 0;     // N
  std::int32_t text_band = 0;     // T
  std::int32_t barcode_band = 0;  // B
  float name_px = 0;
  float text_px = 0;
  std::uint32_t bars_width = 0;
  std::int32_t bars_x = 0;
  std::int32_t bars_y = 0;
};

// The pixel layout of a label, or "Label size out of range: {}x{} mm (...)" when the width or
// height lies outside the bounds above.
std::expected<LabelLayout, std::string> label_layout(const ProductLabelContent& content);

// The name split into lines no wider than `limit` pixels by `width_of`: words (split at Unicode
// white space) are added greedily; a word wider than the limit stands on a line of its own.
// A name without words is its only line, unchanged.
std::vector<std::string> wrap_label_name(std::string_view name, std::uint32_t limit,
                                         const std::function<std::uint32_t(std::string_view)>& width_of);

// Draws the label and writes it as "product_label_{uuid}.png" into `label_folder` (created
// with its parents). Returns the file's path or the message text; nothing is written on failure.
std::expected<std::filesystem::path, std::string> generate_product_label(
    const ProductLabelContent& content, const std::filesystem::path& label_folder,
    std::span<const std::string_view> font_files = kLabelFontFiles);

}  // namespace dorvant::barcode
