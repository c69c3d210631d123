/*
 * Answers a binary request protocol on behalf of a set of simulated nozzles. cut_request finds one
 * frame in the incoming bytes; answer checks its CRC, looks up the nozzle by address and builds
 * the reply with frame, echoing the request's address and index. Presets, prices and pauses set by
 * one command stay in the nozzle and shape later replies. Time alone starts no pour here: it
 * begins when a request reaches a lifted nozzle that holds a preset.
 */
#include <algorithm>

#include "fakes/pump_simulator.hpp"

namespace dorvant::fakes {

namespace {

constexpr std::uint8_t kShelfStart = 0x2D;
// Five header bytes and a two-byte CRC, the size of a frame with no payload.
constexpr std::size_t kMinFrame = 7;
constexpr std::size_t kMaxFrame = 64;

// Lowest byte first; bits beyond the given byte count are dropped. 0x1234 in 2 bytes goes out as
// 34 12.
void put_le(Bytes& out, std::uint64_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

std::uint64_t get_le(std::span<const std::uint8_t> bytes) {
  std::uint64_t v = 0;
  // Walks from the last byte down, so 34 12 reads back as 0x1234. An empty span gives 0.
  for (std::size_t i = bytes.size(); i-- > 0;) v = v << 8 | bytes[i];
  return v;
}

// Addresses five apart share a bit: 3, 8 and 13 all give 1 << 4, which is 0x10.
std::uint8_t position_bit(std::uint8_t address) {
  const int p = (address % 10) % 5;
  return static_cast<std::uint8_t>(1u << (p + 1));
}

}  // namespace

ShelfPumpSimulator::ShelfPumpSimulator(const NozzleList& nozzles, std::uint32_t rate_per_second, bool methane)
    : PumpSimulator(nozzles, rate_per_second), methane_(methane) {
  start();
}

// stop() has to run here, while this class's own members still exist; the base destructor runs
// after they are gone.
ShelfPumpSimulator::~ShelfPumpSimulator() { stop(); }

// Works from the highest bit, starting at 0. The single byte 0x01 becomes 0x0100, reaches 0x8000
// after seven shifts, and the eighth shifts the top bit out and leaves 0x1021.
std::uint16_t ShelfPumpSimulator::crc16_xmodem(std::span<const std::uint8_t> bytes) {
  std::uint16_t crc = 0;
  for (auto b : bytes) {
    crc ^= static_cast<std::uint16_t>(b << 8);
    for (int i = 0; i < 8; ++i) {
      crc = (crc & 0x8000) ? static_cast<std::uint16_t>((crc << 1) ^ 0x1021) : static_cast<std::uint16_t>(crc << 1);
    }
  }
  return crc;
}

Bytes ShelfPumpSimulator::frame(std::uint8_t address, std::uint8_t index, std::uint8_t code, const Bytes& payload) {
  Bytes f;
  f.reserve(payload.size() + kMinFrame);
  for (auto b : {kShelfStart, address, index, static_cast<std::uint8_t>(payload.size() + kMinFrame), code})
    f.push_back(b);
  for (auto b : payload) f.push_back(b);
  // The CRC covers the start byte through the payload and goes out low byte first, the order in
  // which answer compares it.
  const auto crc = crc16_xmodem(f);
  f.push_back(static_cast<std::uint8_t>(crc & 0xFF));
  f.push_back(static_cast<std::uint8_t>(crc >> 8));
  return f;
}

std::size_t ShelfPumpSimulator::cut_request(std::span<const std::uint8_t> buffer, std::size_t& skip) const {
  const auto start = std::find(buffer.begin(), buffer.end(), kShelfStart);
  skip = static_cast<std::size_t>(start - buffer.begin());
  const auto rest = buffer.subspan(skip);
  // The length is the fourth byte, so nothing can be decided before it arrives.
  if (rest.size() < 4) return 0;
  const std::size_t len = rest[3];
  if (len < kMinFrame || len > kMaxFrame) {
    skip += 1;  // not a length: drop the start byte and look again
    return 0;
  }
  return rest.size() >= len ? len : 0;
}

std::optional<Bytes> ShelfPumpSimulator::answer(std::span<const std::uint8_t> r) {
  const std::size_t len = r.size();
  // Needs a frame as cut_request measures it: with fewer than 7 bytes the fixed indexes and the
  // subtractions would run out of range.
  const auto crc = crc16_xmodem(r.subspan(0, len - 2));
  if (r[len - 2] != (crc & 0xFF) || r[len - 1] != (crc >> 8)) return std::nullopt;  // a corrupted request
  const std::uint8_t address = r[1];
  const std::uint8_t index = r[2];
  const std::uint8_t command = r[4];
  const auto payload = r.subspan(5, len - kMinFrame);
  SimNozzle* n = find(address);
  if (!n) return std::nullopt;
  const auto reply = [&](std::uint8_t code, const Bytes& p = {}) { return frame(address, index, code, p); };

  // The dispenser runs an accepted preset as soon as its nozzle is out.
  if (n->lifted && !n->fueling && !n->finished && (n->preset_volume || n->preset_amount)) start_pour(*n);
  const auto volume = poured_volume(*n);
  const auto status = [&]() {
    const std::uint8_t s = n->lifted ? position_bit(address) : 0;
    if (n->fueling) {
      falls_silent_on(SilentAfter::Figures, *n);  // its status carries the pour's volume
      Bytes p = {s, static_cast<std::uint8_t>(n->paused ? 0x10 : 0x00), 0x00, address};
      put_le(p, volume, 3);
      return reply(0x92, p);
    }
    if (n->preset_volume || n->preset_amount) {
      Bytes p = {s, 0x80, 0x00, address};
      put_le(p, 0, 3);
      return reply(0x84, p);
    }
    if (n->finished && n->lifted) {
      Bytes p = {s, 0x00, 0x00, address};
      put_le(p, n->done_volume, 3);
      return reply(0x85, p);
    }
    return reply(0x81, {s, 0x00});
  };

  switch (command) {
    case 0x01:  // status, and the volume of the pour
      return status();
    case 0x02: {
      if (withhold_price_reads_) return std::nullopt;
      Bytes p;
      put_le(p, n->price, 2);
      return reply(0x91, p);
    }
    case 0x03:
      if (payload.size() != 2) return reply(0xFF);
      if (!take_price_write()) return std::nullopt;
      n->price = static_cast<std::uint32_t>(get_le(payload));
      return reply(0x00);
    case 0x04: {
      if (record_lost()) return std::nullopt;
      figures_answered_ = address;
      Bytes p = {0x00, 0x00};
      put_le(p, n->done_volume, 3);
      put_le(p, display_amount(*n, n->done_volume), 3);
      put_le(p, n->price, 2);
      return reply(0x93, p);
    }
    case 0x05:  // preset volume: 00 00 value(3) price(2)
    case 0x09: {
      if (payload.size() != 7 || n->fueling || refuse_presets_) return reply(0x81, {0, 0});
      const auto value = static_cast<std::uint32_t>(get_le(payload.subspan(2, 3)));
      n->price = static_cast<std::uint32_t>(get_le(payload.subspan(5, 2)));
      n->preset_volume = command == 0x05 ? value : 0;
      n->preset_amount = command == 0x09 ? value : 0;
      n->finished = false;
      // The start check above has already run, so with the nozzle out a nonzero preset is answered
      // 0x84 first and the pour starts on the next request.
      return status();
    }
    case 0x0A:
      return reply(0x00);
    case 0x0B:
      n->paused = true;
      return reply(0x00);
    case 0x0C:  // stop: ends the pour, or takes back a preset the pump still holds
      if (!n->fueling) {
        n->preset_volume = 0;
        n->preset_amount = 0;
      }
      end_pour(*n);
      return reply(0x00);
    case 0x11:
      n->paused = false;
      return reply(0x00);
    case 0x0D:
    case 0x0F: {
      Bytes p;
      // Three bytes wrap at 16,777,216; 0x15 sends the same volume total in four.
      put_le(p, command == 0x0D ? reported_total_volume(*n) : n->total_amount, 3);
      return reply(command == 0x0D ? 0x94 : 0x96, p);
    }
    case 0x15: {
      Bytes p;
      put_le(p, reported_total_volume(*n), 4);
      return reply(0xA0, p);
    }
    case 0x17: {
      Bytes p;
      put_le(p, 750, 3);
      return reply(0xA2, p);
    }
    case 0x19: {  // pressure: only a methane dispenser knows it
      if (!methane_) return reply(0x00);
      Bytes p;
      put_le(p, 200, 3);
      return reply(0xA3, p);
    }
    default:
      return reply(0xFF);
  }
}

}  // namespace dorvant::fakes
