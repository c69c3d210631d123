// The Azt answer decoder over arbitrary exchanges, with the port table it fills from
// configuration and version answers; number requests then depend on what it learnt. No request
// the codec writes may end in the DEL check byte.

#include "dispenser_fuzz_input.hpp"
#include "devices/dispenser_serial/protocol/azt/azt_protocol.hpp"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::silence({"dorvant_lib::infrastructure::datasources::dispenser_serial::protocol::azt::rx",
                 "dorvant_lib::infrastructure::datasources::dispenser_serial::protocol::azt::tx"});
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace dorvant::dispenser_serial;
  std::vector<std::uint8_t> addresses;
  for (unsigned a = 0; a < 256; a += 3) addresses.push_back(static_cast<std::uint8_t>(a));
  auto state = std::make_shared<AztState>(addresses);
  AztCodec codec(state);
  AztParser parser(state);
  fuzz::drive(parser, codec, data, size, [](std::span<const std::uint8_t> raw) {
    std::vector<std::uint8_t> f{0x7F, 0x02};
    std::uint8_t x = 0;
    for (auto b : raw) {
      f.push_back(b);
      f.push_back(b ^ 0x7F);
      x ^= b;
    }
    f.push_back(0x03);
    f.push_back(0x03);
    f.push_back(static_cast<std::uint8_t>((x ^ 0x03) | 0x40));
    return f;
  });

  RequestBuffer buf{};
  fuzz::Exchanges ex(data, size);
  fuzz::Exchange e;
  while (ex.next(e)) {
    if (!e.sent) continue;
    const auto n = encode_dispenser_command(*e.sent, codec, buf);
    if (!n) continue;
    if (buf[*n - 1] == 0x7F || buf[0] != 0x7F) std::abort();
    (void)codec.preset_limits(std::get<PortCommand>(*e.sent).address);
  }
  return 0;
}
