/*
 * Draws a product label as a picture file, hands it to the caller's printer and deletes the file
 * once the printer has answered without an error. The print arguments become label content first,
 * and both the drawing and the size in the print job come from that content, so the two agree.
 * Each failing step returns at once, so later steps rely on the earlier ones having succeeded.
 */
#include "usecases/catalogue/product_label_usecases.hpp"

#include <algorithm>
#include <cmath>
#include <system_error>

#include "devices/printing/print_helpers.hpp"
#include "shared/logging/console.hpp"
#include "shared/types/try.hpp"

namespace dorvant::usecases {

types::AppError no_label_printer_error() { return types::AppError::General("No label printer is set up"); }

barcode::ProductLabelContent product_label_content(const records::PrintProductLabelDTO& dto) {
  // Width and height fall back separately: an unreadable width beside a height of 40 gives 58 x
  // 40.
  return {.quantity = dto.quantity,
          .product_name = dto.product_name,
          .barcode = dto.barcode,
          .price = dto.price,
          .label_width_mm = printing::parse_width_mm(dto.label_width).value_or(58),
          .label_height_mm = printing::parse_width_mm(dto.label_height).value_or(30)};
}

std::int32_t label_paper_hundredths(std::uint32_t mm) {
  // 58 mm gives 58 / 25.4 x 100 = 228.35, so 228; 30 mm gives 118. The clamp must precede the
  // cast, because converting a double outside the int32 range is undefined and a huge mm value
  // would exceed it.
  const double hundredths = std::round(static_cast<double>(mm) / 25.4 * 100.0);
  return static_cast<std::int32_t>(std::clamp(hundredths, -2147483648.0, 2147483647.0));
}

types::Result<records::PrintResult> print_product_label(const records::PrintProductLabelDTO& dto,
                                                        const std::filesystem::path& folder, LabelPrinter* printer) {
  if (!printer) return std::unexpected(no_label_printer_error());
  DORVANT_TRY(printer->check_printer(dto.printer_name));
  const auto content = product_label_content(dto);
  auto picture = barcode::generate_product_label(content, folder);
  if (!picture) return std::unexpected(types::AppError::General(picture.error()));
  logging::print_out("🏷️  Generated product label image: " + picture->string());
  logging::print_out("📏 Label size: " + std::to_string(content.label_width_mm) + "x" +
                     std::to_string(content.label_height_mm) +
                     "mm = " + std::to_string(label_paper_hundredths(content.label_width_mm)) + "x" +
                     std::to_string(label_paper_hundredths(content.label_height_mm)) + " hundredths inch");
  const LabelJob job{dto.printer_name, *picture, content.label_width_mm, content.label_height_mm, dto.product_name};
  auto held = DORVANT_TRY(printer->print_label(job));
  // The error_code overload reports a failed removal without throwing. The printer has already
  // accepted the label, so a leftover file does not turn the answer into a failure.
  std::error_code ec;
  std::filesystem::remove(*picture, ec);
  logging::print_out("✅ Label print request completed for '" + dto.product_name + "'");
  // The job stays queued: a success, in the printer's words.
  if (held) return records::PrintResult{true, std::move(*held)};
  return records::PrintResult{true, "Label printed for '" + dto.product_name + "'"};
}

}  // namespace dorvant::usecases
