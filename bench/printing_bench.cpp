// The pure steps of a receipt print: the text of a 30-line order, the ESC/POS raster of a
// logo and of the order's QR code, and the QR picture itself; then the whole ESC/POS receipt
// of that order with a logo file and a QR code, from the order to the job bytes written out, and
// the same receipt as a PDF page and as one picture.

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "records/order_records.hpp"
#include "records/user_records.hpp"
#include "devices/printing/escpos_raster.hpp"
#include "devices/printing/pdf_receipt.hpp"
#include "devices/printing/print_backend.hpp"
#include "devices/printing/print_helpers.hpp"
#include "devices/printing/print_spool.hpp"
#include "devices/printing/qr_image.hpp"
#include "devices/printing/receipt_image.hpp"
#include "devices/printing/receipt_jobs.hpp"
#include "devices/printing/receipt_text.hpp"
#include "records/device_config_entity.hpp"

namespace printing = dorvant::printing;
namespace records = dorvant::records;
using dorvant::types::Decimal;

namespace {

const char* kOrderId = "0f8fad5b-d9cb-469f-a165-70867728950e";

records::OrderEntity thirty_line_order() {
  records::OrderEntity order;
  for (int i = 0; i < 30; ++i) {
    records::OrderItemEntity item;
    records::ProductEntity p;
    p.name = "Товар номер " + std::to_string(i + 1);
    p.bar_code = "47800000" + std::to_string(10000 + i);
    item.product = p;
    item.count = *Decimal::parse_plain("2.000");
    item.price = *Decimal::parse_plain("12500.00");
    item.cost = *Decimal::parse_plain("25000.00");
    item.tax = *Decimal::parse_plain("2678.57");
    order.items.push_back(item);
  }
  order.summ = *Decimal::parse_plain("750000.00");
  order.tax = *Decimal::parse_plain("80357.10");
  records::PaymentEntity pay;
  pay.summ = order.summ;
  order.payments.push_back(pay);
  return order;
}

void BM_ReceiptText30Lines(benchmark::State& state) {
  const auto order = thirty_line_order();
  dorvant::records::DeviceConfigEntity config;
  config.company_name = "АЗС Дорвант";
  config.company_address = "ул. Навои, 1";
  records::UserEntity cashier;
  cashier.full_name = "Иванов И.";
  for (auto _ : state) {
    auto text =
        printing::render_receipt_text(order, config, &cashier, kOrderId, "80mm", printing::ReceiptItemForm::Escpos);
    benchmark::DoNotOptimize(printing::encode_cp866(text));
  }
}
BENCHMARK(BM_ReceiptText30Lines);

void BM_LogoRaster576(benchmark::State& state) {
  printing::PixelImage logo{1200, 400, 4, std::vector<std::uint8_t>(1200 * 400 * 4)};
  for (std::size_t i = 0; i < logo.pixels.size(); ++i) logo.pixels[i] = static_cast<std::uint8_t>(i * 37 % 251);
  for (auto _ : state) benchmark::DoNotOptimize(printing::image_to_escpos_raster(logo, 576));
}
BENCHMARK(BM_LogoRaster576);

void BM_QrRaster300(benchmark::State& state) {
  for (auto _ : state) {
    auto qr = printing::qr_code_image(kOrderId);
    benchmark::DoNotOptimize(printing::image_to_escpos_raster(*qr, 300));
  }
}
BENCHMARK(BM_QrRaster300);

// A printer device that is a file: every job's spool file is appended to it.
class FilePrinter final : public printing::PrintBackend {
 public:
  explicit FilePrinter(std::filesystem::path out) : out_(std::move(out)) {}
  dorvant::types::Result<printing::PrinterList> list_printers() override { return printing::PrinterList{}; }
  dorvant::types::Result<void> print_raw_file(std::string_view, std::string_view,
                                              const std::filesystem::path& file) override {
    std::ifstream in(file, std::ios::binary);
    std::ofstream(out_, std::ios::binary | std::ios::app) << in.rdbuf();
    return {};
  }
  dorvant::types::Result<void> print_document_file(std::string_view printer, std::string_view name,
                                                   const std::filesystem::path& file,
                                                   const printing::DocumentFormat&) override {
    return print_raw_file(printer, name, file);
  }

 private:
  std::filesystem::path out_;
};

// A private folder with a 600 x 200 logo, and the configuration of the benchmarked receipts.
struct ReceiptBench {
  ReceiptBench() {
    std::string pattern = (std::filesystem::temp_directory_path() / "bench-print-XXXXXX").string();
    dir = ::mkdtemp(pattern.data());
    printing::PixelImage logo{600, 200, 1, std::vector<std::uint8_t>(600 * 200)};
    for (std::size_t i = 0; i < logo.pixels.size(); ++i) logo.pixels[i] = static_cast<std::uint8_t>(i * 37 % 251);
    std::ofstream(dir / "logo.png", std::ios::binary) << *dorvant::barcode::encode_png(logo);
    config.company_name = "АЗС Дорвант";
    config.logo_path = (dir / "logo.png").string();
    config.qr_code_url = "https://station.example/receipt/{{order_id}}";
    config.receipt_template_80mm = printing::builtin_receipt_template(printing::Paper::mm80);
    cashier.full_name = "Иванов И.";
  }
  ~ReceiptBench() { std::filesystem::remove_all(dir); }
  std::filesystem::path dir;
  records::OrderEntity order = thirty_line_order();
  records::DeviceConfigEntity config;
  records::UserEntity cashier;
};

void BM_EscposReceipt30LinesLogoQrToPrinter(benchmark::State& state) {
  ReceiptBench bench;
  FilePrinter printer(bench.dir / "printer.out");
  for (auto _ : state) {
    auto jobs = printing::receipt_jobs(bench.order, bench.config, &bench.cashier, kOrderId, "80mm");
    benchmark::DoNotOptimize(printing::send_print_jobs(printer, "", jobs, bench.dir));
  }
}
BENCHMARK(BM_EscposReceipt30LinesLogoQrToPrinter)->Unit(benchmark::kMillisecond);

// The PDF path: template lines, the page with logo and QR code, the document file sent.
void BM_PdfReceipt30LinesLogoQrToPrinter(benchmark::State& state) {
  ReceiptBench bench;
  FilePrinter printer(bench.dir / "printer.out");
  for (auto _ : state) {
    auto lines = printing::pdf_receipt_lines(bench.order, bench.config, &bench.cashier, kOrderId, "80mm");
    auto pdf = printing::render_pdf_receipt(*lines, bench.config, kOrderId, "80mm");
    auto file = printing::write_spool_file(bench.dir, "receipt", *pdf);
    benchmark::DoNotOptimize(printer.print_document_file("", "Receipt", *file, {"application/pdf", {}, false}));
    std::filesystem::remove(*file);
  }
}
BENCHMARK(BM_PdfReceipt30LinesLogoQrToPrinter)->Unit(benchmark::kMillisecond);

// The picture path: the whole receipt drawn at 576 dots and turned into one raster job.
void BM_PictureReceipt30LinesLogoQrToPrinter(benchmark::State& state) {
  ReceiptBench bench;
  FilePrinter printer(bench.dir / "printer.out");
  for (auto _ : state) {
    auto job = printing::receipt_picture_job(bench.order, bench.config, &bench.cashier, kOrderId, "80mm");
    benchmark::DoNotOptimize(printing::send_print_jobs(printer, "", {{"Receipt (PNG)", *job, true}}, bench.dir));
  }
}
BENCHMARK(BM_PictureReceipt30LinesLogoQrToPrinter)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
