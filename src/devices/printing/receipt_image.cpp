/*
 * Draws the receipt text with cairo, with an optional logo above it and an optional QR code below,
 * and can wrap the resulting picture into an ESC/POS job. Cairo needs the page size before
 * anything can be drawn, so the text is first wrapped and measured on a 1 x 1 scratch surface and
 * the heights are added up. The drawing pass then walks the same lines and heights again, so both
 * passes must use the same font size and the same gaps. A logo or QR code that fails to load costs
 * only its own block, while a cairo failure ends the rendering with an error.
 */
#include "devices/printing/receipt_image.hpp"

#include <algorithm>
#include <cmath>

#include "records/device_config_entity.hpp"
#include "records/order_records.hpp"
#include "records/print_records.hpp"
#include "devices/printing/cairo_pictures.hpp"
#include "devices/printing/print_helpers.hpp"
#include "devices/printing/qr_image.hpp"
#include "devices/printing/receipt_jobs.hpp"
#include "devices/printing/receipt_text.hpp"

namespace dorvant::printing {

namespace {

constexpr std::uint32_t kMargin = 10;
constexpr std::uint32_t kQrWidest = 320;
// Keeps the wrap limit from falling to zero when the indent takes nearly all the room: at width
// 384 the room is 364, so an indent 350 wide would leave 14 and the limit becomes 20.
constexpr std::uint32_t kNarrowestLimit = 20;

struct TextSettings {
  double pixel_height;
  std::uint32_t gap;
};

// Wrapping and drawing both take their settings from here, so lines are broken at the size they
// are drawn in. The bound is inclusive: 384 dots still get the smaller text.
TextSettings text_settings(std::uint32_t width) { return width <= 384 ? TextSettings{20, 8} : TextSettings{22, 10}; }

// Sets DejaVu Sans Mono so that its ascent-to-descent span is `pixel_height`; the ascent.
double use_receipt_font(cairo_t* cr, double pixel_height) {
  cairo_select_font_face(cr, "DejaVu Sans Mono", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
  // The font is measured at size 1 to learn its span, then scaled. With a unit ascent of 0.9 and
  // descent of 0.3 the span is 1.2, so 20 px gives size 16.67 and a returned ascent of 15. A span
  // of zero skips the division.
  cairo_set_font_size(cr, 1.0);
  cairo_font_extents_t unit{};
  cairo_font_extents(cr, &unit);
  const double span = unit.ascent + unit.descent;
  const double size = span > 0 ? pixel_height / span : pixel_height;
  cairo_set_font_size(cr, size);
  return unit.ascent * size;
}

// Borrows the context, which must outlive it, and measures in whatever font is set there, so
// use_receipt_font has to run first.
struct TextMeasure {
  cairo_t* cr;
  std::uint32_t width(const std::string& text) const {
    if (text.empty()) return 0;
    cairo_text_extents_t e{};
    cairo_text_extents(cr, text.c_str(), &e);
    // The advance, not the ink width, so blanks count; the width of an indent made of blanks
    // depends on this.
    return e.x_advance > 0 ? static_cast<std::uint32_t>(e.x_advance) : 0;
  }
  std::uint32_t height(const std::string& text) const {
    if (text.empty()) return 0;
    cairo_text_extents_t e{};
    cairo_text_extents(cr, text.c_str(), &e);
    // Ink height, which differs from line to line; a line of blanks has no ink and measures 0.
    return e.height > 0 ? static_cast<std::uint32_t>(e.height) : 0;
  }
};

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

// The UTF-8 characters of a word (a malformed byte stands alone).
std::vector<std::string> characters_of(std::string_view word) {
  std::vector<std::string> out;
  for (std::size_t i = 0; i < word.size();) {
    const auto lead = static_cast<unsigned char>(word[i]);
    // The lead byte alone decides the length: 0xD0 shifted right by 5 is 6, so a Cyrillic letter
    // stays together as two bytes. A stray continuation byte matches no case and counts as one.
    std::size_t n = lead < 0x80 ? 1 : (lead >> 5) == 0x6 ? 2 : (lead >> 4) == 0xE ? 3 : (lead >> 3) == 0x1E ? 4 : 1;
    // A sequence cut short by the end of the word takes only the bytes that are left.
    n = std::min(n, word.size() - i);
    out.emplace_back(word.substr(i, n));
    i += n;
  }
  return out;
}

// Fills lines greedily, word by word, and appends them to out. Words are joined again with one
// blank, so a run of blanks inside a line shrinks to one even when the line fits; only the leading
// indent keeps its width.
void wrap_line(const std::string& line, std::uint32_t width, const TextMeasure& measure,
               std::vector<std::string>& out) {
  const std::size_t indent_end = line.find_first_not_of(' ');
  if (indent_end == std::string::npos) {  // empty, or blanks only: as it is
    out.push_back(line);
    return;
  }
  const std::string indent = line.substr(0, indent_end);
  // The width is unsigned, so it is compared before subtracting; otherwise a width under 20 would
  // wrap around to a huge room.
  const std::uint32_t room = width > 20 ? width - 20 : 0;
  const std::uint32_t indent_width = measure.width(indent);
  const std::uint32_t limit = std::max(kNarrowestLimit, room > indent_width ? room - indent_width : 0);
  auto trimmed_empty = [](const std::string& s) { return std::all_of(s.begin(), s.end(), is_blank); };

  std::string current = indent;
  std::size_t at = indent_end;
  while (at < line.size()) {
    while (at < line.size() && is_blank(line[at])) ++at;
    if (at >= line.size()) break;
    std::size_t end = at;
    while (end < line.size() && !is_blank(line[end])) ++end;
    const std::string word = line.substr(at, end - at);
    at = end;

    // While the line holds nothing but its indent, the word follows the indent directly, without a
    // joining blank.
    std::string candidate = trimmed_empty(current) ? indent : current + ' ';
    candidate += word;
    if (measure.width(candidate) <= limit) {
      current = candidate;
    } else if (!trimmed_empty(current)) {
      out.push_back(current);
      current = indent + word;
    } else {
      // The word is too wide even as the first on its line, so it is cut by characters. If five
      // fit, ABCDEFGH puts out ABCDE and carries FGH on.
      std::string chunk;
      for (const auto& c : characters_of(word)) {
        std::string with_c = indent;
        with_c.append(chunk).append(c);
        if (measure.width(with_c) <= limit) {
          chunk += c;
        } else if (chunk.empty()) {
          // One character wider than the limit still gets a line of its own, so the loop drops
          // nothing.
          out.push_back(indent + c);
        } else {
          out.push_back(indent + chunk);
          chunk = c;
        }
      }
      // The rest of the word stays open, so the next word may join it on the same line.
      current = indent + chunk;
    }
  }
  if (!current.empty()) out.push_back(current);
}

std::vector<std::string> wrapped_lines(std::string_view text, std::uint32_t width, const TextMeasure& measure) {
  std::string flat(text);
  // Each search starts from the front again, so CR CR LF also ends as a single line feed.
  for (std::size_t at; (at = flat.find("\r\n")) != std::string::npos;) flat.replace(at, 2, "\n");
  std::vector<std::string> out;
  std::size_t start = 0;
  for (;;) {
    const std::size_t end = flat.find('\n', start);
    // A text ending in a line feed yields a last empty line, and an empty text yields one empty
    // line.
    std::string line = flat.substr(start, end == std::string::npos ? std::string::npos : end - start);
    // Done before wrapping because wrap_line counts only blanks as indent; a leading tab thus
    // becomes an indent of four.
    for (std::size_t tab; (tab = line.find('\t')) != std::string::npos;) line.replace(tab, 1, "    ");
    wrap_line(line, width, measure, out);
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return out;
}

// `image` scaled to `width` columns, aspect kept (at least one row), nearest neighbour.
PixelImage scaled_to(const PixelImage& image, std::uint32_t width) {
  // A 200 x 50 picture scaled to 384 columns gets 96 rows; a 1000 x 1 strip would round to 0 rows
  // and is raised to 1.
  const auto height = std::max<std::uint32_t>(
      1, static_cast<std::uint32_t>(std::lround(static_cast<double>(image.height) * width / image.width)));
  return barcode::resize_nearest(image, width, height);
}

}  // namespace

std::vector<std::string> receipt_image_lines(std::string_view text, std::uint32_t width) {
  CairoSurface scratch(cairo_image_surface_create(CAIRO_FORMAT_RGB24, 1, 1));
  CairoContext cr(cairo_create(scratch.get()));
  use_receipt_font(cr.get(), text_settings(width).pixel_height);
  return wrapped_lines(text, width, TextMeasure{cr.get()});
}

types::Result<PixelImage> render_receipt_image(std::string_view text, const std::optional<std::string>& logo_path,
                                               const std::optional<std::string>& qr_text, std::uint32_t width) {
  const auto settings = text_settings(width);
  std::optional<PixelImage> logo;
  if (logo_path && !logo_path->empty()) {
    // The width check keeps scaled_to from dividing by zero.
    if (auto picture = load_image_file(*logo_path); picture && picture->width > 0) logo = scaled_to(*picture, width);
  }
  std::optional<PixelImage> qr;
  if (qr_text && !qr_text->empty()) {
    if (auto picture = qr_code_image(*qr_text)) qr = scaled_to(*picture, std::min(width, kQrWidest));
  }

  // The text block: measured on a scratch surface first, as its height decides the picture's.
  CairoSurface scratch(cairo_image_surface_create(CAIRO_FORMAT_RGB24, 1, 1));
  CairoContext measuring(cairo_create(scratch.get()));
  use_receipt_font(measuring.get(), settings.pixel_height);
  const TextMeasure measure{measuring.get()};
  const auto lines = wrapped_lines(text, width, measure);
  std::vector<std::uint32_t> heights;
  // Starts with the margins above and below the lines, inside the text block.
  std::uint32_t text_height = 2 * kMargin;
  for (const auto& line : lines) {
    heights.push_back(measure.height(line));
    text_height += settings.gap + heights.back();
  }

  std::uint32_t height = kMargin + text_height + kMargin;
  if (logo) height += logo->height + kMargin;
  if (qr) height += qr->height + kMargin;

  CairoSurface page(cairo_image_surface_create(CAIRO_FORMAT_RGB24, static_cast<int>(width), static_cast<int>(height)));
  CairoContext cr(cairo_create(page.get()));
  // cairo_create reports a failed surface through the context's status rather than a null pointer,
  // so this check covers both objects.
  if (const auto status = cairo_status(cr.get()); status != CAIRO_STATUS_SUCCESS) {
    return std::unexpected(
        types::AppError::General(std::string("Failed to draw receipt: ") + cairo_status_to_string(status)));
  }
  // A new image surface starts out black, so the page is filled with white first.
  cairo_set_source_rgb(cr.get(), 1, 1, 1);
  cairo_paint(cr.get());

  auto paste = [&](const PixelImage& picture, std::uint32_t top) {
    auto surface = opaque_surface(picture);
    if (!surface) return;
    // Unsigned, so the picture must not be wider than the page; both pictures are scaled to at
    // most width. A 320 px QR code on 384 dots starts at 32.
    const std::uint32_t left = (width - picture.width) / 2;  // whole pixels
    cairo_set_source_surface(cr.get(), surface.get(), left, top);
    cairo_paint(cr.get());
  };
  std::uint32_t top = kMargin;
  if (logo) {
    paste(*logo, top);
    top += logo->height + kMargin;
  }
  // Font settings belong to the context, so the page needs them again although the scratch context
  // had them.
  const double ascent = use_receipt_font(cr.get(), settings.pixel_height);
  // The source is still white, or the logo after paste, so black has to be set here.
  cairo_set_source_rgb(cr.get(), 0, 0, 0);
  std::uint32_t line_top = top + kMargin;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (!lines[i].empty()) {
      // cairo places text by its baseline, hence the ascent is added to the top of the line;
      // rounding puts the baseline on a whole pixel.
      cairo_move_to(cr.get(), kMargin, std::round(line_top + ascent));
      cairo_show_text(cr.get(), lines[i].c_str());
    }
    line_top += settings.gap + heights[i];
  }
  top += text_height + kMargin;
  if (qr) paste(*qr, top);

  return grey_of(page.get());
}

types::Result<std::string> receipt_picture_job(const records::OrderEntity& order,
                                               const records::DeviceConfigEntity& config,
                                               const records::UserEntity* cashier, std::string_view order_id,
                                               std::string_view printer_width) {
  const std::uint32_t width = records::is_58mm_paper(printer_width) ? 384 : 576;
  const auto text = render_receipt_text(order, config, cashier, order_id, printer_width, ReceiptItemForm::Named);
  // Empty when no address is configured, which render_receipt_image treats as no QR code.
  const auto address = receipt_qr_address(config, order_id);
  auto picture = DORVANT_TRY(render_receipt_image(text, config.logo_path, address, width));
  auto raster = DORVANT_TRY(image_to_escpos_raster(picture, width));
  return std::string("\x1B\x40\x1B\x61\x01", 5) + raster + "\n\n" + escpos_full_cut();
}

}  // namespace dorvant::printing
