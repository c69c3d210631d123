#pragma once
// Argument records of the print commands. `printer_width` "58mm" selects 58 mm paper; any
// other text 80 mm.

#include <optional>
#include <string>
#include <string_view>

#include "shared/types/record.hpp"

namespace dorvant::records {

struct PrintReceiptDTO {
  std::string html_content;
};
DORVANT_RECORD(PrintReceiptDTO, html_content)

struct PrintToXprinterDTO {
  std::string port_name;
  std::string order_id;
  std::string printer_width;
};
DORVANT_RECORD(PrintToXprinterDTO, port_name, order_id, printer_width)

struct PrintEscposToSystemPrinterDTO {
  std::string printer_name;
  std::string order_id;
  std::string printer_width;
};
DORVANT_RECORD(PrintEscposToSystemPrinterDTO, printer_name, order_id, printer_width)

struct PrintToNamedPrinterDTO {
  std::string printer_name;
  std::string order_id;
  std::string printer_width;
};
DORVANT_RECORD(PrintToNamedPrinterDTO, printer_name, order_id, printer_width)

struct PrintReceiptByOrderDTO {
  std::string order_id;
  std::string printer_width;
};
DORVANT_RECORD(PrintReceiptByOrderDTO, order_id, printer_width)

struct PrintPdfReceiptDTO {
  std::string order_id;
  std::string printer_width;
  std::optional<std::string> printer_name;
};
DORVANT_RECORD_FIELDS(PrintPdfReceiptDTO, DORVANT_FIELD(order_id), DORVANT_FIELD(printer_width),
                      DORVANT_FIELD(printer_name).with_default())

struct PrintProductLabelDTO {
  std::string printer_name;
  std::string product_name;
  std::string barcode;
  double price = 0;
  std::optional<double> quantity;
  std::optional<std::string> sku;
  std::string unit;
  std::string label_width;
  std::string label_height;
};
DORVANT_RECORD(PrintProductLabelDTO, printer_name, product_name, barcode, price, quantity, sku, unit, label_width,
               label_height)

struct TestImagePrintDTO {
  std::string port_name;
  std::string image_path;
  std::string printer_width;
};
DORVANT_RECORD(TestImagePrintDTO, port_name, image_path, printer_width)

struct TestUsbImagePrintDTO {
  std::string printer_name;
  std::string image_path;
  std::string printer_width;
};
DORVANT_RECORD(TestUsbImagePrintDTO, printer_name, image_path, printer_width)

// The reply of the print commands.
struct PrintResult {
  bool success = false;
  std::string message;
};
DORVANT_RECORD(PrintResult, success, message)

// True only for the exact text "58mm".
constexpr bool is_58mm_paper(std::string_view printer_width) { return printer_width == "58mm"; }

}  // namespace dorvant::records

// The codecs of these records are compiled once, in print_records.cpp.
DORVANT_RECORD_CODEC(dorvant::records::PrintReceiptDTO);
DORVANT_RECORD_CODEC(dorvant::records::PrintToXprinterDTO);
DORVANT_RECORD_CODEC(dorvant::records::PrintEscposToSystemPrinterDTO);
DORVANT_RECORD_CODEC(dorvant::records::PrintToNamedPrinterDTO);
DORVANT_RECORD_CODEC(dorvant::records::PrintReceiptByOrderDTO);
DORVANT_RECORD_CODEC(dorvant::records::PrintPdfReceiptDTO);
DORVANT_RECORD_CODEC(dorvant::records::PrintProductLabelDTO);
DORVANT_RECORD_CODEC(dorvant::records::TestImagePrintDTO);
DORVANT_RECORD_CODEC(dorvant::records::TestUsbImagePrintDTO);
DORVANT_RECORD_CODEC(dorvant::records::PrintResult);
