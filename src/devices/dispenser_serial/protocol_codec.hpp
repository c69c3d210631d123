#pragma once
// The two faces of a dispenser protocol on one serial port:
//
//   auto [codec, parser] = create_protocol_codec(protocol, slots, sanki_config, genuine_scales, azt);
//   RequestBuffer buf;
//   if (auto n = encode_dispenser_command(item, *codec, buf)) {
//     ... write buf[0 .. *n) on the line, read the answer ...
//     if (auto answer = parser->handle_frame(bytes, item)) publish(*answer);
//     if (auto follow_up = parser->take_pending()) ... send it next ...
//   }
//
// A codec only writes requests and answers preset questions; it holds no mutable state of its own
// (the shared stores it reads lock themselves), so the station context may ask its copy from any
// thread. A parser belongs to one port task.

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "records/enums.hpp"
#include "shared/types/clock.hpp"
#include "devices/dispenser_serial/dispenser_vocabulary.hpp"

namespace dorvant::dispenser_serial {

class SankiConfigCache;
struct SankiNozzleSlot;
struct GenuineScaleEntry;
class AztState;

inline constexpr std::size_t kRequestBufferSize = 128;
using RequestBuffer = std::array<std::uint8_t, kRequestBufferSize>;

// The largest preset a protocol's field carries and its smallest increment, both in hundredths
// of the preset's unit.
struct PresetLimits {
  std::uint32_t max = 0;
  std::uint32_t step = 0;
  friend bool operator==(const PresetLimits&, const PresetLimits&) = default;
};

// The request builders write one whole frame at the start of `out` and return its length; 0 means
// the protocol has no request for the operation (or declined it, logging why). `out` holds at
// least kRequestBufferSize bytes. Every operation a protocol does not offer keeps the default
// here: no request, no limit, no objection.
class ProtocolCodec {
 public:
  using Out = std::span<std::uint8_t>;
  virtual ~ProtocolCodec() = default;

  virtual std::size_t get_status(Out out, std::uint8_t address) const;
  virtual std::size_t start_fueling(Out out, std::uint8_t address) const;
  virtual std::size_t write_price(Out out, std::uint8_t address, std::uint32_t price) const;
  virtual std::size_t read_price(Out out, std::uint8_t address) const;
  virtual std::size_t write_solenoid(Out out, std::uint8_t address, std::uint8_t value) const;
  virtual std::size_t read_solenoid(Out out, std::uint8_t address) const;
  virtual std::size_t preset_amount(Out out, std::uint8_t address, std::uint32_t amount, std::uint32_t price) const;
  virtual std::size_t preset_volume(Out out, std::uint8_t address, std::uint32_t volume, std::uint32_t price) const;
  virtual std::size_t read_fueling(Out out, std::uint8_t address) const;
  virtual std::size_t read_total(Out out, std::uint8_t address) const;
  virtual std::size_t read_shift_total(Out out, std::uint8_t address) const;
  virtual std::size_t stop_fueling(Out out, std::uint8_t address) const;
  virtual std::size_t ask_control(Out out, std::uint8_t address) const;
  virtual std::size_t return_control(Out out, std::uint8_t address) const;
  virtual std::size_t clear_shift_total(Out out, std::uint8_t address) const;
  virtual std::size_t pause_fueling(Out out, std::uint8_t address) const;
  virtual std::size_t resume_fueling(Out out, std::uint8_t address) const;
  virtual std::size_t select_nozzle(Out out, std::uint8_t address, std::uint8_t nozzle) const;
  virtual std::size_t read_preset(Out out, std::uint8_t address) const;
  virtual std::size_t read_card_id(Out out, std::uint8_t address) const;
  virtual std::size_t read_error_code(Out out, std::uint8_t address) const;
  virtual std::size_t read_id(Out out, std::uint8_t address) const;
  virtual std::size_t reset_kb_preset_flag(Out out, std::uint8_t address) const;
  virtual std::size_t reset_error_flag(Out out, std::uint8_t address) const;
  virtual std::size_t read_pressure(Out out, std::uint8_t address) const;
  virtual std::size_t read_flow(Out out, std::uint8_t address) const;
  virtual std::size_t read_dencity(Out out, std::uint8_t address) const;
  virtual std::size_t write_dencity(Out out, std::uint8_t address, std::uint16_t value) const;
  virtual std::size_t close_transaction(Out out, std::uint8_t address, std::uint8_t number) const;
  virtual std::size_t read_money_totalizer(Out out, std::uint8_t address) const;
  virtual std::size_t read_volume_totalizer(Out out, std::uint8_t address) const;
  virtual std::size_t read_config(Out out, std::uint8_t address) const;
  virtual std::size_t read_transaction(Out out, std::uint8_t address) const;
  virtual std::size_t read_software_version(Out out, std::uint8_t address) const;
  virtual std::size_t read_volume_unit(Out out, std::uint8_t address) const;
  virtual std::size_t read_all_totals(Out out, std::uint8_t address) const;

  // The preset field's limits for an address, or none when they are not known.
  virtual std::optional<PresetLimits> preset_limits(std::uint8_t address) const;
  // The largest volume (hundredths of a litre) a preset may ask at this unit price (hundredths
  // of a currency unit), or none when the protocol sets no such limit.
  virtual std::optional<std::uint32_t> max_volume_for_price(std::uint8_t address, std::uint32_t price) const;
  // An error code text when the pump cannot carry this preset, none when it can.
  virtual std::optional<std::string> validate_preset(std::uint8_t address, const DispenserCommand& preset) const;
};

class ResponseParser {
 public:
  virtual ~ResponseParser() = default;
  // True when the bytes are one complete, valid frame of the protocol.
  virtual bool is_complete_frame(std::span<const std::uint8_t> frame) = 0;
  // Decodes an answer; `sent` is the item it answers, or none for an answer to a poll of the
  // task's own. Nothing when the bytes are no answer the protocol knows.
  virtual std::optional<DispenserResponse> handle_frame(std::span<const std::uint8_t> frame,
                                                        const std::optional<PortQueueItem>& sent) = 0;
  // The follow-up request the last answers asked for; taking it leaves none.
  virtual std::optional<PortCommand> take_pending() = 0;
};

struct ProtocolPair {
  std::shared_ptr<ProtocolCodec> codec;
  std::unique_ptr<ResponseParser> parser;
};

// The codec and parser of a port. The Sanki slots and configuration cache serve Sanki ports, the
// scale entries Genuine ports and the Azt state Azt ports; each protocol ignores the others (null
// handles are fine there). Sanki and Azt pairs made over the same handles share what their
// parsers learn. The clock times the Sanki close retries and the Shelf shift-total pairing; it must
// outlive the pair.
ProtocolPair create_protocol_codec(records::DispenserProtocolType protocol, std::vector<SankiNozzleSlot> sanki_slots,
                                   std::shared_ptr<SankiConfigCache> sanki_config,
                                   const std::vector<GenuineScaleEntry>& genuine_scales,
                                   std::shared_ptr<AztState> azt_state,
                                   const types::Clock& clock = types::SystemClock::instance());

// Whether the answer bytes read so far are one whole frame of the protocol, by its own framing
// (length, end marker, check): the line stops waiting for more once they are. Noise around a
// frame keeps it incomplete, and the answer then ends at the line's first silence.
bool answer_frame_complete(records::DispenserProtocolType protocol, std::span<const std::uint8_t> answer);

// Whether the protocol's answers carry the address of the pump that gives them (all but Azt, whose
// answers are read as the answer to the request sent), and where they do not, the pump a request
// frame goes to (none for bytes that are no request frame).
bool answers_name_their_pump(records::DispenserProtocolType protocol);
std::optional<std::uint16_t> request_pump(records::DispenserProtocolType protocol,
                                          std::span<const std::uint8_t> request);

// Writes the request for a queued item with the codec; nothing for Stop and for commands the
// protocol has no request for.
std::optional<std::size_t> encode_dispenser_command(const PortQueueItem& item, const ProtocolCodec& codec,
                                                    RequestBuffer& out);

}  // namespace dorvant::dispenser_serial
