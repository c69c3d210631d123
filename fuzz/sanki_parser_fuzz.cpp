// The Sanki answer parser over arbitrary exchanges. The first input byte picks the decimals every
// side starts with (or none), so answers get past the configuration gate; the parser learns more
// from configuration answers in the input. Requests the codec writes must decode to their side.

#include "dispenser_fuzz_input.hpp"
#include "devices/dispenser_serial/protocol/sanki/sanki_protocol.hpp"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::silence({"dorvant_lib::infrastructure::datasources::dispenser_serial::protocol::sanki::rx",
                 "dorvant_lib::infrastructure::datasources::dispenser_serial::protocol::sanki::tx",
                 "dorvant_lib::infrastructure::datasources::dispenser_serial::protocol::sanki::frame"});
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace dorvant::dispenser_serial;
  if (size < 1) return 0;
  static dorvant::types::ManualClock clock;
  clock.advance(std::chrono::seconds(7));
  auto cache = std::make_shared<SankiConfigCache>();
  const std::uint8_t seed = data[0];
  if (seed & 0x80) {
    for (std::uint8_t side = 0; side < 100; ++side) {
      cache->store(side, SankiSideConfig{static_cast<std::uint8_t>(1 + seed % 9), static_cast<std::uint8_t>(seed % 4),
                                         static_cast<std::uint8_t>(2 + (seed >> 2) % 2),
                                         static_cast<std::uint8_t>((seed >> 3) % 4)});
    }
  }
  std::vector<SankiNozzleSlot> slots;
  for (std::uint8_t i = 1; i <= 30; ++i) {
    slots.push_back({i, static_cast<std::uint8_t>((i * 7) % 101), static_cast<std::uint8_t>(i % 11)});
  }
  SankiCodec codec(slots, cache);
  SankiResponseParser parser(slots, cache, clock);
  fuzz::drive(parser, codec, data + 1, size - 1, [](std::span<const std::uint8_t> raw) {
    std::vector<std::uint8_t> out(raw.size() + 8);
    if (raw.size() < 2) return std::vector<std::uint8_t>(raw.begin(), raw.end());
    out.resize(encode_sanki_frame(out, raw[0] % 100, raw.subspan(1)));
    return out;
  });

  // Whatever the codec writes reads back as a frame of the addressed side.
  RequestBuffer buf{};
  fuzz::Exchanges ex(data + 1, size - 1);
  fuzz::Exchange e;
  while (ex.next(e)) {
    if (!e.sent) continue;
    const auto n = encode_dispenser_command(*e.sent, codec, buf);
    if (!n) continue;
    const auto frame = decode_sanki_frame(std::span(buf.data(), *n));
    if (!frame || frame->payload.empty() || *n != frame->payload.size() + 8) std::abort();
  }
  return 0;
}
