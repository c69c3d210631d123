/*
 * Checks receipts in two stages: pdf_receipt_lines fills a template from an order and yields text
 * lines, and render_pdf_receipt turns lines into PDF bytes. The first stage is compared with
 * literal strings. For the second, the bytes are written into a temporary folder, and command-line
 * tools read text, page size, word positions and the QR code back out of them. Those rendering
 * tests skip when the tool probe prints nothing.
 */
#include "devices/printing/pdf_receipt.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

#include "records/device_config_entity.hpp"
#include "records/order_records.hpp"
#include "records/user_records.hpp"
#include "devices/printing/escpos_raster.hpp"
#include "devices/printing/qr_image.hpp"

namespace dorvant::printing {
namespace {

namespace fs = std::filesystem;
using types::Decimal;

// The text receipt shows just the last eight characters, c2d3e4f5, while the QR code carries the
// whole id.
constexpr const char* kPdfOrderId = "5d0c9a1e-2b3f-4c5d-8e9f-a0b1c2d3e4f5";

// Two equal lines of 2.5 x 12000 = 30000 add up to 60000, and their discounts of 100 each to 200.
// No customer or payment is set, so the fallback texts appear. 09:30 UTC prints as 14:30 under the
// Tashkent zone (UTC+5).
records::OrderEntity pdf_order() {
  records::OrderEntity order;
  order.id = kPdfOrderId;
  order.d_created = types::UtcTime::from_date_time(*types::CalendarDate::from_ymd(2026, 3, 1), 9, 30, 0).value();
  for (const char* name : {"Аи-92 Премиум", "Масло моторное"}) {
    records::OrderItemEntity line;
    records::ProductEntity product;
    product.name = name;
    product.unit = records::UnitEntity{};
    product.unit->short_name = "л";
    line.product = product;
    line.count = Decimal::parse_plain("2.5").value();
    line.price = Decimal::parse_plain("12000").value();
    line.discount = Decimal::parse_plain("100").value();
    line.cost = Decimal::parse_plain("30000").value();
    order.items.push_back(line);
  }
  order.summ = Decimal::parse_plain("60000").value();
  return order;
}

// A private folder for the files the PDF tools read and write.
class PdfFolder {
 public:
  PdfFolder() {
    // mkdtemp overwrites the six X characters in place, so the pattern has to be a writable
    // string.
    std::string pattern = (fs::temp_directory_path() / "pdf-receipt-XXXXXX").string();
    dir_ = ::mkdtemp(pattern.data());
  }
  ~PdfFolder() {
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    std::error_code ignored;
    fs::remove_all(dir_, ignored);
  }
  fs::path write(const std::string& name, const std::string& bytes) const {
    // The temporary stream is destroyed at the end of this statement, which flushes and closes the
    // file before a tool opens it.
    std::ofstream(dir_ / name, std::ios::binary) << bytes;
    return dir_ / name;
  }
  // The standard output of a shell command; empty when the tool is missing.
  static std::string run(const std::string& command) {
    std::string out;
    if (std::FILE* pipe = ::popen((command + " 2>/dev/null").c_str(), "r")) {
      char buf[4096];
      // Appending by count keeps NUL bytes in the output; a read of 0 bytes ends the loop.
      for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, pipe)) > 0;) out.append(buf, n);
      ::pclose(pipe);
    }
    return out;
  }
  const fs::path& dir() const { return dir_; }

 private:
  fs::path dir_;
};

bool pdf_tools_present() { return !PdfFolder::run("command -v pdftotext pdftoppm zbarimg").empty(); }

TEST(PdfReceipt, TemplateLinesAndTheirFilter) {
  const char* saved_tz = std::getenv("TZ");
  // Copied because setenv may invalidate the pointer getenv returned; afterwards saved_tz only
  // tells whether TZ was set at all.
  const std::string kept_tz = saved_tz ? saved_tz : "";
  ::setenv("TZ", "Asia/Tashkent", 1);
  records::DeviceConfigEntity config;
  config.company_name = "АЗС №1";
  config.receipt_template_80mm =
      "{{logo}}\n{{company_name}}\r\nТел: {{company_phone}}\n\n====\n----\n   \nЧек {{order_id}} {{date}} {{time}}\n"
      "Кассир: {{cashier_name}}\nКлиент: {{customer_name}}\n{{items}}\nСумма: {{subtotal}} скидка {{discount}}\n"
      "{{payment_details}}\n{{shop_name}}\n{{qr_code}}\n{{qr_code_url}}\nИтого:";
  const auto lines = pdf_receipt_lines(pdf_order(), config, nullptr, kPdfOrderId, "80mm");
  // The zone is restored before the first assertion, since a failing ASSERT returns at once and
  // would leave Tashkent time to later tests.
  if (saved_tz)
    ::setenv("TZ", kept_tz.c_str(), 1);
  else
    ::unsetenv("TZ");
  ASSERT_TRUE(lines) << lines.error().text();
  // Gone are the logo and QR placeholder lines, blank lines, and labels with nothing after the
  // colon, such as the phone line and the closing "Итого:". Separators stay, and an unknown
  // placeholder such as {{shop_name}} is printed as it stands. The null cashier becomes "Unknown".
  const std::vector<std::string> expected = {
      "АЗС №1",
      "====",
      "----",
      "Чек c2d3e4f5 2026-03-01 14:30:00",
      "Кассир: Unknown",
      "Клиент: -",
      "1. Аи-92 Премиум 2.5 л x 12000 = 30000",
      "2. Масло моторное 2.5 л x 12000 = 30000",
      "Сумма: 60000 скидка 200",
      "Нет платежей",
      "{{shop_name}}",
  };
  EXPECT_EQ(*lines, expected);

  // Must run before the 58 mm template is assigned below: the missing template is what produces
  // this error.
  EXPECT_EQ(pdf_receipt_lines(pdf_order(), config, nullptr, kPdfOrderId, "58mm").error().text(),
            "Receipt template not found");
  records::UserEntity cashier;
  cashier.full_name = "Иванов И.";
  config.receipt_template_58mm = "{{cashier_name}}";
  EXPECT_EQ(*pdf_receipt_lines(pdf_order(), config, &cashier, kPdfOrderId, "58mm"),
            std::vector<std::string>{"Иванов И."});
}

TEST(PdfReceipt, RendersCyrillicTextTheLogoAndTheFullOrderIdQr) {
  if (!pdf_tools_present()) GTEST_SKIP() << "pdftotext, pdftoppm or zbarimg missing";
  PdfFolder folder;
  // One grey channel, so the buffer holds exactly 400 x 100 bytes.
  PixelImage logo{.width = 400, .height = 100, .channels = 1, .pixels = std::vector<std::uint8_t>(400 * 100, 0)};
  records::DeviceConfigEntity config;
  config.logo_path = folder.write("logo.png", encode_png(logo).value()).string();
  config.qr_code_url = "https://station.example/r/{{order_id}}";
  config.receipt_template_80mm = "{{company_name}}\n{{items}}\nИтого: {{total}}";
  // Ё and № lie outside the contiguous А-я range of Unicode, so a font subset or mapping limited
  // to that range would fail here.
  config.company_name = "Ёж и №";
  const auto lines = pdf_receipt_lines(pdf_order(), config, nullptr, kPdfOrderId, "80mm");
  ASSERT_TRUE(lines);
  const auto pdf = render_pdf_receipt(*lines, config, kPdfOrderId, "80mm");
  ASSERT_TRUE(pdf) << pdf.error().text();
  ASSERT_TRUE(pdf->starts_with("%PDF-"));
  const auto file = folder.write("receipt.pdf", *pdf);

  const auto text = PdfFolder::run("pdftotext -layout " + file.string() + " -");
  for (const char* wanted : {"Ёж и №", "Аи-92 Премиум", "Масло моторное", "Итого: 60000"}) {
    EXPECT_NE(text.find(wanted), std::string::npos) << wanted << " in\n" << text;
  }
  // 80 x 300 mm in points.
  EXPECT_NE(PdfFolder::run("pdfinfo " + file.string()).find("226.772 x 850.394 pts"), std::string::npos);

  // The page as a picture: the QR code under the text decodes to the full order id.
  PdfFolder::run("pdftoppm -r 300 -gray -png -singlefile " + file.string() + " " + (folder.dir() / "page").string());
  // The -singlefile option leaves the page number out of the name, so the picture is exactly
  // page.png.
  const auto decoded = PdfFolder::run("zbarimg --quiet --raw " + (folder.dir() / "page.png").string());
  // zbarimg ends each decoded symbol with a newline, hence the "\n"; a second code on the page
  // would also break the equality.
  EXPECT_EQ(decoded, std::string("https://station.example/r/") + kPdfOrderId + "\n");
}

TEST(PdfReceipt, LinesBelowTheLowestBaselineAreCutOff) {
  if (!pdf_tools_present()) GTEST_SKIP() << "pdftotext missing";
  PdfFolder folder;
  std::vector<std::string> lines;
  for (int i = 0; i < 70; ++i) lines.push_back("line " + std::to_string(i) + " end");
  records::DeviceConfigEntity config;
  const auto pdf = render_pdf_receipt(lines, config, kPdfOrderId, "58mm");
  ASSERT_TRUE(pdf);
  const auto text = PdfFolder::run("pdftotext " + folder.write("long.pdf", *pdf).string() + " -");
  EXPECT_NE(text.find("line 0 end"), std::string::npos);
  EXPECT_NE(text.find("line 67 end"), std::string::npos);  // baseline 22 mm
  EXPECT_EQ(text.find("line 68 end"), std::string::npos);  // would be 18 mm
}

// One word of the page as pdftotext -bbox-layout places it, in points from the top-left corner.
struct PdfWord {
  double x_min = 0;
  double x_max = 0;
  // Here y grows downwards, so this is the bottom of the word's box. It stands in for the baseline
  // when line distances are measured.
  double y_max = 0;
  std::string text;
};

// The words of the page, line by line in reading order.
std::vector<std::vector<PdfWord>> pdf_word_lines(const std::string& layout_html) {
  // [\s\S] also matches newlines, which "." does not, and the lazy *? stops at the first closing
  // tag instead of swallowing several lines.
  static const std::regex line_re("<line[^>]*>([\\s\\S]*?)</line>");
  // The four groups follow the member order of PdfWord, which is filled by position; yMin is
  // matched but not captured. Text is taken as written, with HTML entities left undecoded.
  static const std::regex word_re(
      "<word xMin=\"([0-9.]+)\" yMin=\"[0-9.]+\" xMax=\"([0-9.]+)\" yMax=\"([0-9.]+)\">([^<]*)</word>");
  std::vector<std::vector<PdfWord>> out;
  for (std::sregex_iterator l(layout_html.begin(), layout_html.end(), line_re), end; l != end; ++l) {
    // A named copy, because the word iterator keeps pointing into the string it searches.
    const std::string body = (*l)[1];
    // A line without matching words still adds an empty entry, which the wrapping test rejects.
    auto& words = out.emplace_back();
    for (std::sregex_iterator w(body.begin(), body.end(), word_re); w != end; ++w)
      words.push_back({std::stod((*w)[1]), std::stod((*w)[2]), std::stod((*w)[3]), (*w)[4]});
  }
  return out;
}

// Wrapping may turn a blank into a line break, so blanks are dropped before comparing. Removing
// the space byte cannot damage Cyrillic letters, as UTF-8 never uses it inside a longer character.
std::string pdf_text_without_blanks(std::string text) {
  std::erase(text, ' ');
  return text;
}

TEST(PdfReceipt, LongLinesWrapInsideThePaperKeepingEveryLetter) {
  if (!pdf_tools_present()) GTEST_SKIP() << "pdftotext missing";
  // Points per millimetre: 58 mm is about 164.4 pt and 80 mm about 226.8 pt.
  constexpr double kMm = 72.0 / 25.4;
  // The first two can break at blanks, the third has none and must be broken inside the word, and
  // the last fits on one line.
  const std::vector<std::string> lines = {
      "1. Дизельное топливо зимнее класса К5 с присадкой для низких температур 40 л x 12000 = 480000",
      "2. Антифриз-концентрат «Северное сияние» для систем охлаждения грузовиков 5 л x 95000 = 475000",
      "ОченьДлинноеНазваниеТовараБезЕдиногоПробелаКотороеНеПомещаетсяВСтроку",
      "Итого: 955000",
  };
  records::DeviceConfigEntity config;
  for (const char* paper : {"58mm", "80mm"}) {
    SCOPED_TRACE(paper);
    const double width_pt = (std::string(paper) == "58mm" ? 58 : 80) * kMm;
    PdfFolder folder;
    const auto pdf = render_pdf_receipt(lines, config, kPdfOrderId, paper);
    ASSERT_TRUE(pdf) << pdf.error().text();
    const auto html = PdfFolder::run("pdftotext -bbox-layout " + folder.write("wrap.pdf", *pdf).string() + " -");
    const auto page = pdf_word_lines(html);
    // Three long lines at two rows each plus the short one make at least 7, which is more than 4 +
    // 2.
    ASSERT_GT(page.size(), lines.size() + 2) << html;  // every long line took two lines or more

    std::string read_back;
    double previous_baseline = 0;
    for (const auto& words : page) {
      ASSERT_FALSE(words.empty());
      // Inside the margins of 3 mm on either side.
      EXPECT_GE(words.front().x_min, 3 * kMm - 0.5) << words.front().text;
      EXPECT_LE(words.back().x_max, width_pt - 3 * kMm + 0.5) << words.back().text;
      // One line step (4 mm) below the line before.
      if (previous_baseline > 0) {
        // 4 mm is about 11.34 pt, and the check holds across wrapped rows as well as between
        // separate receipt lines.
        EXPECT_NEAR(words.front().y_max - previous_baseline, 4 * kMm, 0.5);
      }
      // The starting value 0 means no line has been seen yet, so the first one is not measured.
      previous_baseline = words.front().y_max;
      for (const auto& w : words) read_back += w.text;
    }
    // Every letter in its order, and no hyphen added where a word was broken.
    std::string expected;
    for (const auto& line : lines) expected += pdf_text_without_blanks(line);
    EXPECT_EQ(read_back, expected);
  }
}

}  // namespace
}  // namespace dorvant::printing
