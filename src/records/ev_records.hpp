#pragma once
// The EV records exchanged with the front end: the rows of the EV shift figures, the linked
// dispensers of a charge point, the results of the charging-service login and quick setup, and
// the charges held because the service's figure could not be true.

#include <cstdint>
#include <optional>
#include <string>

#include "records/csms_records.hpp"
#include "records/enums.hpp"
#include "records/equipment_records.hpp"
#include "shared/types/json.hpp"
#include "shared/types/record.hpp"

namespace dorvant::records {

// The arguments of `ev_start_charging` and `ev_stop_charging` are EvStartChargingDTO and
// EvStopChargingDTO (equipment_records.hpp).

// One connector of a linked EV charger with the service's counters in kWh and whole currency.
struct EvShiftConnectorRow {
  std::string dispenser_name;
  std::string charge_point_id;
  std::uint32_t connector_id = 0;
  std::optional<std::string> connector_type;
  std::string product_name;
  double total_energy_kwh = 0;
  double total_amount = 0;
  std::int64_t total_sessions = 0;
  double shift_energy_kwh = 0;
  double shift_amount = 0;
  std::int32_t shift_sessions = 0;
};
DORVANT_RECORD(EvShiftConnectorRow, dispenser_name, charge_point_id, connector_id, connector_type, product_name,
               total_energy_kwh, total_amount, total_sessions, shift_energy_kwh, shift_amount, shift_sessions)

// A live dispenser linked to a charge point.
struct LinkedDispenserDTO {
  std::string id;
  std::string name;
};
DORVANT_RECORD(LinkedDispenserDTO, id, name)

// `csms_login`: the token and user on success, the failure text otherwise.
struct CsmsLoginResult {
  bool success = false;
  std::optional<std::string> token;
  std::optional<LoginUser> user;
  std::optional<std::string> error;
};
DORVANT_RECORD_FIELDS(CsmsLoginResult, DORVANT_FIELD(success), DORVANT_FIELD(token).secret(), DORVANT_FIELD(user),
                      DORVANT_FIELD(error))

// `csms_quick_setup`: the key's name, never the key.
struct CsmsQuickSetupResult {
  bool success = false;
  std::optional<CsmsConnectionStatus> connection_status;
  std::optional<std::string> api_key_name;
  std::optional<std::string> error;
};
DORVANT_RECORD(CsmsQuickSetupResult, success, connection_status, api_key_name, error)

// `ev_held_charges`: a charge held because the service's figure could not be true, as the screens
// show it until it is settled. `refused_kwh` is the service's figure, `checked_kwh` the last one that
// passed the checks (the one "last_checked" settles at); `code` and `figures` say why, as the
// "ev_charging_notice" of the hold said it (`code` empty when the check no longer refuses the figure
// as it stands: `message` then says it); `message` holds the words the log and the close keep.
struct EvHeldCharge {
  std::string order_id;
  std::string fueling_order_id;
  std::optional<std::int32_t> transaction_id;
  std::optional<double> refused_kwh;
  double checked_kwh = 0;
  std::string code;
  types::Json figures;
  std::string message;
};
DORVANT_RECORD(EvHeldCharge, order_id, fueling_order_id, transaction_id, refused_kwh, checked_kwh, code, figures,
               message)

}  // namespace dorvant::records

// The codecs of these records are compiled once, in ev_records.cpp.
DORVANT_RECORD_CODEC(dorvant::records::EvShiftConnectorRow);
DORVANT_RECORD_CODEC(dorvant::records::LinkedDispenserDTO);
DORVANT_RECORD_CODEC(dorvant::records::CsmsLoginResult);
DORVANT_RECORD_CODEC(dorvant::records::CsmsQuickSetupResult);
DORVANT_RECORD_CODEC(dorvant::records::EvHeldCharge);
