#include "devices/printing/receipt_jobs.hpp"

#include <cups/cups.h>
#include <sys/stat.h>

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
    for (std::uint32_t i = 0; i < 500 * 100; ++i) logo.pixels.push_back((i / 7) % 2 == 0 ? 0 : 255);
    logo_ = logo;
    std::ofstream(dir_ / "logo.png", std::ios::binary) << encode_png(logo).value();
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
    ASSERT_EQ(labels_of(jobs), c.labels) << c.width;
    for (const auto& job : jobs) {
      EXPECT_EQ(job.required, job.label == "Receipt Text");
      if (job.label == "Logo Image") {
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
  const auto& text = jobs.at(0).bytes;
  EXPECT_TRUE(text.starts_with(std::string("\x1B\x40\x1B\x74\x11\x0A", 6)));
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
  EXPECT_EQ(png->channels, 4);
  struct Case {
    std::string file;
    std::string error_start;
  };
  std::ofstream(folder.dir() / "broken.png") << "not a picture";
  // What would hold a print worker or its memory is refused at once: a FIFO (its open waited
  // for a writer), a link to /dev/zero (read without end), a file above the bound, and a
  // header that promises 8000 x 8000 pixels.
  const auto dir = folder.dir().string() + "/";
  ASSERT_EQ(::mkfifo((folder.dir() / "pipe.png").c_str(), 0600), 0);
  fs::create_symlink("/dev/zero", folder.dir() / "zero.png");
  fs::create_symlink(folder.dir() / "logo.png", folder.dir() / "linked.png");
  std::ofstream(folder.dir() / "huge.png").close();
  fs::resize_file(folder.dir() / "huge.png", kMaxPictureBytes + 1);
  std::ofstream(folder.dir() / "bomb.png", std::ios::binary)
      << std::string("\x89PNG\r\n\x1A\n\0\0\0\x0DIHDR\0\0\x1F\x40\0\0\x1F\x40\x08\x06\0\0\0\x06\xF1\xAD\xF4", 33);
  const std::vector<Case> cases = {
      {"missing.png", "Failed to open image: No such file or directory"},
      {"logo.txt", "Failed to decode image: "},
      {"broken.png", "Failed to decode image: "},
      {"pipe.png", "Failed to open image: " + dir + "pipe.png is not a regular file"},
      {"zero.png", "Failed to open image: " + dir + "zero.png is a symbolic link"},
      {"linked.png", "Failed to open image: " + dir + "linked.png is a symbolic link"},
      {"huge.png", "Failed to open image: " + dir + "huge.png is larger than 16777216 bytes"},
      {"bomb.png", "Failed to decode image: 8000x8000 pixels are more than 40000000"},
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
  if (saved_tz)
    ::setenv("TZ", kept.c_str(), 1);
  else
    ::unsetenv("TZ");

  const std::string rule = std::string(32, '-') + "\n";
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
  EXPECT_EQ(system_printer_receipt(sample_order(), config, nullptr, kOrderId, "58mm").error().text(),
            "Receipt template not found");
  config.receipt_template_80mm = "58mm only";
  EXPECT_FALSE(system_printer_receipt(sample_order(), config, nullptr, kOrderId, "58mm"));

  config.receipt_template_58mm = "{{items}}";
  config.logo_path = (folder.dir() / "logo.png").string();
  config.qr_code_url = "https://q.example/{{order_id}}";
  const auto bytes = system_printer_receipt(sample_order(), config, nullptr, kOrderId, "58mm");
  ASSERT_TRUE(bytes);
  const auto logo = image_to_escpos_raster(folder.logo(), 384).value();
  const auto qr = image_to_escpos_raster(qr_code_image(std::string("https://q.example/") + kOrderId).value(), 384);
  const auto text = format_system_receipt_item(sample_order().items.at(0), 1);
  const std::string expected = std::string("\x1B\x40\x1B\x61\x01", 5) + logo + "\n" + std::string("\x1B\x61\x00", 3) +
                               text + "\n" + "\x1B\x61\x01" + qr.value() + "\n\n\n\n\x1D\x56" + std::string(1, '\0');
  EXPECT_EQ(*bytes, expected);
  EXPECT_NE(bytes->find("Аи-92"), std::string::npos);  // UTF-8, as given
}

// Printer commands inside a product name, the company name and the footer reach no ESC/POS
// path: each of their control bytes prints as a blank, while the receipt's own commands stay.
TEST(ReceiptJobs, CommandsInsideDataNeverReachThePrinter) {
  struct InjectedCommand {
    std::string what;
    std::string bytes;
  };
  const std::vector<InjectedCommand> commands = {
      {"drawer kick", std::string("\x1B\x70\x00\x19", 4)},
      {"cut", std::string("\x1D\x56\x00", 3)},
      {"reset", std::string("\x1B\x40", 2)},
      {"code page 437", std::string("\x1B\x74\x00", 3)},
      {"line feed, tab and DEL", std::string("\n\t\x7F", 3)},
  };
  // The three streams of one order and configuration.
  struct Streams {
    std::string text_job, system, serial;
  };
  auto streams_of = [](const std::string& product, const std::string& company, const std::string& footer) {
    auto order = sample_order();
    order.items.at(0).product->name = product;
    records::DeviceConfigEntity config;
    config.company_name = company;
    config.receipt_footer = footer;
    Streams out;
    out.text_job = receipt_jobs(order, config, nullptr, kOrderId, "80mm").at(0).bytes;  // the built-in template
    config.receipt_template_80mm = "{{company_name}}\n{{items}}\n{{footer_message}}";
    out.system = system_printer_receipt(order, config, nullptr, kOrderId, "80mm").value();
    out.serial = serial_printer_receipt(order, config, kOrderId, "80mm");
    return out;
  };
  auto count = [](const std::string& haystack, const std::string& needle) {
    std::size_t n = 0;
    for (auto at = haystack.find(needle); at != std::string::npos; at = haystack.find(needle, at + 1)) ++n;
    return n;
  };
  const auto plain = streams_of("Аи-92", "АЗС", "Спасибо");
  for (const auto& c : commands) {
    SCOPED_TRACE(c.what);
    const auto hostile = streams_of("Аи" + c.bytes + "-92", "АЗС" + c.bytes, c.bytes + "Спасибо");
    std::string blank = c.bytes;  // each control byte a blank, the printable ones kept
    for (auto& byte : blank) {
      if (static_cast<unsigned char>(byte) < 0x20 || byte == 0x7F) byte = ' ';
    }
    const auto blanked = streams_of("Аи" + blank + "-92", "АЗС" + blank, blank + "Спасибо");
    const std::pair<const std::string*, const std::string*> paths[] = {
        {&hostile.text_job, &plain.text_job}, {&hostile.system, &plain.system}, {&hostile.serial, &plain.serial}};
    const std::string* blanked_paths[] = {&blanked.text_job, &blanked.system, &blanked.serial};
    for (std::size_t i = 0; i < 3; ++i) {
      EXPECT_EQ(*paths[i].first, *blanked_paths[i]) << "path " << i;
      EXPECT_EQ(count(*paths[i].first, c.bytes), count(*paths[i].second, c.bytes)) << "path " << i;
    }
  }
  // The receipts' own commands are still there.
  EXPECT_TRUE(plain.text_job.starts_with(std::string("\x1B\x40\x1B\x74\x11", 5)));
  EXPECT_TRUE(plain.system.starts_with(std::string("\x1B\x40\x1B\x61\x01", 5)));
  EXPECT_TRUE(plain.serial.starts_with(std::string("\x1B\x40\x1B\x74\x11", 5)));
  EXPECT_TRUE(plain.system.ends_with(escpos_full_cut()));
  EXPECT_TRUE(plain.serial.ends_with(escpos_full_cut()));
  EXPECT_NE(plain.serial.find(std::string("\x1B\x45\x01", 3) + encode_cp866("АЗС") + "\n"), std::string::npos);
}

// The whole receipt through a real CUPS raw queue: the printer receives exactly the jobs' bytes.
TEST(ReceiptJobs, ReachARawCupsQueueInOrder) {
  std::string why;
  auto cups = fakes::CupsScheduler::start(&why);
  if (!cups) GTEST_SKIP() << "no CUPS scheduler here: " << why;
  cups->add_capture_queue("till", true);
  cupsSetServer(nullptr);  // libcups keeps the server of an earlier test's scheduler per thread
  LogoFolder folder;
  records::DeviceConfigEntity config;
  config.logo_path = (folder.dir() / "logo.png").string();
  config.qr_code_url = "https://station.example/r/{{order_id}}";
  const auto jobs = receipt_jobs(sample_order(), config, nullptr, kOrderId, "58mm");
  std::string expected;
  for (const auto& j : jobs) expected += j.bytes;

  auto backend = make_cups_backend();
  auto sent = send_print_jobs(*backend, "", jobs, folder.dir());
  ASSERT_TRUE(sent) << sent.error().text();
  EXPECT_EQ(cups->captured("till", expected.size()), expected);
}

}  // namespace
}  // namespace dorvant::printing
