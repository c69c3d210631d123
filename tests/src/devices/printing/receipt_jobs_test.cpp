/*
 * Builds receipts for one sample order by three routes and compares the printer bytes. The first
 * route makes separate jobs for logo, text, QR code and cut; the serial and system routes each
 * return a single byte string. Expected rasters are made with the same picture helpers, so these
 * tests check the choice of content, its order and its width rather than the raster format. The
 * last test sends the separate jobs through a real CUPS queue and compares what arrives.
 */
#include "devices/printing/receipt_jobs.hpp"

#include <cups/cups.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "records/device_config_entity.hpp"
#include "records/order_records.hpp"
#include "fakes/cups_scheduler.hpp"
#include "devices/printing/print_backend.hpp"
#include "devices/printing/print_helpers.hpp"
#include "devices/printing/qr_image.hpp"
#include "devices/printing/receipt_text.hpp"

namespace dorvant::printing {
namespace {

namespace fs = std::filesystem;
using types::Decimal;

constexpr const char* kOrderId = "0b8f6a52-1c2d-4e5f-9a7b-3c4d5e6f7a8b";

// One line of 10 x 12500 = 125000, with the order total and the single payment set to the same
// sum. The creation time is 09:30 UTC, which matters where a receipt prints local time.
records::OrderEntity sample_order() {
  records::OrderEntity order;
  order.id = kOrderId;
  order.d_created = types::UtcTime::from_date_time(*types::CalendarDate::from_ymd(2026, 3, 1), 9, 30, 0).value();
  records::OrderItemEntity line;
  records::ProductEntity product;
  product.name = "Аи-92";
  line.product = product;
  line.count = Decimal::parse_plain("10").value();
  line.price = Decimal::parse_plain("12500").value();
  line.cost = Decimal::parse_plain("125000").value();
  order.items.push_back(line);
  order.summ = line.cost;
  records::PaymentEntity cash;
  cash.summ = line.cost;
  order.payments.push_back(cash);
  return order;
}

// A private folder with a logo picture of 500 x 100 grey stripes.
class LogoFolder {
 public:
  LogoFolder() {
    std::string pattern = (fs::temp_directory_path() / "receipt-jobs-XXXXXX").string();
    dir_ = ::mkdtemp(pattern.data());
    PixelImage logo{.width = 500, .height = 100, .channels = 1, .pixels = {}};
    // The stripes are 7 pixels wide and run on from row to row. Since 500 is no multiple of 14,
    // each row starts 10 pixels further into the pattern, so rows that are mixed up or shifted
    // would change the raster.
    for (std::uint32_t i = 0; i < 500 * 100; ++i) logo.pixels.push_back((i / 7) % 2 == 0 ? 0 : 255);
    logo_ = logo;
    std::ofstream(dir_ / "logo.png", std::ios::binary) << encode_png(logo).value();
    // The same PNG bytes under another extension: if this file is refused, only its name can be
    // the reason.
    std::ofstream(dir_ / "logo.txt", std::ios::binary) << encode_png(logo).value();
  }
  ~LogoFolder() {
    std::error_code ignored;
    fs::remove_all(dir_, ignored);
  }
  const fs::path& dir() const { return dir_; }
  const PixelImage& logo() const { return logo_; }

 private:
  fs::path dir_;
  PixelImage logo_;
};

std::vector<std::string> labels_of(const std::vector<PrintJob>& jobs) {
  std::vector<std::string> labels;
  for (const auto& j : jobs) labels.push_back(j.label);
  return labels;
}

TEST(ReceiptJobs, JobsPerConfigurationAndPaper) {
  LogoFolder folder;
  const auto order = sample_order();
  // The placeholder occurs twice, so replacing only the first one would change the QR code and
  // fail the comparison.
  const std::string qr_address = "https://station.example/r/{{order_id}}?again={{order_id}}";
  const std::string qr_full = std::string("https://station.example/r/") + kOrderId + "?again=" + kOrderId;
  struct Case {
    std::optional<std::string> logo;
    std::optional<std::string> qr;
    std::string width;
    std::vector<std::string> labels;
    std::uint32_t logo_dots;
    std::uint32_t qr_dots;
  };
  // The logo fills the paper width, 576 or 384 dots, while the QR code is converted for 300 or
  // 200. The zeros belong to cases without such a job and are not looked at.
  const std::vector<Case> cases = {
      {std::nullopt, std::nullopt, "80mm", {"Receipt Text", "Paper Cut"}, 0, 0},
      {(folder.dir() / "logo.png").string(),
       qr_address,
       "80mm",
       {"Logo Image", "Receipt Text", "QR Code Image", "Paper Cut"},
       576,
       300},
      {(folder.dir() / "logo.png").string(),
       qr_address,
       "58mm",
       {"Logo Image", "Receipt Text", "QR Code Image", "Paper Cut"},
       384,
       200},
      // A missing logo, a picture named by the wrong extension and an empty address are left out.
      {(folder.dir() / "missing.png").string(), "", "58mm", {"Receipt Text", "Paper Cut"}, 0, 0},
      {(folder.dir() / "logo.txt").string(), std::nullopt, "58mm", {"Receipt Text", "Paper Cut"}, 0, 0},
  };
  for (const auto& c : cases) {
    records::DeviceConfigEntity config;
    config.logo_path = c.logo;
    config.qr_code_url = c.qr;
    const auto jobs = receipt_jobs(order, config, nullptr, kOrderId, c.width);
    // ASSERT, because the loop below would check the wrong jobs, or none, if the list differed.
    ASSERT_EQ(labels_of(jobs), c.labels) << c.width;
    for (const auto& job : jobs) {
      // Only the text is required, so a failed picture or cut does not stop a receipt from
      // printing.
      EXPECT_EQ(job.required, job.label == "Receipt Text");
      if (job.label == "Logo Image") {
        // The expected raster comes from the grey pixels in memory, the job's from the PNG file,
        // so reading the file back is covered as well.
        EXPECT_EQ(job.bytes, image_to_escpos_raster(folder.logo(), c.logo_dots).value());
      }
      if (job.label == "QR Code Image") {
        EXPECT_EQ(job.bytes, image_to_escpos_raster(qr_code_image(qr_full).value(), c.qr_dots).value());
      }
      if (job.label == "Paper Cut") {
        EXPECT_EQ(job.bytes, std::string("\x1D\x56\x00", 3));
      }
    }
  }
}

TEST(ReceiptJobs, TextJobOfTheBuiltInTemplate) {
  records::DeviceConfigEntity config;
  const auto jobs = receipt_jobs(sample_order(), config, nullptr, kOrderId, "80mm");
  // With no logo configured, the text is the first job.
  const auto& text = jobs.at(0).bytes;
  // The sixth byte is a line feed: the built-in template starts with an empty line, and that line
  // must survive.
  EXPECT_TRUE(text.starts_with(std::string("\x1B\x40\x1B\x74\x11\x0A", 6)));
  // The search is for the encoded name, because the job no longer holds any UTF-8 text.
  EXPECT_NE(text.find(encode_cp866("Аи-92")), std::string::npos);
  EXPECT_NE(text.find(encode_cp866("№")), std::string::npos);
  EXPECT_EQ(text.find('\r'), std::string::npos) << "CR LF goes out as LF";
}

TEST(ReceiptJobs, ImageFilesDecodeByExtension) {
  LogoFolder folder;
  auto png = load_image_file(folder.dir() / "logo.png");
  ASSERT_TRUE(png) << png.error().text();
  EXPECT_EQ(png->width, 500u);
  EXPECT_EQ(png->height, 100u);
  // The file was written with one grey channel, yet loading gives four.
  EXPECT_EQ(png->channels, 4);
  struct Case {
    std::string file;
    std::string error_start;
  };
  // The extension is right but the contents are not a picture, so this fails in decoding, unlike
  // the missing file, which fails on opening.
  std::ofstream(folder.dir() / "broken.png") << "not a picture";
  const std::vector<Case> cases = {
      {"missing.png", "Failed to open image: "},
      {"logo.txt", "Failed to decode image: "},
      {"broken.png", "Failed to decode image: "},
  };
  for (const auto& c : cases) {
    auto image = load_image_file(folder.dir() / c.file);
    ASSERT_FALSE(image) << c.file;
    EXPECT_TRUE(image.error().text().starts_with(c.error_start)) << image.error().text();
  }
}

TEST(ReceiptJobs, HtmlToTextKeepsLeadingTextAndEscapedTags) {
  struct HtmlCase {
    std::string html;
    std::string text;
  };
  // Tags have to be removed before entities are decoded, or the escaped <b> would vanish as a tag.
  // The end of a block gives a line break, an inline tag gives nothing, and empty lines disappear.
  // Script and style lose their tags but keep their contents, and a tag that is never closed takes
  // the rest of the text with it.
  const std::vector<HtmlCase> cases = {
      {"<p>Total &amp; tax</p>", "Total & tax"},
      {"<div>A</div><div>B</div>", "A\nB"},
      {"Hello<b>World</b>", "HelloWorld"},
      {"&lt;b&gt;bold&lt;/b&gt;", "<b>bold</b>"},  // an escaped tag is text
      {"&amp;lt;", "&lt;"},                        // decoded once
      {"no tags at all", "no tags at all"},
      {"  <p>  it's&nbsp;ok  </p><br><br/><br />\r\n<p> </p>x", "it's ok\nx"},
      {"<script>var a = 1;</script><style>p{}</style>line", "var a = 1;p{}line"},
      {"a<unclosed", "a"},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(html_to_text(c.html), c.text) << c.html;
}

TEST(ReceiptJobs, SerialPrinterReceiptBytes) {
  const char* saved_tz = std::getenv("TZ");
  // The value is copied because changing TZ may invalidate the pointer from getenv. Later the
  // pointer only tells whether the variable was set at all.
  const std::string kept = saved_tz ? saved_tz : "";
  ::setenv("TZ", "Asia/Tashkent", 1);
  records::DeviceConfigEntity config;
  config.company_name = "АЗС";
  config.company_phone = "71";
  config.receipt_footer = "";
  config.qr_code_url = "q/{{order_id}}";
  auto order = sample_order();
  order.client = records::ClientEntity{};
  order.client->name = "ООО Ромашка";
  const auto bytes = serial_printer_receipt(order, config, "A1", "80mm");
  // TZ is put back before the comparison, so a failed check does not leave the zone changed for
  // later tests.
  if (saved_tz)
    ::setenv("TZ", kept.c_str(), 1);
  else
    ::unsetenv("TZ");

  const std::string rule = std::string(32, '-') + "\n";
  // The order time appears as 14:30, which is 09:30 UTC in a zone five hours ahead. Text is in
  // code page 866, so the company name is the bytes 80 87 91. On this route the QR address is
  // printed as plain text with its placeholder filled in, and the rule is 32 dashes even on 80 mm
  // paper. Pieces ending in a zero byte are given a length, or that byte would be lost.
  const std::string expected = std::string("\x1B\x40\x1B\x74\x11\x1B\x61\x01\x1B\x45\x01", 11) + "\x80\x87\x91\n" +
                               std::string("\x1B\x45\x00", 3) + "Tel: 71\n" + rule + std::string("\x1B\x61\x00", 3) +
                               "Order: #A1\nDate: 2026-03-01 14:30:00\nClient: " + encode_cp866("ООО Ромашка") + "\n" +
                               rule + "1. " + encode_cp866("Аи-92") + "\n   10 x 12500 = 125000\n" + rule +
                               "\x1B\x45\x01TOTAL: 125000\n" + std::string("\x1B\x45\x00", 3) + rule +
                               "\x1B\x61\x01\n\x1B\x61\x01q/A1\n\n\n\n\x1D\x56" + std::string(1, '\0');
  EXPECT_EQ(bytes, expected);
}

TEST(ReceiptJobs, SystemPrinterReceiptIsOneUtf8Job) {
  LogoFolder folder;
  records::DeviceConfigEntity config;
  // Unlike the separate jobs, this route has no built-in template to fall back on.
  EXPECT_EQ(system_printer_receipt(sample_order(), config, nullptr, kOrderId, "58mm").error().text(),
            "Receipt template not found");
  // A template for the other paper width does not count: the receipt asked for is 58 mm.
  config.receipt_template_80mm = "58mm only";
  EXPECT_FALSE(system_printer_receipt(sample_order(), config, nullptr, kOrderId, "58mm"));

  config.receipt_template_58mm = "{{items}}";
  config.logo_path = (folder.dir() / "logo.png").string();
  config.qr_code_url = "https://q.example/{{order_id}}";
  const auto bytes = system_printer_receipt(sample_order(), config, nullptr, kOrderId, "58mm");
  ASSERT_TRUE(bytes);
  const auto logo = image_to_escpos_raster(folder.logo(), 384).value();
  // Converted for the full 384 dots, not for the 200 that the separate jobs use on this paper.
  const auto qr = image_to_escpos_raster(qr_code_image(std::string("https://q.example/") + kOrderId).value(), 384);
  const auto text = format_system_receipt_item(sample_order().items.at(0), 1);
  // The commands set alignment but select no code page, because the text stays in UTF-8. Logo and
  // QR code are centred, the text between them is aligned left, and the cut closes the same job.
  const std::string expected = std::string("\x1B\x40\x1B\x61\x01", 5) + logo + "\n" + std::string("\x1B\x61\x00", 3) +
                               text + "\n" + "\x1B\x61\x01" + qr.value() + "\n\n\n\n\x1D\x56" + std::string(1, '\0');
  EXPECT_EQ(*bytes, expected);
  EXPECT_NE(bytes->find("Аи-92"), std::string::npos);  // UTF-8, as given
}

// The whole receipt through a real CUPS raw queue: the printer receives exactly the jobs' bytes.
TEST(ReceiptJobs, ReachARawCupsQueueInOrder) {
  std::string why;
  auto cups = fakes::CupsScheduler::start(&why);
  // Without a scheduler the test is skipped with the reason, so the suite can still pass on a
  // machine that lacks CUPS.
  if (!cups) GTEST_SKIP() << "no CUPS scheduler here: " << why;
  cups->add_capture_queue("till", true);
  cupsSetServer(nullptr);  // libcups keeps the server of an earlier test's scheduler per thread
  LogoFolder folder;
  records::DeviceConfigEntity config;
  config.logo_path = (folder.dir() / "logo.png").string();
  config.qr_code_url = "https://station.example/r/{{order_id}}";
  const auto jobs = receipt_jobs(sample_order(), config, nullptr, kOrderId, "58mm");
  // The expected stream is the jobs' bytes joined with nothing between them; a banner, a filter or
  // a changed order in the queue would make it differ.
  std::string expected;
  for (const auto& j : jobs) expected += j.bytes;

  auto backend = make_cups_backend();
  // The printer name is empty, and the jobs are expected in "till", the one queue added here. The
  // logo folder also serves as the spool folder; mkdtemp made it accessible to its owner only.
  auto sent = send_print_jobs(*backend, "", jobs, folder.dir());
  ASSERT_TRUE(sent) << sent.error().text();
  EXPECT_EQ(cups->captured("till", expected.size()), expected);
}

}  // namespace
}  // namespace dorvant::printing
