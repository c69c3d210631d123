#pragma once
// Azt (7E2): every byte after the start travels with its complement (b, b ^ 0x7F).
//
//   request   7F G A A^7F cmd cmd^7F (D D^7F)... 03 03 K      GetStatus to 1: 7F 02 21 5E 31 4E 03 03 53
//   answers   06 (ACK) | 15 (NAK) | 18 (CAN) | 7F 02 (b b^7F)... 03 03 K
//
// G and A address 225 pumps in groups of 15; K = (A ^ cmd ^ D... ^ 03) | 0x40, and a request whose
// K would be 0x7F is never sent. Number fields are ASCII digits whose widths come from the pump's
// configuration answer, kept per address in the port's AztState.

#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "devices/dispenser_serial/protocol/azt/azt_state.hpp"
#include "devices/dispenser_serial/protocol_codec.hpp"

namespace dorvant::dispenser_serial {

enum class AztSignal : std::uint8_t { Ack = 0x06, Nak = 0x15, Can = 0x18 };
// A one-byte signal, or the data bytes of a data frame.
using AztAnswer = std::variant<AztSignal, std::vector<std::uint8_t>>;

// The group and address bytes of a port address 1..225, or none.
std::optional<std::pair<std::uint8_t, std::uint8_t>> azt_address_bytes(std::uint8_t address);
std::vector<std::uint8_t> encode_azt_frame(std::uint8_t group, std::uint8_t address_byte, std::uint8_t command,
                                           std::span<const std::uint8_t> data);
std::optional<AztAnswer> decode_azt_frame(std::span<const std::uint8_t> bytes);
// The pump a request frame goes to (its group and address bytes as one number), or none for bytes
// that are no request frame's start.
std::optional<std::uint16_t> azt_request_pump(std::span<const std::uint8_t> request);
// Field widths by the pump type identifier of a configuration answer (':' .. 'A').
std::optional<AztFieldWidths> azt_widths_for(std::uint8_t identifier);

class AztCodec final : public ProtocolCodec {
 public:
  explicit AztCodec(std::shared_ptr<AztState> state);

  std::size_t get_status(Out out, std::uint8_t address) const override;
  std::size_t start_fueling(Out out, std::uint8_t address) const override;
  std::size_t stop_fueling(Out out, std::uint8_t address) const override;
  std::size_t read_fueling(Out out, std::uint8_t address) const override;
  std::size_t read_transaction(Out out, std::uint8_t address) const override;
  std::size_t read_total(Out out, std::uint8_t address) const override;
  std::size_t read_config(Out out, std::uint8_t address) const override;
  std::size_t close_transaction(Out out, std::uint8_t address, std::uint8_t number) const override;
  std::size_t read_software_version(Out out, std::uint8_t address) const override;
  std::size_t write_price(Out out, std::uint8_t address, std::uint32_t price) const override;
  std::size_t preset_amount(Out out, std::uint8_t address, std::uint32_t amount, std::uint32_t price) const override;
  std::size_t preset_volume(Out out, std::uint8_t address, std::uint32_t volume, std::uint32_t price) const override;
  std::size_t resume_fueling(Out out, std::uint8_t address) const override;
  std::optional<PresetLimits> preset_limits(std::uint8_t address) const override;

 private:
  enum class Field { Price, Amount, Volume };
  std::size_t command(Out out, std::uint8_t address, std::uint8_t cmd) const;
  std::size_t number(Out out, std::uint8_t address, Field field, std::uint32_t value) const;

  std::shared_ptr<AztState> state_;
};

class AztParser final : public ResponseParser {
 public:
  explicit AztParser(std::shared_ptr<AztState> state);

  bool is_complete_frame(std::span<const std::uint8_t> frame) override;
  std::optional<DispenserResponse> handle_frame(std::span<const std::uint8_t> frame,
                                                const std::optional<PortQueueItem>& sent) override;
  std::optional<PortCommand> take_pending() override;

 private:
  bool report_once(std::uint8_t address, const char* tag);
  // The address's entry once its pump type (the field widths) is read. Before, a number is
  // withheld and the type is asked for at once (the follow-up), so the request the pump answered
  // can be read when it is asked again, not only once the poll's next type read comes round.
  std::optional<AztAddressState> entry_with_widths(std::uint8_t address);
  std::optional<std::uint64_t> field(std::uint8_t address, std::span<const std::uint8_t> digits);
  std::optional<BsAnswer> data_answer(std::uint8_t address, DispenserCommandKind kind,
                                      const std::vector<std::uint8_t>& data);

  std::shared_ptr<AztState> state_;
  std::optional<PortCommand> pending_;
  std::set<std::pair<std::uint8_t, std::string>> reported_;
  std::map<std::uint8_t, std::uint8_t> last_status_;
};

}  // namespace dorvant::dispenser_serial
