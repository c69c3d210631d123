#include "devices/dispenser_serial/serial_exchange.hpp"

#include <algorithm>

#include <fmt/format.h>

#include "devices/dispenser_serial/port_addressing.hpp"
#include "shared/logging/logging.hpp"
#include "shared/types/try.hpp"

namespace dorvant::dispenser_serial {

namespace {

auto link_log() { return logging::logger(kPortManagerTarget); }

}  // namespace

std::chrono::milliseconds frame_gap_for_baud(std::uint32_t baud) {
  if (baud == 0) return std::chrono::milliseconds{15};
  const std::uint32_t per_char = std::max<std::uint32_t>(10000 / baud, 1);
  std::uint32_t gap = per_char * 12;
  if (gap < 16) gap = 15;
  if (gap > 100) gap = 100;
  return std::chrono::milliseconds{gap};
}

std::vector<WordFormat> word_format_candidates(records::DispenserProtocolType protocol) {
  using P = records::DispenserProtocolType;
  const WordFormat n81{Parity::None, DataBits::Eight, StopBits::One};
  const WordFormat e81{Parity::Even, DataBits::Eight, StopBits::One};
  const WordFormat e72{Parity::Even, DataBits::Seven, StopBits::Two};
  switch (protocol) {
    case P::Shelf:
      return {n81, e81};
    case P::Sanki:
    case P::Genuine:
      return {n81};
    case P::Azt:
      return {e72};
    default:
      return {e81};
  }
}

platform::SerialWordFormat to_platform_format(const WordFormat& f) {
  platform::SerialWordFormat out;
  out.data_bits = static_cast<std::uint8_t>(5 + static_cast<int>(f.data_bits));
  out.parity = f.parity == Parity::None  ? platform::SerialParity::None
               : f.parity == Parity::Odd ? platform::SerialParity::Odd
                                         : platform::SerialParity::Even;
  out.stop_bits = f.stop_bits == StopBits::Two ? 2 : 1;
  return out;
}

SerialLink::SerialLink(platform::SerialPort port, const types::Clock& clock, std::chrono::milliseconds frame_gap,
                       FrameEnd frame_end, RequestPump pump_of, std::chrono::milliseconds quiet)
    : port_(std::move(port)),
      clock_(clock),
      last_request_(clock.now_monotonic()),
      frame_gap_(frame_gap),
      frame_end_(std::move(frame_end)),
      pump_of_(std::move(pump_of)),
      quiet_(quiet) {}

std::expected<Answer, LinkError> SerialLink::transact_frame(std::span<const std::uint8_t> request) {
  // A late answer to an earlier request must not be taken for this one's: what waits is cleared,
  // and on a line whose answers name no pump, after a request to another pump left unanswered,
  // what is still coming (kUnansweredQuiet).
  const auto pump = pump_of_ ? pump_of_(request) : std::nullopt;
  if (const auto owed = std::exchange(unanswered_pump_, std::nullopt); owed && pump != owed) {
    (void)drain_input(quiet_, kUnansweredDrainLimit, {});
  } else if (frame_end_) {
    clear_serial_input();
  }
  DORVANT_TRY(port_.write_all(request));
  last_request_ = clock_.now_monotonic();
  Answer answer;
  answer.reserve(kRequestBufferSize);
  std::uint8_t chunk[kRequestBufferSize];
  bool narrowed = false;
  std::optional<LinkError> failure;
  for (;;) {
    auto n = port_.read(chunk);
    if (!n) {
      if (n.error().kind != platform::SerialErrorKind::TimedOut) failure = n.error();
      break;
    }
    if (*n == 0) break;
    answer.insert(answer.end(), chunk, chunk + *n);
    if (answer.size() > kAnswerLimit) break;
    if (frame_end_ && frame_end_(answer)) break;
    if (!narrowed) {
      if (auto t = port_.set_timeout(frame_gap_); t) {
        narrowed = true;
      } else {
        link_log()->debug("не удалось сузить ожидание кадра: {}", t.error().message);
      }
    }
  }
  if (pump_of_ && answer.empty()) unanswered_pump_ = pump;
  if (narrowed) {
    DORVANT_TRY(port_.set_timeout(kLinkTimeout));
  }
  if (failure) return std::unexpected(*failure);
  // Bytes read behind the answer's first whole frame are later answers nobody reads, or a byte the
  // line gave behind the frame (a transceiver's turnaround glitch, a pump's padding). An answer
  // that is no whole frame as read, but begins with one, is that frame: the framings that take no
  // byte past their frame's end (Genuine, Azt, the F5 one) read it whole then, as the others do.
  if (frame_end_ && !answer.empty()) {
    const auto whole_frame = [&](std::size_t n) { return frame_end_(std::span<const std::uint8_t>(answer).first(n)); };
    if (whole_frame(answer.size())) {
      std::size_t whole = 1;
      while (whole < answer.size() && !whole_frame(whole)) ++whole;
      trailing_ += answer.size() - whole;
    } else {
      for (std::size_t whole = 1; whole < answer.size(); ++whole) {
        if (!whole_frame(whole)) continue;
        trailing_ += answer.size() - whole;
        answer.resize(whole);
        break;
      }
    }
  }
  return answer;
}

void SerialLink::clear_serial_input() {
  auto r = port_.clear_input();
  if (!r) link_log()->debug("не удалось очистить входной буфер: {}", r.error().message);
  unread_ += r.value_or(0) + std::exchange(trailing_, 0);
}

DrainOutcome SerialLink::drain_input(std::chrono::milliseconds quiet, std::chrono::milliseconds limit,
                                     const std::function<bool()>& give_way) {
  // Read in short steps, so a command that comes to wait meanwhile is seen within one of them.
  constexpr std::chrono::milliseconds kDrainStep{50};
  clear_serial_input();
  if (!port_.set_timeout(std::min(quiet, kDrainStep))) return DrainOutcome::NotQuiet;
  const auto begun = std::chrono::steady_clock::now();
  auto last_byte = begun;
  std::uint8_t chunk[kRequestBufferSize];
  auto outcome = DrainOutcome::NotQuiet;
  for (;;) {
    if (give_way && give_way()) {
      outcome = DrainOutcome::GaveWay;
      break;
    }
    auto n = port_.read(chunk);
    const auto now = std::chrono::steady_clock::now();
    if (!n) {
      if (n.error().kind != platform::SerialErrorKind::TimedOut) break;
      if (now - last_byte >= quiet) {
        outcome = DrainOutcome::Quiet;
        break;
      }
    } else if (*n == 0) {
      break;  // hung up
    } else {
      last_byte = now;
      unread_ += *n;
    }
    if (now - begun >= limit) break;
  }
  if (auto t = port_.set_timeout(kLinkTimeout); !t) return DrainOutcome::NotQuiet;
  return outcome;
}

std::expected<std::unique_ptr<SerialLink>, LinkError> open_serial_link(const std::string& port_name, std::uint32_t baud,
                                                                       const WordFormat& format,
                                                                       const types::Clock& clock, FrameEnd frame_end,
                                                                       RequestPump pump_of,
                                                                       std::chrono::milliseconds quiet) {
  auto port = DORVANT_TRY(platform::SerialPort::open(port_name, {baud, to_platform_format(format), kLinkTimeout}));
  return std::make_unique<SerialLink>(std::move(port), clock, frame_gap_for_baud(baud), std::move(frame_end),
                                      std::move(pump_of), quiet);
}

bool link_idle_longer_than(const FrameTransport& link, std::chrono::nanoseconds limit, types::MonotonicTime now) {
  return now - link.last_request() > limit;
}

AddressGroup make_address_group(std::vector<std::uint8_t> addresses) {
  std::sort(addresses.begin(), addresses.end());
  addresses.erase(std::unique(addresses.begin(), addresses.end()), addresses.end());
  AddressGroup g;
  g.current = addresses.empty() ? 0 : addresses.front();
  g.addresses = std::move(addresses);
  return g;
}

std::expected<bool, LinkError> exchange_command(FrameTransport& link, const ProtocolCodec& codec,
                                                ResponseParser& parser, RequestBuffer& buffer, std::uint8_t address,
                                                const DispenserCommand& command, std::size_t min_answer,
                                                const AnswerSender& answers) {
  const PortQueueItem item = PortCommand{address, command};
  const auto n = encode_dispenser_command(item, codec, buffer);
  if (!n || *n == 0) return false;
  const auto answer = DORVANT_TRY(link.transact_frame(std::span<const std::uint8_t>(buffer.data(), *n)));
  if (answer.size() < min_answer) return true;
  if (auto decoded = parser.handle_frame(answer, item)) answers.send(std::move(*decoded));
  return true;
}

std::expected<AddressAnswer, LinkError> poll_next_address(FrameTransport& link, const ProtocolCodec& codec,
                                                          RequestBuffer& buffer, AddressGroup& group,
                                                          std::size_t min_answer) {
  const std::size_t n = group.addresses.size();
  if (n < 2) return AddressAnswer{};
  const auto saved_position = group.position;
  const auto saved_current = group.current;
  for (std::size_t i = 1; i < n; ++i) {
    group.position = (group.position + 1) % n;
    group.current = group.addresses[group.position];
    const auto len = codec.get_status(buffer, group.current);
    auto answer = DORVANT_TRY(link.transact_frame(std::span<const std::uint8_t>(buffer.data(), len)));
    if (answer.size() >= min_answer) return AddressAnswer{std::pair{group.current, std::move(answer)}};
  }
  group.position = saved_position;
  group.current = saved_current;
  return AddressAnswer{};
}

std::string bytes_list_text(std::span<const std::uint8_t> bytes) {
  std::string out = "[";
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (i) out += ", ";
    out += fmt::format("{:02X}", bytes[i]);
  }
  out += "]";
  return out;
}

std::expected<AddressAnswer, LinkError> poll_address_list(FrameTransport& link, RequestBuffer& buffer,
                                                          const std::vector<std::uint8_t>& addresses,
                                                          const ProtocolCodec& codec, std::uint8_t nozzle,
                                                          std::size_t min_answer) {
  for (const auto address : addresses) {
    const auto len = codec.select_nozzle(buffer, address, nozzle);
    const std::span<const std::uint8_t> request(buffer.data(), len);
    link_log()->debug("select nozzle try (addr={}, data={}): {}", address, nozzle, bytes_list_text(request));
    auto answer = DORVANT_TRY(link.transact_frame(request));
    link_log()->debug("select nozzle answer ({} bytes): {}", answer.size(), bytes_list_text(answer));
    if (answer.size() >= min_answer) return AddressAnswer{std::pair{address, std::move(answer)}};
  }
  return AddressAnswer{};
}

std::vector<std::uint8_t> select_candidates(std::vector<std::uint8_t> addresses, bool prefer, std::uint8_t preferred) {
  std::sort(addresses.begin(), addresses.end());
  addresses.erase(std::unique(addresses.begin(), addresses.end()), addresses.end());
  if (prefer) {
    const auto it = std::find(addresses.begin(), addresses.end(), preferred);
    if (it != addresses.end()) std::rotate(addresses.begin(), it, it + 1);
  }
  return addresses;
}

std::vector<AddressGroup> restrict_groups_to_sanki_slots(records::DispenserProtocolType protocol,
                                                         std::vector<AddressGroup> groups,
                                                         const std::vector<SankiNozzleSlot>& slots) {
  if (protocol != records::DispenserProtocolType::Sanki) return groups;
  std::vector<AddressGroup> out;
  for (auto& g : groups) {
    std::vector<std::uint8_t> kept;
    for (auto a : g.addresses) {
      if (std::any_of(slots.begin(), slots.end(), [&](const SankiNozzleSlot& s) { return s.port_address == a; })) {
        kept.push_back(a);
      }
    }
    if (kept.empty()) continue;
    out.push_back(make_address_group(std::move(kept)));
  }
  return out;
}

}  // namespace dorvant::dispenser_serial
