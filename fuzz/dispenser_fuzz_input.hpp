#pragma once
// Shared by the dispenser parser fuzz targets: the input is read as a run of exchanges, each a
// header (frame length, command kind, port address, two value bytes, flags) and the answer bytes,
// so one input drives a parser through a sequence of answers and exercises its state. With flag
// bit 0 the target wraps the answer bytes into a well-formed frame of its protocol (start bytes,
// length, check value), so the fuzzer reaches the answer decoders behind the check values as well
// as the framing itself. Logging is silenced.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <initializer_list>
#include <vector>
#include <span>
#include <string_view>

#include "devices/dispenser_serial/protocol_codec.hpp"
#include "shared/logging/logging.hpp"

namespace fuzz {

using namespace dorvant::dispenser_serial;

inline void silence(std::initializer_list<std::string_view> targets) {
  for (auto t : targets) dorvant::logging::logger(t)->set_level(spdlog::level::off);
}

struct Exchange {
  std::optional<PortQueueItem> sent;
  std::span<const std::uint8_t> answer;
  bool wrap = false;
};

// Turns raw bytes into a well-formed frame of the protocol.
using Framer = std::function<std::vector<std::uint8_t>(std::span<const std::uint8_t>)>;

class Exchanges {
 public:
  Exchanges(const std::uint8_t* data, std::size_t size) : rest_(data, size) {}
  bool next(Exchange& out) {
    if (rest_.size() < 6) return false;
    const std::size_t len = std::min<std::size_t>(rest_[0], rest_.size() - 6);
    const std::uint8_t kind = rest_[1];
    const std::uint8_t address = rest_[2];
    const std::uint32_t first = static_cast<std::uint32_t>(rest_[3]) * 977u;
    const std::uint32_t second = static_cast<std::uint32_t>(rest_[4]) * 1013u;
    if (kind >= 2 * kDispenserCommandCount) {
      out.sent = std::nullopt;
    } else if (kind >= kDispenserCommandCount) {
      out.sent = PortQueueItem{PortStop{}};
    } else {
      out.sent = PortQueueItem{PortCommand{address, {static_cast<DispenserCommandKind>(kind), first, second}}};
    }
    out.wrap = rest_[5] & 1;
    out.answer = rest_.subspan(6, len);
    rest_ = rest_.subspan(6 + len);
    return true;
  }

 private:
  std::span<const std::uint8_t> rest_;
};

// Drives a parser through the exchanges; the codec writes each sent request, which must fit the
// buffer. A pending follow-up must name a command of the vocabulary.
inline void drive(ResponseParser& parser, const ProtocolCodec& codec, const std::uint8_t* data, std::size_t size,
                  const Framer& framer) {
  Exchanges ex(data, size);
  Exchange e;
  RequestBuffer buf{};
  std::vector<std::uint8_t> wrapped;
  while (ex.next(e)) {
    if (e.wrap) {
      wrapped = framer(e.answer);
      e.answer = wrapped;
    }
    if (e.sent) {
      const auto n = encode_dispenser_command(*e.sent, codec, buf);
      if (n && *n > buf.size()) std::abort();
    }
    (void)parser.is_complete_frame(e.answer);
    (void)parser.handle_frame(e.answer, e.sent);
    if (auto follow = parser.take_pending()) {
      if (static_cast<int>(follow->command.kind) >= kDispenserCommandCount) std::abort();
      if (parser.take_pending()) std::abort();  // taking leaves none
    }
  }
}

}  // namespace fuzz
