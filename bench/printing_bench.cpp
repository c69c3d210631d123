// The pure steps of a receipt print: the text of a 30-line order, the ESC/POS raster of a
// logo and of the order's QR code, and the QR picture itself.

#include <benchmark/benchmark.h>

#include <string>

#include "domain/records/order_records.hpp"
#include "domain/records/user_records.hpp"
#include "infrastructure/printing/escpos_raster.hpp"
#include "infrastructure/printing/print_helpers.hpp"
#include "infrastructure/printing/qr_image.hpp"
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

}  // namespace

BENCHMARK_MAIN();
