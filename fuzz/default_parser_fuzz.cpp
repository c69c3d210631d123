// The default (BlueSky, Korvane) answer parser over arbitrary bytes. Every answer it accepts must
// pass its own complete-frame check, and every request the codec writes must read back as a
// complete frame.

#include "dispenser_fuzz_input.hpp"
#include "devices/dispenser_serial/protocol/default/default_protocol.hpp"
#include "devices/dispenser_serial/protocol/util.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace dorvant::dispenser_serial;
  DefaultCodec codec;
  DefaultParser parser;
  fuzz::Exchanges ex(data, size);
  fuzz::Exchange e;
  RequestBuffer buf{};
  std::vector<std::uint8_t> wrapped;
  while (ex.next(e)) {
    if (e.wrap && !e.answer.empty()) {
      // A frame with the check byte the parser expects.
      wrapped.assign(e.answer.begin(), e.answer.end());
      wrapped.push_back(xor_check_byte(wrapped));
      e.answer = wrapped;
    }
    if (parser.handle_frame(e.answer, e.sent) && !parser.is_complete_frame(e.answer)) std::abort();
    if (e.sent) {
      if (const auto n = encode_dispenser_command(*e.sent, codec, buf)) {
        if (*n < 5 || *n > 9 || !parser.is_complete_frame(std::span(buf.data(), *n))) std::abort();
      }
    }
  }
  return 0;
}
