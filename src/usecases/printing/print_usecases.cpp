/*
 * Turns orders, HTML and test pictures into printer data and sends it to a print backend or a
 * serial port. The receipt commands work from a ReceiptSource loaded beforehand, so they need no
 * store. Backend commands compose first, send second, and ask about the queue last through
 * `accepted_job`, which may swap the success text for a notice. Serial commands have no queue and
 * answer directly. Documents printed from a file are written to the spool directory and removed
 * after the send, whatever its outcome.
 */
#include "usecases/printing/print_usecases.hpp"

#include <fmt/format.h>

#include <optional>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "devices/printing/escpos_raster.hpp"
#include "devices/printing/pdf_receipt.hpp"
#include "devices/printing/print_backend.hpp"
#include "devices/printing/print_helpers.hpp"
#include "devices/printing/print_spool.hpp"
#include "devices/printing/receipt_image.hpp"
#include "devices/printing/receipt_jobs.hpp"
#include "devices/printing/serial_printer.hpp"
#include "devices/printing/test_documents.hpp"
#include "repositories/orders/order_repository.hpp"
#include "shared/logging/console.hpp"
#include "usecases/usecases_log.hpp"

namespace dorvant::usecases {

template <class T>
using Result = types::Result<T>;

namespace {

using records::PrintResult;
using types::AppError;

constexpr std::chrono::milliseconds kReceiptLineTimeout{100};
constexpr std::chrono::milliseconds kTestLineTimeout{500};

// Paper not recognised as 58 mm gets the wider raster of 576.
std::uint32_t raster_width(std::string_view printer_width) { return records::is_58mm_paper(printer_width) ? 384 : 576; }

// Sends one job from its own spool file, removed afterwards.
Result<void> send_one(printing::PrintBackend& backend, const std::filesystem::path& spool, std::string_view printer,
                      printing::PrintJob job) {
  return printing::send_print_jobs(backend, printer, {std::move(job)}, spool);
}

// The raster of a picture file for a test print; `missing` is the text for a picture that is not there.
Result<std::string> test_picture_raster(const std::string& path, std::string_view printer_width,
                                        std::string_view missing) {
  // The error-code overload does not throw; a path that cannot be checked counts as not existing
  // and gives the same "missing" error.
  std::error_code ec;
  const bool exists = std::filesystem::exists(path, ec);
  if (!exists) return std::unexpected(AppError::General(fmt::format("{}{}", missing, path)));
  auto image = DORVANT_TRY(printing::load_image_file(path));
  return printing::image_to_escpos_raster(image, raster_width(printer_width));
}

// Returns a view into the caller's text, which must outlive it. For "  Kassa \n" the first kept
// index is 2 and the last is 6, so the length is 6 − 2 + 1 = 5.
std::string_view trim_blanks(std::string_view text) {
  constexpr std::string_view kBlanks = " \t\r\n\f\v";
  const auto first = text.find_first_not_of(kBlanks);
  // A blank or empty text has no first character to keep, and without this return `npos` would go
  // into `substr` as the start, which throws.
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(kBlanks) - first + 1);
}

// The words that `job`, which the spooler accepted, waits in the stopped queue of `printer` and
// prints once the printer is started again (the spooler keeps it), so that nobody takes it for
// printed and sends the customer away without it; none when the queue is not stopped or its state
// cannot be read (logged).
std::optional<std::string> stopped_queue_notice(printing::PrintBackend& backend, std::string_view printer,
                                                std::string_view job) {
  auto state = backend.queue_state(printer);
  // The job is already accepted at this point, so an unreadable queue state is only logged and
  // must not turn the success into a failure.
  if (!state) {
    usecases_logger()->warn("{}", state.error().text());
    return std::nullopt;
  }
  if (!state->stopped) return std::nullopt;
  // The reason is optional: "paper out" becomes " (paper out)", and an empty reason adds nothing,
  // so the sentence reads correctly either way.
  const std::string why = state->reason.empty() ? std::string() : " (" + state->reason + ")";
  // Names the printer from the queue state rather than from the argument, because callers pass an
  // empty name for the default printer.
  logging::print_out(fmt::format("⏸️ Printer '{}' is stopped{}: the job waits in its queue", state->printer, why));
  return fmt::format("Принтер «{}» остановлен{}: {} ждёт в очереди и напечатается, когда принтер снова включат",
                     state->printer, why, job);
}

// The answer of a job the spooler accepted: `message`, or the stopped queue's notice.
PrintResult accepted_job(printing::PrintBackend& backend, std::string_view printer, std::string_view job,
                         std::string message) {
  // Call this only after the send has succeeded: the result is marked successful in both cases,
  // and only its text depends on the queue. Pass the same printer name as for the send, otherwise
  // the notice describes another queue.
  auto notice = stopped_queue_notice(backend, printer, job);
  return PrintResult{true, notice ? std::move(*notice) : std::move(message)};
}

// The order as the screens name it: "#" and its last 8 characters.
std::string order_receipt(std::string_view order_id) {
  return fmt::format("чек заказа #{}", printing::short_order_number(order_id));
}

// Prints product labels through the shared backend. It holds a share of the backend's ownership,
// so the backend lives at least as long as this object.
class BackendLabelPrinter final : public LabelPrinter {
 public:
  explicit BackendLabelPrinter(std::shared_ptr<printing::PrintBackend> backend) : backend_(std::move(backend)) {}

  Result<void> check_printer(const std::string& printer_name) override {
    // A named printer passes without being looked up, so a wrong name shows up only when the label
    // is printed. The list is fetched just to find out whether a default exists.
    if (!printer_name.empty()) return {};
    auto printers = backend_->list_printers();
    // A failed listing and a missing default give the same answer; the backend's own error text is
    // not passed on.
    if (!printers || !printers->default_name) return std::unexpected(no_label_printer_error());
    return {};
  }

  // An empty optional means the label was accepted with nothing to report, a text means it waits
  // in a stopped queue, and an error means the send failed. The picture file is left in place.
  Result<std::optional<std::string>> print_label(const LabelJob& job) override {
    // One size string serves both the title and the paper name, which keeps them in step: 58 by 40
    // gives "Label_58x40mm" and "Custom.58x40mm".
    const auto size = fmt::format("{}x{}mm", job.width_mm, job.height_mm);
    const printing::DocumentFormat format{"image/png", "Custom." + size, true};
    DORVANT_TRY(backend_->print_document_file(job.printer_name, "Label_" + size, job.picture, format));
    return stopped_queue_notice(
        *backend_, job.printer_name,
        job.product_name.empty() ? std::string("этикетка") : fmt::format("этикетка «{}»", job.product_name));
  }

 private:
  std::shared_ptr<printing::PrintBackend> backend_;
};

}  // namespace

Result<ReceiptSource> load_receipt_source(const database::DataStore& store, std::string_view order_id,
                                          records::DeviceConfigEntity config,
                                          std::optional<records::UserEntity> cashier, const types::UtcTime& now) {
  auto order = repositories::find_order_by_id(store, order_id, now);
  if (!order) {
    // Only the not-found error is reworded; any other repository error reaches the caller
    // unchanged.
    if (order.error() == repositories::err_order_not_found()) {
      return std::unexpected(AppError::General("Order not found"));
    }
    return std::unexpected(order.error());
  }
  return ReceiptSource{std::move(*order), std::move(config), std::move(cashier)};
}

Result<PrintResult> print_receipt_by_order(printing::PrintBackend& backend, const std::filesystem::path& spool,
                                           const ReceiptSource& source, const records::PrintReceiptByOrderDTO& dto) {
  // Points into `source`, which must stay alive while the jobs are composed; null when there is no
  // cashier.
  const auto* cashier = source.cashier ? &*source.cashier : nullptr;
  const auto jobs = printing::receipt_jobs(source.order, source.config, cashier, dto.order_id, dto.printer_width);
  logging::print_out(fmt::format("🖨️ Printing receipt for order {} to thermal printer...", dto.order_id));
  // The empty name selects the default printer and is repeated in the call below, so the queue
  // check looks at the printer that got the jobs.
  DORVANT_TRY(printing::send_print_jobs(backend, "", jobs, spool));
  return accepted_job(backend, "", order_receipt(dto.order_id),
                      "Receipt printed successfully for order " + dto.order_id);
}

Result<PrintResult> print_to_named_printer(printing::PrintBackend& backend, const std::filesystem::path& spool,
                                           const ReceiptSource& source, const records::PrintToNamedPrinterDTO& dto) {
  const auto* cashier = source.cashier ? &*source.cashier : nullptr;
  auto job =
      DORVANT_TRY(printing::receipt_picture_job(source.order, source.config, cashier, dto.order_id, dto.printer_width));
  // Logged before the send because the next statement moves `job` away, after which its size no
  // longer tells the bytes sent.
  logging::print_out(
      fmt::format("🧾 Printing receipt as PNG ({} bytes ESC/POS) to '{}'...", job.size(), dto.printer_name));
  DORVANT_TRY(send_one(backend, spool, dto.printer_name, {"Receipt (PNG)", std::move(job), true}));
  return accepted_job(backend, dto.printer_name, order_receipt(dto.order_id),
                      fmt::format("Receipt printed to '{}' for order {}", dto.printer_name, dto.order_id));
}

Result<PrintResult> print_escpos_to_system_printer(printing::PrintBackend& backend, const std::filesystem::path& spool,
                                                   const ReceiptSource& source,
                                                   const records::PrintEscposToSystemPrinterDTO& dto) {
  const auto* cashier = source.cashier ? &*source.cashier : nullptr;
  // The receipt is composed in full before anything is sent, so a composing error leaves the
  // printer untouched.
  auto bytes = DORVANT_TRY(
      printing::system_printer_receipt(source.order, source.config, cashier, dto.order_id, dto.printer_width));
  logging::print_out(
      fmt::format("🖨️  Sending ESC/POS data to printer '{}' ({} bytes)", dto.printer_name, bytes.size()));
  DORVANT_TRY(send_one(backend, spool, dto.printer_name, {"Receipt", std::move(bytes), true}));
  logging::print_out(fmt::format("✅ ESC/POS data sent successfully to '{}'", dto.printer_name));
  return accepted_job(backend, dto.printer_name, order_receipt(dto.order_id),
                      fmt::format("Receipt with logo printed to '{}' for order {}", dto.printer_name, dto.order_id));
}

// Works in stages: receipt lines, a PDF rendered from them, a spool file, then the print call. An
// error in an earlier stage returns before the printer is involved.
Result<PrintResult> print_pdf_receipt(printing::PrintBackend& backend, const std::filesystem::path& spool,
                                      const ReceiptSource& source, const records::PrintPdfReceiptDTO& dto) {
  logging::print_out(fmt::format("📄 Generating PDF receipt for order {}", dto.order_id));
  const auto* cashier = source.cashier ? &*source.cashier : nullptr;
  const auto lines =
      DORVANT_TRY(printing::pdf_receipt_lines(source.order, source.config, cashier, dto.order_id, dto.printer_width));
  const auto pdf = DORVANT_TRY(printing::render_pdf_receipt(lines, source.config, dto.order_id, dto.printer_width));
  const auto file = DORVANT_TRY(printing::write_spool_file(spool, "receipt", pdf));
  // A missing name and one made only of blanks both end up empty, which means the default printer;
  // other names lose their surrounding blanks.
  const std::string printer = dto.printer_name ? std::string(trim_blanks(*dto.printer_name)) : std::string();
  // The width follows the paper and the length is fixed: 58 mm paper gives "Custom.58x300mm", any
  // other "Custom.80x300mm".
  const auto paper = fmt::format("Custom.{}x300mm", records::is_58mm_paper(dto.printer_width) ? 58 : 80);
  // The result is kept rather than passed to `DORVANT_TRY` at once, since an early return would
  // leave the spool file behind. The file is gone after this call, so the backend must not need it
  // once it has returned.
  auto sent = backend.print_document_file(printer, "Receipt", file, {"application/pdf", paper, false});
  std::error_code ignored;
  // A failed removal is ignored: it must neither hide a send error nor spoil a successful print.
  std::filesystem::remove(file, ignored);
  DORVANT_TRY(std::move(sent));
  logging::print_out(fmt::format("✅ PDF sent to printer '{}'", printer));
  return accepted_job(backend, printer, order_receipt(dto.order_id),
                      "PDF receipt printed successfully for order #" + printing::short_order_number(dto.order_id));
}

// Writes straight to the port, without backend or spool directory. There is no queue to ask about,
// so the result is built here instead of through `accepted_job`.
Result<PrintResult> print_to_xprinter(const ReceiptSource& source, const records::PrintToXprinterDTO& dto) {
  const auto bytes = printing::serial_printer_receipt(source.order, source.config, dto.order_id, dto.printer_width);
  DORVANT_TRY(printing::send_to_serial_printer(dto.port_name, bytes, kReceiptLineTimeout));
  return PrintResult{true, fmt::format("Receipt printed to Xprinter on {} for order {}", dto.port_name, dto.order_id)};
}

Result<PrintResult> print_html_receipt(printing::PrintBackend& backend, const std::filesystem::path& spool,
                                       std::string_view html) {
  const std::string text = printing::html_to_text(html) + "\n\n\n";
  auto file = DORVANT_TRY(printing::write_spool_file(spool, "receipt", text));
  logging::print_out("🖨️ Printing receipt as text...");
  // As with the PDF, the outcome is checked only after the file has been removed.
  auto sent = backend.print_document_file("", "Receipt", file, {"text/plain", std::nullopt, false});
  std::error_code ignored;
  std::filesystem::remove(file, ignored);
  if (!sent) {
    logging::print_out("❌ Print failed: " + sent.error().text());
    return std::unexpected(sent.error());
  }
  logging::print_out("✅ Print job sent");
  // The cut is a second, raw job, sent only once the text was accepted. Its failure is logged and
  // the command still succeeds, because the receipt itself has already been handed over.
  if (auto cut = send_one(backend, spool, "", {"Paper Cut", printing::escpos_full_cut(), true}); !cut) {
    logging::print_out("⚠️ Paper cut command failed (non-critical): " + cut.error().text());
  }
  return accepted_job(backend, "", "чек", "Print job sent to printer");
}

Result<PrintResult> test_image_print(const records::TestImagePrintDTO& dto) {
  logging::print_out("🧪 === IMAGE PRINT TEST ===");
  // A missing or unreadable picture ends the test here, before the port is used.
  auto raster = DORVANT_TRY(test_picture_raster(dto.image_path, dto.printer_width, "Image file not found at: "));
  const auto document = printing::image_test_document(raster);
  logging::print_out(fmt::format("📤 Total data size: {} bytes", document.size()));
  DORVANT_TRY(printing::send_to_serial_printer(dto.port_name, document, kTestLineTimeout));
  logging::print_out("🎉 === TEST COMPLETE ===");
  return PrintResult{true, fmt::format("Test print sent to {} - Check printer for output", dto.port_name)};
}

Result<PrintResult> test_usb_image_print(printing::PrintBackend& backend, const std::filesystem::path& spool,
                                         const records::TestUsbImagePrintDTO& dto) {
  logging::print_out("🖼️  === USB IMAGE PRINT TEST ===");
  auto raster = DORVANT_TRY(test_picture_raster(dto.image_path, dto.printer_width, "Image file not found: "));
  auto document = printing::usb_image_test_document(raster, dto.printer_name);
  // The size is logged first because the send below moves `document` away.
  logging::print_out(fmt::format("📤 Total ESC/POS data: {} bytes", document.size()));
  DORVANT_TRY(send_one(backend, spool, dto.printer_name, {"USB Test Print", std::move(document), true}));
  logging::print_out("🎉 === TEST COMPLETE ===");
  return accepted_job(backend, dto.printer_name, "тестовый отпечаток",
                      fmt::format("Test image sent to USB printer '{}' - Check for output!", dto.printer_name));
}

Result<PrintResult> test_pattern_print(std::string_view printer_name) {
  logging::print_out("🔲 === PATTERN PRINT TEST ===");
  logging::print_out(fmt::format("🖨️  Printer: {}", printer_name));
  // The document is composed only to report its size; the function then returns its error on every
  // path.
  logging::print_out(fmt::format("📤 Total document: {} bytes", printing::pattern_test_document().size()));
  return std::unexpected(AppError::General("Pattern test only supported on macOS currently"));
}

// The caller gets the interface, not the class behind it, and the backend pointer is moved into
// the new object.
std::shared_ptr<LabelPrinter> make_label_printer(std::shared_ptr<printing::PrintBackend> backend) {
  return std::make_shared<BackendLabelPrinter>(std::move(backend));
}

}  // namespace dorvant::usecases
