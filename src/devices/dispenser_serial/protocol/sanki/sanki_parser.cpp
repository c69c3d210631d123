/*
 * Decodes Sanki answers into typed responses and drives the closing of finished transactions.
 * Apart from the configuration answer, which fills the cache shared with the codec, a frame is
 * decoded only once its side's decimals are known. An end-of-transaction status queues a read of
 * the transaction, the answer to that read queues the close, and the attempts are counted per side
 * until another status arrives. Queued commands wait in a single slot that the caller empties with
 * take_pending. Faults are logged either each time or once per key, depending on the answer's
 * letter.
 */
#include <fmt/format.h>

#include "devices/dispenser_serial/protocol/sanki/sanki_protocol.hpp"
#include "devices/dispenser_serial/protocol/util.hpp"
#include "shared/logging/logging.hpp"

namespace dorvant::dispenser_serial {

namespace {

constexpr std::string_view kSankiParserRxTarget =
    "dorvant_lib::infrastructure::datasources::dispenser_serial::protocol::sanki::rx";
auto rx_log() { return logging::logger(kSankiParserRxTarget); }

// After this many close attempts for one transaction the side is reported as being in error, and
// further attempts are spaced by the delay below.
constexpr int kCloseAttempts = 3;
constexpr auto kCloseRetry = std::chrono::seconds(30);

// Falls back to 1 when the power is not available, so the divisions below never divide by zero.
std::uint64_t pow10_small(unsigned n) { return pow10_u64(n).value_or(1); }

// Pump volume (2 or 3 decimals) to hundredths of a litre; amounts and prices to whole units.
std::uint64_t volume_units(std::uint64_t v, const SankiSideConfig& c) {
  // The division drops the extra digit without rounding: 12345 at three decimals gives 1234. The
  // test also keeps the unsigned subtraction from wrapping.
  return c.volume_dec > 2 ? v / pow10_small(c.volume_dec - 2u) : v;
}
// Fractions are cut off, not rounded: 150075 at two decimals gives 1500.
std::uint64_t money_units(std::uint64_t v, const SankiSideConfig& c) { return v / pow10_small(c.money_dec); }
std::uint64_t price_units(std::uint64_t v, const SankiSideConfig& c) { return v / pow10_small(c.ppu_dec); }

std::string sent_debug(const std::optional<PortQueueItem>& sent) {
  return sent ? fmt::format("Some({})", to_string(*sent)) : std::string("None");
}

}  // namespace

// What the decoding helpers share about one frame. It only refers to the payload and the received
// bytes, so it must not outlive handle_frame. The payload is never empty, as handle_frame rejects
// that before building it. body() leaves out the command letter, so a body of N bytes means
// payload[1] to payload[N] can be read.
struct SankiResponseParser::Ctx {
  std::uint8_t fp;
  std::span<const std::uint8_t> payload;
  std::span<const std::uint8_t> received;
  Mode mode;
  std::string letter_hex() const { return hex_byte(payload[0]); }
  std::string rx() const { return hex_list(received); }
  std::size_t body() const { return payload.size() - 1; }
};

SankiResponseParser::SankiResponseParser(std::vector<SankiNozzleSlot> slots, std::shared_ptr<SankiConfigCache> config,
                                         const types::Clock& clock)
    : slots_(std::move(slots)), config_(std::move(config)), clock_(clock) {}

bool SankiResponseParser::is_complete_frame(std::span<const std::uint8_t> frame) {
  return decode_sanki_frame(frame).has_value();
}

std::optional<PortCommand> SankiResponseParser::take_pending() { return std::exchange(pending_, std::nullopt); }

// Records the key and says whether it was new. Keys stay until config_answer or
// forget_close_attempts removes them, which lets the same fault be logged again.
bool SankiResponseParser::log_once(const LogOnceKey& key) { return logged_once_.insert(key).second; }

// With EveryTime the key is not recorded, so such a message does not use up the single report of a
// once-only one.
bool SankiResponseParser::should_log(Mode mode, const LogOnceKey& key) {
  return mode == Mode::EveryTime || log_once(key);
}

const char* SankiResponseParser::suffix(Mode mode) { return mode == Mode::Once ? " (logged once)" : ""; }

// Keeps the command that is already waiting and drops the new one, so a repeated status cannot
// replace a close command that has not been collected yet.
void SankiResponseParser::queue(std::uint8_t address, DispenserCommand command) {
  if (!pending_) pending_ = PortCommand{address, command};
}

std::optional<std::uint8_t> SankiResponseParser::resolve_nozzle(std::uint8_t side, std::uint8_t nozzle, Mode mode) {
  for (const auto& s : slots_) {
    if (s.side_address == side && s.nozzle == nozzle) return s.port_address;
  }
  if (should_log(mode, {side, Fault::NozzleMissing, std::to_string(nozzle)})) {
    rx_log()->debug("SANKI fp={}: nozzle {} is missing from the address map, response ignored{}", side, nozzle,
                    suffix(mode));
  }
  return std::nullopt;
}

// An answer about the whole side is published under the port address of its lowest-numbered
// nozzle. With slots {1, 12, 1} and {2, 12, 2}, side 12 maps to port 1 whatever their order in the
// list.
std::optional<std::uint8_t> SankiResponseParser::resolve_side(std::uint8_t side, Mode mode) {
  const SankiNozzleSlot* best = nullptr;
  for (const auto& s : slots_) {
    if (s.side_address == side && (best == nullptr || s.nozzle < best->nozzle)) best = &s;
  }
  if (best) return best->port_address;
  if (should_log(mode, {side, Fault::SideWithoutSlot, {}})) {
    rx_log()->debug("SANKI fp={}: the side has no nozzle in the address map, side-wide response ignored{}", side,
                    suffix(mode));
  }
  return std::nullopt;
}

// The first three attempts are not delayed. After that, 30 full seconds must have passed since the
// last one; the cast drops fractions, so 29.9 s counts as 29 and is still too early.
bool SankiResponseParser::close_retry_allowed(std::uint8_t side) const {
  const auto it = close_attempts_.find(side);
  if (it == close_attempts_.end() || it->second.attempts < kCloseAttempts) return true;
  const auto elapsed = clock_.now_monotonic() - it->second.last_attempt;
  return std::chrono::duration_cast<std::chrono::seconds>(elapsed) >= kCloseRetry;
}

bool SankiResponseParser::close_attempts_exhausted(std::uint8_t side) const {
  const auto it = close_attempts_.find(side);
  return it != close_attempts_.end() && it->second.attempts >= kCloseAttempts;
}

// Counts attempts per transaction number. A fresh entry starts at 0 and is raised to 1 in the same
// call; a different number means the pump has moved to another transaction, so the count starts
// again at 1. The time is updated in each case, as the retry delay runs from the latest attempt.
void SankiResponseParser::record_close_attempt(std::uint8_t side, std::uint8_t snr) {
  auto [it, fresh] = close_attempts_.try_emplace(side, CloseAttempt{snr, 0, {}});
  auto& a = it->second;
  if (a.snr == snr) {
    if (a.attempts < 255) ++a.attempts;
  } else {
    a.snr = snr;
    a.attempts = 1;
  }
  a.last_attempt = clock_.now_monotonic();
}

// Removing the log key together with the counter lets the next stuck transaction on this side be
// reported again.
void SankiResponseParser::forget_close_attempts(std::uint8_t side) {
  close_attempts_.erase(side);
  logged_once_.erase({side, Fault::StuckTransaction, {}});
}

std::optional<DispenserResponse> SankiResponseParser::handle_frame(std::span<const std::uint8_t> bytes,
                                                                   const std::optional<PortQueueItem>& sent) {
  const auto frame = decode_sanki_frame(bytes);
  if (!frame || frame->payload.empty()) return std::nullopt;
  const std::uint8_t letter = frame->payload[0];
  const auto log = rx_log();
  if (log->should_log(spdlog::level::trace)) {
    log->trace("SANKI fp={} <- cmd={} body={} frame={}", frame->side, hex_byte(letter),
               hex_list(Bytes(frame->payload).subspan(1)), hex_list(bytes));
  }
  // The letters listed below log their faults each time. The others, among them status (0x40),
  // close (0x47), real-time data (0x51) and transaction (0x52), log a given fault once, so that a
  // repeated answer does not flood the log.
  Mode mode = Mode::Once;
  switch (letter) {
    case 0x41:
    case 0x42:
    case 0x43:
    case 0x44:
    case 0x45:
    case 0x46:
    case 0x48:
    case 0x49:
    case 0x50:
    case 0x53:
    case 0x54:
    case 0x55:
      mode = Mode::EveryTime;
      break;
    default:
      break;
  }
  const Ctx c{frame->side, frame->payload, bytes, mode};
  // Must come before the cache lookup: this answer is what fills the cache, and behind the check
  // below it could never be accepted.
  if (letter == 0x50) return config_answer(c);
  const auto cfg = config_ ? config_->find(c.fp) : std::nullopt;
  if (!cfg) {
    if (should_log(mode, {c.fp, Fault::ConfigMissing, {}})) {
      log->warn("SANKI fp={}: data withheld until the pump answers 0x50 — decimal digits are unknown{}", c.fp,
                suffix(mode));
    }
    return std::nullopt;
  }
  return decode(c, *cfg, sent);
}

// Checks all four digits before storing any, so a bad answer leaves the earlier configuration in
// force. The digits "2020" mean two nozzles, no money decimals, two volume decimals and no price
// decimals.
std::optional<DispenserResponse> SankiResponseParser::config_answer(const Ctx& c) {
  if (c.payload.size() < 5) {
    if (log_once({c.fp, Fault::BodyShort, "0x50"})) {
      rx_log()->error("SANKI fp={}: 0x50 response dropped, body is {} bytes, expected {} (logged once): {}", c.fp,
                      c.body(), 4, c.rx());
    }
    return std::nullopt;
  }
  struct Field {
    const char* name;
    int lo, hi;
  };
  // Other code depends on these bounds: volume_units expects at least two volume decimals, and the
  // nozzle count caps the blocks that totals_answer reads.
  static constexpr Field kFields[4] = {
      {"nozzle count", 1, 9}, {"money decimals", 0, 3}, {"volume decimals", 2, 3}, {"PPU decimals", 0, 3}};
  std::uint8_t v[4];
  for (int i = 0; i < 4; ++i) {
    const std::uint8_t b = c.payload[1 + i];
    const int d = static_cast<int>(b) - '0';
    if (b < '0' || d < kFields[i].lo || d > kFields[i].hi) {
      if (log_once({c.fp, Fault::ConfigDigit, kFields[i].name})) {
        rx_log()->error("SANKI fp={}: frame dropped, {} byte {} is outside {}..={} (logged once): {}", c.fp,
                        kFields[i].name, hex_byte(b), kFields[i].lo, kFields[i].hi, c.rx());
      }
      return std::nullopt;
    }
    v[i] = static_cast<std::uint8_t>(d);
  }
  // Stored before the address is resolved, so the decimals are learnt even if the side has no slot
  // and the answer itself is not published.
  if (config_) config_->store(c.fp, SankiSideConfig{v[0], v[1], v[2], v[3]});
  // What was wrong with the side's configuration may be reported again from now on.
  std::erase_if(logged_once_, [&](const LogOnceKey& k) {
    const auto& [side, fault, detail] = k;
    return side == c.fp && (fault == Fault::ConfigMissing || fault == Fault::ConfigDigit ||
                            (fault == Fault::BodyShort && detail == "0x50"));
  });
  const auto address = resolve_side(c.fp, Mode::EveryTime);
  if (!address) return std::nullopt;
  return bs_response(*address, true, records::bs::ReadConfig{v[0], v[1], v[2], v[3]});
}

// Callers must pass this check before they index the payload or call digits, neither of which
// tests the length. The length excludes the command letter. A longer body is accepted and its
// extra bytes are not looked at.
bool SankiResponseParser::body_at_least(const Ctx& c, std::size_t shortest, bool once) {
  if (c.body() >= shortest) return true;
  if (once) {
    if (log_once({c.fp, Fault::BodyShort, c.letter_hex()})) {
      rx_log()->error("SANKI fp={}: {} response dropped, body is {} bytes, expected {} (logged once): {}", c.fp,
                      c.letter_hex(), c.body(), shortest, c.rx());
    }
  } else {
    rx_log()->error("SANKI fp={}: {} response dropped, body is {} bytes, expected {}: {}", c.fp, c.letter_hex(),
                    c.body(), shortest, c.rx());
  }
  return false;
}

// Zero is refused as a nozzle number; status_answer handles its '0', which stands for the whole
// side, before coming here.
std::optional<std::uint8_t> SankiResponseParser::nozzle_byte(const Ctx& c, std::uint8_t b, Mode mode) {
  if (b >= '1' && b <= '9') return static_cast<std::uint8_t>(b - '0');
  if (should_log(mode, {c.fp, Fault::NozzleByte, hex_byte(b)})) {
    rx_log()->error("SANKI fp={}: frame dropped, nozzle number byte {} is outside {}..={}{}: {}", c.fp, hex_byte(b), 1,
                    9, suffix(mode), c.rx());
  }
  return std::nullopt;
}

// Reads a zero-padded ASCII number, so "00095" gives 95. pos counts from the command letter at 0,
// and the caller must have checked that the field lies inside the payload. The widest field read
// here has ten digits, far below the 64-bit limit.
std::optional<std::uint64_t> SankiResponseParser::digits(const Ctx& c, std::size_t pos, std::size_t width,
                                                         const char* field, bool once) {
  const auto bytes = c.payload.subspan(pos, width);
  std::uint64_t v = 0;
  for (auto b : bytes) {
    if (b < '0' || b > '9') {
      if (once) {
        if (log_once({c.fp, Fault::NotDigits, field})) {
          rx_log()->error("SANKI fp={}: frame dropped, {} is not ASCII digits ({}) (logged once): {}", c.fp, field,
                          hex_list(bytes), c.rx());
        }
      } else {
        rx_log()->error("SANKI fp={}: frame dropped, {} is not ASCII digits ({}): {}", c.fp, field, hex_list(bytes),
                        c.rx());
      }
      return std::nullopt;
    }
    v = v * 10 + (b - '0');
  }
  return v;
}

std::optional<DispenserResponse> SankiResponseParser::decode(const Ctx& c, const SankiSideConfig& cfg,
                                                             const std::optional<PortQueueItem>& sent) {
  namespace bs = records::bs;
  const std::uint8_t letter = c.payload[0];
  // Common path of answers whose first body byte is the nozzle. The length is checked before make
  // runs, as make reads fields at fixed positions. An empty result from make means the fault has
  // already been logged, so nothing more is said here.
  const auto nozzle_answer = [&](std::size_t shortest, auto make) -> std::optional<DispenserResponse> {
    if (!body_at_least(c, shortest, false)) return std::nullopt;
    const auto n = nozzle_byte(c, c.payload[1], c.mode);
    if (!n) return std::nullopt;
    auto answer = make();
    if (!answer) return std::nullopt;
    const auto address = resolve_nozzle(c.fp, *n, c.mode);
    if (!address) return std::nullopt;
    return bs_response(*address, false, std::move(*answer));
  };
  const auto side_answer = [&](BsAnswer answer) -> std::optional<DispenserResponse> {
    const auto address = resolve_side(c.fp, c.mode);
    if (!address) return std::nullopt;
    return bs_response(*address, true, std::move(answer));
  };
  switch (letter) {
    case 0x40:
      return status_answer(c);
    // A preset acknowledgement reads only the nozzle byte but carries a 2-byte body; a shorter one
    // is reported every time it comes, never dropped in silence.
    case 0x41:
      return nozzle_answer(2, [] { return std::optional<BsAnswer>(bs::WriteVolumePreset{}); });
    case 0x42:
      return nozzle_answer(2, [] { return std::optional<BsAnswer>(bs::WriteAmountPreset{}); });
    case 0x43:
      return side_answer(bs::StartFueling{true});
    case 0x44:
      // One nozzle byte and five price digits make the 6; the digits start at payload[2], after
      // the letter and the nozzle.
      return nozzle_answer(6, [&]() -> std::optional<BsAnswer> {
        const auto v = digits(c, 2, 5, "PPU", false);
        if (!v) return std::nullopt;
        return bs::ReadUnitPrice{static_cast<std::uint32_t>(price_units(*v, cfg))};
      });
    case 0x45:
      return nozzle_answer(1, [] { return std::optional<BsAnswer>(bs::WriteUnitPrice{true}); });
    case 0x46:
      return side_answer(bs::StopFueling{});
    case 0x47:
      return side_answer(bs::TransactionClosed{});
    case 0x48:
      // One nozzle byte plus ten digits; the volume totalizer below has the same layout.
      return nozzle_answer(11, [&]() -> std::optional<BsAnswer> {
        const auto v = digits(c, 2, 10, "money totalizer", false);
        if (!v) return std::nullopt;
        return bs::ReadMoneyTotalizer{money_units(*v, cfg)};
      });
    case 0x49:
      return nozzle_answer(11, [&]() -> std::optional<BsAnswer> {
        const auto v = digits(c, 2, 10, "volume totalizer", false);
        if (!v) return std::nullopt;
        return bs::ReadVolumeTotalizer{volume_units(*v, cfg)};
      });
    case 0x51: {
      // The body is two bytes that are not read, the nozzle at payload[3], six volume digits from
      // 4 and seven amount digits from 10, ending at 16. Both numbers fit 32 bits before they are
      // narrowed.
      if (!body_at_least(c, 16, true)) return std::nullopt;
      const auto n = nozzle_byte(c, c.payload[3], c.mode);
      if (!n) return std::nullopt;
      const auto volume = digits(c, 4, 6, "real time volume", true);
      if (!volume) return std::nullopt;
      const auto amount = digits(c, 10, 7, "real time amount", true);
      if (!amount) return std::nullopt;
      const auto address = resolve_nozzle(c.fp, *n, c.mode);
      if (!address) return std::nullopt;
      return bs_response(*address, false,
                         bs::ReadFuelingData{static_cast<std::uint32_t>(volume_units(*volume, cfg)),
                                             static_cast<std::uint32_t>(money_units(*amount, cfg))});
    }
    case 0x52:
      return transaction_answer(c, cfg);
    case 0x53: {
      if (!body_at_least(c, 5, false)) return std::nullopt;
      // The field may be padded at both ends with spaces or control bytes, which the two loops
      // strip: 20 31 2E 30 00 becomes "1.0".
      const auto field = c.payload.subspan(1, 5);
      std::size_t b = 0, e = field.size();
      const auto graphic = [](std::uint8_t x) { return x >= 0x21 && x <= 0x7E; };
      while (b < e && !graphic(field[b])) ++b;
      while (e > b && !graphic(field[e - 1])) --e;
      if (b == e) {
        rx_log()->error("SANKI fp={}: 0x53 response dropped, version field has nothing printable ({}): {}", c.fp,
                        hex_list(field), c.rx());
        return std::nullopt;
      }
      for (std::size_t i = b; i < e; ++i) {
        // After trimming, a space inside the text is still allowed, so the lower bound is 0x20
        // here and 0x21 in the trimming test.
        if (field[i] < 0x20 || field[i] > 0x7E) {
          rx_log()->error("SANKI fp={}: 0x53 response dropped, version field is not printable ASCII ({}): {}", c.fp,
                          hex_list(field), c.rx());
          return std::nullopt;
        }
      }
      return side_answer(bs::ReadSoftwareVersion{std::string(field.begin() + b, field.begin() + e)});
    }
    case 0x54:
      return totals_answer(c, cfg, sent);
    case 0x55: {
      if (!body_at_least(c, 1, false)) return std::nullopt;
      const std::uint8_t u = c.payload[1];
      records::VolumeUnit unit;
      switch (u) {
        case '0':
          unit = records::VolumeUnit::Litres;
          break;
        case '1':
          unit = records::VolumeUnit::UsGallons;
          break;
        case '2':
          unit = records::VolumeUnit::ImperialGallons;
          break;
        default:
          rx_log()->error("SANKI fp={}: 0x55 response dropped, volume unit byte {} is not in the protocol table: {}",
                          c.fp, hex_byte(u), c.rx());
          return std::nullopt;
      }
      // The answer is still published, so a reader of the volumes has to take the reported unit
      // into account; the warning repeats with each such answer.
      if (unit != records::VolumeUnit::Litres) {
        rx_log()->warn(
            "SANKI fp={} reports volume unit {}; conversion to litres is not implemented, values are published as "
            "received",
            c.fp, unit == records::VolumeUnit::UsGallons ? "UsGallons" : "ImperialGallons");
      }
      return side_answer(bs::ReadVolumeUnit{unit});
    }
    default:
      return std::nullopt;
  }
}

// Reads the nozzle from payload[1] and the status from payload[2]. The status is judged first, so
// an unknown one is dropped before it can touch the close attempts or queue anything.
std::optional<DispenserResponse> SankiResponseParser::status_answer(const Ctx& c) {
  if (!body_at_least(c, 2, true)) return std::nullopt;
  const std::uint8_t s = c.payload[2];
  DispenserFuelingState st;
  switch (s) {
    case '0':
      st.is_error = true;
      break;
    // These statuses set no flag of their own; '7' and '8' are the end of a transaction and get
    // their handling further down.
    case '1':
    case '3':
    case '7':
    case '8':
      break;
    case '4':
      st.authorized = true;
      break;
    case '5':
      st.start = true;
      break;
    case '6':
      st.pause = true;
      break;
    default:
      if (log_once({c.fp, Fault::StatusByte, hex_byte(s)})) {
        rx_log()->error(
            "SANKI fp={}: 0x40 response dropped, status byte {} is not in the protocol status table (logged once): {}",
            c.fp, hex_byte(s), c.rx());
      }
      return std::nullopt;
  }
  std::optional<std::uint8_t> address;
  // A '0' in place of the nozzle number speaks for the whole side: no nozzle is lifted, and the
  // answer goes to the side's lowest nozzle.
  const bool side_wide = c.payload[1] == '0';
  if (side_wide) {
    st.nozzle_down = true;
    address = resolve_side(c.fp, c.mode);
  } else {
    const auto n = nozzle_byte(c, c.payload[1], c.mode);
    if (!n) return std::nullopt;
    address = resolve_nozzle(c.fp, *n, c.mode);
  }
  if (!address) return std::nullopt;
  if (s == '7' || s == '8') {
    // Attempts are counted when a transaction answer arrives, not here, so repeated polls of '7'
    // or '8' do not use them up. From the third recorded attempt on, the status is published with
    // the error flag, while retries go on at the slower pace.
    if (close_attempts_exhausted(c.fp)) {
      st.is_error = true;
      if (log_once({c.fp, Fault::StuckTransaction, {}})) {
        rx_log()->error(
            "SANKI fp={}: the pump has not left the end of transaction after {} close attempts; retrying once every {} "
            "s until it moves on (logged once)",
            c.fp, kCloseAttempts, kCloseRetry.count());
      }
    }
    // The transaction is read first because its answer supplies the number that the close command
    // needs.
    if (close_retry_allowed(c.fp)) queue(*address, DispenserCommand{DispenserCommandKind::ReadTransaction});
  } else {
    // Any other known status shows that the pump has left the end of transaction, so the next one
    // starts with a full set of attempts.
    forget_close_attempts(c.fp);
  }
  return bs_response(*address, side_wide, records::bs::DispenserState{st});
}

// The 22 body bytes are the preset type, two digits of transaction number, the nozzle, six digits
// of volume, seven of amount and five of price, at payload positions 1, 2, 4, 5, 11 and 18.
std::optional<DispenserResponse> SankiResponseParser::transaction_answer(const Ctx& c, const SankiSideConfig& cfg) {
  if (!body_at_least(c, 22, true)) return std::nullopt;
  const std::uint8_t type = c.payload[1];
  // None covers type '3' and also an unknown type. The latter is logged but does not drop the
  // answer, as the sale's figures do not depend on it.
  auto kind = records::TransactionPresetKind::None;
  if (type == '1') {
    kind = records::TransactionPresetKind::Volume;
  } else if (type == '2') {
    kind = records::TransactionPresetKind::Amount;
  } else if (type != '3' && log_once({c.fp, Fault::PresetType, hex_byte(type)})) {
    rx_log()->error(
        "SANKI fp={}: transaction preset type byte {} is not in the protocol table, recorded as none (logged once): {}",
        c.fp, hex_byte(type), c.rx());
  }
  const auto snr = digits(c, 2, 2, "transaction SNR", true);
  if (!snr) return std::nullopt;
  const auto n = nozzle_byte(c, c.payload[4], c.mode);
  if (!n) return std::nullopt;
  const auto volume = digits(c, 5, 6, "transaction volume", true);
  if (!volume) return std::nullopt;
  const auto amount = digits(c, 11, 7, "transaction amount", true);
  if (!amount) return std::nullopt;
  const auto ppu = digits(c, 18, 5, "transaction PPU", true);
  if (!ppu) return std::nullopt;
  const auto address = resolve_nozzle(c.fp, *n, c.mode);
  if (!address) return std::nullopt;
  const auto s = static_cast<std::uint8_t>(*snr);
  // Reached only after the whole answer has been decoded and its nozzle resolved, so a damaged
  // record neither counts as an attempt nor closes a transaction whose figures would be lost. The
  // number has two digits, so it fits both the byte and the close request.
  record_close_attempt(c.fp, s);
  queue(*address, DispenserCommand{DispenserCommandKind::CloseTransaction, s});
  return bs_response(*address, false,
                     records::bs::ReadTransaction{kind, s, *n, static_cast<std::uint32_t>(volume_units(*volume, cfg)),
                                                  static_cast<std::uint32_t>(money_units(*amount, cfg)),
                                                  static_cast<std::uint32_t>(price_units(*ppu, cfg))});
}

// Decodes the totals of the side's nozzles, then uses the sent command to decide whether to
// publish them all or just one. A fault in any block that is read drops the whole answer.
std::optional<DispenserResponse> SankiResponseParser::totals_answer(const Ctx& c, const SankiSideConfig& cfg,
                                                                    const std::optional<PortQueueItem>& sent) {
  // Two bytes that are not read and one 26-byte block are the least that makes sense.
  if (!body_at_least(c, 28, false)) return std::nullopt;
  // A block is one nozzle byte, ten money digits, ten volume digits and five price digits. A
  // payload of 55 bytes gives (55 - 3) / 26 = 2 blocks; an incomplete tail is ignored, and bytes
  // beyond the configured nozzle count are not taken for another block.
  const std::size_t count = std::min<std::size_t>((c.payload.size() - 3) / 26, cfg.nozzles);
  std::vector<records::NozzleTotals> totals;
  totals.reserve(count);
  for (std::size_t i = 0; i < count; ++i) {
    const std::size_t at = 3 + 26 * i;
    const auto n = nozzle_byte(c, c.payload[at], c.mode);
    if (!n) return std::nullopt;
    const auto money = digits(c, at + 1, 10, "money total", false);
    if (!money) return std::nullopt;
    const auto volume = digits(c, at + 11, 10, "volume total", false);
    if (!volume) return std::nullopt;
    const auto ppu = digits(c, at + 21, 5, "total PPU", false);
    if (!ppu) return std::nullopt;
    // The wire puts money before volume, while the record takes volume first, so the order changes
    // here.
    totals.push_back(records::NozzleTotals{*n, volume_units(*volume, cfg), money_units(*money, cfg),
                                           static_cast<std::uint32_t>(price_units(*ppu, cfg))});
  }
  const auto* cmd = sent ? std::get_if<PortCommand>(&*sent) : nullptr;
  if (cmd && cmd->command.kind == DispenserCommandKind::ReadAllTotals) {
    const auto address = resolve_side(c.fp, Mode::EveryTime);
    if (!address) return std::nullopt;
    return bs_response(*address, true, records::bs::ReadAllTotals{std::move(totals)});
  }
  if (cmd && cmd->command.kind == DispenserCommandKind::ReadTotal) {
    // The answer covers the whole side, so the nozzle wanted is found from the port address in the
    // request.
    const SankiNozzleSlot* slot = nullptr;
    for (const auto& s : slots_) {
      if (s.port_address == cmd->address) {
        slot = &s;
        break;
      }
    }
    if (!slot) {
      rx_log()->error("SANKI fp={}: 0x54 response dropped, requested address {} is missing from the address map: {}",
                      c.fp, cmd->address, c.rx());
      return std::nullopt;
    }
    // An answer from another side must not be credited to this request: with the request sent to
    // side 12, totals from side 13 are dropped even if they contain the same nozzle number.
    if (slot->side_address != c.fp) {
      rx_log()->error("SANKI fp={}: 0x54 response dropped, it answers a request addressed to side {}: {}", c.fp,
                      slot->side_address, c.rx());
      return std::nullopt;
    }
    for (const auto& t : totals) {
      if (t.nozzle_no != slot->nozzle) continue;
      const auto address = resolve_nozzle(c.fp, t.nozzle_no, Mode::EveryTime);
      if (!address) return std::nullopt;
      return bs_response(*address, false, records::bs::ReadTotal{t.total_volume, t.total_amount});
    }
    rx_log()->error("SANKI fp={}: 0x54 response dropped, it carries no totals for nozzle {}: {}", c.fp, slot->nozzle,
                    c.rx());
    return std::nullopt;
  }
  // Without a matching totals request there is no telling whether one nozzle or the whole side was
  // meant, so the answer is logged and dropped.
  rx_log()->error(
      "SANKI fp={}: 0x54 response dropped, the nozzle it belongs to is unknown — the command sent was {}: {}", c.fp,
      sent_debug(sent), c.rx());
  return std::nullopt;
}

}  // namespace dorvant::dispenser_serial
