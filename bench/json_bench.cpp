// Record reading and writing through our text reader and writer, on a 1 000-item array of a
// 20-field record, against their floors: reading against a SAX reader filling the same structs
// (RapidJSON's reader, no document built), writing against a plain writer appending the
// same text field by field. The nlohmann document's parse and dump is shown beside them. The
// ratios (ours / floor) are printed after the table.

#include <benchmark/benchmark.h>

#include <charconv>
#include <cstdint>
#include <cstdio>
#include <nlohmann/json.hpp>
#include <rapidjson/reader.h>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "ratio_report.hpp"
#include "shared/types/record.hpp"

namespace {

// One record of the measured array. Its field names are spelled again in DORVANT_RECORD, in the
// key comparisons of ItemSax and in the literals of BM_PlainWriteFloor; a field added to only some
// of them leaves our side and a floor doing different work, and ItemSax drops a key it does not
// know without an error.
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
// The names stand in the same order as the keys BM_PlainWriteFloor appends.
DORVANT_RECORD(Item, id, title, order_item_id, nozzle_id, preset_type, fueling_type, address, csms_transaction_id,
               energy_kwh, power_kw, volume, amount, version, active, card_id, contract_product_id, device_id,
               created_at, updated_at, deleted_at)

std::string make_text() {
  // Every value comes from the index alone, so each run measures the same text.
  std::vector<Item> items;
  for (int i = 0; i < 1000; ++i) {
    Item it;
    // The sum keeps twelve digits for all 1000 items (i = 7 ends in 100000000007), so every id has
    // 36 characters.
    it.id = "3f2c1a9e-8d7b-4c6a-9e5f-" + std::to_string(100000000000 + i);
    // The Cyrillic letters put multi-byte characters into the text, so reading and writing are not
    // measured on ASCII alone.
    it.title = "Заправка АИ-95 №" + std::to_string(i);
    it.order_item_id = "oi-" + std::to_string(i);
    it.nozzle_id = "nozzle-" + std::to_string(i % 8);
    it.preset_type = "Volume";
    it.fueling_type = "Liquid";
    it.address = i % 16;
    // The optional fields are filled at different steps, so values and nulls mix: item 0 has
    // transaction 1000, energy 12.5, a card and no power, while item 1 has power 22 and none of
    // the other three. contract_product_id and deleted_at stay empty in every item.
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

// The text is built on the first call and shared afterwards. Each benchmark calls this before its
// timed loop, so building it is not counted.
const std::string& text() {
  static const std::string t = make_text();
  return t;
}

// Items and output live inside the iteration, so freeing them is timed too. The bytes processed
// count the input once per iteration, though the text is both read and written.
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

// The default nlohmann object keeps its keys sorted, so the dumped text has them in another order
// than the input.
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

// The records are freed within the iteration, as in BM_SaxReadFloor, so both sides of the ratio
// pay for it.
void BM_RecordsReadOnly(benchmark::State& state) {
  const std::string& in = text();
  for (auto _ : state) {
    auto items = dorvant::types::read_json_text<std::vector<Item>>(in);
    benchmark::DoNotOptimize(items->data());
  }
}
BENCHMARK(BM_RecordsReadOnly);

// The records are read once before the loop, which leaves only the writing timed.
// BM_PlainWriteFloor prepares its items the same way.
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

// Floor of reading: RapidJSON's SAX reader (in place, no document) straight into the structs.
class ItemSax : public rapidjson::BaseReaderHandler<rapidjson::UTF8<>, ItemSax> {
 public:
  // StartObject appends a record, Key remembers the name, and the value callback that follows
  // picks the field by it. The vector is held by reference and must outlive the handler. Each
  // callback returns true because false would end the parse.
  explicit ItemSax(std::vector<Item>& out) : out_(out) {}

  bool Null() { return true; }  // every optional starts empty
  bool Bool(bool v) {
    if (key_ == "active") item().active = v;
    return true;
  }
  // RapidJSON picks the callback by sign and size: 1000 arrives as Uint, a negative number as Int,
  // and wider ones through the 64-bit pair. All four meet in integer().
  bool Int(int v) { return integer(v); }
  bool Uint(unsigned v) { return integer(v); }
  bool Int64(std::int64_t v) { return integer(v); }
  bool Uint64(std::uint64_t v) { return integer(static_cast<std::int64_t>(v)); }
  bool Double(double v) {
    Item& it = item();
    if (key_ == "energy_kwh")
      it.energy_kwh = v;
    else if (key_ == "power_kw")
      it.power_kw = v;
    else if (key_ == "volume")
      it.volume = v;
    else if (key_ == "amount")
      it.amount = v;
    return true;
  }
  // The characters are copied into the field during the call, so nothing keeps a pointer into the
  // reader's buffer.
  bool String(const char* text, rapidjson::SizeType length, bool) {
    Item& it = item();
    const std::string_view v(text, length);
    if (key_ == "id")
      it.id = v;
    else if (key_ == "title")
      it.title = v;
    else if (key_ == "order_item_id")
      it.order_item_id = v;
    else if (key_ == "nozzle_id")
      it.nozzle_id = v;
    else if (key_ == "preset_type")
      it.preset_type = v;
    else if (key_ == "fueling_type")
      it.fueling_type = v;
    else if (key_ == "card_id")
      it.card_id = std::string(v);
    else if (key_ == "contract_product_id")
      it.contract_product_id = std::string(v);
    else if (key_ == "device_id")
      it.device_id = v;
    else if (key_ == "created_at")
      it.created_at = v;
    else if (key_ == "updated_at")
      it.updated_at = v;
    else if (key_ == "deleted_at")
      it.deleted_at = std::string(v);
    return true;
  }
  // Each object opens a new record with its defaults, which is why Null has nothing to reset. This
  // holds for flat records only: a nested object would start another Item.
  bool StartObject() {
    out_.emplace_back();
    return true;
  }
  // The key is copied because the value arrives in a later call, when the reader's buffer may have
  // changed.
  bool Key(const char* text, rapidjson::SizeType length, bool) {
    key_ = std::string_view(text, length);
    return true;
  }
  bool EndObject(rapidjson::SizeType) { return true; }
  bool StartArray() { return true; }
  bool EndArray(rapidjson::SizeType) { return true; }

 private:
  // Needs a record already begun by StartObject, since back() on an empty vector is undefined.
  Item& item() { return out_.back(); }
  // The double fields are listed here as well, because a number written without a fraction arrives
  // as an integer: the amount of item 1 is 512.5 * 2 = 1025, and power is 22.
  bool integer(std::int64_t v) {
    Item& it = item();
    if (key_ == "address")
      it.address = static_cast<std::int32_t>(v);
    else if (key_ == "csms_transaction_id")
      it.csms_transaction_id = static_cast<std::int32_t>(v);
    else if (key_ == "version")
      it.version = v;
    else if (key_ == "volume")
      it.volume = static_cast<double>(v);
    else if (key_ == "amount")
      it.amount = static_cast<double>(v);
    else if (key_ == "energy_kwh")
      it.energy_kwh = static_cast<double>(v);
    else if (key_ == "power_kw")
      it.power_kw = static_cast<double>(v);
    return true;
  }

  std::vector<Item>& out_;
  std::string key_;
};

void BM_SaxReadFloor(benchmark::State& state) {
  const std::string& in = text();
  for (auto _ : state) {
    std::vector<Item> items;
    ItemSax sax(items);
    rapidjson::Reader reader;
    // The stream only reads the shared text and stops at its terminating null, so every iteration
    // parses the same unchanged bytes.
    rapidjson::StringStream stream(in.c_str());
    if (reader.Parse(stream, sax).IsError()) state.SkipWithError("the SAX reader failed");
    benchmark::DoNotOptimize(items.data());
  }
}
BENCHMARK(BM_SaxReadFloor);

// Floor of writing: the same text appended field by field.
void append_string(std::string& out, const std::string& v) {
  out += '"';
  for (const char c : v) {
    // Only quotes, backslashes and control characters are escaped. The unsigned cast below matters
    // where char is signed: the bytes of Cyrillic letters would be negative there and be taken for
    // control characters.
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (static_cast<unsigned char>(c) < 0x20) {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\u%04x", c);
      out += buf;
    } else {
      out += c;
    }
  }
  out += '"';
}

template <class T>
void append_number(std::string& out, T v) {
  // The shortest form of a double takes at most 24 characters and a 64-bit integer 20, so the
  // buffer suffices. to_chars writes no terminating null, hence the append up to the returned end:
  // 10.25 gives "10.25" and 22.0 gives "22".
  char buf[32];
  out.append(buf, std::to_chars(buf, buf + sizeof buf, v).ptr);
}

template <class T>
void append_optional(std::string& out, const std::optional<T>& v) {
  // An empty value still gets its key, with null. The type is chosen at compile time, so to_chars
  // is never instantiated for a string.
  if (!v) {
    out += "null";
  } else if constexpr (std::is_same_v<T, std::string>) {
    append_string(out, *v);
  } else {
    append_number(out, *v);
  }
}

void BM_PlainWriteFloor(benchmark::State& state) {
  const auto items = *dorvant::types::read_json_text<std::vector<Item>>(text());
  for (auto _ : state) {
    std::string out = "[";
    for (const auto& it : items) {
      // Only the opening bracket is there before the first record, so a size of 1 means no comma.
      if (out.size() > 1) out += ',';
      // Keys are appended as ready literals with their commas and colons, so the floor spends
      // nothing on looking up or escaping names.
      out += "{\"id\":";
      append_string(out, it.id);
      out += ",\"title\":";
      append_string(out, it.title);
      out += ",\"order_item_id\":";
      append_string(out, it.order_item_id);
      out += ",\"nozzle_id\":";
      append_string(out, it.nozzle_id);
      out += ",\"preset_type\":";
      append_string(out, it.preset_type);
      out += ",\"fueling_type\":";
      append_string(out, it.fueling_type);
      out += ",\"address\":";
      append_number(out, it.address);
      out += ",\"csms_transaction_id\":";
      append_optional(out, it.csms_transaction_id);
      out += ",\"energy_kwh\":";
      append_optional(out, it.energy_kwh);
      out += ",\"power_kw\":";
      append_optional(out, it.power_kw);
      out += ",\"volume\":";
      append_number(out, it.volume);
      out += ",\"amount\":";
      append_number(out, it.amount);
      out += ",\"version\":";
      append_number(out, it.version);
      out += it.active ? ",\"active\":true" : ",\"active\":false";
      out += ",\"card_id\":";
      append_optional(out, it.card_id);
      out += ",\"contract_product_id\":";
      append_optional(out, it.contract_product_id);
      out += ",\"device_id\":";
      append_string(out, it.device_id);
      out += ",\"created_at\":";
      append_string(out, it.created_at);
      out += ",\"updated_at\":";
      append_string(out, it.updated_at);
      out += ",\"deleted_at\":";
      append_optional(out, it.deleted_at);
      out += '}';
    }
    out += ']';
    benchmark::DoNotOptimize(out.data());
  }
}
BENCHMARK(BM_PlainWriteFloor);

}  // namespace

// The benchmark names must match the functions registered above. In the third entry ours stands in
// the second place, where the other two have their floor, so that ratio sets the nlohmann document
// against our reader and writer.
int main(int argc, char** argv) {
  return dorvant::bench::run_with_ratios(argc, argv,
                                         {{"read", "BM_RecordsReadOnly", "BM_SaxReadFloor"},
                                          {"write", "BM_RecordsWriteOnly", "BM_PlainWriteFloor"},
                                          {"nlohmann document", "BM_NlohmannParseDump", "BM_RecordsReadWrite"}});
}
