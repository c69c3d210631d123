/*
 * Turns commands for a port address into Sanki frames and checks and unpacks the frames that
 * arrive. A command is first resolved through the slot list to a side and nozzle, then its ASCII
 * payload is built and wrapped with markers, side digits and CRC. Commands that carry a price or a
 * preset also need the side's decimals from the shared configuration cache, which the parser
 * fills, so they are refused until that side has answered a configuration request. A refused
 * command returns length 0 and writes nothing.
 */
#include <fmt/format.h>

#include "devices/dispenser_serial/protocol/sanki/sanki_protocol.hpp"
#include "devices/dispenser_serial/protocol/util.hpp"
#include "shared/logging/logging.hpp"

namespace dorvant::dispenser_serial {

namespace {

constexpr std::string_view kFrameTarget =
    "dorvant_lib::infrastructure::datasources::dispenser_serial::protocol::sanki::frame";
constexpr std::string_view kSankiCodecTxTarget =
    "dorvant_lib::infrastructure::datasources::dispenser_serial::protocol::sanki::tx";

constexpr std::uint8_t kDle = 0x10, kStx = 0x02, kEtx = 0x03;

// A check value that would read as DLE STX or DLE ETX travels as its complement.
std::uint16_t substitute(std::uint16_t crc) {
  // The CRC goes out low byte first, so 0x0210 would appear on the wire as 10 02, a false frame
  // start, and 0x0310 as 10 03, a false end. Inverting the bits gives 0xFDEF and 0xFCEF.
  if (crc == 0x0210) return 0xFDEF;
  if (crc == 0x0310) return 0xFCEF;
  return crc;
}
// Undoes the substitution. The decoder applies it to the received and the computed value alike,
// because a CRC that really is 0xFDEF is sent unchanged and must still compare equal.
std::uint16_t normalise(std::uint16_t crc) {
  if (crc == 0xFDEF) return 0x0210;
  if (crc == 0xFCEF) return 0x0310;
  return crc;
}

// Fills the field from the right with leading zeros: 95 in width 5 gives "00095". Digits beyond
// the width are dropped silently, so callers check the range first.
void write_digits(std::uint8_t* out, std::size_t width, std::uint64_t value) {
  for (std::size_t i = width; i-- > 0;) {
    out[i] = static_cast<std::uint8_t>('0' + value % 10);
    value /= 10;
  }
}

}  // namespace

// The 8 extra bytes are two for DLE STX, two side digits, two CRC bytes and two for DLE ETX. The
// side is written as two ASCII digits, so it has to be at most 99, which resolve ensures for the
// codec's commands.
std::size_t encode_sanki_frame(std::span<std::uint8_t> out, std::uint8_t side, std::span<const std::uint8_t> payload) {
  const std::size_t len = payload.size() + 8;
  if (out.size() < len) return 0;
  out[0] = kDle;
  out[1] = kStx;
  out[2] = static_cast<std::uint8_t>('0' + side / 10 % 10);
  out[3] = static_cast<std::uint8_t>('0' + side % 10);
  std::copy(payload.begin(), payload.end(), out.begin() + 4);
  // Computed over the output buffer itself, from the side digits to the end of the payload, so
  // both must already be in place. The markers are not covered.
  const std::uint16_t crc = substitute(crc16_arc(Bytes(out.data() + 2, payload.size() + 2)));
  out[4 + payload.size()] = static_cast<std::uint8_t>(crc & 0xFF);
  out[5 + payload.size()] = static_cast<std::uint8_t>(crc >> 8);
  out[6 + payload.size()] = kDle;
  out[7 + payload.size()] = kEtx;
  auto log = logging::logger(kFrameTarget);
  // Checked first so that the hex dumps are not built for each frame when tracing is off.
  if (log->should_log(spdlog::level::trace)) {
    log->trace("SANKI fp={} -> payload={} frame={}", side, hex_list(payload), hex_list(Bytes(out.data(), len)));
  }
  return len;
}

// Finds the first DLE STX and ignores whatever precedes it, then takes the first DLE ETX that can
// close a frame; bytes after that are ignored too. Used both to test whether enough bytes have
// arrived and to parse them, so an incomplete frame simply gives no result.
std::optional<SankiFrame> decode_sanki_frame(std::span<const std::uint8_t> bytes) {
  std::size_t start = bytes.size();
  for (std::size_t i = 0; i + 1 < bytes.size(); ++i) {
    if (bytes[i] == kDle && bytes[i + 1] == kStx) {
      start = i;
      break;
    }
  }
  if (start == bytes.size()) return std::nullopt;
  const auto f = bytes.subspan(start);
  // Eight bytes of framing plus at least one byte of payload.
  if (f.size() < 9) return std::nullopt;
  std::size_t etx = 0;
  // Starts at 7 because two marker bytes, two side digits, one payload byte and two CRC bytes come
  // before the earliest possible end. This also lets 0 stand for "not found". For side 12 and
  // payload '@' the frame is 10 02 31 32 40, CRC, 10 03, with the end at 7 and the CRC at 5.
  for (std::size_t i = 7; i + 1 < f.size(); ++i) {
    if (f[i] == kDle && f[i + 1] == kEtx) {
      etx = i;
      break;
    }
  }
  if (etx == 0) return std::nullopt;
  const std::size_t crc_at = etx - 2;
  const std::uint16_t received = normalise(static_cast<std::uint16_t>(f[crc_at] | (f[crc_at + 1] << 8)));
  const std::uint16_t computed = normalise(crc16_arc(f.subspan(2, crc_at - 2)));
  if (received != computed) return std::nullopt;
  if (f[2] < '0' || f[2] > '9' || f[3] < '0' || f[3] > '9') return std::nullopt;
  SankiFrame frame;
  frame.side = static_cast<std::uint8_t>((f[2] - '0') * 10 + (f[3] - '0'));
  frame.payload.assign(f.begin() + 4, f.begin() + static_cast<std::ptrdiff_t>(crc_at));
  return frame;
}

SankiCodec::SankiCodec(std::vector<SankiNozzleSlot> slots, std::shared_ptr<SankiConfigCache> config)
    : slots_(std::move(slots)), config_(std::move(config)) {}

// Takes the first slot with this port address. Each failure is logged with the command letter, and
// callers turn the empty result into length 0.
std::optional<SankiCodec::Target> SankiCodec::resolve(std::uint8_t address, std::uint8_t letter) const {
  for (const auto& s : slots_) {
    if (s.port_address != address) continue;
    if (s.side_address < 1 || s.side_address > 99) {
      logging::logger(kSankiCodecTxTarget)
          ->error("SANKI: command {} not sent, side address {} (app address {}) is out of range 1..99",
                  hex_byte(letter), s.side_address, address);
      return std::nullopt;
    }
    return Target{s.side_address, s.nozzle};
  }
  logging::logger(kSankiCodecTxTarget)
      ->warn("SANKI: command {} not sent, address {} is missing from the address map", hex_byte(letter), address);
  return std::nullopt;
}

// For commands that concern the whole side: the nozzle is not sent, so two ports on the same side
// produce the same frame.
std::size_t SankiCodec::simple(Out out, std::uint8_t address, std::uint8_t letter) const {
  const auto t = resolve(address, letter);
  if (!t) return 0;
  const std::uint8_t payload[1] = {letter};
  return encode_sanki_frame(out, t->side, payload);
}

namespace {
// The nozzle travels as a single ASCII digit, which limits it to 1..9; a slot with any other
// number is logged and the command is not sent.
std::optional<std::uint8_t> nozzle_digit(std::uint8_t side, std::uint8_t nozzle, std::uint8_t letter) {
  if (nozzle >= 1 && nozzle <= 9) return static_cast<std::uint8_t>('0' + nozzle);
  logging::logger(kSankiCodecTxTarget)
      ->error("SANKI fp={}: command {} not sent, nozzle number {} is out of range 1..{}", side, hex_byte(letter),
              nozzle, 9);
  return std::nullopt;
}
}  // namespace

std::size_t SankiCodec::with_nozzle(Out out, std::uint8_t address, std::uint8_t letter) const {
  const auto t = resolve(address, letter);
  if (!t) return 0;
  const auto digit = nozzle_digit(t->side, t->nozzle, letter);
  if (!digit) return 0;
  const std::uint8_t payload[2] = {letter, *digit};
  return encode_sanki_frame(out, t->side, payload);
}

// Shared path of the price and the two presets. The value is scaled to the side's decimals and
// sent as letter, nozzle digit and a zero-padded number: price 95 for nozzle 1 at two decimals
// becomes "E109500".
std::size_t SankiCodec::value_request(Out out, std::uint8_t address, Value kind, std::uint32_t value) const {
  // largest has to stay the biggest number of width digits, since write_digits cuts off anything
  // above it. The texts are format strings checked only at run time: missing takes the side alone,
  // the other two take side, nozzle, value and decimals in that order.
  struct Row {
    std::uint8_t letter;
    std::size_t width;
    std::uint64_t largest;
    const char* missing;
    const char* inexact;
    const char* too_large;
  };
  static constexpr Row kPrice{
      'E',
      5,
      99999,
      "SANKI fp={}: price not sent, configuration (0x50) unknown",
      "SANKI fp={} nozzle={}: price {} has no exact representation at {} decimals; not sent",
      "SANKI fp={} nozzle={}: price {} does not fit the 5-digit field at {} decimals; not sent"};
  static constexpr Row kAmount{
      'B',
      7,
      9999999,
      "SANKI fp={}: amount preset not sent, configuration (0x50) unknown",
      "SANKI fp={} nozzle={}: amount preset {} has no exact representation at {} decimals; not sent",
      "SANKI fp={} nozzle={}: amount preset {} does not fit the 7-digit field at {} decimals; not sent"};
  static constexpr Row kVolume{
      'A',
      6,
      999999,
      "SANKI fp={}: volume preset not sent, configuration (0x50) unknown",
      "SANKI fp={} nozzle={}: volume preset {} (hundredths of a litre) has no exact representation at {} decimals; not "
      "sent",
      "SANKI fp={} nozzle={}: volume preset {} does not fit the 6-digit field at {} decimals; not sent"};
  const Row& row = kind == Value::Price ? kPrice : kind == Value::Amount ? kAmount : kVolume;
  auto log = logging::logger(kSankiCodecTxTarget);
  const auto t = resolve(address, row.letter);
  if (!t) return 0;
  // No configuration means unknown decimals, and the same digits could then stand for a value ten
  // or a hundred times off, so the request is not sent.
  const auto cfg = config_ ? config_->find(t->side) : std::nullopt;
  if (!cfg) {
    log->warn(fmt::runtime(row.missing), t->side);
    return 0;
  }
  const auto digit = nozzle_digit(t->side, t->nozzle, row.letter);
  if (!digit) return 0;
  // Volumes arrive in hundredths of a litre, prices and amounts in whole units.
  const unsigned from = kind == Value::Volume ? 2 : 0;
  const unsigned to = kind == Value::Price ? cfg->ppu_dec : kind == Value::Amount ? cfg->money_dec : cfg->volume_dec;
  const auto scaled = rescale_decimals(value, from, to);
  if (!scaled) {
    log->error(fmt::runtime(row.inexact), t->side, t->nozzle, value, to);
    return 0;
  }
  // The limit applies after scaling: a price of 1000 fits at one decimal as 10000, but at two
  // decimals it is 100000 and is refused.
  if (*scaled > row.largest) {
    log->error(fmt::runtime(row.too_large), t->side, t->nozzle, value, to);
    return 0;
  }
  // Nine bytes fit the widest request, the amount: letter, nozzle and seven digits. The span
  // passed on is cut to the width in use, so spare zero bytes are not sent.
  std::array<std::uint8_t, 9> payload{};
  payload[0] = row.letter;
  payload[1] = *digit;
  write_digits(payload.data() + 2, row.width, *scaled);
  return encode_sanki_frame(out, t->side, std::span(payload.data(), row.width + 2));
}

std::size_t SankiCodec::get_status(Out o, std::uint8_t a) const { return simple(o, a, '@'); }
std::size_t SankiCodec::start_fueling(Out o, std::uint8_t a) const { return simple(o, a, 'C'); }
std::size_t SankiCodec::write_price(Out o, std::uint8_t a, std::uint32_t price) const {
  return value_request(o, a, Value::Price, price);
}
std::size_t SankiCodec::read_price(Out o, std::uint8_t a) const { return with_nozzle(o, a, 'D'); }
// The unit price argument is ignored here and in preset_volume, because the request has no field
// for it.
std::size_t SankiCodec::preset_amount(Out o, std::uint8_t a, std::uint32_t amount, std::uint32_t) const {
  return value_request(o, a, Value::Amount, amount);
}
std::size_t SankiCodec::preset_volume(Out o, std::uint8_t a, std::uint32_t volume, std::uint32_t) const {
  return value_request(o, a, Value::Volume, volume);
}
std::size_t SankiCodec::read_fueling(Out o, std::uint8_t a) const { return simple(o, a, 'Q'); }
// Sends the same 'T' request as read_all_totals. The answers look alike too, and the parser tells
// them apart by the kind of command that was sent.
std::size_t SankiCodec::read_total(Out o, std::uint8_t a) const { return simple(o, a, 'T'); }
std::size_t SankiCodec::stop_fueling(Out o, std::uint8_t a) const { return simple(o, a, 'F'); }
// The number is the one the parser took from the transaction answer and queued with the close
// command. It is sent as two digits, so 7 gives "G07" and anything above 99 is refused.
std::size_t SankiCodec::close_transaction(Out o, std::uint8_t a, std::uint8_t number) const {
  const auto t = resolve(a, 'G');
  if (!t) return 0;
  if (number > 99) {
    logging::logger(kSankiCodecTxTarget)
        ->error("SANKI fp={}: transaction number {} does not fit two digits", t->side, number);
    return 0;
  }
  std::uint8_t payload[3] = {'G', 0, 0};
  write_digits(payload + 1, 2, number);
  return encode_sanki_frame(o, t->side, payload);
}
std::size_t SankiCodec::read_money_totalizer(Out o, std::uint8_t a) const { return with_nozzle(o, a, 'H'); }
std::size_t SankiCodec::read_volume_totalizer(Out o, std::uint8_t a) const { return with_nozzle(o, a, 'I'); }
std::size_t SankiCodec::read_config(Out o, std::uint8_t a) const { return simple(o, a, 'P'); }
std::size_t SankiCodec::read_transaction(Out o, std::uint8_t a) const { return simple(o, a, 'R'); }
std::size_t SankiCodec::read_software_version(Out o, std::uint8_t a) const { return simple(o, a, 'S'); }
std::size_t SankiCodec::read_volume_unit(Out o, std::uint8_t a) const { return simple(o, a, 'U'); }
std::size_t SankiCodec::read_all_totals(Out o, std::uint8_t a) const { return simple(o, a, 'T'); }

// Gives no limits until the side's decimals are known, and logs nothing about it. The 6 is the
// width of the volume field in value_request and has to follow it.
std::optional<PresetLimits> SankiCodec::preset_limits(std::uint8_t address) const {
  for (const auto& s : slots_) {
    if (s.port_address != address) continue;
    const auto cfg = config_ ? config_->find(s.side_address) : std::nullopt;
    if (!cfg) return std::nullopt;
    return preset_limits_for_digits(6, cfg->volume_dec);
  }
  return std::nullopt;
}

}  // namespace dorvant::dispenser_serial
