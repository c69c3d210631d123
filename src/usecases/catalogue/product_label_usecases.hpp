#pragma once
// Printing a product label: the picture is drawn (shared/barcode/product_label.hpp) into a
// folder and handed to the label printer that the station registered.
//
//   auto printer = app.state.try_get<usecases::LabelPrinter>();   // null: none set up
//   auto reply = usecases::print_product_label(dto, std::filesystem::temp_directory_path(), printer.get());
//
// The label size comes from the texts "58", "58mm", " 58 mm " (whole millimetres); a text that
// is no such number gives 58 x 30 mm. A printer backend implements `LabelPrinter`. Without one,
// or when it has no printer for the job, the call fails with "No label printer is set up" before
// anything is drawn: no picture is left behind, and nothing is reported as printed that was not.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "records/print_records.hpp"
#include "shared/barcode/product_label.hpp"
#include "shared/types/app_error.hpp"

namespace dorvant::usecases {

struct LabelJob {
  std::string printer_name;
  std::filesystem::path picture;  // PNG, 203 dpi
  std::uint32_t width_mm = 0;
  std::uint32_t height_mm = 0;
  std::string product_name;  // the words for the operator
};

// The seam to the label printers.
class LabelPrinter {
 public:
  virtual ~LabelPrinter() = default;
  // Prints the picture stretched over one label of the job's size. Returns once the printing
  // system no longer needs the file (the caller then deletes it): none when the label went to
  // print, or the words for the operator when the printing system holds it (a stopped queue,
  // where it prints once the printer is started again). A failure is the error to answer, as it
  // stands.
  virtual types::Result<std::optional<std::string>> print_label(const LabelJob& job) = 0;
  // Whether a label for `printer_name` ("" = the default printer) has a printer to go to; the
  // error to answer when not. Asked before the picture is drawn.
  virtual types::Result<void> check_printer(const std::string& printer_name) {
    (void)printer_name;
    return {};
  }
};

// The answer when no label printer can take the job.
types::AppError no_label_printer_error();

// The label drawn for the print arguments: name, barcode, price, quantity and the size in
// millimetres (58 x 30 when the texts are no numbers).
barcode::ProductLabelContent product_label_content(const records::PrintProductLabelDTO& dto);

// Paper size in hundredths of an inch: mm / 25.4 x 100, rounded half away from zero.
std::int32_t label_paper_hundredths(std::uint32_t mm);

// Draws the label into `folder` and prints it with `printer`; the picture is removed after a
// successful print. Success: "Label printed for '<product name>'", or the printer's words when it
// holds the label (a stopped queue: "Принтер «labels» остановлен: этикетка «<product name>» ждёт в
// очереди и напечатается, когда принтер снова включат"). Failures: without a printer
// (or when `check_printer` refuses) General "No label printer is set up", nothing drawn; the
// drawing's message as General; the printer's error unchanged, the picture kept.
types::Result<records::PrintResult> print_product_label(const records::PrintProductLabelDTO& dto,
                                                        const std::filesystem::path& folder, LabelPrinter* printer);

}  // namespace dorvant::usecases
