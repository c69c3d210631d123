#pragma once
// The event sent to the front end under the name "HubEvent": one object with a single member,
// the variant's name, whose value is the payload:
//
//   {"DispenserCommStatus":{"dispenser_id":"d-1","is_online":true}}
//   {"FuelingStartRefused":{"nozzle_id":null,"order_id":null}}
//   {"PourRecovered":{"nozzle_id":"n-1","order_id":"o-1","volume":"3.5"}}
//   {"DispenserSerial":{"BS":[{...address...},"StopFueling"]}}

#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "records/client_records.hpp"
#include "records/dispenser_response.hpp"
#include "records/equipment_records.hpp"
#include "records/order_records.hpp"
#include "shared/types/json_writer.hpp"
#include "shared/types/record.hpp"

namespace dorvant::records::hub {

struct DispenserSerial {
  DispenserResponse response;
};
struct Dispenser {
  DispenserEntity dispenser;
};
struct DispenserCommStatus {
  std::string dispenser_id;
  bool is_online = false;
};
DORVANT_RECORD(DispenserCommStatus, dispenser_id, is_online)

struct DispenserSettling {
  std::string side;
  std::optional<SettlingState> settling;  // none once the window has ended
};
DORVANT_RECORD(DispenserSettling, side, settling)

struct ActiveOrder {
  OrderEntity order;
};
struct ProductUpdated {
  ProductEntity product;
};
struct CardRead {
  CardEntity card;
};
struct CardReadError {
  std::string hw_id;
  std::string reason;  // "card_not_found", "card_blocked", "card_expired", "card_not_yet_active"
};
DORVANT_RECORD(CardReadError, hw_id, reason)

struct FuelingStartRefused {
  std::optional<std::string> nozzle_id;
  std::optional<std::string> order_id;
};
DORVANT_RECORD(FuelingStartRefused, nozzle_id, order_id)

// A pour the till never heard (made at the pump while the line was silent or the core down),
// found by the nozzle's totaliser and made an open order to be paid.
struct PourRecovered {
  std::string nozzle_id;
  std::string order_id;
  Decimal volume;  // litres
};
DORVANT_RECORD(PourRecovered, nozzle_id, order_id, volume)

// The pump refused to take the preset of an order the till let go of (Genuine's zero preset): the
// nozzle stays authorised and pours that preset on its next lift, for no order.
struct NozzleStillAuthorized {
  std::string nozzle_id;
  std::optional<std::string> order_id;
};
DORVANT_RECORD(NozzleStillAuthorized, nozzle_id, order_id)

// A totaliser reading the pump gave that it cannot have (below what the nozzle's record reached,
// or past what the nozzle could pour since): not believed, nothing billed from it, until further
// readings confirm it. Figures in hundredths of a litre, as the pump counts.
struct TotaliserDoubted {
  std::string nozzle_id;
  std::string reading;
  std::string reach;
};
DORVANT_RECORD(TotaliserDoubted, nozzle_id, reading, reach)

}  // namespace dorvant::records::hub

namespace dorvant::records {

using HubEvent =
    std::variant<hub::DispenserSerial, hub::Dispenser, hub::DispenserCommStatus, hub::DispenserSettling,
                 hub::ActiveOrder, hub::ProductUpdated, hub::CardRead, hub::CardReadError, hub::FuelingStartRefused,
                 hub::PourRecovered, hub::NozzleStillAuthorized, hub::TotaliserDoubted>;

// The name under which the event reaches the front end.
inline constexpr std::string_view kHubEventName = "HubEvent";

// The variant's name ("ActiveOrder").
std::string_view hub_event_variant(const HubEvent& e);
void write_hub_event(types::JsonWriter& w, const HubEvent& e);
std::string hub_event_json(const HubEvent& e);

}  // namespace dorvant::records

// The codecs of these records are compiled once, in hub_event.cpp.
DORVANT_RECORD_CODEC(dorvant::records::hub::DispenserCommStatus);
DORVANT_RECORD_CODEC(dorvant::records::hub::DispenserSettling);
DORVANT_RECORD_CODEC(dorvant::records::hub::CardReadError);
DORVANT_RECORD_CODEC(dorvant::records::hub::FuelingStartRefused);
DORVANT_RECORD_CODEC(dorvant::records::hub::PourRecovered);
DORVANT_RECORD_CODEC(dorvant::records::hub::NozzleStillAuthorized);
DORVANT_RECORD_CODEC(dorvant::records::hub::TotaliserDoubted);
