#include "devices/dispenser_serial/protocol/azt/azt_protocol.hpp"
#include "devices/dispenser_serial/protocol/default/default_protocol.hpp"
#include "devices/dispenser_serial/protocol/genuine/genuine_protocol.hpp"
#include "devices/dispenser_serial/protocol/sanki/sanki_protocol.hpp"
#include "devices/dispenser_serial/protocol/shelf/shelf_protocol.hpp"
#include "devices/dispenser_serial/protocol_codec.hpp"
#include "devices/dispenser_serial/protocol/util.hpp"

namespace dorvant::dispenser_serial {

ProtocolPair create_protocol_codec(records::DispenserProtocolType protocol, std::vector<SankiNozzleSlot> sanki_slots,
                                   std::shared_ptr<SankiConfigCache> sanki_config,
                                   const std::vector<GenuineScaleEntry>& genuine_scales,
                                   std::shared_ptr<AztState> azt_state, const types::Clock& clock) {
  using P = records::DispenserProtocolType;
  switch (protocol) {
    case P::Shelf: {
      auto state = std::make_shared<ShelfState>();
      return {std::make_shared<ShelfCodec>(state, clock), std::make_unique<ShelfParser>(state, clock)};
    }
    case P::Sanki: {
      if (!sanki_config) sanki_config = std::make_shared<SankiConfigCache>();
      auto codec = std::make_shared<SankiCodec>(sanki_slots, sanki_config);
      return {std::move(codec),
              std::make_unique<SankiResponseParser>(std::move(sanki_slots), std::move(sanki_config), clock)};
    }
    case P::Genuine: {
      auto table = make_genuine_scale_table(genuine_scales);
      return {std::make_shared<GenuineCodec>(table), std::make_unique<GenuineParser>(table)};
    }
    case P::Azt: {
      if (!azt_state) azt_state = std::make_shared<AztState>();
      return {std::make_shared<AztCodec>(azt_state), std::make_unique<AztParser>(azt_state)};
    }
    case P::BlueSky:
    case P::Korvane:
    default:
      return {std::make_shared<DefaultCodec>(), std::make_unique<DefaultParser>()};
  }
}

bool answer_frame_complete(records::DispenserProtocolType protocol, std::span<const std::uint8_t> answer) {
  using P = records::DispenserProtocolType;
  switch (protocol) {
    case P::Shelf:
      return decode_shelf_frame(answer).has_value();
    case P::Sanki:
      return decode_sanki_frame(answer).has_value();
    case P::Genuine:
      return decode_genuine_frame(answer).has_value();
    case P::Azt:
      return decode_azt_frame(answer).has_value();
    case P::BlueSky:
    case P::Korvane:
    default: {
      // F5 addr (A0 + n) then n bytes: the length byte counts the data, command and check bytes.
      if (answer.size() < 3 || answer[0] != 0xF5 || answer[2] < 0xA2 || answer[2] > 0xAF) return false;
      const std::size_t length = 3 + static_cast<std::size_t>(answer[2] - 0xA0);
      return answer.size() == length && answer.back() == xor_check_byte(answer.first(length - 1));
    }
  }
}

bool answers_name_their_pump(records::DispenserProtocolType protocol) {
  return protocol != records::DispenserProtocolType::Azt;
}

std::optional<std::uint16_t> request_pump(records::DispenserProtocolType protocol,
                                          std::span<const std::uint8_t> request) {
  return protocol == records::DispenserProtocolType::Azt ? azt_request_pump(request) : std::nullopt;
}

}  // namespace dorvant::dispenser_serial
