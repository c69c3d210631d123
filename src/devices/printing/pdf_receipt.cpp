#include "devices/printing/pdf_receipt.hpp"

#include <cairo-pdf.h>
#include <pango/pangocairo.h>

#include <fmt/format.h>

#include <algorithm>
#include <memory>
#include <optional>

#include "records/device_config_entity.hpp"
#include "records/order_records.hpp"
#include "records/print_records.hpp"
#include "records/user_records.hpp"
#include "devices/printing/cairo_pictures.hpp"
#include "devices/printing/escpos_raster.hpp"
#include "devices/printing/print_helpers.hpp"
#include "devices/printing/qr_image.hpp"
#include "devices/printing/receipt_jobs.hpp"
#include "devices/printing/receipt_text.hpp"
#include "shared/types/time_local.hpp"
#include "shared/types/utf8.hpp"

namespace dorvant::printing {

namespace {

using types::AppError;
using types::Decimal;

constexpr double kPointsPerMm = 72.0 / 25.4;
constexpr double kPageHeightMm = 300;
constexpr double kTopMm = 290;
constexpr double kLowestBaselineMm = 20;
constexpr double kLineStepMm = 4;
constexpr double kLeftMm = 3;
constexpr double kFontPoints = 8;
constexpr double kWidestPictureMm = 50;
constexpr const char* kReceiptFontFamily = "DejaVu Sans";

std::string text_of(const std::optional<std::string>& value) { return value ? *value : std::string(); }

std::string item_lines(const records::OrderEntity& order) {
  std::string out;
  for (std::size_t i = 0; i < order.items.size(); ++i) {
    const auto& item = order.items[i];
    const std::string name = item.product ? item.product->name : "-";
    const std::string unit = item.product && item.product->unit ? item.product->unit->short_name : "";
    if (i > 0) out += '\n';
    out += fmt::format("{}. {} {} {} x {} = {}", i + 1, name, item.count.to_string(), unit, item.price.to_string(),
                       item.cost.to_string());
  }
  return out;
}

bool keep_line(std::string_view line) {
  if (line.find("====") != std::string_view::npos || line.find("----") != std::string_view::npos) return true;
  constexpr std::string_view kBlanks = " \t\r\n\f\v";
  const auto first = line.find_first_not_of(kBlanks);
  if (first == std::string_view::npos) return false;
  return line[line.find_last_not_of(kBlanks)] != ':';
}

cairo_status_t append_to_string(void* closure, const unsigned char* data, unsigned int length) {
  static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
  return CAIRO_STATUS_SUCCESS;
}

// Draws the picture with the centre of its width at `centre_mm` and its top at `top_mm` (from the
// bottom edge), `largest_mm` wide at most; its height in millimetres, or none when it cannot be drawn.
std::optional<double> draw_picture(cairo_t* cr, const PixelImage& image, double centre_mm, double top_mm,
                                   double largest_mm, bool sharp) {
  if (image.width == 0 || image.height == 0) return std::nullopt;
  auto surface = opaque_surface(image);
  if (!surface) return std::nullopt;
  const double width_mm = std::min(largest_mm, kWidestPictureMm);
  const double height_mm = width_mm * image.height / image.width;
  const double scale = width_mm * kPointsPerMm / image.width;
  cairo_save(cr);
  cairo_translate(cr, (centre_mm - width_mm / 2) * kPointsPerMm, (kPageHeightMm - top_mm) * kPointsPerMm);
  cairo_scale(cr, scale, scale);
  cairo_set_source_surface(cr, surface.get(), 0, 0);
  if (sharp) cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_NEAREST);
  cairo_paint(cr);
  cairo_restore(cr);
  return height_mm;
}

struct PangoRelease {
  void operator()(PangoLayout* layout) const { g_object_unref(layout); }
  void operator()(PangoFontDescription* font) const { pango_font_description_free(font); }
  void operator()(PangoAttrList* attributes) const { pango_attr_list_unref(attributes); }
};

// The text as pango takes it: well-formed UTF-8 without NUL characters; a byte that starts no
// well-formed character becomes U+FFFD.
std::string layout_text(std::string_view line) {
  std::string out;
  out.reserve(line.size());
  for (std::size_t i = 0; i < line.size();) {
    const auto ch = types::decode_utf8_at(line, i);
    if (!ch) {
      types::append_utf8(out, 0xFFFD);
      ++i;
      continue;
    }
    if (ch->code != 0) out.append(line.substr(i, ch->length));
    i += ch->length;
  }
  return out;
}

// Lays the text lines out in DejaVu Sans, each wrapped at the right margin (between words, or
// inside a word longer than the line, never adding a hyphen), and draws the wrapped lines from
// the baseline `y_mm` down, one step apart, until a baseline would fall below the lowest one.
// The baseline the next line would have had.
double draw_text_lines(cairo_t* cr, const std::vector<std::string>& lines, double width_mm, double y_mm) {
  std::unique_ptr<PangoLayout, PangoRelease> layout(pango_cairo_create_layout(cr));
  std::unique_ptr<PangoFontDescription, PangoRelease> font(pango_font_description_new());
  pango_font_description_set_family_static(font.get(), kReceiptFontFamily);
  pango_font_description_set_absolute_size(font.get(), kFontPoints * PANGO_SCALE);
  pango_layout_set_font_description(layout.get(), font.get());
  std::unique_ptr<PangoAttrList, PangoRelease> attributes(pango_attr_list_new());
  pango_attr_list_insert(attributes.get(), pango_attr_insert_hyphens_new(FALSE));
  pango_layout_set_attributes(layout.get(), attributes.get());
  pango_layout_set_width(layout.get(), static_cast<int>((width_mm - 2 * kLeftMm) * kPointsPerMm * PANGO_SCALE));
  pango_layout_set_wrap(layout.get(), PANGO_WRAP_WORD_CHAR);

  cairo_set_source_rgb(cr, 0, 0, 0);
  for (const auto& line : lines) {
    const std::string text = layout_text(line);
    pango_layout_set_text(layout.get(), text.data(), static_cast<int>(text.size()));
    const int count = pango_layout_get_line_count(layout.get());
    for (int i = 0; i < count; ++i) {
      if (y_mm < kLowestBaselineMm) return y_mm;
      cairo_move_to(cr, kLeftMm * kPointsPerMm, (kPageHeightMm - y_mm) * kPointsPerMm);
      pango_cairo_show_layout_line(cr, pango_layout_get_line_readonly(layout.get(), i));
      y_mm -= kLineStepMm;
    }
  }
  return y_mm;
}

}  // namespace

types::Result<std::vector<std::string>> pdf_receipt_lines(const records::OrderEntity& order,
                                                          const records::DeviceConfigEntity& config,
                                                          const records::UserEntity* cashier, std::string_view order_id,
                                                          std::string_view printer_width) {
  const bool narrow = records::is_58mm_paper(printer_width);
  const auto& own_template = narrow ? config.receipt_template_58mm : config.receipt_template_80mm;
  if (!own_template) return std::unexpected(AppError::General("Receipt template not found"));

  Decimal subtotal;
  Decimal discount;
  for (const auto& item : order.items) {
    subtotal = subtotal + item.cost;
    discount = discount + item.discount;
  }
  std::string payments;
  for (const auto& payment : order.payments) {
    if (!payments.empty()) payments += '\n';
    payments += format_payment_line(payment);
  }
  if (payments.empty()) payments = "Нет платежей";
  const std::string rule(narrow ? 28 : 39, '-');

  std::string text = *own_template;
  replace_all(text, "{{company_name}}", text_of(config.company_name));
  replace_all(text, "{{company_address}}", text_of(config.company_address));
  replace_all(text, "{{company_phone}}", text_of(config.company_phone));
  replace_all(text, "{{company_tax_code}}", text_of(config.company_tax_code));
  replace_all(text, "{{order_id}}", short_order_number(order_id));
  replace_all(text, "{{date}}", types::format_local(order.d_created, "%Y-%m-%d"));
  replace_all(text, "{{time}}", types::format_local(order.d_created, "%H:%M:%S"));
  replace_all(text, "{{cashier_name}}", cashier ? cashier->full_name : std::string("Unknown"));
  replace_all(text, "{{customer_name}}", order.client ? order.client->name : std::string("-"));
  replace_all(text, "{{items}}", item_lines(order));
  replace_all(text, "{{ev_charging_details}}", ev_charging_receipt_block(order, rule));
  replace_all(text, "{{subtotal}}", subtotal.to_string());
  replace_all(text, "{{discount}}", discount.to_string());
  replace_all(text, "{{tax}}", order.tax.to_string());
  replace_all(text, "{{total}}", order.summ.to_string());
  replace_all(text, "{{payment_details}}", payments);
  replace_all(text, "{{footer_message}}", text_of(config.receipt_footer));
  replace_all(text, "{{qr_code_url}}", "");
  replace_all(text, "{{logo}}\n", "");
  replace_all(text, "{{qr_code}}\n", "");

  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string_view line(text.data() + start, end - start);
    if (line.ends_with('\r')) line.remove_suffix(1);
    if (keep_line(line)) lines.emplace_back(line);
    start = end + 1;
  }
  return lines;
}

types::Result<std::string> render_pdf_receipt(const std::vector<std::string>& lines,
                                              const records::DeviceConfigEntity& config, std::string_view order_id,
                                              std::string_view printer_width) {
  const double width_mm = records::is_58mm_paper(printer_width) ? 58 : 80;
  std::string pdf;
  CairoSurface surface(cairo_pdf_surface_create_for_stream(append_to_string, &pdf, width_mm * kPointsPerMm,
                                                           kPageHeightMm * kPointsPerMm));
  cairo_pdf_surface_set_metadata(surface.get(), CAIRO_PDF_METADATA_TITLE, "Receipt");
  CairoContext cr(cairo_create(surface.get()));

  double y = kTopMm;
  if (config.logo_path && !config.logo_path->empty()) {
    if (auto logo = load_image_file(*config.logo_path)) {
      if (auto height = draw_picture(cr.get(), *logo, width_mm / 2, kTopMm, width_mm / 2, false)) {
        y = kTopMm - *height - 3;
      }
    }
  }

  y = draw_text_lines(cr.get(), lines, width_mm, y);

  if (const auto address = receipt_qr_address(config, order_id); !address.empty()) {
    if (auto qr = qr_code_image(address)) draw_picture(cr.get(), *qr, width_mm / 2, y - 3, 0.4 * width_mm, true);
  }

  cairo_show_page(cr.get());
  cr.reset();
  cairo_surface_finish(surface.get());
  if (const auto status = cairo_surface_status(surface.get()); status != CAIRO_STATUS_SUCCESS) {
    return std::unexpected(AppError::General(std::string("Failed to create PDF: ") + cairo_status_to_string(status)));
  }
  return pdf;
}

}  // namespace dorvant::printing
