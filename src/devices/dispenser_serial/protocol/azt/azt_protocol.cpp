/*
 * Turns station commands into Azt request frames and pump answers into station responses. Codec
 * and parser share one AztState: the parser stores the field widths and protocol version a pump
 * reports, and the codec needs them before it can write a price, a preset or an unconditional
 * start, so a configuration read has to succeed first. An answer names no pump and no command, so
 * it is understood only through the request it is paired with. While reading one, the parser may
 * leave a single follow-up command, which the port task collects and sends itself. Encoding
 * returns the frame length, or 0 when nothing may be sent.
 */
#include "devices/dispenser_serial/protocol/azt/azt_protocol.hpp"

#include <cctype>
#include <charconv>
#include <limits>

#include <fmt/format.h>

#include "devices/dispenser_serial/protocol/util.hpp"
#include "shared/logging/logging.hpp"

namespace dorvant::dispenser_serial {

namespace {

constexpr std::string_view kAztTxTarget =
    "dorvant_lib::infrastructure::datasources::dispenser_serial::protocol::azt::tx";
constexpr std::string_view kAztRxTarget =
    "dorvant_lib::infrastructure::datasources::dispenser_serial::protocol::azt::rx";

// 0x7F plays three parts: it opens a frame, it is the mask that makes each byte's complement, and
// it is the one value a request's check byte must not take (see command and number).
constexpr std::uint8_t kAztStart = 0x7F, kEnd = 0x03;

// The start and group bytes stay out of the sum. Address 1 with command '1': 0x21 ^ 0x31 = 0x10, ^
// 0x03 = 0x13, | 0x40 = 0x53. The set bit 0x40 keeps the result clear of control codes such as
// 0x03.
std::uint8_t check_byte(std::uint8_t address_byte, std::uint8_t cmd, std::span<const std::uint8_t> data) {
  std::uint8_t k = address_byte ^ cmd;
  for (auto d : data) k ^= d;
  return static_cast<std::uint8_t>((k ^ kEnd) | 0x40);
}

// A frame that does not fit is not cut short: nothing is copied and 0 is returned, which callers
// read as nothing to send.
std::size_t copy_azt_frame(ProtocolCodec::Out out, const std::vector<std::uint8_t>& f) {
  if (f.size() > out.size()) return 0;
  std::copy(f.begin(), f.end(), out.begin());
  return f.size();
}

// Latin-1 bytes as UTF-8 text.
std::string latin1_text(std::span<const std::uint8_t> bytes) {
  std::string s;
  for (auto b : bytes) {
    if (b < 0x80) {
      s.push_back(static_cast<char>(b));
    } else {
      // From 0x80 up a Latin-1 byte becomes two UTF-8 bytes: 0xE9 gives 0xC3 0xA9.
      s.push_back(static_cast<char>(0xC0 | (b >> 6)));
      s.push_back(static_cast<char>(0x80 | (b & 0x3F)));
    }
  }
  return s;
}

// Data of a totals answer's length: two numbers of 8 to 12 digits.
bool totals_shape(std::size_t digits) { return digits % 2 == 0 && digits / 2 >= 8 && digits / 2 <= 12; }

}  // namespace

// Fifteen pumps share a group byte, and the address byte starts again at 0x21 in each group.
// Address 1 gives 0x02 0x21, 15 gives 0x02 0x2F, 16 gives 0x07 0x21 and 225 gives 0x14 0x2F. The
// first group does not follow the 0x06 + group rule, hence the special case.
std::optional<std::pair<std::uint8_t, std::uint8_t>> azt_address_bytes(std::uint8_t address) {
  if (address < 1 || address > 225) return std::nullopt;
  const unsigned group = (address - 1u) / 15;
  const auto g = static_cast<std::uint8_t>(group == 0 ? 0x02 : 0x06 + group);
  return std::pair{g, static_cast<std::uint8_t>((address - 1u) % 15 + 0x21)};
}

// Each byte from the address to the last data byte is followed by its complement; the group byte
// is not. Six bytes of head and three of tail give a length of 9 + 2 * data size.
std::vector<std::uint8_t> encode_azt_frame(std::uint8_t group, std::uint8_t address_byte, std::uint8_t command,
                                           std::span<const std::uint8_t> data) {
  std::vector<std::uint8_t> f;
  f.reserve(9 + 2 * data.size());
  f.push_back(kAztStart);
  f.push_back(group);
  f.push_back(address_byte);
  f.push_back(address_byte ^ 0x7F);
  f.push_back(command);
  f.push_back(command ^ 0x7F);
  for (auto d : data) {
    f.push_back(d);
    f.push_back(d ^ 0x7F);
  }
  f.push_back(kEnd);
  f.push_back(kEnd);
  f.push_back(check_byte(address_byte, command, data));
  return f;
}

// Group and address byte are returned together because the address byte alone repeats in each
// group: pump 1 gives 0x0221 and pump 16 gives 0x0721. The complement check refuses bytes that
// only happen to begin with 0x7F.
std::optional<std::uint16_t> azt_request_pump(std::span<const std::uint8_t> request) {
  if (request.size() < 4 || request[0] != kAztStart || (request[2] ^ 0x7F) != request[3]) return std::nullopt;
  return static_cast<std::uint16_t>(request[1] << 8 | request[2]);
}

// Accepts either a one-byte signal or a full data frame whose every complement and check byte
// agree; anything else gives none. The frame carries no address, so its data pairs start right
// after the group byte and the caller has to know whom it asked.
std::optional<AztAnswer> decode_azt_frame(std::span<const std::uint8_t> b) {
  if (b.size() == 1) {
    switch (b[0]) {
      case 0x06:
        return AztAnswer{AztSignal::Ack};
      case 0x15:
        return AztAnswer{AztSignal::Nak};
      case 0x18:
        return AztAnswer{AztSignal::Can};
      default:
        return std::nullopt;
    }
  }
  // Two head bytes, three tail bytes and whole pairs between them make the length odd, with 5 the
  // shortest (no data).
  if (b.size() < 5 || b.size() > 100 || b.size() % 2 == 0) return std::nullopt;
  if (b[0] != kAztStart || b[1] != 0x02) return std::nullopt;
  const std::size_t n = b.size();
  if (b[n - 3] != kEnd || b[n - 2] != kEnd) return std::nullopt;
  std::vector<std::uint8_t> data;
  data.reserve((n - 5) / 2);
  std::uint8_t x = 0;
  // The bound leaves out the last three bytes, the two end bytes and the check. With 9 bytes, i
  // takes 2 and 4, giving two data bytes.
  for (std::size_t i = 2; i + 3 < n; i += 2) {
    if ((b[i] ^ 0x7F) != b[i + 1]) return std::nullopt;
    data.push_back(b[i]);
    x ^= b[i];
  }
  // Unlike a request's check, this one covers the data alone, as there is no address or command to
  // add.
  if (b[n - 1] != static_cast<std::uint8_t>((x ^ kEnd) | 0x40)) return std::nullopt;
  return AztAnswer{std::move(data)};
}

// An identifier outside the table gives none rather than a default. A guessed width would shift
// every digit of a price or dose and would split a transaction answer at the wrong place.
std::optional<AztFieldWidths> azt_widths_for(std::uint8_t id) {
  switch (id) {
    case 0x3A:
    case 0x3C:
    case 0x3D:
    case 0x3E:
      return AztFieldWidths{6, 4, 6};
    case 0x3B:
    case 0x3F:
    case 0x40:
      return AztFieldWidths{6, 6, 8};
    case 0x41:
      return AztFieldWidths{5, 4, 7};
    default:
      return std::nullopt;
  }
}

AztCodec::AztCodec(std::shared_ptr<AztState> state) : state_(std::move(state)) {}

// Builds the requests that carry no data. Both refusals are logged and return 0, so a bad address
// never reaches the line.
std::size_t AztCodec::command(Out out, std::uint8_t address, std::uint8_t cmd) const {
  const auto log = logging::logger(kAztTxTarget);
  const auto ab = azt_address_bytes(address);
  if (!ab) {
    log->error("АЗТ: адрес {} вне 1..225, команда {} не отправлена", address, hex_byte(cmd));
    return 0;
  }
  // For a given command this depends on the address byte alone. Command 'V' to address 10: 0x2A ^
  // 0x56 = 0x7C, ^ 0x03 = 0x7F, so that command can never be sent to that pump, while its
  // neighbours take it.
  if (check_byte(ab->second, cmd, {}) == 0x7F) {
    log->error("АЗТ addr={}: команда {} даёт контрольную сумму DEL — кадр не отправлен, колонка его не разберёт",
               address, hex_byte(cmd));
    return 0;
  }
  return copy_azt_frame(out, encode_azt_frame(ab->first, ab->second, cmd, {}));
}

// Writes a station number as the pump's own fixed-width digit field: finds the pump's entry,
// changes the decimals, checks the fit, pads with zeros and frames it. Any step that fails logs
// its reason and returns 0, so a number is never sent truncated.
std::size_t AztCodec::number(Out out, std::uint8_t address, Field field, std::uint32_t value) const {
  struct Texts {
    std::uint8_t cmd;
    const char* no_entry;
    const char* no_widths;
  };
  static constexpr Texts kPrice{'Q', "АЗТ addr={}: разрядность колонки не задана — цена не отправлена",
                                "АЗТ addr={}: тип ТРК ещё не известен, ответа на '7' не было — цена не отправлена"};
  static constexpr Texts kAmount{
      'S', "АЗТ addr={}: разрядность колонки не задана — доза в деньгах не отправлена",
      "АЗТ addr={}: тип ТРК ещё не известен, ответа на '7' не было — доза в деньгах не отправлена"};
  static constexpr Texts kVolume{
      'T', "АЗТ addr={}: разрядность колонки не задана — доза в литрах не отправлена",
      "АЗТ addr={}: тип ТРК ещё не известен, ответа на '7' не было — доза в литрах не отправлена"};
  // The texts differ by field but take the same single argument, the address; they are picked at
  // run time, which is why the log calls wrap them in fmt::runtime.
  const Texts& t = field == Field::Price ? kPrice : field == Field::Amount ? kAmount : kVolume;
  const auto log = logging::logger(kAztTxTarget);
  const auto entry = state_ ? state_->find(address) : std::nullopt;
  if (!entry) {
    log->error(fmt::runtime(t.no_entry), address);
    return 0;
  }
  if (!entry->widths) {
    log->error(fmt::runtime(t.no_widths), address);
    return 0;
  }
  // Station volumes come in hundredths, prices and amounts without decimals. The parser converts
  // back to the same scales, so the two sides must change together.
  const unsigned from = field == Field::Volume ? 2 : 0;
  const unsigned to = field == Field::Price    ? entry->price_dec
                      : field == Field::Amount ? entry->money_dec
                                               : entry->volume_dec;
  const unsigned width = field == Field::Price    ? entry->widths->price
                         : field == Field::Amount ? entry->widths->money
                                                  : entry->widths->volume;
  const auto wire = rescale_decimals(value, from, to);
  if (field == Field::Price) {
    // A width of 4 allows wire prices up to 9999. The price is tested here, ahead of the general
    // checks below, so that the log says this pump cannot show the station's price at all; a
    // failed conversion of a price ends here too.
    const auto top = pow10_u64(width);
    if (!wire || (top && *wire > *top - 1)) {
      log->error(
          "АЗТ addr={}: цена {} не выражается полем в {} разрядов при {} знаках — этой колонке цена станции недоступна",
          address, value, width, entry->price_dec);
      return 0;
    }
  }
  const auto ab = azt_address_bytes(address);
  if (!ab) {
    log->error("АЗТ: адрес {} вне 1..225, команда {} не отправлена", address, hex_byte(t.cmd));
    return 0;
  }
  if (!wire) {
    log->error("АЗТ addr={}: число {} не переводится из {} знаков в {}, команда {} не отправлена", address, value, from,
               to, hex_byte(t.cmd));
    return 0;
  }
  const std::string digits = std::to_string(*wire);
  if (digits.size() > width) {
    log->error("АЗТ addr={}: число {} не помещается в {} разрядов, команда {} не отправлена", address, value, width,
               hex_byte(t.cmd));
    return 0;
  }
  // The field always has its full width: 1050 in a width of 6 goes out as "001050".
  std::vector<std::uint8_t> data(width - digits.size(), '0');
  data.insert(data.end(), digits.begin(), digits.end());
  // Here the digits count as well, so single values are refused. At address 1 a volume of "001008"
  // gives 0x21 ^ 0x54 = 0x75, the digits turn it into 0x7C, and ^ 0x03 makes 0x7F. "001009" ends
  // in 0x7E and is sent.
  if (check_byte(ab->second, t.cmd, data) == 0x7F) {
    log->error(
        "АЗТ addr={}: число {} (на проводе {}) даёт контрольную сумму DEL, команда {} не отправлена — измените "
        "значение хотя бы на единицу",
        address, value, std::string(data.begin(), data.end()), hex_byte(t.cmd));
    return 0;
  }
  return copy_azt_frame(out, encode_azt_frame(ab->first, ab->second, t.cmd, data));
}

std::size_t AztCodec::get_status(Out o, std::uint8_t a) const { return command(o, a, '1'); }
std::size_t AztCodec::start_fueling(Out o, std::uint8_t a) const { return command(o, a, '2'); }
std::size_t AztCodec::stop_fueling(Out o, std::uint8_t a) const { return command(o, a, '3'); }
std::size_t AztCodec::read_fueling(Out o, std::uint8_t a) const { return command(o, a, '4'); }
std::size_t AztCodec::read_transaction(Out o, std::uint8_t a) const { return command(o, a, '5'); }
std::size_t AztCodec::read_total(Out o, std::uint8_t a) const { return command(o, a, '6'); }
std::size_t AztCodec::read_config(Out o, std::uint8_t a) const { return command(o, a, '7'); }
// The last argument is not used: the frame says only which pump is to close.
std::size_t AztCodec::close_transaction(Out o, std::uint8_t a, std::uint8_t) const { return command(o, a, '8'); }
std::size_t AztCodec::read_software_version(Out o, std::uint8_t a) const { return command(o, a, 'P'); }
std::size_t AztCodec::write_price(Out o, std::uint8_t a, std::uint32_t price) const {
  return number(o, a, Field::Price, price);
}
// The last argument is not used here or in preset_volume: the frame carries the dose alone.
std::size_t AztCodec::preset_amount(Out o, std::uint8_t a, std::uint32_t amount, std::uint32_t) const {
  return number(o, a, Field::Amount, amount);
}
std::size_t AztCodec::preset_volume(Out o, std::uint8_t a, std::uint32_t volume, std::uint32_t) const {
  return number(o, a, Field::Volume, volume);
}
// An unknown version counts as too old. It is learned from the answer to read_software_version, so
// until that has been parsed as a number this command returns 0.
std::size_t AztCodec::resume_fueling(Out o, std::uint8_t a) const {
  const auto entry = state_ ? state_->find(a) : std::nullopt;
  if (!entry || !entry->protocol_version || *entry->protocol_version < 2) {
    logging::logger(kAztTxTarget)
        ->error(
            "АЗТ addr={}: безусловный старт есть только на второй версии протокола, а её номер неизвестен или ниже — "
            "команда не отправлена",
            a);
    return 0;
  }
  return command(o, a, 'V');
}

// No limits are given until the configuration read has brought the widths; after that they follow
// from the digits and decimals of the volume field.
std::optional<PresetLimits> AztCodec::preset_limits(std::uint8_t address) const {
  const auto entry = state_ ? state_->find(address) : std::nullopt;
  if (!entry || !entry->widths) return std::nullopt;
  return preset_limits_for_digits(entry->widths->volume, entry->volume_dec);
}

AztParser::AztParser(std::shared_ptr<AztState> state) : state_(std::move(state)) {}

// A lone Ack, Nak or Can byte counts as a complete frame too.
bool AztParser::is_complete_frame(std::span<const std::uint8_t> frame) { return decode_azt_frame(frame).has_value(); }

// Taking the command also clears it, so each follow-up is handed out once.
std::optional<PortCommand> AztParser::take_pending() { return std::exchange(pending_, std::nullopt); }

// True only when the entry is new, which keeps a fault that returns on each poll from filling the
// log.
bool AztParser::report_once(std::uint8_t address, const char* tag) { return reported_.emplace(address, tag).second; }

// An address missing from the state gives none and asks for nothing. An address without widths
// also asks for a configuration read, which the port task sends even though the answer at hand was
// not decoded.
std::optional<AztAddressState> AztParser::entry_with_widths(std::uint8_t address) {
  const auto entry = state_ ? state_->find(address) : std::nullopt;
  if (!entry) return std::nullopt;
  if (!entry->widths) {
    // A follow-up already waiting is kept: it may be the closing of a transaction, while the
    // configuration read will be asked for again by the next answer that needs widths.
    if (!pending_) pending_ = PortCommand{address, {DispenserCommandKind::ReadConfig}};
    if (report_once(address, "widths")) {
      logging::logger(kAztRxTarget)
          ->error("АЗТ addr={}: тип ТРК ещё не прочитан, числа не публикуются (сообщается один раз)", address);
    }
    return std::nullopt;
  }
  return entry;
}

std::optional<std::uint64_t> AztParser::field(std::uint8_t address, std::span<const std::uint8_t> digits) {
  std::uint64_t v = 0;
  bool ok = !digits.empty();
  for (auto b : digits) {
    // The limit is tested before the multiplication, so v never wraps. A non-digit or an empty
    // field makes the whole answer unusable rather than a partial number.
    if (b < '0' || b > '9' || v > (std::numeric_limits<std::uint64_t>::max() - (b - '0')) / 10) {
      ok = false;
      break;
    }
    v = v * 10 + (b - '0');
  }
  if (!ok) {
    if (report_once(address, "digits")) {
      logging::logger(kAztRxTarget)
          ->error("АЗТ addr={}: поле {} не является ASCII-цифрами, ответ отброшен (сообщается один раз)", address,
                  hex_list(digits));
    }
    return std::nullopt;
  }
  return v;
}

// Pairs an answer with the request it came back for: the address and meaning are taken from
// `sent`. Without a sent command, or with a queue item that is not a command, even a valid frame
// gives none.
std::optional<DispenserResponse> AztParser::handle_frame(std::span<const std::uint8_t> bytes,
                                                         const std::optional<PortQueueItem>& sent) {
  namespace bs = records::bs;
  using K = DispenserCommandKind;
  const auto decoded = decode_azt_frame(bytes);
  if (!decoded || !sent) return std::nullopt;
  const auto* cmd = std::get_if<PortCommand>(&*sent);
  if (!cmd) return std::nullopt;
  const std::uint8_t a = cmd->address;
  const K kind = cmd->command.kind;
  std::optional<BsAnswer> answer;
  if (const auto* signal = std::get_if<AztSignal>(&*decoded)) {
    switch (*signal) {
      case AztSignal::Ack:
        // One and the same byte acknowledges every command, so only the kind sent tells what was
        // accepted.
        switch (kind) {
          case K::WritePrice:
            answer = bs::WriteUnitPrice{true};
            break;
          case K::PresetAmount:
            answer = bs::WriteAmountPreset{};
            break;
          case K::PresetVolume:
            answer = bs::WriteVolumePreset{};
            break;
          case K::StartFueling:
            answer = bs::StartFueling{true};
            break;
          case K::StopFueling:
            answer = bs::StopFueling{};
            break;
          case K::CloseTransaction:
            answer = bs::TransactionClosed{};
            break;
          default:
            answer = bs::ResetErrorFlag{};
            break;
        }
        break;
      // For a price or a start, Can becomes the same response as Ack but with false, so the
      // station sees a refusal and not a silence.
      case AztSignal::Can:
        if (kind == K::WritePrice) {
          answer = bs::WriteUnitPrice{false};
        } else if (kind == K::PresetAmount || kind == K::PresetVolume) {
          // The pump did not take the preset: a refusal the till reports, not an error code.
          answer = bs::PresetRefused{};
        } else if (kind == K::StartFueling) {
          answer = bs::StartFueling{false};
        } else {
          answer = bs::ReadErrorCode{24};
        }
        break;
      case AztSignal::Nak:
        if (report_once(a, "nak")) {
          logging::logger(kAztRxTarget)
              ->error("АЗТ addr={}: колонка не знает команду {} (сообщается один раз)", a, to_string(cmd->command));
        }
        answer = bs::ReadErrorCode{21};
        break;
    }
  } else {
    answer = data_answer(a, kind, std::get<std::vector<std::uint8_t>>(*decoded));
  }
  if (!answer) return std::nullopt;
  return bs_response(a, false, std::move(*answer));
}

// Reads the data by the layout of the request sent. An answer that does not fit that layout gives
// none, because a late answer to another request would otherwise be published as false figures.
std::optional<BsAnswer> AztParser::data_answer(std::uint8_t a, DispenserCommandKind kind,
                                               const std::vector<std::uint8_t>& data) {
  namespace bs = records::bs;
  using K = DispenserCommandKind;
  const auto log = logging::logger(kAztRxTarget);
  const std::span<const std::uint8_t> d(data);
  switch (kind) {
    case K::GetStatus: {
      DispenserFuelingState st;
      // Empty data becomes 0, which no case matches, so it is dropped like an unknown status.
      const std::uint8_t s = d.empty() ? 0 : d[0];
      switch (s) {
        case '0':
          st.nozzle_down = true;
          break;
        case '1':
          break;
        case '2':
          st.authorized = true;
          break;
        case '3':
          st.start = true;
          break;
        case '4':
          // The second character is optional; a bare '4' is an end without error.
          st.is_error = d.size() > 1 && d[1] == '1';
          break;
        case '8':
          st.nozzle_down = true;
          st.kb_preset = true;
          break;
        default:
          if (report_once(a, "status")) {
            log->error("АЗТ addr={}: статус {} не описан документом, ответ отброшен (сообщается один раз)", a,
                       hex_list(d));
          }
          return std::nullopt;
      }
      const auto previous = last_status_.find(a);
      // The transaction is read on entering status '4', not on each poll that shows it: statuses
      // 3, 4, 4, 1, 4 ask for it at the second and the fifth. A '4' as the first status seen
      // counts as entering, so a sale that ended before the task started is read too.
      const bool entered_end = s == '4' && (previous == last_status_.end() || previous->second != '4');
      last_status_[a] = s;
      if (entered_end) pending_ = PortCommand{a, {K::ReadTransaction}};
      return bs::DispenserState{st};
    }
    case K::ReadFueling: {
      const auto entry = entry_with_widths(a);
      // The status character and one volume field: any other length is another request's
      // answer, come late.
      if (!entry || d.size() != 1 + static_cast<std::size_t>(entry->widths->volume)) return std::nullopt;
      const auto raw = field(a, d.subspan(1));
      if (!raw) return std::nullopt;
      const auto volume = rescale_decimals(*raw, entry->volume_dec, 2);
      if (!volume) return std::nullopt;
      return bs::ReadFuelingData{static_cast<std::uint32_t>(*volume), 0};
    }
    case K::ReadTotal: {
      // Only the decimals are needed, as the two numbers have equal length; totals can therefore
      // be published before the widths are known.
      const auto entry = state_ ? state_->find(a) : std::nullopt;
      if (!entry) {
        if (report_once(a, "side")) {
          log->error(
              "АЗТ addr={}: адрес не значится в таблице порта, показания суммарников отброшены (сообщается один раз)",
              a);
        }
        return std::nullopt;
      }
      // Volume comes first, then money: 20 digits are split into 10 and 10.
      const std::size_t half = d.size() / 2;
      if (!totals_shape(d.size())) {
        if (report_once(a, "totals")) {
          log->error(
              "АЗТ addr={}: в показаниях суммарников {} цифр, документ даёт два числа по 8–12 — ответ отброшен "
              "(сообщается один раз)",
              a, d.size());
        }
        return std::nullopt;
      }
      const auto volume_raw = field(a, d.first(half));
      if (!volume_raw) return std::nullopt;
      const auto amount_raw = field(a, d.subspan(half));
      if (!amount_raw) return std::nullopt;
      const auto volume = rescale_decimals(*volume_raw, entry->volume_dec, 2);
      const auto amount = rescale_decimals(*amount_raw, entry->money_dec, 0);
      if (!volume || !amount) return std::nullopt;
      return bs::ReadTotal{*volume, *amount};
    }
    case K::ReadTransaction: {
      const auto entry = entry_with_widths(a);
      if (!entry) return std::nullopt;
      // Volume comes first, then money. In the widths table the two add up to 14 at most, below
      // the 16 digits of the shortest totals answer, so the shape test never rejects a transaction
      // of exact length.
      const std::size_t vw = entry->widths->volume, mw = entry->widths->money;
      // A totals answer come late is longer than any transaction's two fields: its leading digits
      // would read as the volume and its middle ones as the amount, a pour that never was.
      if (d.size() < vw + mw || totals_shape(d.size())) return std::nullopt;
      const auto volume_raw = field(a, d.first(vw));
      if (!volume_raw) return std::nullopt;
      const auto amount_raw = field(a, d.subspan(vw, mw));
      if (!amount_raw) return std::nullopt;
      const auto volume = rescale_decimals(*volume_raw, entry->volume_dec, 2);
      const auto amount = rescale_decimals(*amount_raw, entry->money_dec, 0);
      if (!volume || !amount) return std::nullopt;
      // Closing is asked for only once both figures have been read and converted; after a failed
      // read the pump is not told to close, so figures not yet read are not given up.
      pending_ = PortCommand{a, {K::CloseTransaction}};
      return bs::ReadTransaction{records::TransactionPresetKind::None, 0, 0, static_cast<std::uint32_t>(*volume),
                                 static_cast<std::uint32_t>(*amount),  0};
    }
    case K::ReadConfig: {
      if (d.empty()) return std::nullopt;
      const auto widths = azt_widths_for(d[0]);
      if (!widths) {
        if (report_once(a, "identifier")) {
          log->error(
              "АЗТ addr={}: идентификатор {} не значится в таблице типов, разрядность неизвестна (сообщается один раз)",
              a, hex_byte(d[0]));
        }
        return std::nullopt;
      }
      // From here on the codec can write prices and presets for this pump and the parser can split
      // its volume and money fields.
      if (state_) state_->update(a, [&](AztAddressState& s) { s.widths = *widths; });
      return bs::ReadConfig{1, widths->money, widths->volume, widths->price};
    }
    case K::ReadSoftwareVersion: {
      std::string text = latin1_text(d);
      std::size_t b = 0, e = text.size();
      while (b < e && std::isspace(static_cast<unsigned char>(text[b]))) ++b;
      while (e > b && std::isspace(static_cast<unsigned char>(text[e - 1]))) --e;
      // The version is stored only when the whole trimmed text is an unsigned number: " 2 " stores
      // 2, while "2.1" stops at the dot and stores nothing. The text itself is published either
      // way, untrimmed, and is moved only after parsing, since first and last point into it.
      std::uint32_t version = 0;
      const char* first = text.data() + b;
      const char* last = text.data() + e;
      const auto [ptr, ec] = std::from_chars(first, last, version);
      if (b < e && ec == std::errc() && ptr == last && text[b] != '-' && text[b] != '+' && state_) {
        state_->update(a, [&](AztAddressState& s) { s.protocol_version = version; });
      }
      return bs::ReadSoftwareVersion{std::move(text)};
    }
    default:
      return std::nullopt;
  }
}

}  // namespace dorvant::dispenser_serial
