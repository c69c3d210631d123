// Record reading and writing through our text reader and writer against nlohmann::json parse
// and dump of the same text: a 1 000-item array of a 20-field record.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "shared/types/record.hpp"

namespace {

struct Item {
  std::string id;
  std::string title;
  std::string order_item_id;
  std::string nozzle_id;
  std::string preset_type;
  std::string fueling_type;
  std::int32_t address = 0;
  std::optional<std::int32_t> csms_transaction_id;
  std::optional<double> energy_kwh;
  std::optional<double> power_kw;
  double volume = 0;
  double amount = 0;
  std::int64_t version = 0;
  bool active = false;
  std::optional<std::string> card_id;
  std::optional<std::string> contract_product_id;
  std::string device_id;
  std::string created_at;
  std::string updated_at;
  std::optional<std::string> deleted_at;
};
DORVANT_RECORD(Item, id, title, order_item_id, nozzle_id, preset_type, fueling_type, address, csms_transaction_id,
               energy_kwh, power_kw, volume, amount, version, active, card_id, contract_product_id, device_id,
               created_at, updated_at, deleted_at)

std::string make_text() {
  std::vector<Item> items;
  for (int i = 0; i < 1000; ++i) {
    Item it;
    it.id = "3f2c1a9e-8d7b-4c6a-9e5f-" + std::to_string(100000000000 + i);
    it.title = "Заправка АИ-95 №" + std::to_string(i);
    it.order_item_id = "oi-" + std::to_string(i);
    it.nozzle_id = "nozzle-" + std::to_string(i % 8);
    it.preset_type = "Volume";
    it.fueling_type = "Liquid";
    it.address = i % 16;
    if (i % 3 == 0) it.csms_transaction_id = 1000 + i;
    if (i % 2 == 0) it.energy_kwh = 12.5 + i;
    it.power_kw = i % 5 == 0 ? std::nullopt : std::optional<double>(22.0);
    it.volume = 10.25 + i;
    it.amount = 512.5 * (i + 1);
    it.version = i;
    it.active = i % 2 == 1;
    if (i % 4 == 0) it.card_id = "card-" + std::to_string(i);
    it.device_id = "device-1a2b3c4d";
    it.created_at = "2025-03-01T08:15:00.250+00:00";
    it.updated_at = "2025-03-01T08:16:00+00:00";
    items.push_back(std::move(it));
  }
  return dorvant::types::write_json(items);
}

const std::string& text() {
  static const std::string t = make_text();
  return t;
}

void BM_RecordsReadWrite(benchmark::State& state) {
  const std::string& in = text();
  for (auto _ : state) {
    auto items = dorvant::types::read_json_text<std::vector<Item>>(in);
    if (!items) state.SkipWithError(items.error().message.c_str());
    std::string out = dorvant::types::write_json(*items);
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * in.size()));
}
BENCHMARK(BM_RecordsReadWrite);

void BM_NlohmannParseDump(benchmark::State& state) {
  const std::string& in = text();
  for (auto _ : state) {
    auto doc = nlohmann::json::parse(in);
    std::string out = doc.dump();
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * in.size()));
}
BENCHMARK(BM_NlohmannParseDump);

void BM_RecordsReadOnly(benchmark::State& state) {
  const std::string& in = text();
  for (auto _ : state) {
    auto items = dorvant::types::read_json_text<std::vector<Item>>(in);
    benchmark::DoNotOptimize(items->data());
  }
}
BENCHMARK(BM_RecordsReadOnly);

void BM_RecordsWriteOnly(benchmark::State& state) {
  const auto items = *dorvant::types::read_json_text<std::vector<Item>>(text());
  for (auto _ : state) {
    std::string out = dorvant::types::write_json(items);
    benchmark::DoNotOptimize(out.data());
  }
}
BENCHMARK(BM_RecordsWriteOnly);

// The dynamic path: text to Json and back to sorted text.
void BM_JsonValueParseWrite(benchmark::State& state) {
  const std::string& in = text();
  for (auto _ : state) {
    auto doc = dorvant::types::parse_json(in);
    std::string out = dorvant::types::to_json_text(*doc);
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * in.size()));
}
BENCHMARK(BM_JsonValueParseWrite);

}  // namespace

BENCHMARK_MAIN();
