// The Genuine answer parser over arbitrary exchanges, with a scale table of varied decimals.
// Every request the codec writes must carry a correct check byte.

#include "dispenser_fuzz_input.hpp"
#include "devices/dispenser_serial/protocol/genuine/genuine_protocol.hpp"
#include "devices/dispenser_serial/protocol/util.hpp"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::silence({"dorvant_lib::infrastructure::datasources::dispenser_serial::protocol::genuine::rx",
                 "dorvant_lib::infrastructure::datasources::dispenser_serial::protocol::genuine::tx"});
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace dorvant::dispenser_serial;
  std::vector<GenuineScaleEntry> entries;
  for (unsigned a = 0; a < 256; a += 2) {
    entries.push_back({static_cast<std::uint8_t>(a), static_cast<std::uint8_t>(a % 4), static_cast<std::uint8_t>(a % 5),
                       static_cast<std::uint8_t>(a % 3)});
  }
  auto table = make_genuine_scale_table(entries);
  GenuineCodec codec(table);
  GenuineParser parser(table);
  fuzz::drive(parser, codec, data, size, [](std::span<const std::uint8_t> raw) {
    // address, function, then data; a write answer (0x10) is its fixed six bytes.
    if (raw.size() < 2 || raw.size() > 200) return std::vector<std::uint8_t>(raw.begin(), raw.end());
    std::vector<std::uint8_t> f{0xA5, raw[0], raw[1]};
    if (raw[1] == 0x10) {
      f.push_back(raw.size() > 2 ? raw[2] : 0);
      f.push_back(raw.size() > 3 ? raw[3] : 0);
    } else {
      f.push_back(static_cast<std::uint8_t>(raw.size() - 2));
      f.insert(f.end(), raw.begin() + 2, raw.end());
    }
    f.push_back(crc8_maxim(std::span(f).subspan(1)));
    return f;
  });

  RequestBuffer buf{};
  fuzz::Exchanges ex(data, size);
  fuzz::Exchange e;
  while (ex.next(e)) {
    if (!e.sent) continue;
    const auto n = encode_dispenser_command(*e.sent, codec, buf);
    if (!n) continue;
    if (buf[0] != 0xA5 || crc8_maxim(std::span(buf.data() + 1, *n - 2)) != buf[*n - 1]) std::abort();
  }
  return 0;
}
