// The Shelf answer decoder and the codec that shares its state, over arbitrary exchanges: indexes,
// prices, shift-total halves and the kind probe all move with the input.

#include "dispenser_fuzz_input.hpp"
#include "devices/dispenser_serial/protocol/shelf/shelf_protocol.hpp"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::silence({"dorvant_lib::infrastructure::datasources::dispenser_serial::protocol::shelf::rx",
                 "dorvant_lib::infrastructure::datasources::dispenser_serial::protocol::shelf::tx"});
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace dorvant::dispenser_serial;
  static dorvant::types::ManualClock clock;
  clock.advance(std::chrono::milliseconds(700));
  auto state = std::make_shared<ShelfState>();
  ShelfCodec codec(state, clock);
  ShelfParser parser(state, clock);
  fuzz::drive(parser, codec, data, size, [](std::span<const std::uint8_t> raw) {
    if (raw.size() < 3 || raw.size() > 200) return std::vector<std::uint8_t>(raw.begin(), raw.end());
    return encode_shelf_frame(raw[0], raw[1], raw[2], raw.subspan(3));
  });

  // Requests read back as Shelf frames of their address.
  RequestBuffer buf{};
  fuzz::Exchanges ex(data, size);
  fuzz::Exchange e;
  while (ex.next(e)) {
    if (!e.sent) continue;
    const auto n = encode_dispenser_command(*e.sent, codec, buf);
    if (!n) continue;
    const auto f = decode_shelf_frame(std::span(buf.data(), *n));
    if (!f || f->address != std::get<PortCommand>(*e.sent).address) std::abort();
    (void)codec.validate_preset(f->address, std::get<PortCommand>(*e.sent).command);
    (void)codec.max_volume_for_price(f->address, std::get<PortCommand>(*e.sent).command.second);
  }
  return 0;
}
