/*
 * Draws one product label (name, bars, barcode text) on a cairo canvas and saves it as a new PNG
 * file. The layout is worked out first from the millimetres, and the drawing follows it: the name
 * is wrapped by measured width, the bars arrive as a PNG that is decoded, resized and pasted, and
 * the text goes below them. Loaded fonts are shared between calls through one process-wide cache
 * behind a mutex. The canvas must be painted white before pixels are pasted or read back, since
 * both steps assume full opacity. The disk is touched only once the finished picture is encoded.
 */
#include "shared/barcode/product_label.hpp"

#include <cairo-ft.h>
#include <cairo.h>
#include <fcntl.h>
#include <ft2build.h>
#include <unistd.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <system_error>

#include "shared/barcode/barcode_png.hpp"
#include "shared/barcode/raster.hpp"
#include "shared/logging/console.hpp"
#include "shared/types/ids.hpp"
#include "shared/types/try.hpp"
#include "shared/types/utf8.hpp"

namespace dorvant::barcode {

// The order is the order of preference when the list is passed to generate_product_label, which
// takes the first file that loads. Spellings that differ only in case matter on case-sensitive
// file systems.
const std::array<std::string_view, 14> kLabelFontFiles = {
    "/system/fonts/Roboto-Regular.ttf",
    "/system/fonts/DroidSans.ttf",
    "/system/fonts/NotoSans-Regular.ttf",
    "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf",
    "/usr/share/fonts/truetype/liberation/LiberationSans-Regular.ttf",
    "C:\\Windows\\Fonts\\arial.ttf",
    "C:\\Windows\\Fonts\\Arial.ttf",
    "C:\\Windows\\Fonts\\calibri.ttf",
    "C:\\Windows\\Fonts\\Calibri.ttf",
    "C:\\Windows\\Fonts\\segoeui.ttf",
    "C:\\Windows\\Fonts\\tahoma.ttf",
    "C:\\Windows\\Fonts\\verdana.ttf",
    "C:\\Windows\\Fonts\\times.ttf",
    "C:\\Windows\\Fonts\\cour.ttf",
};

namespace {

// Stands in for an empty barcode and still gives bars: thirteen digits are detected as EAN13, and
// the check digit of twelve zeros is 0.
constexpr std::string_view kEmptyBarcode = "0000000000000";

void print(std::string_view line) { logging::print_line(logging::Console::Out, line); }

// Unicode white space (the White_Space property).
bool is_white_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

// Byte length of the white-space character at `i`, or 0.
std::size_t space_at(std::string_view text, std::size_t i) {
  const auto ch = types::decode_utf8_at(text, i);
  return ch && is_white_space(ch->code) ? ch->length : 0;
}

// The result is a view into `text`, which must outlive it; text of white space alone gives an
// empty view.
std::string_view trim_white_space(std::string_view text) {
  std::size_t begin = 0;
  while (begin < text.size()) {
    const auto n = space_at(text, begin);
    if (n == 0) break;
    begin += n;
  }
  std::size_t end = text.size();
  while (end > begin) {
    // Step back to the start of the last character.
    std::size_t start = end - 1;
    while (start > begin && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80) --start;
    // The character must reach exactly to `end`. With a space followed by a stray byte 80, the
    // step back lands on the space, but its length 1 is not 2, so trimming stops and the broken
    // byte stays.
    if (space_at(text, start) != end - start) break;
    end = start;
  }
  return text.substr(begin, end - begin);
}

// Converting a NaN or an out-of-range float to an integer is undefined, hence the clamp;
// 2147483520 is the largest float below 2^31. The fraction is cut off.
std::int32_t to_i32(float v) {
  if (std::isnan(v)) return 0;
  return static_cast<std::int32_t>(std::clamp(v, -2147483648.0f, 2147483520.0f));
}
std::uint32_t to_u32(float v) {
  // Zero for NaN and negatives; 4294967040 is the largest float below 2^32.
  if (std::isnan(v) || v <= 0) return 0;
  return static_cast<std::uint32_t>(std::min(v, 4294967040.0f));
}

// ---- Fonts: one FreeType library and one face per file, loaded once and kept ----

struct LoadedFont {
  FT_Face face = nullptr;
  cairo_font_face_t* cairo = nullptr;
  float em_per_px = 1;  // em size that gives a text height (ascent + descent) of one pixel
};

class FontCache {
 public:
  // Null when the file cannot be used. Failures are not remembered, so the next call tries the
  // file again. The lock covers the whole load, which keeps two threads from loading the same file
  // twice. A returned pointer stays valid, because map entries do not move and none is erased.
  const LoadedFont* load(std::string_view path) {
    std::lock_guard lock(mutex_);
    if (const auto it = fonts_.find(std::string(path)); it != fonts_.end()) return &it->second;
    if (!library_ && FT_Init_FreeType(&library_) != 0) {
      library_ = nullptr;
      return nullptr;
    }
    FT_Face face = nullptr;
    // The view may lack a terminating zero, so the path is copied into a string.
    if (FT_New_Face(library_, std::string(path).c_str(), 0, &face) != 0) return nullptr;
    const auto span = static_cast<float>(face->ascender - face->descender);
    // A bitmap font cannot be scaled to the label, and a span of zero or less would make the em
    // ratio below infinite or negative.
    if (!FT_IS_SCALABLE(face) || span <= 0) {
      FT_Done_Face(face);
      return nullptr;
    }
    // With 1000 units per em, an ascender of 900 and a descender of -300, the ratio is 1000 /
    // 1200, about 0.83.
    LoadedFont font{face, cairo_ft_font_face_create_for_ft_face(face, 0),
                    static_cast<float>(face->units_per_EM) / span};
    if (cairo_font_face_status(font.cairo) != CAIRO_STATUS_SUCCESS) {
      cairo_font_face_destroy(font.cairo);
      FT_Done_Face(face);
      return nullptr;
    }
    // Kept for the life of the process: cairo's own caches may hold the face.
    return &fonts_.emplace(std::string(path), font).first->second;
  }

 private:
  std::mutex mutex_;
  FT_Library library_ = nullptr;
  std::map<std::string, LoadedFont> fonts_;
};

FontCache& font_cache() {
  static auto* cache = new FontCache();  // never destroyed: cairo may still hold its faces at exit
  return *cache;
}

// ---- Drawing ----

struct Surface {
  // Members are destroyed in reverse order, so the drawing context goes before its surface.
  std::unique_ptr<cairo_surface_t, void (*)(cairo_surface_t*)> surface{nullptr, cairo_surface_destroy};
  std::unique_ptr<cairo_t, void (*)(cairo_t*)> cr{nullptr, cairo_destroy};
};

struct TextSize {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  double ascent = 0;
};

// Draws black text with one font on a borrowed context; both must outlive the pen. The size is
// kept in the context, so size() must be called before measure() or draw(), and a measurement
// holds only until the size changes.
class Pen {
 public:
  Pen(cairo_t* cr, const LoadedFont& font) : cr_(cr), font_(font) {
    cairo_set_font_face(cr_, font_.cairo);
    cairo_set_source_rgba(cr_, 0, 0, 0, 1);
  }
  // `px` is the wanted line height, not the em size: 24 px at a ratio of 1000 / 1200 sets an em of
  // 20.
  void size(float px) { cairo_set_font_size(cr_, static_cast<double>(px * font_.em_per_px)); }
  TextSize measure(std::string_view text) const {
    const std::string s(text);
    cairo_text_extents_t te{};
    cairo_text_extents(cr_, s.c_str(), &te);
    cairo_font_extents_t fe{};
    cairo_font_extents(cr_, &fe);
    // The width is the advance, so spaces at the ends count. The height belongs to the font at
    // this size and is the same for any text.
    return {static_cast<std::uint32_t>(std::ceil(std::max(te.x_advance, 0.0))),
            static_cast<std::uint32_t>(std::ceil(fe.ascent + fe.descent)), fe.ascent};
  }
  // Draws with the top of the text line at y.
  void draw(std::string_view text, std::int32_t x, std::int32_t y) const {
    const std::string s(text);
    cairo_font_extents_t fe{};
    cairo_font_extents(cr_, &fe);
    // cairo places text by its baseline, so the ascent is added to the wanted top.
    cairo_move_to(cr_, x, y + fe.ascent);
    cairo_show_text(cr_, s.c_str());
  }

 private:
  cairo_t* cr_;
  const LoadedFont& font_;
};

std::int32_t centred_x(std::uint32_t canvas, std::uint32_t text) {
  // Signed, because text wider than the canvas gives a negative start. Canvas 463 and text 200
  // give 131; text 460 gives 1, which is raised to 4, so long text runs off the right edge only.
  const std::int32_t x = (static_cast<std::int32_t>(canvas) - static_cast<std::int32_t>(text)) / 2;
  return x < 5 ? 4 : x;
}

// Pastes opaque RGBA pixels into the ARGB32 surface (others blended over it).
void paste_into(cairo_surface_t* surface, const Raster& image, std::int32_t x, std::int32_t y) {
  // Pending drawing must reach the pixels before they are touched directly, and cairo must be told
  // of the change afterwards by the mark_dirty call at the end.
  cairo_surface_flush(surface);
  unsigned char* data = cairo_image_surface_get_data(surface);
  const int stride = cairo_image_surface_get_stride(surface);
  const int width = cairo_image_surface_get_width(surface);
  const int height = cairo_image_surface_get_height(surface);
  for (std::uint32_t iy = 0; iy < image.height; ++iy) {
    // 64-bit, so the sum cannot overflow; rows and columns outside the canvas are skipped.
    const std::int64_t cy = std::int64_t{y} + iy;
    if (cy < 0 || cy >= height) continue;
    auto* row = reinterpret_cast<std::uint32_t*>(data + cy * stride);
    for (std::uint32_t ix = 0; ix < image.width; ++ix) {
      const std::int64_t cx = std::int64_t{x} + ix;
      if (cx < 0 || cx >= width) continue;
      const std::uint8_t* s = image.pixels.data() + (std::size_t{iy} * image.width + ix) * 4;
      const std::uint32_t a = s[3];
      if (a == 0) continue;
      const std::uint32_t d = row[cx];
      // Adding 127 rounds to the nearest value: black at alpha 128 over white gives (0 + 255 * 127
      // + 127) / 255 = 127.
      auto blend = [&](std::uint32_t src, int shift) {
        const std::uint32_t dst = (d >> shift) & 0xFF;  // premultiplied, canvas is opaque
        return ((src * a + dst * (255 - a) + 127) / 255) << shift;
      };
      // Alpha is written as 255 in both cases, which keeps the canvas opaque for later pastes and
      // for surface_rgba.
      row[cx] = a == 255 ? (0xFF000000u | (std::uint32_t{s[0]} << 16) | (std::uint32_t{s[1]} << 8) | s[2])
                         : (0xFF000000u | blend(s[0], 16) | blend(s[1], 8) | blend(s[2], 0));
    }
  }
  cairo_surface_mark_dirty(surface);
}

// The opaque ARGB32 surface as RGBA rows.
Raster surface_rgba(cairo_surface_t* surface) {
  cairo_surface_flush(surface);
  const auto width = static_cast<std::uint32_t>(cairo_image_surface_get_width(surface));
  const auto height = static_cast<std::uint32_t>(cairo_image_surface_get_height(surface));
  const unsigned char* data = cairo_image_surface_get_data(surface);
  const int stride = cairo_image_surface_get_stride(surface);
  Raster out{width, height, 4, std::vector<std::uint8_t>(std::size_t{width} * height * 4)};
  for (std::uint32_t y = 0; y < height; ++y) {
    const auto* row = reinterpret_cast<const std::uint32_t*>(data + std::size_t{y} * stride);
    std::uint8_t* dst = out.pixels.data() + std::size_t{y} * width * 4;
    for (std::uint32_t x = 0; x < width; ++x) {
      const std::uint32_t p = row[x];
      // ARGB32 pixels are 32-bit words in the machine's byte order, so shifts find the channels on
      // any platform: FF336699 becomes 33 66 99 FF. Opaque pixels need no division by alpha.
      dst[x * 4 + 0] = static_cast<std::uint8_t>(p >> 16);
      dst[x * 4 + 1] = static_cast<std::uint8_t>(p >> 8);
      dst[x * 4 + 2] = static_cast<std::uint8_t>(p);
      dst[x * 4 + 3] = static_cast<std::uint8_t>(p >> 24);
    }
  }
  return out;
}

// Writes a new file (never an existing name, never through a link).
std::expected<void, std::string> write_new_file(const std::filesystem::path& path, std::string_view bytes) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return std::unexpected(std::string(std::strerror(errno)));
  std::size_t done = 0;
  std::string failure;
  // write() may take only part of the bytes, so the rest is offered again from `done`; an
  // interrupted call is simply repeated.
  while (done < bytes.size()) {
    const auto n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      // A result of 0 sets no errno and would otherwise loop forever.
      failure = n < 0 ? std::strerror(errno) : "short write";
      break;
    }
    done += static_cast<std::size_t>(n);
  }
  // close() can report a late write error; an earlier failure keeps its own message.
  if (::close(fd) != 0 && failure.empty()) failure = std::strerror(errno);
  // A partial file is removed. It is certain to be the one created here, since the exclusive open
  // fails on an existing name.
  if (!failure.empty()) {
    ::unlink(path.c_str());
    return std::unexpected(failure);
  }
  return {};
}

}  // namespace

std::expected<LabelLayout, std::string> label_layout(const ProductLabelContent& content) {
  const auto w_mm = content.label_width_mm;
  const auto h_mm = content.label_height_mm;
  if (w_mm < kMinLabelWidthMm || w_mm > kMaxLabelWidthMm || h_mm < kMinLabelHeightMm || h_mm > kMaxLabelHeightMm) {
    return std::unexpected("Label size out of range: " + std::to_string(w_mm) + "x" + std::to_string(h_mm) +
                           " mm (width " + std::to_string(kMinLabelWidthMm) + " to " +
                           std::to_string(kMaxLabelWidthMm) + " mm, height " + std::to_string(kMinLabelHeightMm) +
                           " to " + std::to_string(kMaxLabelHeightMm) + " mm)");
  }
  constexpr float kDpi = static_cast<float>(kLabelDpi);
  LabelLayout l;
  l.width = to_u32(static_cast<float>(w_mm) * kDpi / 25.4f);
  l.height = to_u32(static_cast<float>(h_mm) * kDpi / 25.4f);
  // Leaves 4 pixels above the name and 4 below the text; the three bands share the rest.
  const auto usable = static_cast<float>(static_cast<std::int32_t>(l.height) - 8);
  l.name_band = to_i32(0.2f * usable);
  l.text_band = to_i32(0.15f * usable);
  // The bars get what is left: 0.65 of the usable height with neither price nor quantity, 0.5 with
  // a quantity, 0.45 with a price and 0.3 with both.
  const float reserve = (content.price > 0 ? 0.4f : 0.2f) + (content.quantity ? 0.15f : 0.0f) + 0.15f;
  l.barcode_band = to_i32(std::max(1.0f - reserve, 0.3f) * usable);
  // Text sizes follow the width alone: 463 pixels give 28 and 24, and 926 give 56 and 48.
  const float scale = static_cast<float>(l.width) / 463.0f;
  l.name_px = 28.0f * scale;
  l.text_px = 24.0f * scale;
  // A width of 463 gives bars 425 wide starting at (463 - 425) / 2 = 19.
  l.bars_width = to_u32(static_cast<float>(l.width) * 0.92f);
  l.bars_x = (static_cast<std::int32_t>(l.width) - static_cast<std::int32_t>(l.bars_width)) / 2;
  l.bars_y = l.name_band + 4;
  return l;
}

// Greedy wrapping: each word joins the current line while the measured result fits. With one unit
// per character and a limit of 6, "aaa bbb cc" gives "aaa" and "bbb cc". Runs of white space
// become one space.
std::vector<std::string> wrap_label_name(std::string_view name, std::uint32_t limit,
                                         const std::function<std::uint32_t(std::string_view)>& width_of) {
  std::vector<std::string> lines;
  std::string current;
  for (std::size_t i = 0; i < name.size();) {
    if (const auto n = space_at(name, i); n != 0) {
      i += n;
      continue;
    }
    std::size_t end = i;
    while (end < name.size() && space_at(name, end) == 0) {
      const auto ch = types::decode_utf8_at(name, end);
      // An undecodable byte counts as one byte of the word, so the loop always advances.
      end += ch ? ch->length : 1;
    }
    const std::string_view word = name.substr(i, end - i);
    i = end;
    std::string candidate = current.empty() ? std::string(word) : current + " " + std::string(word);
    if (width_of(candidate) <= limit) {
      current = std::move(candidate);
    } else {
      if (!current.empty()) lines.push_back(std::move(current));
      // A word wider than the limit is not split and gets a line of its own.
      current = std::string(word);
    }
  }
  if (!current.empty()) lines.push_back(std::move(current));
  // At least one line is always returned; the caller divides by the number of lines.
  if (lines.empty()) lines.emplace_back(name);
  return lines;
}

std::expected<std::filesystem::path, std::string> generate_product_label(const ProductLabelContent& content,
                                                                         const std::filesystem::path& label_folder,
                                                                         std::span<const std::string_view> font_files) {
  const LabelLayout l = DORVANT_TRY(label_layout(content));
  print("🏷️  Generating label: " + std::to_string(l.width) + "x" + std::to_string(l.height) + " px (" +
        std::to_string(content.label_width_mm) + "x" + std::to_string(content.label_height_mm) + "mm) at " +
        std::to_string(kLabelDpi) + " DPI");

  Surface canvas;
  canvas.surface.reset(
      cairo_image_surface_create(CAIRO_FORMAT_ARGB32, static_cast<int>(l.width), static_cast<int>(l.height)));
  if (cairo_surface_status(canvas.surface.get()) != CAIRO_STATUS_SUCCESS)
    return std::unexpected(std::string(cairo_status_to_string(cairo_surface_status(canvas.surface.get()))));
  canvas.cr.reset(cairo_create(canvas.surface.get()));
  // A new ARGB32 surface is transparent, so white is painted first. This also has to precede the
  // pen, which sets the source colour to black.
  cairo_set_source_rgba(canvas.cr.get(), 1, 1, 1, 1);
  cairo_paint(canvas.cr.get());

  const LoadedFont* font = nullptr;
  std::string_view font_path;
  for (const auto path : font_files) {
    font = font_cache().load(path);
    if (font) {
      font_path = path;
      break;
    }
  }
  if (!font) return std::unexpected(std::string("No system font found. Please ensure Windows fonts are installed."));
  print("✅ Loaded system font: " + std::string(font_path));
  Pen pen(canvas.cr.get(), *font);

  // The name, at most three lines centred in the name band.
  pen.size(l.name_px);
  const std::string name = content.product_name.empty() ? std::string(" ") : content.product_name;
  // The 8 pixels are the 4 that centred_x keeps at the left and as many at the right.
  const auto lines = wrap_label_name(name, l.width - 8, [&](std::string_view s) { return pen.measure(s).width; });
  const auto k = static_cast<std::int32_t>(std::min<std::size_t>(lines.size(), 3));
  // A band of 62 with three lines gives a step of 20 and a top of 5, so the lines start at 5, 25
  // and 45. Lines after the third are dropped.
  std::int32_t step = l.name_band / k;
  if (step < 2) step = 1;
  const std::int32_t top = (l.name_band - step * k) / 2 + 4;
  for (std::int32_t i = 0; i < k; ++i) {
    const auto& line = lines[static_cast<std::size_t>(i)];
    pen.draw(line, centred_x(l.width, pen.measure(line).width), top + i * step);
  }

  // The bars.
  const std::string_view value = content.barcode.empty() ? kEmptyBarcode : std::string_view(content.barcode);
  const std::string_view data = trim_white_space(value);
  std::string png;
  // A barcode of white space alone is not empty above but is after trimming; one opaque white
  // pixel then takes the place of the bars.
  if (data.empty()) {
    auto blank = encode_png(Raster::filled(1, 1, 4, 255));
    if (!blank) return std::unexpected("Failed to create empty barcode image: " + blank.error());
    png = std::move(*blank);
  } else {
    const auto type = detect_barcode_type(data);
    print("🔍 Detected barcode type: " + std::string(barcode_type_name(type)) + " for data: " + std::string(data));
    png = DORVANT_TRY(render_barcode_png(data, type, static_cast<std::uint32_t>(l.barcode_band)));
  }
  // Decoded to RGBA whatever the symbology, because paste_into reads four bytes per pixel.
  auto bars = decode_png_rgba(png);
  if (!bars) return std::unexpected("Failed to load barcode image: " + bars.error());
  paste_into(canvas.surface.get(), resize_nearest(*bars, l.bars_width, static_cast<std::uint32_t>(l.barcode_band)),
             l.bars_x, l.bars_y);

  // The barcode text as given (not trimmed).
  pen.size(l.text_px);
  const auto text = pen.measure(value);
  // Centred in the text band: a band of 45 and a height of 25 move it down by 10. Text taller than
  // the band starts at its top and does not climb into the bars.
  pen.draw(value, centred_x(l.width, text.width),
           l.barcode_band + l.name_band + 4 +
               std::max((l.text_band - static_cast<std::int32_t>(text.height)) / 2, std::int32_t{0}));

  auto encoded = encode_png(surface_rgba(canvas.surface.get()));
  if (!encoded) return std::unexpected("Failed to save label image: " + encoded.error());
  std::error_code ec;
  // An existing folder is no error, and the error_code form reports failures without throwing.
  std::filesystem::create_directories(label_folder, ec);
  if (ec) return std::unexpected("Не создан каталог для этикетки: " + ec.message());
  // The random part gives each label its own name; if the name did exist, the write would fail and
  // not replace the file.
  const auto path = label_folder / ("product_label_" + types::uuid_v4() + ".png");
  if (auto written = write_new_file(path, *encoded); !written)
    return std::unexpected("Failed to save label image: " + written.error());
  print("✅ Generated product label at: " + path.string() + " (" + std::to_string(l.width) + "x" +
        std::to_string(l.height) + "px)");
  return path;
}

}  // namespace dorvant::barcode
