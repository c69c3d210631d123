/*
 * Plays the pump side of a framed request protocol. cut_request finds one whole frame in the
 * received bytes, and answer checks it, looks up the nozzle and returns a data frame, a single
 * control byte or nothing. The state lives in the SimNozzle records: a preset ('S' or 'T') must
 * come before a start ('2'), and '8' clears a finished delivery. request builds frames that this
 * decoder reads, data_frame the replies; in both, each byte between the two-byte head and the
 * closing 03 03 is followed by its 7-bit complement.
 */
#include <string>
#include <utility>

#include "fakes/pump_simulator.hpp"

namespace dorvant::fakes {

namespace {

constexpr std::uint8_t kAztStart = 0x7F;
constexpr std::uint8_t kEnd = 0x03;
constexpr std::uint8_t kAck = 0x06;
constexpr std::uint8_t kNak = 0x15;
constexpr std::uint8_t kCan = 0x18;
constexpr std::uint8_t kTypeId = 0x3B;  // volume 6, price 6, money 8 digits
constexpr int kVolumeWidth = 6;
constexpr int kMoneyWidth = 8;
constexpr int kTotalWidth = 10;

// Right-aligned and zero-filled: 1234 in width 6 gives 001234. Digits beyond the width are lost
// from the left, so 1234567 gives 234567.
void put_azt_digits(Bytes& out, std::uint64_t value, int width) {
  std::string text(static_cast<std::size_t>(width), '0');
  for (int i = width - 1; i >= 0 && value > 0; --i) {
    text[static_cast<std::size_t>(i)] = static_cast<char>('0' + value % 10);
    value /= 10;
  }
  out.insert(out.end(), text.begin(), text.end());
}

std::optional<std::uint64_t> read_azt_digits(std::span<const std::uint8_t> bytes) {
  if (bytes.empty()) return std::nullopt;
  std::uint64_t v = 0;
  for (auto b : bytes) {
    if (b < '0' || b > '9') return std::nullopt;
    v = v * 10 + static_cast<std::uint64_t>(b - '0');
  }
  return v;
}

// Group byte of the addresses (g * 15 + 1) .. (g * 15 + 15).
std::uint8_t group_byte(int group) { return static_cast<std::uint8_t>(group == 0 ? 0x02 : 0x06 + group); }

// Inverse of group_byte: 02 is group 0 and 07 to 14 hex are groups 1 to 14, which makes 225 the
// highest address.
std::optional<int> group_of(std::uint8_t g) {
  if (g == 0x02) return 0;
  if (g >= 0x07 && g <= 0x14) return g - 0x06;
  return std::nullopt;
}

}  // namespace

AztPumpSimulator::AztPumpSimulator(const NozzleList& nozzles, std::uint32_t rate_per_second)
    : PumpSimulator(nozzles, rate_per_second) {
  start();
}

AztPumpSimulator::~AztPumpSimulator() { stop(); }

Bytes AztPumpSimulator::request(std::uint8_t address, std::uint8_t command, const Bytes& data) {
  const int a = address - 1;
  // Addresses count from 1. For 17, a is 16, which gives group byte 07, address byte 22 hex and
  // its complement 5D.
  const auto addr = static_cast<std::uint8_t>(a % 15 + 0x21);
  Bytes f = {kAztStart, group_byte(a / 15),
             addr,      static_cast<std::uint8_t>(addr ^ 0x7F),
             command,   static_cast<std::uint8_t>(command ^ 0x7F)};
  std::uint8_t x = addr ^ command;
  for (auto d : data) {
    f.push_back(d);
    f.push_back(static_cast<std::uint8_t>(d ^ 0x7F));
    x ^= d;
  }
  f.push_back(kEnd);
  f.push_back(kEnd);
  // The check byte covers address, command and data, but not the group byte or the complements.
  // Address 1 with command '1' gives 21 ^ 31 ^ 03 = 13, then 53 hex with the high bit set.
  f.push_back(static_cast<std::uint8_t>((x ^ kEnd) | 0x40));
  return f;
}

Bytes AztPumpSimulator::data_frame(const Bytes& data) {
  Bytes f = {kAztStart, 0x02};
  std::uint8_t x = 0;
  for (auto d : data) {
    f.push_back(d);
    f.push_back(static_cast<std::uint8_t>(d ^ 0x7F));
    x ^= d;
  }
  f.push_back(kEnd);
  f.push_back(kEnd);
  f.push_back(static_cast<std::uint8_t>((x ^ kEnd) | 0x40));
  return f;
}

// Returns the frame's length after skip bytes, or 0 when no whole frame is there yet or a pair is
// broken.
std::size_t AztPumpSimulator::cut_request(std::span<const std::uint8_t> buffer, std::size_t& skip) const {
  skip = 0;
  while (skip < buffer.size() && buffer[skip] != kAztStart) ++skip;
  const auto rest = buffer.subspan(skip);
  // 7F G, then complementary pairs up to 03 03 K.
  for (std::size_t i = 2; i + 1 < rest.size(); i += 2) {
    // A data byte 03 would be followed by 7C, so 03 03 can only be the end. The check byte may
    // still be on its way, hence the length test.
    if (rest[i] == kEnd && rest[i + 1] == kEnd) return i + 3 <= rest.size() ? i + 3 : 0;
    if ((rest[i] ^ 0x7F) != rest[i + 1]) {
      skip += 1;  // broken pair: look for the next start
      return 0;
    }
  }
  return 0;
}

std::optional<Bytes> AztPumpSimulator::answer(std::span<const std::uint8_t> r) {
  // 7F G A A' cmd cmd' (D D')... 03 03 K
  if (r.size() < 9) return std::nullopt;
  const auto group = group_of(r[1]);
  if (!group || r[2] < 0x21 || r[2] > 0x2F) return std::nullopt;
  const auto address = static_cast<std::uint8_t>(*group * 15 + (r[2] - 0x21) + 1);
  const std::uint8_t command = r[4];
  Bytes data;
  std::uint8_t x = r[2] ^ command;
  // Stops before the last three bytes, so the shortest frame, nine bytes, gives no data.
  for (std::size_t i = 6; i + 3 < r.size(); i += 2) {
    data.push_back(r[i]);
    x ^= r[i];
  }
  if (r.back() != static_cast<std::uint8_t>((x ^ kEnd) | 0x40)) return std::nullopt;  // a corrupted request
  SimNozzle* n = find(address);
  if (!n) return std::nullopt;
  const auto volume = poured_volume(*n);
  const auto number = read_azt_digits(data);
  switch (command) {
    case '1': {
      // Later states outrank earlier ones: pouring, then finished, then preset, and only then the
      // lifted nozzle.
      std::uint8_t status = n->lifted ? '1' : '0';
      if (n->fueling) {
        status = '3';
      } else if (n->finished) {
        status = '4';
      } else if (n->preset_volume || n->preset_amount) {
        status = '2';
      }
      // The flag is cleared as it is read, so one status reply alone shows a delivery.
      if (std::exchange(show_a_delivery_, false)) status = '3';
      return data_frame({status});
    }
    case '2':
      if (start_lost()) return std::nullopt;
      // Refused unless the nozzle is lifted, idle and has a nonzero preset.
      if (!n->lifted || n->fueling || !(n->preset_volume || n->preset_amount)) return Bytes{kCan};
      start_pour(*n);
      return Bytes{kAck};
    case '3':
      end_pour(*n);
      return Bytes{kAck};
    case '4': {
      if (withhold_figures_) return std::nullopt;
      falls_silent_on(SilentAfter::Figures, *n);
      Bytes d = {static_cast<std::uint8_t>(n->fueling ? '3' : '1')};
      put_azt_digits(d, volume, kVolumeWidth);
      return data_frame(d);
    }
    case '5': {
      if (withhold_figures_ || record_lost()) return std::nullopt;
      figures_answered_ = n->address;
      Bytes d;
      put_azt_digits(d, n->record_volume, kVolumeWidth);
      put_azt_digits(d, n->record_amount, kMoneyWidth);
      return data_frame(d);
    }
    case '6': {
      Bytes d;
      put_azt_digits(d, reported_total_volume(*n), kTotalWidth);
      put_azt_digits(d, n->total_amount, kTotalWidth);
      return data_frame(d);
    }
    case '7':
      return data_frame({kTypeId});
    case '8':
      n->finished = false;
      return Bytes{kAck};
    case 'P':
      return data_frame({'2'});
    case 'Q':
      if (!number) return Bytes{kCan};
      if (!take_price_write()) return std::nullopt;
      n->price = static_cast<std::uint32_t>(*number);
      return Bytes{kAck};
    case 'S':
    case 'T':
      // A pour keyed at the pump just before the preset came: the preset finds it running and is
      // refused, as any preset written while the nozzle pours.
      (void)start_keyed_pour(*n);
      if (!number || n->fueling || refuse_presets_) return Bytes{kCan};
      // Each preset replaces the other kind. A zero is acknowledged but leaves no preset, so the
      // next start is refused.
      n->preset_amount = command == 'S' ? static_cast<std::uint32_t>(*number) : 0;
      n->preset_volume = command == 'T' ? static_cast<std::uint32_t>(*number) : 0;
      n->finished = false;
      return Bytes{kAck};
    case 'V':
      n->paused = false;
      return Bytes{kAck};
    default:
      return Bytes{kNak};
  }
}

}  // namespace dorvant::fakes
