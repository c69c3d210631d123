/*
 * Tests how label sizes are read from text and how a label is drawn and printed, with a
 * LabelPrinter double in place of a real one. Printing asks the printer whether it is ready,
 * writes a picture into the given folder and hands over a job; the picture is removed after
 * success and kept when the job fails. The double decodes the picture during the job, since it may
 * be gone afterwards. Failure cases check the exact error and that no job was sent when the
 * printer or the drawing says no.
 */
#include "usecases/catalogue/product_label_usecases.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "shared/barcode/raster.hpp"
#include "support/scoped_env.hpp"

namespace dorvant::usecases {
namespace {

namespace fs = std::filesystem;

// The barcode is a valid EAN-13: its first twelve digits give a weighted sum of 89, and the check
// digit 1 brings it to 90. Only what a test changes should therefore cause a refusal.
records::PrintProductLabelDTO label_args(std::string width = "58mm", std::string height = "30mm") {
  records::PrintProductLabelDTO dto;
  dto.printer_name = "Label 'X'";
  dto.product_name = "Milk";
  dto.barcode = "4006381333931";
  dto.price = 12000;
  dto.unit = "pcs";
  dto.label_width = std::move(width);
  dto.label_height = std::move(height);
  return dto;
}

// A printer that records its jobs and what the picture was while it printed.
class RecordingPrinter final : public LabelPrinter {
 public:
  // answer is what print_label reports; left out, it is a success. The separate member ready is
  // the reply of check_printer, so a test can fail either step alone.
  explicit RecordingPrinter(types::Result<void> answer = {}) : answer_(std::move(answer)) {}
  types::Result<void> check_printer(const std::string& printer_name) override {
    checked.push_back(printer_name);
    return ready;
  }
  // The job is recorded before the answer is looked at, so failed jobs show up too. A picture that
  // cannot be decoded is noted as 0 by 0, and jobs and sizes grow together, so one index fits
  // both.
  types::Result<std::optional<std::string>> print_label(const LabelJob& job) override {
    jobs.push_back(job);
    std::ifstream in(job.picture, std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    auto image = barcode::decode_png_rgba(bytes.str());
    sizes.emplace_back(image ? image->width : 0, image ? image->height : 0);
    if (!answer_) return std::unexpected(answer_.error());
    return std::optional<std::string>();
  }
  types::Result<void> ready;
  std::vector<std::string> checked;
  std::vector<LabelJob> jobs;
  std::vector<std::pair<std::uint32_t, std::uint32_t>> sizes;

 private:
  types::Result<void> answer_;
};

TEST(ProductLabelPrint, SizesComeFromTheMillimetreTexts) {
  struct Case {
    std::string width, height;
    std::uint32_t width_mm, height_mm;
  };
  // Text without a number falls back to 58 by 30, and so does 4294967296, one more than 32 bits
  // can hold. Fractions are cut, 58.5 to 58. A zero is kept, not replaced, so the range has to be
  // checked later, at drawing.
  const std::vector<Case> cases = {
      {"58", "30", 58, 30},     {"58mm", "30mm", 58, 30}, {" 58 mm ", " 30 mm", 58, 30},
      {"58mmmm", "25", 58, 25}, {"40mm", "25mm", 40, 25}, {"58.5", "30.5", 58, 30},
      {"-58", "-30", 58, 30},   {"abc", "", 58, 30},      {"4294967296", "4294967296", 58, 30},
      {"80mm", "40mm", 80, 40}, {"0", "0", 0, 0},
  };
  for (const auto& c : cases) {
    const auto content = product_label_content(label_args(c.width, c.height));
    EXPECT_EQ(content.label_width_mm, c.width_mm) << c.width;
    EXPECT_EQ(content.label_height_mm, c.height_mm) << c.height;
  }
  // Millimetres become hundredths of an inch: 58 / 25.4 * 100 is 228.3, giving 228, and 40 gives
  // 157.5 less a little, hence 157.
  const std::vector<std::pair<std::uint32_t, std::int32_t>> paper = {{58, 228}, {30, 118}, {40, 157}, {25, 98}};
  for (const auto& [mm, hundredths] : paper) EXPECT_EQ(label_paper_hundredths(mm), hundredths) << mm;
}

TEST(ProductLabelPrint, ThePictureGoesToThePrinterAndIsRemovedAfterwards) {
  dorvant::testing::TempDir dir;
  RecordingPrinter printer;
  auto dto = label_args("40mm", "25mm");
  // Three labels are asked for, yet exactly one job is expected below.
  dto.quantity = 3;
  const auto reply = print_product_label(dto, dir.path(), &printer);
  ASSERT_TRUE(reply) << reply.error().text();
  EXPECT_TRUE(reply->success);
  EXPECT_EQ(reply->message, "Label printed for 'Milk'");
  ASSERT_EQ(printer.jobs.size(), 1u);
  EXPECT_EQ(printer.jobs[0].printer_name, "Label 'X'");
  EXPECT_EQ(printer.jobs[0].width_mm, 40u);
  EXPECT_EQ(printer.jobs[0].height_mm, 25u);
  EXPECT_EQ(printer.jobs[0].picture.parent_path(), dir.path());
  // 40 by 25 mm comes out slightly under 8 pixels per millimetre, where 8 would give 320 by 200.
  EXPECT_EQ(printer.sizes[0], (std::pair<std::uint32_t, std::uint32_t>{319, 199}));
  EXPECT_FALSE(fs::exists(printer.jobs[0].picture));
}

TEST(ProductLabelPrint, FailuresAreAnsweredAndThePictureKept) {
  dorvant::testing::TempDir dir;
  // The readiness check still succeeds; only the job itself fails, so the picture has already been
  // drawn and stays.
  RecordingPrinter failing(std::unexpected(types::AppError::General("Print failed: no such printer")));
  const auto refused = print_product_label(label_args(), dir.path(), &failing);
  ASSERT_FALSE(refused);
  EXPECT_EQ(types::fmt_app_error(refused.error()), "general_error.Print failed: no such printer");
  ASSERT_EQ(failing.jobs.size(), 1u);
  EXPECT_TRUE(fs::exists(failing.jobs[0].picture));

  // No printer set up, or none for the job: nothing is reported as printed and nothing is
  // drawn, so calls never fill the folder with pictures.
  const dorvant::testing::TempDir empty;
  RecordingPrinter no_default;
  no_default.ready = std::unexpected(no_label_printer_error());
  // The casts give both list entries one pointer type. A null printer must end in the same error
  // as one whose check fails, and only the second is recorded, hence three names in checked after
  // six calls.
  for (LabelPrinter* printer : {static_cast<LabelPrinter*>(nullptr), static_cast<LabelPrinter*>(&no_default)}) {
    for (int call = 0; call < 3; ++call) {
      const auto unprinted = print_product_label(label_args(), empty.path(), printer);
      ASSERT_FALSE(unprinted);
      EXPECT_EQ(types::fmt_app_error(unprinted.error()), "general_error.No label printer is set up");
    }
  }
  EXPECT_TRUE(no_default.jobs.empty());
  EXPECT_EQ(no_default.checked, (std::vector<std::string>(3, "Label 'X'")));
  // Needs a folder of its own, because dir still holds the picture kept by the failed job above.
  EXPECT_TRUE(fs::is_empty(empty.path()));

  // The drawing's own refusals reach the caller as they are; no printer is asked.
  RecordingPrinter unused;
  // 500 is read without trouble and stopped by the drawing's range of 15 to 120; the 30 in the
  // message is the default height.
  auto bad = label_args("500mm");
  const auto too_wide = print_product_label(bad, dir.path(), &unused);
  ASSERT_FALSE(too_wide);
  EXPECT_EQ(types::fmt_app_error(too_wide.error()),
            "general_error.Label size out of range: 500x30 mm (width 15 to 120 mm, height 10 to 300 mm)");
  bad = label_args();
  // Not an EAN number; the error text shows that it is tried as Codabar.
  bad.barcode = "abc";
  const auto codabar = print_product_label(bad, dir.path(), &unused);
  ASSERT_FALSE(codabar);
  EXPECT_EQ(codabar.error().text(), "Failed to create Codabar barcode: Barcode data is invalid");
  EXPECT_TRUE(unused.jobs.empty());
}

}  // namespace
}  // namespace dorvant::usecases
