#include "devices/dispenser_serial/protocol/shelf/shelf_protocol.hpp"

#include <fmt/format.h>

#include "devices/dispenser_serial/protocol/default/default_protocol.hpp"
#include "devices/dispenser_serial/protocol/util.hpp"
#include "shared/logging/logging.hpp"

namespace dorvant::dispenser_serial {

namespace {

constexpr std::string_view kShelfTxTarget =
    "dorvant_lib::infrastructure::datasources::dispenser_serial::protocol::shelf::tx";
constexpr std::string_view kShelfRxTarget =
    "dorvant_lib::infrastructure::datasources::dispenser_serial::protocol::shelf::rx";

constexpr std::uint8_t kShelfStart = 0x2D;
constexpr auto kShiftPairWindow = std::chrono::seconds(3);
constexpr std::uint8_t kProbeLimit = 3;
constexpr std::uint64_t kLargestPreset = 999999;
// The whole-unit price travels in 16 bits: (price + 50) / 100 <= 0xFFFF.
constexpr std::uint64_t kPriceBound = 0x640000;

std::uint32_t le(std::span<const std::uint8_t> b) {
  std::uint32_t v = 0;
  for (std::size_t i = b.size(); i-- > 0;) v = v << 8 | b[i];
  return v;
}

std::uint8_t nozzle_position(std::uint8_t address) { return static_cast<std::uint8_t>((address % 10) % 5); }

bool is_preset(DispenserCommandKind k) {
  return k == DispenserCommandKind::PresetAmount || k == DispenserCommandKind::PresetVolume;
}

bool fresh_shift(const ShelfAddressState& s, types::MonotonicTime now) {
  return s.pending_shift_volume &&
         std::chrono::duration_cast<std::chrono::seconds>(now - s.pending_shift_volume->second) < kShiftPairWindow;
}

}  // namespace

std::string_view shelf_kind_name(ShelfKind kind) {
  switch (kind) {
    case ShelfKind::Methane:
      return "Methane";
    case ShelfKind::Liquid:
      return "Liquid";
    default:
      return "Unknown";
  }
}

std::vector<std::uint8_t> encode_shelf_frame(std::uint8_t address, std::uint8_t index, std::uint8_t command,
                                             std::span<const std::uint8_t> payload) {
  std::vector<std::uint8_t> f;
  f.reserve(payload.size() + 7);
  f.push_back(kShelfStart);
  f.push_back(address);
  f.push_back(index);
  f.push_back(static_cast<std::uint8_t>(payload.size() + 7));
  f.push_back(command);
  f.insert(f.end(), payload.begin(), payload.end());
  const std::uint16_t crc = crc16_xmodem(f);
  f.push_back(static_cast<std::uint8_t>(crc & 0xFF));
  f.push_back(static_cast<std::uint8_t>(crc >> 8));
  return f;
}

std::optional<ShelfFrame> decode_shelf_frame(std::span<const std::uint8_t> bytes) {
  std::size_t start = 0;
  while (start < bytes.size() && bytes[start] != kShelfStart) ++start;
  if (start == bytes.size()) return std::nullopt;
  const auto f = bytes.subspan(start);
  if (f.size() < 7) return std::nullopt;
  const std::size_t len = f[3];
  if (len < 7 || len > f.size()) return std::nullopt;
  const std::uint16_t crc = static_cast<std::uint16_t>(f[len - 2] | f[len - 1] << 8);
  if (crc16_xmodem(f.first(len - 2)) != crc) return std::nullopt;
  ShelfFrame out;
  out.address = f[1];
  out.index = f[2];
  out.code = f[4];
  out.payload.assign(f.begin() + 5, f.begin() + static_cast<std::ptrdiff_t>(len - 2));
  return out;
}

ShelfCodec::ShelfCodec(std::shared_ptr<ShelfState> state, const types::Clock& clock)
    : state_(std::move(state)), clock_(clock) {}

std::size_t ShelfCodec::request(Out out, std::uint8_t address, std::uint8_t command,
                                std::span<const std::uint8_t> payload) const {
  const auto last = state_->with(address, [](ShelfAddressState& s) { return s.last_index; });
  const std::uint8_t index = last ? static_cast<std::uint8_t>(*last + 1) : 0;
  const auto f = encode_shelf_frame(address, index, command, payload);
  if (f.size() > out.size()) return 0;
  std::copy(f.begin(), f.end(), out.begin());
  return f.size();
}

std::size_t ShelfCodec::get_status(Out o, std::uint8_t a) const { return request(o, a, 0x01); }
std::size_t ShelfCodec::read_fueling(Out o, std::uint8_t a) const { return request(o, a, 0x01); }
std::size_t ShelfCodec::read_price(Out o, std::uint8_t a) const { return request(o, a, 0x02); }
std::size_t ShelfCodec::write_price(Out o, std::uint8_t a, std::uint32_t price) const {
  if (price > 0xFFFF) {
    logging::logger(kShelfTxTarget)->error("SHELF addr={}: цена {} не помещается в два байта, не записана", a, price);
    return 0;
  }
  state_->with(a, [&](ShelfAddressState& s) { s.price = price; });
  const std::uint8_t payload[2] = {static_cast<std::uint8_t>(price & 0xFF), static_cast<std::uint8_t>(price >> 8)};
  return request(o, a, 0x03, payload);
}
std::size_t ShelfCodec::read_transaction(Out o, std::uint8_t a) const { return request(o, a, 0x04); }

std::size_t ShelfCodec::preset(Out o, std::uint8_t a, std::uint8_t command, std::uint32_t value,
                               std::uint32_t price) const {
  const std::uint64_t rounded = std::uint64_t{price} + 50;
  const std::uint64_t whole = rounded / 100;
  if (value > kLargestPreset || rounded >= kPriceBound) {
    logging::logger(kShelfTxTarget)
        ->error("SHELF addr={}: доза {} при цене {} не помещается в кадр, команда не отправлена", a, value, whole);
    return 0;
  }
  state_->with(a, [&](ShelfAddressState& s) { s.price = static_cast<std::uint32_t>(whole); });
  const std::uint8_t payload[7] = {0,
                                   0,
                                   static_cast<std::uint8_t>(value & 0xFF),
                                   static_cast<std::uint8_t>(value >> 8 & 0xFF),
                                   static_cast<std::uint8_t>(value >> 16 & 0xFF),
                                   static_cast<std::uint8_t>(whole & 0xFF),
                                   static_cast<std::uint8_t>(whole >> 8 & 0xFF)};
  return request(o, a, command, payload);
}
std::size_t ShelfCodec::preset_volume(Out o, std::uint8_t a, std::uint32_t volume, std::uint32_t price) const {
  return preset(o, a, 0x05, volume, price);
}
std::size_t ShelfCodec::preset_amount(Out o, std::uint8_t a, std::uint32_t amount, std::uint32_t price) const {
  return preset(o, a, 0x09, amount, price);
}
std::size_t ShelfCodec::clear_shift_total(Out o, std::uint8_t a) const {
  state_->with(a, [](ShelfAddressState& s) { s.pending_shift_volume.reset(); });
  return request(o, a, 0x0A);
}
std::size_t ShelfCodec::pause_fueling(Out o, std::uint8_t a) const { return request(o, a, 0x0B); }
std::size_t ShelfCodec::stop_fueling(Out o, std::uint8_t a) const { return request(o, a, 0x0C); }
std::size_t ShelfCodec::read_shift_total(Out o, std::uint8_t a) const {
  const auto now = clock_.now_monotonic();
  const bool money_half = state_->with(a, [&](ShelfAddressState& s) { return fresh_shift(s, now); });
  return request(o, a, money_half ? 0x0F : 0x0D);
}
std::size_t ShelfCodec::resume_fueling(Out o, std::uint8_t a) const { return request(o, a, 0x11); }
std::size_t ShelfCodec::read_total(Out o, std::uint8_t a) const { return request(o, a, 0x15); }
std::size_t ShelfCodec::read_dencity(Out o, std::uint8_t a) const { return request(o, a, 0x17); }
std::size_t ShelfCodec::read_pressure(Out o, std::uint8_t a) const { return request(o, a, 0x19); }
std::size_t ShelfCodec::read_software_version(Out o, std::uint8_t a) const { return request(o, a, 0x19); }

std::optional<PresetLimits> ShelfCodec::preset_limits(std::uint8_t) const { return default_preset_limits(); }

std::optional<std::uint32_t> ShelfCodec::max_volume_for_price(std::uint8_t, std::uint32_t price) const {
  const std::uint64_t rounded = std::uint64_t{price} + 50;
  if (rounded <= 99) return static_cast<std::uint32_t>(kLargestPreset);
  return static_cast<std::uint32_t>(std::min<std::uint64_t>(99999900 / (rounded / 100), kLargestPreset));
}

std::optional<std::string> ShelfCodec::validate_preset(std::uint8_t address, const DispenserCommand& c) const {
  if (!is_preset(c.kind)) return std::nullopt;
  if (std::uint64_t{c.second} + 50 > 0x63FFFF) return "preset_price_too_large";
  if (c.kind == DispenserCommandKind::PresetAmount) {
    if (c.first >= 1000000) return "preset_amount_over_pump";
    return std::nullopt;
  }
  const auto limit = max_volume_for_price(address, c.second);
  if (limit && c.first > *limit) return "preset_over_pump_sum";
  return std::nullopt;
}

ShelfParser::ShelfParser(std::shared_ptr<ShelfState> state, const types::Clock& clock)
    : state_(std::move(state)), clock_(clock) {}

bool ShelfParser::is_complete_frame(std::span<const std::uint8_t> frame) {
  return decode_shelf_frame(frame).has_value();
}

std::optional<PortCommand> ShelfParser::take_pending() { return std::exchange(pending_, std::nullopt); }

bool ShelfParser::report_once(std::uint8_t address, const char* tag) { return reported_.emplace(address, tag).second; }

void ShelfParser::set_kind(std::uint8_t address, ShelfKind kind) {
  state_->with(address, [&](ShelfAddressState& s) {
    if (s.kind == kind) return;
    s.kind = kind;
    logging::logger(kShelfRxTarget)->info("SHELF addr={}: вид колонки — {}", address, shelf_kind_name(kind));
  });
}

std::optional<BsAnswer> ShelfParser::status(const ShelfFrame& f, std::uint8_t p) {
  const auto& d = f.payload;
  if (d.size() < 2) return std::nullopt;
  const bool lifted = d[0] >> (p + 1) & 1;
  DispenserFuelingState st;
  if (f.code == 0x84 || f.code == 0x92) {
    if (d.size() < 4) return std::nullopt;
    if (d[3] != f.address) {
      st.nozzle_down = !lifted;
    } else if (lifted) {
      st.start = true;
      st.pause = d[1] & 0x10;
    } else {
      st.nozzle_down = true;
      st.authorized = (d[1] & 0x80) && !(d[1] & 0x10);
    }
    return records::bs::DispenserState{st};
  }
  if (f.code == 0x81) {
    const bool probe = state_->with(f.address, [&](ShelfAddressState& s) {
      if (s.kind != ShelfKind::Unknown) return false;
      if (s.probe_count < kProbeLimit) {
        ++s.probe_count;
        return true;
      }
      s.kind = ShelfKind::Liquid;
      logging::logger(kShelfRxTarget)
          ->info("SHELF addr={}: на запрос давления не ответила {} раза — жидкое топливо", f.address, kProbeLimit);
      return false;
    });
    if (probe) pending_ = PortCommand{f.address, {DispenserCommandKind::ReadSoftwareVersion}};
  }
  if (f.code == 0x83 && report_once(f.address, "keyboard")) {
    logging::logger(kShelfRxTarget)
        ->warn(
            "SHELF addr={}: запрос налива с клавиатуры колонки не поддержан, колонка снимет его сама через 5 с "
            "(сообщается один раз)",
            f.address);
  }
  st.nozzle_down = !lifted;
  return records::bs::DispenserState{st};
}

std::optional<BsAnswer> ShelfParser::fueling(const ShelfFrame& f, std::uint8_t p) {
  const auto& d = f.payload;
  if (d.size() < 4) return std::nullopt;
  if (d[3] != f.address) return status(f, p);
  if (d.size() < 7) return std::nullopt;
  const std::uint32_t volume = le(std::span(d).subspan(4, 3));
  const std::uint64_t price = state_->with(f.address, [](ShelfAddressState& s) { return s.price.value_or(0); });
  const std::uint64_t amount = (std::uint64_t{volume} * price + 50) / 100;
  return records::bs::ReadFuelingData{volume, static_cast<std::uint32_t>(amount)};
}

std::optional<DispenserResponse> ShelfParser::handle_frame(std::span<const std::uint8_t> bytes,
                                                           const std::optional<PortQueueItem>& sent) {
  namespace bs = records::bs;
  using K = DispenserCommandKind;
  const auto frame = decode_shelf_frame(bytes);
  if (!frame || !sent) return std::nullopt;
  const auto* cmd = std::get_if<PortCommand>(&*sent);
  if (!cmd || cmd->address != frame->address) return std::nullopt;
  const std::uint8_t a = frame->address;
  const K kind = cmd->command.kind;
  const auto log = logging::logger(kShelfRxTarget);
  if (is_preset(kind)) {
    const auto last = state_->with(a, [](ShelfAddressState& s) { return s.last_index; });
    const std::uint8_t expected = last ? static_cast<std::uint8_t>(*last + 1) : 0;
    if (frame->index != expected) {
      log->warn("SHELF addr={}: на дозу {} пришёл кадр {} с индексом {}, а не {} — чужой ответ, не разбирается", a,
                to_string(cmd->command), hex_byte(frame->code), hex_byte(frame->index), hex_byte(expected));
      return std::nullopt;
    }
  }
  state_->with(a, [&](ShelfAddressState& s) { s.last_index = frame->index; });
  const auto answer = [&](BsAnswer ans) { return bs_response(a, false, std::move(ans)); };
  const auto wrap = [&](std::optional<BsAnswer> ans) -> std::optional<DispenserResponse> {
    if (!ans) return std::nullopt;
    return answer(std::move(*ans));
  };
  if (kind == K::ReadSoftwareVersion && frame->code != 0xA3) {
    set_kind(a, ShelfKind::Liquid);
    return answer(bs::ReadSoftwareVersion{"SHELF V2.2 · жидкое топливо"});
  }
  const auto& d = frame->payload;
  const std::uint8_t p = nozzle_position(a);
  const auto not_accepted = [&]() {
    log->warn("SHELF addr={}: колонка не приняла дозу {}, ответила {}", a, to_string(cmd->command),
              hex_byte(frame->code));
    return answer(bs::PresetRefused{});
  };
  switch (frame->code) {
    case 0x00:
      switch (kind) {
        case K::WritePrice:
          return answer(bs::WriteUnitPrice{true});
        case K::StopFueling:
          return answer(bs::StopFueling{});
        case K::ClearShiftTotal:
          return answer(bs::ClearShiftTotal{});
        case K::PauseFueling:
          return answer(bs::PauseFueling{});
        case K::ResumeFueling:
          return answer(bs::ResumeFueling{});
        default:
          return answer(bs::ResetErrorFlag{});
      }
    case 0x81:
    case 0x82:
    case 0x83:
      if (is_preset(kind)) return not_accepted();
      return wrap(status(*frame, p));
    case 0x84:
      if (kind == K::PresetAmount) return answer(bs::WriteAmountPreset{});
      if (kind == K::PresetVolume) return answer(bs::WriteVolumePreset{});
      if (kind == K::ReadFueling) return wrap(fueling(*frame, p));
      return wrap(status(*frame, p));
    case 0x85:
    case 0x92:
      if (is_preset(kind)) return not_accepted();
      if (kind == K::ReadFueling) return wrap(fueling(*frame, p));
      return wrap(status(*frame, p));
    case 0x91: {
      if (d.size() < 2) return std::nullopt;
      const std::uint32_t price = le(std::span(d).first(2));
      state_->with(a, [&](ShelfAddressState& s) { s.price = price; });
      return answer(bs::ReadUnitPrice{price});
    }
    case 0x93:
      if (d.size() < 10) return std::nullopt;
      return answer(bs::ReadTransaction{records::TransactionPresetKind::None, frame->index,
                                        static_cast<std::uint8_t>(p + 1), le(std::span(d).subspan(2, 3)),
                                        le(std::span(d).subspan(5, 3)), le(std::span(d).subspan(8, 2))});
    case 0x94: {
      if (d.size() < 3) return std::nullopt;
      const std::uint32_t volume = le(std::span(d).first(3));
      const auto now = clock_.now_monotonic();
      state_->with(a, [&](ShelfAddressState& s) { s.pending_shift_volume = std::pair{volume, now}; });
      pending_ = PortCommand{a, {K::ReadShiftTotal}};
      return answer(bs::ResetErrorFlag{});
    }
    case 0x96: {
      if (d.size() < 3) return std::nullopt;
      const std::uint32_t money = le(std::span(d).first(3));
      const auto now = clock_.now_monotonic();
      const auto volume = state_->with(a, [&](ShelfAddressState& s) -> std::optional<std::uint32_t> {
        std::optional<std::uint32_t> v;
        if (fresh_shift(s, now)) v = s.pending_shift_volume->first;
        s.pending_shift_volume.reset();
        return v;
      });
      if (!volume) {
        log->warn("SHELF addr={}: деньги за смену {} пришли без объёма — пара не сложилась", a, money);
        return std::nullopt;
      }
      return answer(bs::ReadShiftTotal{*volume, money});
    }
    case 0xA0:
      if (d.size() < 4) return std::nullopt;
      return answer(bs::ReadTotal{le(std::span(d).first(4)), 0});
    case 0xA2:
      if (d.size() < 3) return std::nullopt;
      return answer(
          bs::ReadDencity{static_cast<std::uint16_t>(std::min<std::uint32_t>(le(std::span(d).first(3)), 0xFFFF))});
    case 0xA3:
      set_kind(a, ShelfKind::Methane);
      if (d.size() < 3) return std::nullopt;
      if (kind == K::ReadSoftwareVersion) return answer(bs::ReadSoftwareVersion{"SHELF V2.2 · метан"});
      return answer(
          bs::ReadPressure{static_cast<std::uint16_t>(std::min<std::uint32_t>(le(std::span(d).first(3)), 0xFFFF))});
    case 0xFF:
      if (is_preset(kind)) {
        log->warn("SHELF addr={}: колонка отказала в дозе {}", a, to_string(cmd->command));
        return answer(bs::PresetRefused{});
      }
      if (report_once(a, "refused")) {
        log->warn("SHELF addr={}: колонка отказала в команде {} (сообщается один раз)", a, to_string(cmd->command));
      }
      if (kind == K::WritePrice) return answer(bs::WriteUnitPrice{false});
      if (kind == K::StartFueling || kind == K::ResumeFueling) return answer(bs::StartFueling{false});
      return answer(bs::ReadErrorCode{255});
    default:
      if (report_once(a, "code")) {
        log->warn("SHELF addr={}: ответ с кодом {} не разбирается (сообщается один раз)", a, hex_byte(frame->code));
      }
      return std::nullopt;
  }
}

}  // namespace dorvant::dispenser_serial
