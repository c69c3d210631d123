#include "commands/printing/print_commands.hpp"

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "commands/command.hpp"
#include "records/print_records.hpp"
#include "usecases/printing/print_usecases.hpp"
#include "devices/printing/print_backend.hpp"
#include "devices/printing/print_spool.hpp"
#include "station/session.hpp"

namespace dorvant::commands {

template <class T>
using Result = types::Result<T>;

namespace {

using Ctx = station::CommandContext;
using records::PrintResult;

// How long a printer call may take before the command gives up on it.
constexpr std::chrono::seconds kPrinterTimeLimit{30};

// Runs `work` on a print worker with the time limit. The worker owns the result holder: past
// the limit it may still finish after the command has answered.
template <class T>
Result<T> on_print_worker(std::function<Result<T>()> work) {
  auto holder = std::make_shared<std::optional<T>>();
  DORVANT_TRY(printing::run_print_work(
      [holder, work = std::move(work)]() -> Result<void> {
        auto value = DORVANT_TRY(work());
        *holder = std::move(value);
        return {};
      },
      kPrinterTimeLimit));
  return std::move(**holder);
}

// The work of a print on the printers of this computer, given the backend and the spool folder.
using BackendPrint = std::function<Result<PrintResult>(printing::PrintBackend&, const std::filesystem::path&)>;

Result<PrintResult> on_system_printer(BackendPrint work) {
  return on_print_worker<PrintResult>([work = std::move(work)]() -> Result<PrintResult> {
    const auto spool = DORVANT_TRY(printing::print_spool_dir());
    auto backend = printing::make_cups_backend();
    return work(*backend, spool);
  });
}

// The order, the device configuration and the logged-in user, read on the command's thread.
Result<std::shared_ptr<const usecases::ReceiptSource>> receipt_source(const Ctx& c, const std::string& order_id) {
  auto config = DORVANT_TRY(station::cached_device_config(c));
  auto source = DORVANT_TRY(usecases::load_receipt_source(c.store(), order_id, std::move(config),
                                                          station::current_user(c), c.clock().now_utc()));
  return std::make_shared<const usecases::ReceiptSource>(std::move(source));
}

Result<std::vector<std::string>> get_printers(const Ctx&) {
  return on_print_worker<std::vector<std::string>>([]() -> Result<std::vector<std::string>> {
    auto list = DORVANT_TRY(printing::make_cups_backend()->list_printers());
    return std::move(list.names);
  });
}

Result<PrintResult> print_receipt_by_order(const Ctx& c, const records::PrintReceiptByOrderDTO& dto) {
  auto source = DORVANT_TRY(receipt_source(c, dto.order_id));
  return on_system_printer([source, dto](printing::PrintBackend& backend, const std::filesystem::path& spool) {
    return usecases::print_receipt_by_order(backend, spool, *source, dto);
  });
}

Result<PrintResult> print_to_named_printer(const Ctx& c, const records::PrintToNamedPrinterDTO& dto) {
  auto source = DORVANT_TRY(receipt_source(c, dto.order_id));
  return on_system_printer([source, dto](printing::PrintBackend& backend, const std::filesystem::path& spool) {
    return usecases::print_to_named_printer(backend, spool, *source, dto);
  });
}

Result<PrintResult> print_escpos_to_system_printer(const Ctx& c, const records::PrintEscposToSystemPrinterDTO& dto) {
  auto source = DORVANT_TRY(receipt_source(c, dto.order_id));
  return on_system_printer([source, dto](printing::PrintBackend& backend, const std::filesystem::path& spool) {
    return usecases::print_escpos_to_system_printer(backend, spool, *source, dto);
  });
}

Result<PrintResult> print_pdf_receipt(const Ctx& c, const records::PrintPdfReceiptDTO& dto) {
  auto source = DORVANT_TRY(receipt_source(c, dto.order_id));
  return on_system_printer([source, dto](printing::PrintBackend& backend, const std::filesystem::path& spool) {
    return usecases::print_pdf_receipt(backend, spool, *source, dto);
  });
}

Result<PrintResult> print_to_xprinter(const Ctx& c, const records::PrintToXprinterDTO& dto) {
  auto source = DORVANT_TRY(receipt_source(c, dto.order_id));
  return on_print_worker<PrintResult>([source, dto] { return usecases::print_to_xprinter(*source, dto); });
}

Result<PrintResult> print_receipt(const Ctx&, const records::PrintReceiptDTO& dto) {
  return on_system_printer(
      [html = dto.html_content](printing::PrintBackend& backend, const std::filesystem::path& spool) {
        return usecases::print_html_receipt(backend, spool, html);
      });
}

Result<PrintResult> test_image_print(const Ctx&, const records::TestImagePrintDTO& dto) {
  return on_print_worker<PrintResult>([dto] { return usecases::test_image_print(dto); });
}

Result<PrintResult> test_usb_image_print(const Ctx&, const records::TestUsbImagePrintDTO& dto) {
  return on_system_printer([dto](printing::PrintBackend& backend, const std::filesystem::path& spool) {
    return usecases::test_usb_image_print(backend, spool, dto);
  });
}

}  // namespace

void register_print_commands(commands::Router& router) {
  // Every row that reaches a printer waits on it (the print scheduler, or a printer's own line).
  constexpr auto kPrintPeer = Peer::PrintScheduler;
  command(router, {.name = "get_printers", .access = station::kLoggedIn, .audit = kAuditAction, .peer = kPrintPeer},
          get_printers);
  command<records::PrintReceiptByOrderDTO>(
      router,
      {.name = "print_receipt_by_order", .access = station::kLoggedIn, .audit = kAuditAction, .peer = kPrintPeer},
      print_receipt_by_order);
  command<records::PrintToNamedPrinterDTO>(
      router,
      {.name = "print_to_named_printer", .access = station::kLoggedIn, .audit = kAuditAction, .peer = kPrintPeer},
      print_to_named_printer);
  command<records::PrintEscposToSystemPrinterDTO>(router,
                                                  {.name = "print_escpos_to_system_printer",
                                                   .access = station::kLoggedIn,
                                                   .audit = kAuditAction,
                                                   .peer = kPrintPeer},
                                                  print_escpos_to_system_printer);
  command<records::PrintPdfReceiptDTO>(
      router, {.name = "print_pdf_receipt", .access = station::kLoggedIn, .audit = kAuditAction, .peer = kPrintPeer},
      print_pdf_receipt);
  command<records::PrintToXprinterDTO>(
      router, {.name = "print_to_xprinter", .access = station::kLoggedIn, .audit = kAuditAction, .peer = kPrintPeer},
      print_to_xprinter);
  command<records::PrintReceiptDTO>(
      router, {.name = "print_receipt", .access = station::kLoggedIn, .audit = kNoAudit, .peer = kPrintPeer},
      print_receipt);
  command<Flat<std::string, std::string>>(
      router,
      {.name = "print_thermal_receipt",
       .access = station::kLoggedIn,
       .audit = kNoAudit,
       .keys = {"printerName", "htmlContent"}},
      [](const Ctx&, const std::string&, const std::string&) -> Result<PrintResult> {
        return std::unexpected(
            types::AppError::General("Direct thermal printing not yet implemented. Use print_receipt instead."));
      });
  command<records::TestImagePrintDTO>(
      router, {.name = "test_image_print", .access = station::kLoggedIn, .audit = kNoAudit, .peer = kPrintPeer},
      test_image_print);
  command<records::TestUsbImagePrintDTO>(
      router, {.name = "test_usb_image_print", .access = station::kLoggedIn, .audit = kNoAudit, .peer = kPrintPeer},
      test_usb_image_print);
  command<Flat<std::string>>(
      router, {.name = "test_pattern_print", .access = station::kLoggedIn, .audit = kNoAudit, .keys = {"printerName"}},
      [](const Ctx&, const std::string& printer) { return usecases::test_pattern_print(printer); });
}

}  // namespace dorvant::commands
