#include "devices/dispenser_serial/protocol/azt/azt_protocol.hpp"
#include "devices/dispenser_serial/protocol/default/default_protocol.hpp"
#include "devices/dispenser_serial/protocol/genuine/genuine_protocol.hpp"
#include "devices/dispenser_serial/protocol/sanki/sanki_protocol.hpp"
#include "devices/dispenser_serial/protocol/shelf/shelf_protocol.hpp"
#include "devices/dispenser_serial/protocol_codec.hpp"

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

}  // namespace dorvant::dispenser_serial
