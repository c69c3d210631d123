#pragma once
// One request and its answer on a port's line, and the searches a port task makes with them.
//
//   auto link = open_serial_link("/dev/ttyUSB0", 9600, WordFormat{Parity::Even}, clock);
//   auto answer = link->transact_frame(request);   // bytes (maybe none) or the line's error
//
// The first answer byte is awaited up to 100 ms; after each chunk the wait shrinks to the frame
// gap of the baud rate (12 characters, 15 to 100 ms), so an answer ends at its first silence,
// or at once when the protocol's framing says the bytes read are one whole frame. Bytes left on
// the line from an earlier exchange (an answer that came too late) are dropped before a request
// is written: they never answer it, and the link counts them (take_unread_bytes), as it counts
// bytes read behind an answer's whole frame. A quiet line is no error: it gives an empty answer.

#include <chrono>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "records/enums.hpp"
#include "devices/dispenser_serial/dispenser_vocabulary.hpp"
#include "devices/dispenser_serial/port_channels.hpp"
#include "devices/dispenser_serial/protocol/sanki/sanki_config.hpp"
#include "devices/dispenser_serial/protocol_codec.hpp"
#include "platform/serial_port.hpp"
#include "shared/types/clock.hpp"

namespace dorvant::dispenser_serial {

using LinkError = platform::SerialError;
using Answer = std::vector<std::uint8_t>;
using AnswerSender = ChannelSender<DispenserResponse>;
// Whether the bytes read so far are one whole answer frame (none: only the line's silence ends it).
using FrameEnd = std::function<bool(std::span<const std::uint8_t>)>;
// The pump a request frame goes to, on a line whose answers name no pump (see kUnansweredQuiet);
// none where the frame does not tell.
using RequestPump = std::function<std::optional<std::uint16_t>(std::span<const std::uint8_t>)>;

inline constexpr std::chrono::milliseconds kLinkTimeout{100};
inline constexpr std::size_t kAnswerLimit = 256;

// On a line whose answers name no pump (Azt: each is read as the answer to the request sent last),
// a late answer to a request left unanswered cannot be told from the answer to the next request:
// sent to another pump, a late totaliser of one pump would read as that one's. So after a request
// the line left unanswered, the next request to another pump waits until the line has been quiet
// this long (kUnansweredDrainLimit at most), what came meanwhile dropped and counted unread. The
// invariant: an answer up to kLinkTimeout + kUnansweredQuiet late is never read as another pump's.
// (A late answer to the same pump reads as a stale answer of its own, as on every line.)
inline constexpr std::chrono::milliseconds kUnansweredQuiet{200};
inline constexpr std::chrono::milliseconds kUnansweredDrainLimit{1000};

// The wait for the next chunk of an answer at a baud rate.
std::chrono::milliseconds frame_gap_for_baud(std::uint32_t baud);
// The word formats a protocol's ports are opened with, in trial order.
std::vector<WordFormat> word_format_candidates(records::DispenserProtocolType protocol);
platform::SerialWordFormat to_platform_format(const WordFormat& format);

// How a drain of the line ended (FrameTransport::drain_input).
enum class DrainOutcome {
  Quiet,     // the line was quiet for the time asked
  NotQuiet,  // it still gave bytes at the limit, or cannot tell
  GaveWay,   // ended early for a command that waits
};

// A line a port task exchanges frames on.
class FrameTransport {
 public:
  virtual ~FrameTransport() = default;
  // Writes the request and collects its answer (see above).
  virtual std::expected<Answer, LinkError> transact_frame(std::span<const std::uint8_t> request) = 0;
  // Discards what waits in the input buffer; failures are only logged.
  virtual void clear_serial_input() = 0;
  // Discards what the line gives until it has been quiet for `quiet` (reading for `limit` at
  // most): Quiet once it was, so no answer to a request sent before is still coming (a pump that
  // answers in order gives its queued answers no further apart than that). `give_way` is asked
  // all along: once it is true the drain ends at once (GaveWay), so a command that waits does not
  // wait for the drain. A line that cannot tell is only cleared (NotQuiet).
  virtual DrainOutcome drain_input(std::chrono::milliseconds quiet, std::chrono::milliseconds limit,
                                   const std::function<bool()>& give_way) {
    (void)quiet;
    (void)limit;
    (void)give_way;
    clear_serial_input();
    return DrainOutcome::NotQuiet;
  }
  // When the last request was written (the opening instant before that).
  virtual types::MonotonicTime last_request() const = 0;
  // The answer bytes the line gave that no answer was read from, since the last call: cleared
  // before a request or by a drain, or come behind the frame an answer was read from (counted
  // once the next request clears the line, as they are answers given after that frame). A line
  // that cannot tell gives none.
  virtual std::size_t take_unread_bytes() { return 0; }
};

class SerialLink final : public FrameTransport {
 public:
  // `pump_of`: the line's answers name no pump, and after a request it left unanswered the next
  // request to another pump waits until the line has been quiet for `quiet` (see kUnansweredQuiet).
  SerialLink(platform::SerialPort port, const types::Clock& clock, std::chrono::milliseconds frame_gap,
             FrameEnd frame_end = {}, RequestPump pump_of = {}, std::chrono::milliseconds quiet = kUnansweredQuiet);
  std::expected<Answer, LinkError> transact_frame(std::span<const std::uint8_t> request) override;
  void clear_serial_input() override;
  DrainOutcome drain_input(std::chrono::milliseconds quiet, std::chrono::milliseconds limit,
                           const std::function<bool()>& give_way) override;
  types::MonotonicTime last_request() const override { return last_request_; }
  std::size_t take_unread_bytes() override { return std::exchange(unread_, 0); }
  std::chrono::milliseconds frame_gap() const { return frame_gap_; }
  const platform::SerialPort& port() const { return port_; }

 private:
  platform::SerialPort port_;
  const types::Clock& clock_;
  types::MonotonicTime last_request_;
  std::chrono::milliseconds frame_gap_;
  FrameEnd frame_end_;
  std::size_t unread_ = 0;    // see take_unread_bytes
  std::size_t trailing_ = 0;  // read behind the last answer's frame, not counted yet
  RequestPump pump_of_;
  std::chrono::milliseconds quiet_;
  // The pump of the last request, where it had no answer (its own may still come).
  std::optional<std::uint16_t> unanswered_pump_;
};

std::expected<std::unique_ptr<SerialLink>, LinkError> open_serial_link(
    const std::string& port_name, std::uint32_t baud, const WordFormat& format, const types::Clock& clock,
    FrameEnd frame_end = {}, RequestPump pump_of = {}, std::chrono::milliseconds quiet = kUnansweredQuiet);
bool link_idle_longer_than(const FrameTransport& link, std::chrono::nanoseconds limit, types::MonotonicTime now);

struct AddressGroup {
  std::vector<std::uint8_t> addresses;  // distinct, ascending
  std::size_t position = 0;
  std::uint8_t current = 0;
  friend bool operator==(const AddressGroup&, const AddressGroup&) = default;
};
AddressGroup make_address_group(std::vector<std::uint8_t> addresses);

// Encodes and exchanges one command, decodes the answer and sends it on `answers` as decoded.
// False when the codec has no request for the command (nothing was sent).
std::expected<bool, LinkError> exchange_command(FrameTransport& link, const ProtocolCodec& codec,
                                                ResponseParser& parser, RequestBuffer& buffer, std::uint8_t address,
                                                const DispenserCommand& command, std::size_t min_answer,
                                                const AnswerSender& answers);

using AddressAnswer = std::optional<std::pair<std::uint8_t, Answer>>;
// Tries every other address of the group once with GetStatus, in cyclic order after the current.
std::expected<AddressAnswer, LinkError> poll_next_address(FrameTransport& link, const ProtocolCodec& codec,
                                                          RequestBuffer& buffer, AddressGroup& group,
                                                          std::size_t min_answer);
// Offers the nozzle selection to each address in turn; the first that answers wins.
std::expected<AddressAnswer, LinkError> poll_address_list(FrameTransport& link, RequestBuffer& buffer,
                                                          const std::vector<std::uint8_t>& addresses,
                                                          const ProtocolCodec& codec, std::uint8_t nozzle,
                                                          std::size_t min_answer);
// Sorted, distinct; with `prefer` set a present preferred address moves to the front.
std::vector<std::uint8_t> select_candidates(std::vector<std::uint8_t> addresses, bool prefer, std::uint8_t preferred);
// On a Sanki port, each group keeps only addresses of the poll list (empty groups go).
std::vector<AddressGroup> restrict_groups_to_sanki_slots(records::DispenserProtocolType protocol,
                                                         std::vector<AddressGroup> groups,
                                                         const std::vector<SankiNozzleSlot>& slots);

// "[F5, 01, A2]"
std::string bytes_list_text(std::span<const std::uint8_t> bytes);

}  // namespace dorvant::dispenser_serial
