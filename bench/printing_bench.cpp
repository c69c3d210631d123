// The pure steps of a receipt print: the text of a 30-line order, the ESC/POS raster of a
// logo and of the order's QR code, and the QR picture itself; then the whole ESC/POS receipt
// of that order with a logo file and a QR code, from the order to the job bytes written out, and
// the same receipt as a PDF page and as one picture. Floors: the QR raster from the encoder's
// modules packed straight into dots, and the receipt's finished bytes written to the printer;
// the ratios are printed after the table.

#include <benchmark/benchmark.h>

#include <qrencode.h>
#include <unistd.h>

#include <cstring>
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
#include "ratio_report.hpp"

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

// The receipt's QR raster at 300 dots as the printing jobs make it.
void BM_QrRaster300(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(printing::qr_code_escpos_raster(kOrderId, 300));
}
BENCHMARK(BM_QrRaster300);

// The same raster the long way: the 400-pixel picture, then grey, scaling and dithering.
void BM_QrRaster300ViaPicture(benchmark::State& state) {
  for (auto _ : state) {
    auto qr = printing::qr_code_image(kOrderId);
    benchmark::DoNotOptimize(printing::image_to_escpos_raster(*qr, 300));
  }
}
BENCHMARK(BM_QrRaster300ViaPicture);

// Floor: the encoder, then its modules packed straight into 300 dots (square modules of
// floor(300 / (modules + 8)) dots, quiet zone of four) and framed as one GS v 0 block.
void BM_QrRaster300Floor(benchmark::State& state) {
  for (auto _ : state) {
    QRcode* code = QRcode_encodeString(kOrderId, 0, QR_ECLEVEL_M, QR_MODE_8, 1);
    const int across = code->width;
    const int scale = 300 / (across + 8);
    const int side = (across + 8) * scale;
    const int row_bytes = (side + 7) / 8;
    std::string out("\x1B\x61\x01\x1D\x76\x30\x00", 7);
    out += static_cast<char>(row_bytes & 0xFF);
    out += static_cast<char>(row_bytes >> 8);
    out += static_cast<char>(side & 0xFF);
    out += static_cast<char>(side >> 8);
    const std::size_t start = out.size();
    out.resize(start + std::size_t(row_bytes) * side, '\0');
    for (int my = 0; my < across; ++my) {
      char* row = out.data() + start + std::size_t(my + 4) * scale * row_bytes;
      for (int mx = 0; mx < across; ++mx) {
        if (!(code->data[my * across + mx] & 1)) continue;
        for (int x = (mx + 4) * scale; x < (mx + 5) * scale; ++x) row[x / 8] = char(row[x / 8] | (0x80 >> (x % 8)));
      }
      for (int y = 1; y < scale; ++y) std::memcpy(row + y * row_bytes, row, row_bytes);
    }
    out.append("\x0A\x1B\x61\x00", 4);
    QRcode_free(code);
    benchmark::DoNotOptimize(out);
  }
}
BENCHMARK(BM_QrRaster300Floor);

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

// Floor of the ESC/POS receipt: its finished job bytes (made once) written to the printer file,
// one spool file a job, as the sending does, with nothing made.
void BM_EscposReceiptBytesFloor(benchmark::State& state) {
  ReceiptBench bench;
  FilePrinter printer(bench.dir / "printer.out");
  const auto jobs = printing::receipt_jobs(bench.order, bench.config, &bench.cashier, kOrderId, "80mm");
  for (auto _ : state) {
    for (const auto& job : jobs) {
      const auto file = bench.dir / "job.bin";
      std::ofstream(file, std::ios::binary) << job.bytes;
      benchmark::DoNotOptimize(printer.print_raw_file("", job.label, file));
      std::filesystem::remove(file);
    }
  }
}
BENCHMARK(BM_EscposReceiptBytesFloor)->Unit(benchmark::kMillisecond);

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

int main(int argc, char** argv) {
  return dorvant::bench::run_with_ratios(
      argc, argv,
      {{"qr_raster", "BM_QrRaster300", "BM_QrRaster300Floor"},
       {"qr_raster_via_picture", "BM_QrRaster300ViaPicture", "BM_QrRaster300Floor"},
       {"escpos_receipt", "BM_EscposReceipt30LinesLogoQrToPrinter", "BM_EscposReceiptBytesFloor"}});
}
