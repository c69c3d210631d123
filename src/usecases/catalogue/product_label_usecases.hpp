#pragma once
// Printing a product label: the picture is drawn (shared/barcode/product_label.hpp) into a
// folder and handed to the label printer that the station registered.
//
//   auto printer = app.state.try_get<usecases::LabelPrinter>();   // null: none set up
//   auto reply = usecases::print_product_label(dto, std::filesystem::temp_directory_path(), printer.get());
//
// The label size comes from the texts "58", "58mm", " 58 mm " (whole millimetres); a text that
// is no such number gives 58 x 30 mm. A printer backend implements `LabelPrinter`; without one
// the picture stays in the folder and the call fails naming it, so nothing is reported as
// printed that was not.

#include <cstdint>
#include <filesystem>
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
};

// The seam to the label printers.
class LabelPrinter {
 public:
  virtual ~LabelPrinter() = default;
  // Prints the picture stretched over one label of the job's size. Returns once the printing
  // system no longer needs the file (the caller then deletes it); a failure is the error to
  // answer, as it stands.
  virtual types::Result<void> print_label(const LabelJob& job) = 0;
};

// The label drawn for the print arguments: name, barcode, price, quantity and the size in
// millimetres (58 x 30 when the texts are no numbers).
barcode::ProductLabelContent product_label_content(const records::PrintProductLabelDTO& dto);

// Paper size in hundredths of an inch: mm / 25.4 x 100, rounded half away from zero.
std::int32_t label_paper_hundredths(std::uint32_t mm);

// Draws the label into `folder` and prints it with `printer`; the picture is removed after a
// successful print. Success: "Label printed for '<product name>'". Failures: the drawing's
// message as General, the printer's error unchanged, and without a printer General "No label
// printer is set up; the label was saved to <path>".
types::Result<records::PrintResult> print_product_label(const records::PrintProductLabelDTO& dto,
                                                        const std::filesystem::path& folder, LabelPrinter* printer);

}  // namespace dorvant::usecases
