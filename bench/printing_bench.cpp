// The pure steps of a receipt print: the text of a 30-line order, the ESC/POS raster of a
// logo and of the order's QR code, and the QR picture itself; then the whole ESC/POS receipt
// of that order with a logo file and a QR code, from the order to the job bytes written out.

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "domain/records/order_records.hpp"
#include "domain/records/user_records.hpp"
#include "infrastructure/printing/escpos_raster.hpp"
#include "infrastructure/printing/print_backend.hpp"
#include "infrastructure/printing/print_helpers.hpp"
#include "infrastructure/printing/print_spool.hpp"
#include "infrastructure/printing/qr_image.hpp"
#include "infrastructure/printing/receipt_jobs.hpp"
#include "infrastructure/printing/receipt_text.hpp"
#include "domain/records/device_config_entity.hpp"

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

 private:
  std::filesystem::path out_;
};

void BM_EscposReceipt30LinesLogoQrToPrinter(benchmark::State& state) {
  std::string pattern = (std::filesystem::temp_directory_path() / "bench-print-XXXXXX").string();
  const std::filesystem::path dir = ::mkdtemp(pattern.data());
  printing::PixelImage logo{600, 200, 1, std::vector<std::uint8_t>(600 * 200)};
  for (std::size_t i = 0; i < logo.pixels.size(); ++i) logo.pixels[i] = static_cast<std::uint8_t>(i * 37 % 251);
  std::ofstream(dir / "logo.png", std::ios::binary) << *printing::encode_png(logo);
  const auto order = thirty_line_order();
  records::DeviceConfigEntity config;
  config.company_name = "АЗС Дорвант";
  config.logo_path = (dir / "logo.png").string();
  config.qr_code_url = "https://station.example/receipt/{{order_id}}";
  records::UserEntity cashier;
  cashier.full_name = "Иванов И.";
  FilePrinter printer(dir / "printer.out");
  for (auto _ : state) {
    auto jobs = printing::receipt_jobs(order, config, &cashier, kOrderId, "80mm");
    benchmark::DoNotOptimize(printing::send_print_jobs(printer, "", jobs, dir));
  }
  std::filesystem::remove_all(dir);
}
BENCHMARK(BM_EscposReceipt30LinesLogoQrToPrinter)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
