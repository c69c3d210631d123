/*
 * Builds the byte streams that print a receipt: a list of separate ESC/POS jobs, one combined job
 * for a system printer, or a fixed layout for a serial printer. It also reduces an HTML receipt to
 * plain text. The three builders share the helpers that load the logo and fill in the QR address,
 * and these answer with an empty string when there is nothing to print, so the caller leaves that
 * part out. The jobs and the system receipt take their text from render_receipt_text, while the
 * serial one writes its lines directly from the order.
 */
#include "devices/printing/receipt_jobs.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <optional>
#include <string>
#include <utility>

#include "records/device_config_entity.hpp"
#include "records/order_records.hpp"
#include "records/print_records.hpp"
#include "devices/printing/print_helpers.hpp"
#include "devices/printing/qr_image.hpp"
#include "devices/printing/receipt_text.hpp"
#include "platform/private_file.hpp"
#include "shared/barcode/raster.hpp"
#include "shared/types/time_local.hpp"

namespace dorvant::printing {

namespace {

using types::AppError;

// A missing path, an unreadable file and a failed conversion all end as an empty string; the
// reason is dropped, and callers only test for empty.
std::string logo_raster(const records::DeviceConfigEntity& config, std::uint32_t width) {
  if (!config.logo_path || config.logo_path->empty()) return {};
  auto image = load_image_file(*config.logo_path);
  if (!image) return {};
  auto raster = image_to_escpos_raster(*image, width);
  return raster ? *raster : std::string();
}

std::string qr_raster(const records::DeviceConfigEntity& config, std::string_view order_id, std::uint32_t width) {
  const std::string address = receipt_qr_address(config, order_id);
  if (address.empty()) return {};
  auto raster = qr_code_escpos_raster(address, width);
  return raster ? *raster : std::string();
}

// Width and height from a PNG's header (signature, then the IHDR chunk); none for other bytes.
std::optional<std::pair<std::uint64_t, std::uint64_t>> png_size(std::string_view bytes) {
  // 24 bytes reach just past the two sizes: 8 of signature, 4 of chunk length, 4 of chunk type,
  // then width at 16 and height at 20.
  if (bytes.size() < 24 || !bytes.starts_with("\x89PNG\r\n\x1A\n") || bytes.substr(12, 4) != "IHDR") {
    return std::nullopt;
  }
  auto big_endian = [&](std::size_t at) {
    std::uint64_t v = 0;
    // The cast keeps bytes from 0x80 up from being sign-extended. The bytes 00 00 01 80 give 384.
    for (std::size_t i = 0; i < 4; ++i) v = v << 8 | static_cast<unsigned char>(bytes[at + i]);
    return v;
  };
  return std::pair{big_endian(16), big_endian(20)};
}

// Returns a view into line, so the result must not outlive the text behind it.
std::string_view trim_blanks(std::string_view line) {
  constexpr std::string_view kBlanks = " \t\r\n\f\v";
  const auto first = line.find_first_not_of(kBlanks);
  if (first == std::string_view::npos) return {};
  return line.substr(first, line.find_last_not_of(kBlanks) - first + 1);
}

}  // namespace

std::string receipt_qr_address(const records::DeviceConfigEntity& config, std::string_view order_id) {
  if (!config.qr_code_url || config.qr_code_url->empty()) return {};
  std::string address = *config.qr_code_url;
  replace_all(address, "{{order_id}}", order_id);
  return address;
}

types::Result<PixelImage> load_image_file(const std::filesystem::path& path) {
  std::string ext = path.extension().string();
  // tolower is undefined for negative values, hence the unsigned char parameter.
  std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return std::tolower(c); });
  // Never through a link in the file's place, never a FIFO or device (O_NONBLOCK: a FIFO does
  // not wait for a writer), never more than kMaxPictureBytes.
  auto bytes = platform::read_private_file(path, kMaxPictureBytes);
  if (!bytes) {
    const auto& e = bytes.error();
    // Three sources for the reason: a refusal brings its own message, ELOOP is named as a symbolic
    // link, and any other error number gets the system's text.
    std::string why = e.refused != platform::FileError::Refused::No ? e.message
                      : e.error_number == ELOOP                     ? path.string() + " is a symbolic link"
                                                                    : std::string(std::strerror(e.error_number));
    return std::unexpected(AppError::General("Failed to open image: " + why));
  }
  // Checked after reading, so a missing file reports that it can't be opened whatever its
  // extension is.
  if (ext != ".png") return std::unexpected(AppError::General("Failed to decode image: unsupported image format"));
  // Judged from the header before decoding, because a small file can declare a huge picture: 60000
  // x 60000 pixels would need 14.4 GB as RGBA. Both sizes come from 32-bit fields, so their 64-bit
  // product can't overflow. Bytes without a PNG header have no size here and go on to the decoder.
  if (const auto size = png_size(*bytes); size && size->first * size->second > kMaxPicturePixels) {
    return std::unexpected(AppError::General(fmt::format("Failed to decode image: {}x{} pixels are more than {}",
                                                         size->first, size->second, kMaxPicturePixels)));
  }
  auto image = barcode::decode_png_rgba(*bytes);
  if (!image) return std::unexpected(AppError::General("Failed to decode image: " + image.error()));
  return std::move(*image);
}

std::vector<PrintJob> receipt_jobs(const records::OrderEntity& order, const records::DeviceConfigEntity& config,
                                   const records::UserEntity* cashier, std::string_view order_id,
                                   std::string_view printer_width) {
  const bool narrow = records::is_58mm_paper(printer_width);
  // The order in the vector is the order on paper. The text and the cut are always in it, so there
  // are two to four jobs.
  std::vector<PrintJob> jobs;
  if (auto logo = logo_raster(config, narrow ? 384 : 576); !logo.empty()) {
    jobs.push_back({"Logo Image", std::move(logo), false});
  }
  const auto text = render_receipt_text(order, config, cashier, order_id, printer_width, ReceiptItemForm::Escpos);
  // Only this job carries true, which marks it as required; the others may fail without losing the
  // receipt.
  jobs.push_back({"Receipt Text", escpos_text_job(text), true});
  if (auto qr = qr_raster(config, order_id, narrow ? 200 : 300); !qr.empty()) {
    jobs.push_back({"QR Code Image", std::move(qr), false});
  }
  jobs.push_back({"Paper Cut", escpos_full_cut(), false});
  return jobs;
}

types::Result<std::string> system_printer_receipt(const records::OrderEntity& order,
                                                  const records::DeviceConfigEntity& config,
                                                  const records::UserEntity* cashier, std::string_view order_id,
                                                  std::string_view printer_width) {
  const bool narrow = records::is_58mm_paper(printer_width);
  const auto& own_template = narrow ? config.receipt_template_58mm : config.receipt_template_80mm;
  // Checked here because render_receipt_text would quietly fall back to the built-in template. A
  // template that is set but contains no "{{" passes this check and is still replaced by the
  // built-in one there.
  if (!own_template) return std::unexpected(AppError::General("Receipt template not found"));
  const std::uint32_t width = narrow ? 384 : 576;

  std::string out("\x1B\x40\x1B\x61\x01", 5);
  if (auto logo = logo_raster(config, width); !logo.empty()) out += logo + '\n';
  // The length is given because the command ends in a zero byte, at which a plain C string would
  // stop. It returns to left alignment after the centred logo.
  out.append("\x1B\x61\x00", 3);
  out += render_receipt_text(order, config, cashier, order_id, printer_width, ReceiptItemForm::System);
  out += '\n';
  if (auto qr = qr_raster(config, order_id, width); !qr.empty()) out += "\x1B\x61\x01" + qr + '\n';
  out += "\n\n\n";
  out += escpos_full_cut();
  return out;
}

// Uses no template. The rule stays 32 characters wide on either paper; printer_width only chooses
// the width of the logo.
std::string serial_printer_receipt(const records::OrderEntity& order, const records::DeviceConfigEntity& config,
                                   std::string_view order_id, std::string_view printer_width) {
  const std::string rule = std::string(32, '-') + '\n';
  const std::string centre("\x1B\x61\x01", 3);
  // This command and bold_off end in a zero byte, so they need the explicit length.
  const std::string left("\x1B\x61\x00", 3);
  const std::string bold_on("\x1B\x45\x01", 3);
  const std::string bold_off("\x1B\x45\x00", 3);
  // Each line is data put behind a fixed label: no control byte of it reaches the printer.
  auto line = [](std::string_view text) { return encode_cp866(printable_text(text)) + '\n'; };

  std::string out("\x1B\x40\x1B\x74\x11", 5);
  if (auto logo = logo_raster(config, records::is_58mm_paper(printer_width) ? 384 : 576); !logo.empty()) {
    out += centre + logo + left;
  }
  out += centre;
  if (config.company_name && !config.company_name->empty()) out += bold_on + line(*config.company_name) + bold_off;
  if (config.company_address) out += line(*config.company_address);
  if (config.company_phone) out += line("Tel: " + *config.company_phone);
  // The rule is still printed centred; left alignment starts with the order lines.
  out += rule + left;
  out += line("Order: #" + std::string(order_id));
  out += line("Date: " + types::format_local(order.d_created, "%Y-%m-%d %H:%M:%S"));
  if (order.client) out += line("Client: " + order.client->name);
  out += rule;
  for (std::size_t i = 0; i < order.items.size(); ++i) {
    const auto& item = order.items[i];
    // Positions count from 1, and an item without a product shows "-" as its name.
    out += line(std::to_string(i + 1) + ". " + (item.product ? item.product->name : std::string("-")));
    out += line("   " + item.count.to_string() + " x " + item.price.to_string() + " = " + item.cost.to_string());
  }
  out += rule;
  out += bold_on + line("TOTAL: " + order.summ.to_string()) + bold_off;
  out += rule;
  if (config.receipt_footer) out += centre + line(*config.receipt_footer);
  // Centres again on its own, as the footer that would have done so may be absent.
  if (auto address = receipt_qr_address(config, order_id); !address.empty()) out += centre + line(address);
  out += "\n\n\n";
  out += escpos_full_cut();
  return out;
}

std::string html_to_text(std::string_view html) {
  std::string text(html);
  // Only the opening letters of the tag go, so "<style>" leaves a ">" behind, which keep drops
  // later.
  for (const char* gone : {"<script", "</script>", "<style", "</style>"}) replace_all(text, gone, "");
  for (const char* block_end : {"</div>", "</p>", "<br>", "<br/>", "<br />"}) replace_all(text, block_end, "\n");

  // Tags go before entities are decoded: an escaped tag is text and stays.
  // Every segment after a "<" loses its tag up to the first ">"; the text before the first "<"
  // is kept. Stray ">" signs (left by the removals above) go everywhere.
  std::string plain;
  plain.reserve(text.size());
  auto keep = [&plain](std::string_view segment) {
    for (char c : segment) {
      if (c != '>') plain += c;
    }
  };
  std::size_t at = text.find('<');
  // Without any "<", at is npos and the whole text is kept.
  keep(std::string_view(text).substr(0, at));
  while (at != std::string::npos) {
    const std::size_t next = text.find('<', at + 1);
    const auto segment = std::string_view(text).substr(at + 1, next == std::string::npos ? next : next - at - 1);
    // A "<" with no ">" before the next "<" loses its whole segment: "a < b" becomes "a ".
    if (const auto close = segment.find('>'); close != std::string_view::npos) keep(segment.substr(close + 1));
    at = next;
  }
  replace_all(plain, "&nbsp;", " ");
  replace_all(plain, "&lt;", "<");
  replace_all(plain, "&gt;", ">");
  // Last on purpose: "&amp;lt;" has to end as "&lt;", and decoding the ampersand earlier would
  // turn it into "<".
  replace_all(plain, "&amp;", "&");

  std::string out;
  std::size_t start = 0;
  // "<p>A &lt;b&gt;</p><p> </p>" arrives here as "A <b>", a line feed, a blank and a line feed,
  // and leaves as the single line "A <b>". The start may equal the size, which gives one last
  // empty line that is skipped.
  while (start <= plain.size()) {
    const std::size_t end = std::min(plain.find('\n', start), plain.size());
    const auto kept = trim_blanks(std::string_view(plain).substr(start, end - start));
    if (!kept.empty()) {
      if (!out.empty()) out += '\n';
      // Filtered line by line, after splitting, so the line feeds that join the result are not
      // part of what is filtered.
      out += printable_text(kept);
    }
    start = end + 1;
  }
  return out;
}

}  // namespace dorvant::printing
