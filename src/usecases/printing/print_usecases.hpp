#pragma once
// The print commands' work: an order's receipt on a receipt printer of this computer or on a
// serial line, a receipt handed over as HTML, the test documents and product labels on a
// printer of this computer.
//
//   auto source = DORVANT_TRY(load_receipt_source(store, dto.order_id, config, current_user(ctx), now));
//   auto spool = DORVANT_TRY(printing::print_spool_dir());
//   return print_receipt_by_order(*backend, spool, source, dto);
//
// Reading the order happens on the caller's thread; the printing functions touch no database and
// may run on a print worker. Every failure is General with the text the printer path gave.
//
// A job the printing system accepted is a success, also on a stopped queue, where it waits and
// prints once the printer is started again; the answer then says so in place of the success
// text below: "Принтер «{queue}» остановлен[ ({the scheduler's words})]: чек заказа #{the id's
// last 8 characters} ждёт в очереди и напечатается, когда принтер снова включат" ("чек" for an
// HTML receipt, "тестовый отпечаток" for the USB test). A queue that refuses jobs, or is not there, fails as before.

#include <filesystem>
#include <memory>
#include <optional>
#include <string_view>

#include "records/device_config_entity.hpp"
#include "records/order_records.hpp"
#include "records/print_records.hpp"
#include "records/user_records.hpp"
#include "usecases/catalogue/product_label_usecases.hpp"
#include "database/data_store.hpp"
#include "shared/types/app_error.hpp"

namespace dorvant::printing {
class PrintBackend;
}

namespace dorvant::usecases {

// What one receipt is printed from.
struct ReceiptSource {
  records::OrderEntity order;
  records::DeviceConfigEntity config;
  std::optional<records::UserEntity> cashier;  // the logged-in user
};

// The order with its lines and payments; General "Order not found" when no order has the id.
types::Result<ReceiptSource> load_receipt_source(const database::DataStore& store, std::string_view order_id,
                                                 records::DeviceConfigEntity config,
                                                 std::optional<records::UserEntity> cashier, const types::UtcTime& now);

// The receipt's jobs ("Logo Image", "Receipt Text", "QR Code Image", "Paper Cut") on the default
// printer. Success: "Receipt printed successfully for order {id}"; the text job's error fails it.
types::Result<records::PrintResult> print_receipt_by_order(printing::PrintBackend& backend,
                                                           const std::filesystem::path& spool,
                                                           const ReceiptSource& source,
                                                           const records::PrintReceiptByOrderDTO& dto);

// The receipt as one picture, the raw job "Receipt (PNG)" on the named printer. Success:
// "Receipt printed to '{printer}' for order {id}".
types::Result<records::PrintResult> print_to_named_printer(printing::PrintBackend& backend,
                                                           const std::filesystem::path& spool,
                                                           const ReceiptSource& source,
                                                           const records::PrintToNamedPrinterDTO& dto);

// One raw job "Receipt" with the text as UTF-8 on the named printer. Success: "Receipt with logo
// printed to '{printer}' for order {id}". Fails with "Receipt template not found" when the paper
// has no template of its own.
types::Result<records::PrintResult> print_escpos_to_system_printer(printing::PrintBackend& backend,
                                                                   const std::filesystem::path& spool,
                                                                   const ReceiptSource& source,
                                                                   const records::PrintEscposToSystemPrinterDTO& dto);

// The PDF receipt (pdf_receipt.hpp) as a document "Receipt" on paper "Custom.{W}x300mm" on the
// named printer, or on the default one when the name is blank. Success: "PDF receipt printed
// successfully for order #{short number}"; a document that reached no printer fails the command.
types::Result<records::PrintResult> print_pdf_receipt(printing::PrintBackend& backend,
                                                      const std::filesystem::path& spool, const ReceiptSource& source,
                                                      const records::PrintPdfReceiptDTO& dto);

// The code page 866 receipt on the serial line `port_name` (9600 8N1, 100 ms). Success: "Receipt
// printed to Xprinter on {port} for order {id}".
types::Result<records::PrintResult> print_to_xprinter(const ReceiptSource& source,
                                                      const records::PrintToXprinterDTO& dto);

// The plain text of the HTML with three line feeds after it, as a text document "Receipt" on the
// default printer, then the paper cut (best effort). Success: "Print job sent to printer".
types::Result<records::PrintResult> print_html_receipt(printing::PrintBackend& backend,
                                                       const std::filesystem::path& spool, std::string_view html);

// The image test document on a serial line (9600 8N1, 500 ms). Success: "Test print sent to
// {port} - Check printer for output". A missing picture: "Image file not found at: {path}".
types::Result<records::PrintResult> test_image_print(const records::TestImagePrintDTO& dto);

// The USB image test document as the raw job "USB Test Print" on the named printer. Success:
// "Test image sent to USB printer '{printer}' - Check for output!"; a failed send fails it.
// A missing picture: "Image file not found: {path}".
types::Result<records::PrintResult> test_usb_image_print(printing::PrintBackend& backend,
                                                         const std::filesystem::path& spool,
                                                         const records::TestUsbImagePrintDTO& dto);

// Composes the checkerboard document and always fails with "Pattern test only supported on
// macOS currently"; nothing is sent.
types::Result<records::PrintResult> test_pattern_print(std::string_view printer_name);

// The label printer of this computer: the label picture as a PNG document "Label_{w}x{h}mm" on
// paper "Custom.{w}x{h}mm", scaled to fill it, on the job's printer ("" = the default). With no
// printer named and no default one its `check_printer` answers "No label printer is set up".
std::shared_ptr<LabelPrinter> make_label_printer(std::shared_ptr<printing::PrintBackend> backend);

}  // namespace dorvant::usecases
