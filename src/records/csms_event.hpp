#pragma once
// One event of the charging service's WebSocket stream, and the front-end event "CsmsEvent":
// an adjacently tagged union, {"type":"<variant>","data":{...}}. The reader also takes "data"
// before "type" and the two-element array ["<variant>", {...}]; a payload is always an object
// (never read by position). ConnectionRestored has no payload and is written {"type":"..."}.
//
//   auto event = read_csms_event(message_text);       // JsonResult<CsmsEvent>
//   app.emit("CsmsEvent", write_csms_event(*event));
//   log->debug("CSMS event received: {}", csms_event_debug(*event));

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "shared/types/record.hpp"

namespace dorvant::records {

namespace csms_event {

struct ChargePointConnected {
  std::string charge_point_id;
  std::string ocpp_version;
  std::string timestamp;
  std::optional<std::string> remote_addr;
};
DORVANT_RECORD(ChargePointConnected, charge_point_id, ocpp_version, timestamp, remote_addr)

struct ChargePointDisconnected {
  std::string charge_point_id;
  std::string timestamp;
  std::optional<std::string> reason;
};
DORVANT_RECORD(ChargePointDisconnected, charge_point_id, timestamp, reason)

struct ChargePointStatusChanged {
  std::string charge_point_id;
  std::string old_status;
  std::string new_status;
};
DORVANT_RECORD(ChargePointStatusChanged, charge_point_id, old_status, new_status)

struct ConnectorStatusChanged {
  std::string charge_point_id;
  std::uint32_t connector_id = 0;
  std::string status;
  std::optional<std::string> error_code;
};
DORVANT_RECORD(ConnectorStatusChanged, charge_point_id, connector_id, status, error_code)

struct TransactionStarted {
  std::string charge_point_id;
  std::uint32_t connector_id = 0;
  std::int32_t transaction_id = 0;
  std::optional<std::string> external_order_id;
};
DORVANT_RECORD(TransactionStarted, charge_point_id, connector_id, transaction_id, external_order_id)

// Energy in kWh; read also under "energy_kwh", always written as "energy_consumed_kwh".
struct TransactionStopped {
  std::string charge_point_id;
  std::optional<std::uint32_t> connector_id;
  std::int32_t transaction_id = 0;
  double energy_consumed_kwh = 0;
  std::optional<double> total_cost;
  std::optional<std::string> external_order_id;
};
DORVANT_RECORD_FIELDS(TransactionStopped, DORVANT_FIELD(charge_point_id), DORVANT_FIELD(connector_id),
                      DORVANT_FIELD(transaction_id), DORVANT_FIELD(energy_consumed_kwh).alias("energy_kwh"),
                      DORVANT_FIELD(total_cost), DORVANT_FIELD(external_order_id))

// Energies in Wh, power in W, state of charge in percent.
struct MeterValuesReceived {
  std::string charge_point_id;
  std::uint32_t connector_id = 0;
  std::optional<double> energy_wh;
  std::optional<double> energy_consumed_wh;
  std::optional<double> power_w;
  std::optional<double> soc;
  std::optional<std::string> external_order_id;
};
DORVANT_RECORD(MeterValuesReceived, charge_point_id, connector_id, energy_wh, energy_consumed_wh, power_w, soc,
               external_order_id)

struct BootNotification {
  std::string charge_point_id;
  std::string vendor;
  std::string model;
  std::optional<std::string> serial_number;
  std::optional<std::string> firmware_version;
  std::string ocpp_version;
};
DORVANT_RECORD(BootNotification, charge_point_id, vendor, model, serial_number, firmware_version, ocpp_version)

struct HeartbeatReceived {
  std::string charge_point_id;
};
DORVANT_RECORD(HeartbeatReceived, charge_point_id)

struct ConnectionLost {
  std::string error;
};
DORVANT_RECORD(ConnectionLost, error)

struct ConnectionRestored {
  friend bool operator==(const ConnectionRestored&, const ConnectionRestored&) = default;
};

}  // namespace csms_event

// The variants in declared order (the order of the names in an unknown-variant error).
using CsmsEvent =
    std::variant<csms_event::ChargePointConnected, csms_event::ChargePointDisconnected,
                 csms_event::ChargePointStatusChanged, csms_event::ConnectorStatusChanged,
                 csms_event::TransactionStarted, csms_event::TransactionStopped, csms_event::MeterValuesReceived,
                 csms_event::BootNotification, csms_event::HeartbeatReceived, csms_event::ConnectionLost,
                 csms_event::ConnectionRestored>;

inline constexpr std::string_view kCsmsEventName = "CsmsEvent";

// The tag text of an event ("TransactionStarted").
std::string_view csms_event_type(const CsmsEvent& event);

// One message of the stream: exactly one JSON value, whitespace around it only.
[[nodiscard]] types::JsonResult<CsmsEvent> read_csms_event(std::string_view text);

// The compact text: "type" first, then "data" (left out for ConnectionRestored).
std::string write_csms_event(const CsmsEvent& event);

// The readable form for the debug log: "TransactionStarted { charge_point_id: ... }".
std::string csms_event_debug(const CsmsEvent& event);

}  // namespace dorvant::records

// The codecs of these records are compiled once, in csms_event.cpp.
DORVANT_RECORD_CODEC(dorvant::records::csms_event::ChargePointConnected);
DORVANT_RECORD_CODEC(dorvant::records::csms_event::ChargePointDisconnected);
DORVANT_RECORD_CODEC(dorvant::records::csms_event::ChargePointStatusChanged);
DORVANT_RECORD_CODEC(dorvant::records::csms_event::ConnectorStatusChanged);
DORVANT_RECORD_CODEC(dorvant::records::csms_event::TransactionStarted);
DORVANT_RECORD_CODEC(dorvant::records::csms_event::TransactionStopped);
DORVANT_RECORD_CODEC(dorvant::records::csms_event::MeterValuesReceived);
DORVANT_RECORD_CODEC(dorvant::records::csms_event::BootNotification);
DORVANT_RECORD_CODEC(dorvant::records::csms_event::HeartbeatReceived);
DORVANT_RECORD_CODEC(dorvant::records::csms_event::ConnectionLost);
