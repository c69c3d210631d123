/*
 * Builds request frames for Genuine dispensers and turns the bytes that come back into typed
 * answers. The codec looks up the address's decimals, scales a value, packs it as BCD and copies
 * the finished frame into the caller's buffer, with 0 meaning that nothing was written. The parser
 * checks the frame first, then relies on the command that was sent to interpret it, because a data
 * answer does not name the field it carries. Between calls it remembers the last status of each
 * address, the faults already logged and one follow-up command, which the caller collects with
 * take_pending after handle_frame.
 */
#include "devices/dispenser_serial/protocol/genuine/genuine_protocol.hpp"

#include <limits>

#include <fmt/format.h>

#include "devices/dispenser_serial/protocol/util.hpp"
#include "shared/logging/logging.hpp"

namespace dorvant::dispenser_serial {

namespace {

constexpr std::string_view kGenuineTxTarget =
    "dorvant_lib::infrastructure::datasources::dispenser_serial::protocol::genuine::tx";
constexpr std::string_view kGenuineRxTarget =
    "dorvant_lib::infrastructure::datasources::dispenser_serial::protocol::genuine::rx";

constexpr std::uint8_t kGenuineStart = 0xA5, kRead = 0x03, kWrite = 0x10;

// Copies the whole frame or nothing: a buffer that is too small is left untouched and gives 0, the
// same result as a command that could not be built.
std::size_t copy_genuine_frame(ProtocolCodec::Out out, const std::vector<std::uint8_t>& f) {
  if (f.size() > out.size()) return 0;
  std::copy(f.begin(), f.end(), out.begin());
  return f.size();
}

}  // namespace

// A later entry for the same address replaces the earlier one, since the map is assigned by key.
std::shared_ptr<const GenuineScaleTable> make_genuine_scale_table(const std::vector<GenuineScaleEntry>& entries) {
  auto table = std::make_shared<GenuineScaleTable>();
  for (const auto& e : entries) (*table)[e.address] = GenuineScale{e.money_dec, e.volume_dec, e.ppu_dec};
  return table;
}

// The CRC is taken after the five header bytes are in place and skips the start byte. Reading 8
// bytes at code 0x20 from address 1 gives A5 01 03 20 08 and then the CRC of the last four.
std::vector<std::uint8_t> encode_genuine_read_frame(std::uint8_t address, std::uint8_t code, std::uint8_t count) {
  std::vector<std::uint8_t> f{kGenuineStart, address, kRead, code, count};
  f.push_back(crc8_maxim(std::span(f).subspan(1)));
  return f;
}

// The payload length travels in one byte, so a payload must stay within 255 bytes; the codec
// methods here pass 1 to 4.
std::vector<std::uint8_t> encode_genuine_write_frame(std::uint8_t address, std::uint8_t code,
                                                     std::span<const std::uint8_t> payload) {
  std::vector<std::uint8_t> f;
  // Five header bytes and the trailing CRC make up the 6.
  f.reserve(payload.size() + 6);
  for (std::uint8_t b : {kGenuineStart, address, kWrite, code, static_cast<std::uint8_t>(payload.size())})
    f.push_back(b);
  for (auto b : payload) f.push_back(b);
  f.push_back(crc8_maxim(std::span(f).subspan(1)));
  return f;
}

// Accepts exactly one frame that fills the whole span: leading noise, a missing tail or extra
// bytes give no result. Five bytes is the shortest form, an answer whose length byte is 0.
std::optional<GenuineFrame> decode_genuine_frame(std::span<const std::uint8_t> b) {
  if (b.size() < 5 || b[0] != kGenuineStart) return std::nullopt;
  // Write acknowledgements have to be split off first, because their fourth byte is a code and not
  // a length. That code becomes the frame's data; the byte after it is covered by the CRC but not
  // passed on.
  if (b[2] == kWrite) {
    if (b.size() != 6 || crc8_maxim(b.subspan(1, 4)) != b[5]) return std::nullopt;
    return GenuineFrame{b[1], kWrite, {b[3]}};
  }
  // The length byte counts the data alone, so N = 8 needs 13 bytes in total. The CRC covers size -
  // 2 bytes, leaving out the start byte and the CRC itself.
  if (b.size() != std::size_t{b[3]} + 5u || crc8_maxim(b.subspan(1, b.size() - 2)) != b.back()) return std::nullopt;
  return GenuineFrame{b[1], b[2], std::vector<std::uint8_t>(b.begin() + 4, b.end() - 1)};
}

GenuineCodec::GenuineCodec(std::shared_ptr<const GenuineScaleTable> scales) : scales_(std::move(scales)) {}

// Gives no scale for a null table as well as for an unlisted address, and logs neither. The
// value-writing methods then return 0, as a guess at the decimals would shift the amount by powers
// of ten.
std::optional<GenuineScale> GenuineCodec::scale_of(std::uint8_t address) const {
  if (!scales_) return std::nullopt;
  const auto it = scales_->find(address);
  if (it == scales_->end()) return std::nullopt;
  return it->second;
}

std::size_t GenuineCodec::get_status(Out o, std::uint8_t a) const {
  return copy_genuine_frame(o, encode_genuine_read_frame(a, 0x00, 1));
}
std::size_t GenuineCodec::read_price(Out o, std::uint8_t a) const {
  return copy_genuine_frame(o, encode_genuine_read_frame(a, 0x55, 3));
}
// The 8 bytes asked for are 3 of volume and 5 of money, the split that GenuineParser::pair
// expects; the two must change together.
std::size_t GenuineCodec::read_fueling(Out o, std::uint8_t a) const {
  return copy_genuine_frame(o, encode_genuine_read_frame(a, 0x20, 8));
}
// Twelve bytes: 5 of volume followed by 7 of money, as data_answer cuts them.
std::size_t GenuineCodec::read_total(Out o, std::uint8_t a) const {
  return copy_genuine_frame(o, encode_genuine_read_frame(a, 0x60, 12));
}
std::size_t GenuineCodec::read_transaction(Out o, std::uint8_t a) const {
  return copy_genuine_frame(o, encode_genuine_read_frame(a, 0x30, 8));
}
// Taking and returning control write to the same code 0x5A; only the payload byte differs, 0 here
// and 1 in return_control.
std::size_t GenuineCodec::ask_control(Out o, std::uint8_t a) const {
  const std::uint8_t p[1] = {0x00};
  return copy_genuine_frame(o, encode_genuine_write_frame(a, 0x5A, p));
}
std::size_t GenuineCodec::return_control(Out o, std::uint8_t a) const {
  const std::uint8_t p[1] = {0x01};
  return copy_genuine_frame(o, encode_genuine_write_frame(a, 0x5A, p));
}

// The price comes in whole units and is sent with the address's own decimals: 95 at two decimals
// becomes 9500.
std::size_t GenuineCodec::write_price(Out o, std::uint8_t a, std::uint32_t price) const {
  const auto scale = scale_of(a);
  if (!scale) return 0;
  const auto v = rescale_decimals(price, 0, scale->ppu_dec);
  // Three BCD bytes hold six digits, so 1,000,000 is the first value that does not fit. A price of
  // 12000 at two decimals becomes 1,200,000 and is refused instead of losing its leading digit.
  if (!v || *v >= 1'000'000) {
    logging::logger(kGenuineTxTarget)
        ->error("GENUINE addr={}: цена {} не помещается в поле трёх байт при {} знаках, кадр не собран", a, price,
                scale->ppu_dec);
    return 0;
  }
  std::uint8_t p[3];
  encode_bcd(*v, p);
  return copy_genuine_frame(o, encode_genuine_write_frame(a, 0x55, p));
}

// The amount is in whole units and the unit price argument is ignored, as the frame has no place
// for it. Four BCD bytes hold eight digits: at two decimals 999,999 still fits as 99,999,900,
// while 1,000,000 is refused.
std::size_t GenuineCodec::preset_amount(Out o, std::uint8_t a, std::uint32_t amount, std::uint32_t) const {
  const auto scale = scale_of(a);
  if (!scale) return 0;
  const auto v = rescale_decimals(amount, 0, scale->money_dec);
  if (!v || *v >= 100'000'000) {
    logging::logger(kGenuineTxTarget)
        ->error("GENUINE addr={}: доза {} не помещается в поле четырёх байт, кадр не собран", a, amount);
    return 0;
  }
  std::uint8_t p[4];
  encode_bcd(*v, p);
  return copy_genuine_frame(o, encode_genuine_write_frame(a, 0x14, p));
}

// The volume comes in hundredths of a litre, hence the 2 passed as the source decimals: 2550
// (25.50 l) becomes 25500 at three decimals. The price argument is ignored.
std::size_t GenuineCodec::preset_volume(Out o, std::uint8_t a, std::uint32_t volume, std::uint32_t) const {
  const auto scale = scale_of(a);
  if (!scale) return 0;
  const auto v = rescale_decimals(volume, 2, scale->volume_dec);
  if (!v || *v >= 1'000'000) {
    logging::logger(kGenuineTxTarget)
        ->error("GENUINE addr={}: доза {} не помещается в поле трёх байт, кадр не собран", a, volume);
    return 0;
  }
  // The payload is four bytes but the volume fills just the first three, so the last one must be
  // zeroed here. The six-digit check above matches those three bytes.
  std::uint8_t p[4] = {0, 0, 0, 0};
  encode_bcd(*v, std::span(p, 3));
  // This 0x10 is the code of the volume preset field; it merely has the same value as the write
  // function byte that the frame builder adds.
  return copy_genuine_frame(o, encode_genuine_write_frame(a, 0x10, p));
}

// Six is the digit count of the three BCD bytes that preset_volume fills, so the limits announced
// here and the check made there have to agree.
std::optional<PresetLimits> GenuineCodec::preset_limits(std::uint8_t address) const {
  const auto scale = scale_of(address);
  if (!scale) return std::nullopt;
  return preset_limits_for_digits(6, scale->volume_dec);
}

GenuineParser::GenuineParser(std::shared_ptr<const GenuineScaleTable> scales) : scales_(std::move(scales)) {}

bool GenuineParser::is_complete_frame(std::span<const std::uint8_t> frame) {
  return decode_genuine_frame(frame).has_value();
}

// Hands the follow-up command out once: the exchange empties the slot, so a second call returns
// nothing until another status queues a command.
std::optional<PortCommand> GenuineParser::take_pending() { return std::exchange(pending_, std::nullopt); }

// True the first time an address and kind meet. Keys are never removed, so a fault is logged once
// in the parser's lifetime for that address, even if it goes away and returns.
bool GenuineParser::report_once(std::uint8_t address, const char* kind) {
  return reported_.emplace(address, kind).second;
}

// Unlike the codec's lookup, this one logs a missing scale, once per address. The answer is then
// dropped, because its digits cannot be placed without the decimals.
std::optional<GenuineScale> GenuineParser::scale_of(std::uint8_t address) {
  if (scales_) {
    const auto it = scales_->find(address);
    if (it != scales_->end()) return it->second;
  }
  if (report_once(address, "scale")) {
    logging::logger(kGenuineRxTarget)
        ->error("GENUINE addr={}: разрядность колонки не задана, числа не публикуются (сообщается один раз)", address);
  }
  return std::nullopt;
}

// Reads packed BCD with the most significant byte first, then moves the number from the pump's
// decimals to the wanted ones. Bytes 01 25 50 give 12550, and going from 3 decimals to 2 gives
// 1255.
std::optional<std::uint64_t> GenuineParser::bcd(std::uint8_t address, std::span<const std::uint8_t> bytes,
                                                unsigned from, unsigned to) {
  std::uint64_t v = 0;
  bool ok = true;
  for (auto b : bytes) {
    const unsigned hi = b >> 4, lo = b & 0x0F;
    const std::uint64_t pair = hi * 10u + lo;
    // The last test asks whether v * 100 + pair would pass the 64-bit maximum before computing it.
    // It matters for a price answer, whose length is not fixed by its caller; the 5- and 7-byte
    // fields are far too short to reach it.
    if (hi > 9 || lo > 9 || v > (std::numeric_limits<std::uint64_t>::max() - pair) / 100) {
      ok = false;
      break;
    }
    v = v * 100 + pair;
  }
  if (!ok) {
    if (report_once(address, "bcd")) {
      logging::logger(kGenuineRxTarget)
          ->error("GENUINE addr={}: поле {} не является упакованным BCD, ответ отброшен (сообщается один раз)", address,
                  hex_list(bytes));
    }
    return std::nullopt;
  }
  const auto scaled = rescale_decimals(v, from, to);
  if (!scaled) {
    if (report_once(address, "rescale")) {
      logging::logger(kGenuineRxTarget)
          ->error("GENUINE addr={}: число {} не переводится из {} знаков в {}, ответ отброшен (сообщается один раз)",
                  address, v, from, to);
    }
    return std::nullopt;
  }
  return scaled;
}

// Splits the 8 data bytes into volume (hundredths) and amount (whole units), in that order. With
// two decimals for both, 00 25 50 00 00 12 75 00 gives 2550 and 1275. The length is checked first
// because first() and subspan() do not check it themselves.
std::optional<std::pair<std::uint64_t, std::uint64_t>> GenuineParser::pair(std::uint8_t address,
                                                                           std::span<const std::uint8_t> data,
                                                                           const GenuineScale& scale) {
  if (data.size() != 8) {
    if (report_once(address, "pair_len")) {
      logging::logger(kGenuineRxTarget)
          ->error("GENUINE addr={}: поле налива {} байт вместо 8, ответ отброшен (сообщается один раз)", address,
                  data.size());
    }
    return std::nullopt;
  }
  const auto volume = bcd(address, data.first(3), scale.volume_dec, 2);
  if (!volume) return std::nullopt;
  const auto amount = bcd(address, data.subspan(3, 5), scale.money_dec, 0);
  if (!amount) return std::nullopt;
  return std::pair{*volume, *amount};
}

std::optional<DispenserResponse> GenuineParser::handle_frame(std::span<const std::uint8_t> bytes,
                                                             const std::optional<PortQueueItem>& sent) {
  namespace bs = records::bs;
  using K = DispenserCommandKind;
  const auto f = decode_genuine_frame(bytes);
  if (!f) return std::nullopt;
  const std::uint8_t a = f->address;
  // These are the functions 0x03, 0x0C and 0x10 with the top bit set, and they mean a refusal.
  // They are handled before the sent command is looked at, so a refusal is reported even when
  // nothing is known to have been sent.
  if (f->function == 0x83 || f->function == 0x8C || f->function == 0x90) {
    if (f->data.empty()) return std::nullopt;
    logging::logger(kGenuineRxTarget)
        ->debug("GENUINE addr={}: колонка отказала, функция {}, код {}", a, hex_byte(f->function),
                hex_byte(f->data[0]));
    return bs_response(a, false, bs::ReadErrorCode{f->data[0]});
  }
  // Stays null when nothing was sent or when the queue item is not a port command;
  // acknowledgements and data answers are then dropped, as their meaning depends on the command.
  const auto* cmd = sent ? std::get_if<PortCommand>(&*sent) : nullptr;
  if (f->function == kWrite) {
    if (!cmd) return std::nullopt;
    // An acknowledgement carries no result beyond its arrival, so the sent command alone picks the
    // answer type.
    switch (cmd->command.kind) {
      case K::WritePrice:
        return bs_response(a, false, bs::WriteUnitPrice{true});
      case K::PresetAmount:
        return bs_response(a, false, bs::WriteAmountPreset{});
      case K::PresetVolume:
        return bs_response(a, false, bs::WriteVolumePreset{});
      case K::AskControl:
        return bs_response(a, false, bs::AskForControl{});
      case K::ReturnControl:
        return bs_response(a, false, bs::ReturnControl{});
      default:
        return std::nullopt;
    }
  }
  if (f->function != kRead && f->function != 0x0C) return std::nullopt;
  if (!cmd) return std::nullopt;
  auto answer = data_answer(*f, cmd->command.kind);
  if (!answer) return std::nullopt;
  return bs_response(a, false, std::move(*answer));
}

std::optional<BsAnswer> GenuineParser::data_answer(const GenuineFrame& f, DispenserCommandKind kind) {
  namespace bs = records::bs;
  using K = DispenserCommandKind;
  const std::uint8_t a = f.address;
  const std::span<const std::uint8_t> d(f.data);
  switch (kind) {
    case K::ReadPrice: {
      const auto scale = scale_of(a);
      if (!scale) return std::nullopt;
      const auto price = bcd(a, d, scale->ppu_dec, 0);
      if (!price) return std::nullopt;
      return bs::ReadUnitPrice{static_cast<std::uint32_t>(*price)};
    }
    case K::ReadFueling: {
      const auto scale = scale_of(a);
      if (!scale) return std::nullopt;
      const auto p = pair(a, d, *scale);
      if (!p) return std::nullopt;
      return bs::ReadFuelingData{static_cast<std::uint32_t>(p->first), static_cast<std::uint32_t>(p->second)};
    }
    case K::ReadTransaction: {
      const auto scale = scale_of(a);
      if (!scale) return std::nullopt;
      const auto p = pair(a, d, *scale);
      if (!p) return std::nullopt;
      // The pump's 8 bytes hold a volume and an amount and nothing else, so the preset kind,
      // transaction number, nozzle and price are filled with None and zeros.
      return bs::ReadTransaction{records::TransactionPresetKind::None,  0, 0, static_cast<std::uint32_t>(p->first),
                                 static_cast<std::uint32_t>(p->second), 0};
    }
    case K::ReadTotal: {
      const auto scale = scale_of(a);
      if (!scale) return std::nullopt;
      // Checked before the fields are cut, as first(5) and subspan(5, 7) need all 12 bytes to be
      // there.
      if (d.size() != 12) return std::nullopt;
      const auto volume = bcd(a, d.first(5), scale->volume_dec, 2);
      if (!volume) return std::nullopt;
      const auto amount = bcd(a, d.subspan(5, 7), scale->money_dec, 0);
      if (!amount) return std::nullopt;
      return bs::ReadTotal{*volume, *amount};
    }
    case K::GetStatus: {
      if (d.empty()) return std::nullopt;
      const std::uint8_t s = d[0];
      DispenserFuelingState st;
      switch (s) {
        case 0:
          st.nozzle_down = true;
          break;
        case 1:
        case 2:
        case 3:
        case 5:
          break;
        case 4:
          st.start = true;
          break;
        case 6:
          st.nozzle_down = true;
          if (report_once(a, "restart")) {
            logging::logger(kGenuineRxTarget)
                ->error("GENUINE addr={}: контроллер сообщил о перезапуске (сообщается один раз)", a);
          }
          break;
        default:
          if (report_once(a, "status")) {
            logging::logger(kGenuineRxTarget)
                ->error("GENUINE addr={}: статус {} не описан документом, ответ отброшен (сообщается один раз)", a,
                        hex_byte(s));
          }
          // Leaving here keeps last_status_ as it was, so an unknown status between two 3s does
          // not make the second one look new.
          return std::nullopt;
      }
      const auto previous = last_status_.find(a);
      // The transaction is read once per entry into status 3, not on each poll that repeats it.
      // For the statuses 2, 3, 3, 1, 3 a read is queued at the first and the last 3. An address
      // first seen in status 3 counts as entering it. The old status must be compared before the
      // next line overwrites it.
      const bool entered = s == 3 && (previous == last_status_.end() || previous->second != 3);
      last_status_[a] = s;
      if (entered) pending_ = PortCommand{a, {K::ReadTransaction}};
      return bs::DispenserState{st};
    }
    default:
      return std::nullopt;
  }
}

}  // namespace dorvant::dispenser_serial
