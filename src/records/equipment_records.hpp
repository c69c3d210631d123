#pragma once
// Equipment records: the argument records of the equipment and dispenser commands, the
// capability, preset-limit and settle-window records the dispenser side writes, and the
// equipment entities written to the front end (ports, cameras, tanks, nozzles, dispensers,
// photos).

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "records/catalogue_records.hpp"
#include "records/dispenser_response.hpp"
#include "records/enums.hpp"
#include "records/value_kinds.hpp"
#include "shared/types/record.hpp"

namespace dorvant::records {

// ---- Configuration arguments ----

struct DispenserDTO {
  std::optional<std::string> id;
  std::string name;
  std::uint8_t base_address = 0;
  std::optional<std::string> port_id;
  std::optional<std::string> camera_id;
  DispenserState state = DispenserState::Active;
  DispenserType dispenser_type = DispenserType::FuelLiquid;
  std::optional<std::string> csms_charge_point_id;
  std::optional<Decimal> max_single_volume;
};
DORVANT_RECORD_FIELDS(DispenserDTO, DORVANT_FIELD(id), DORVANT_FIELD(name), DORVANT_FIELD(base_address),
                      DORVANT_FIELD(port_id), DORVANT_FIELD(camera_id), DORVANT_FIELD(state),
                      DORVANT_FIELD(dispenser_type), DORVANT_FIELD(csms_charge_point_id),
                      DORVANT_FIELD(max_single_volume).with_default())

struct NozzleDTO {
  std::optional<std::string> id;
  std::uint8_t address = 0;
  std::optional<std::uint8_t> nozzle_no;
  std::string dispenser_id;
  std::optional<std::string> tank_id;
  std::optional<std::string> fueling_order_id;
  std::optional<std::uint32_t> csms_connector_id;
  std::optional<std::string> connector_type;
  std::optional<double> max_power_kw;
};
DORVANT_RECORD(NozzleDTO, id, address, nozzle_no, dispenser_id, tank_id, fueling_order_id, csms_connector_id,
               connector_type, max_power_kw)

struct TankDTO {
  std::optional<std::string> id;
  std::string name;
  std::optional<TankProtocolType> protocol;
  std::optional<std::uint8_t> address;
  std::optional<std::string> server_address;
  std::optional<std::uint16_t> server_port;
  std::optional<std::string> port_name;
  std::optional<std::uint32_t> port_speed;
  std::string product_id;
  Decimal balance;
  Decimal volume_max;
};
DORVANT_RECORD(TankDTO, id, name, protocol, address, server_address, server_port, port_name, port_speed, product_id,
               balance, volume_max)

struct CameraDTO {
  std::optional<std::string> id;
  CameraType camera_type = CameraType::Local;
  std::string name;
  std::string address;
};
DORVANT_RECORD(CameraDTO, id, camera_type, name, address)

struct DispenserPortDTO {
  std::optional<std::string> id;
  DispenserProtocolType protocol = DispenserProtocolType::BlueSky;
  std::string port_name;
  std::int32_t port_speed = 0;
};
DORVANT_RECORD(DispenserPortDTO, id, protocol, port_name, port_speed)

// ---- Dispenser control arguments ----

struct AddressDTO {
  std::string nozzle_id;
};
DORVANT_RECORD(AddressDTO, nozzle_id)

struct ProtocolDTO {
  DispenserProtocolType protocol = DispenserProtocolType::BlueSky;
};
DORVANT_RECORD(ProtocolDTO, protocol)

struct SetPriceDTO {
  std::string nozzle_id;
  std::uint32_t price = 0;
};
DORVANT_RECORD(SetPriceDTO, nozzle_id, price)

// Spelled with a c, as the command `write_dencity`.
struct SetDencityDTO {
  std::string nozzle_id;
  std::uint16_t dencity = 0;
};
DORVANT_RECORD(SetDencityDTO, nozzle_id, dencity)

struct SetSolenoidDTO {
  std::string nozzle_id;
  std::uint8_t value = 0;
};
DORVANT_RECORD(SetSolenoidDTO, nozzle_id, value)

struct PresetDTO {
  std::string nozzle_id;
  std::uint32_t price = 0;
  std::uint32_t value = 0;
};
DORVANT_RECORD(PresetDTO, nozzle_id, price, value)

struct CloseTransactionDTO {
  std::string nozzle_id;
  std::uint8_t snr = 0;
};
DORVANT_RECORD(CloseTransactionDTO, nozzle_id, snr)

// ---- Pours and charging ----

struct DispenserStartDTO {
  std::string nozzle_id;
  PresetType preset_type = PresetType::Volume;
  Decimal preset;
  Decimal price;
  std::optional<std::string> card_id;
  std::optional<std::string> contract_id;
  std::optional<std::string> contract_product_id;
  std::optional<std::string> contract_car_id;
  bool full_tank = false;
};
DORVANT_RECORD_FIELDS(DispenserStartDTO, DORVANT_FIELD(nozzle_id), DORVANT_FIELD(preset_type), DORVANT_FIELD(preset),
                      DORVANT_FIELD(price), DORVANT_FIELD(card_id), DORVANT_FIELD(contract_id),
                      DORVANT_FIELD(contract_product_id), DORVANT_FIELD(contract_car_id),
                      DORVANT_FIELD(full_tank).with_default())

struct DispenserHistoryParams {
  std::string dispenser_id;
  std::optional<std::uint64_t> limit;
};
DORVANT_RECORD(DispenserHistoryParams, dispenser_id, limit)

struct EvStartChargingDTO {
  std::string dispenser_id;
  std::string nozzle_id;
  PresetType preset_type = PresetType::Energy;
  Decimal preset_value;
  std::optional<std::string> id_tag;
};
DORVANT_RECORD(EvStartChargingDTO, dispenser_id, nozzle_id, preset_type, preset_value, id_tag)

struct EvStopChargingDTO {
  std::string dispenser_id;
};
DORVANT_RECORD(EvStopChargingDTO, dispenser_id)

// ---- Written by the dispenser side ----

// What a protocol offers the front end (spelled `read_density` here, unlike SetDencityDTO).
struct ProtocolCapabilities {
  bool status_poll = false;
  bool preset_volume = false;
  bool preset_amount = false;
  bool start_fueling = false;
  bool stop_fueling = false;
  bool read_price = false;
  bool write_price = false;
  bool realtime_data = false;
  bool total_counters = false;
  bool separate_totalizers = false;
  bool all_nozzle_totals = false;
  bool shift_totals = false;
  bool clear_shift_totals = false;
  bool card_from_keypad = false;
  bool error_codes = false;
  bool reset_error_flag = false;
  bool pause_resume = false;
  bool read_density = false;
  bool write_density = false;
  bool pressure = false;
  bool flow = false;
  bool read_solenoid = false;
  bool write_solenoid = false;
  bool control_handover = false;
  bool keyboard_preset = false;
  bool select_nozzle = false;
  bool read_dispenser_id = false;
  bool software_version = false;
  bool transaction_close = false;
  bool config_query = false;
  bool transaction_data = false;
  bool volume_unit = false;
  friend bool operator==(const ProtocolCapabilities&, const ProtocolCapabilities&) = default;
};
DORVANT_RECORD(ProtocolCapabilities, status_poll, preset_volume, preset_amount, start_fueling, stop_fueling, read_price,
               write_price, realtime_data, total_counters, separate_totalizers, all_nozzle_totals, shift_totals,
               clear_shift_totals, card_from_keypad, error_codes, reset_error_flag, pause_resume, read_density,
               write_density, pressure, flow, read_solenoid, write_solenoid, control_handover, keyboard_preset,
               select_nozzle, read_dispenser_id, software_version, transaction_close, config_query, transaction_data,
               volume_unit)

// The flags told to the front end for a protocol (BlueSky and Korvane share theirs).
ProtocolCapabilities protocol_capabilities(DispenserProtocolType protocol);

// Why a preset is capped; written in lower case.
enum class PresetLimitReason { Price, Setting, Protocol };
constexpr auto dorvant_enum(std::type_identity<PresetLimitReason>) {
  using types::variant;
  return types::enum_def<PresetLimitReason>("PresetLimitReason", variant(PresetLimitReason::Price, "Price", "price"),
                                            variant(PresetLimitReason::Setting, "Setting", "setting"),
                                            variant(PresetLimitReason::Protocol, "Protocol", "protocol"));
}

// `max_volume` is written without trailing zeros of its fraction.
struct PresetLimits {
  std::optional<Decimal> max_volume;
  std::optional<PresetLimitReason> reason;
  Decimal price;
};
DORVANT_RECORD(PresetLimits, max_volume, reason, price)

// The limit `reason` gives (none for no limit), at the unit price it was computed with.
PresetLimits make_preset_limits(std::optional<Decimal> max_volume, std::optional<PresetLimitReason> reason,
                                Decimal price);

// The settle window of a dispenser after a pour.
struct SettlingState {
  UtcTime quiet_until;
  UtcTime last_seen;
  std::uint32_t volume = 0;
  std::uint32_t amount = 0;
  friend bool operator==(const SettlingState&, const SettlingState&) = default;
};
DORVANT_RECORD(SettlingState, quiet_until, last_seen, volume, amount)

// ---- Equipment entities (written) ----

struct CameraEntity {
  std::optional<std::string> id;
  CameraType camera_type = CameraType::Local;
  std::string name;
  std::string address;
  std::string device_id;
  std::string created_at;
  std::string updated_at;
  std::optional<std::string> deleted_at;
  std::int64_t version = 1;
};
DORVANT_RECORD(CameraEntity, id, camera_type, name, address, device_id, created_at, updated_at, deleted_at, version)

struct DispenserPortEntity {
  std::optional<std::string> id;
  DispenserProtocolType protocol = DispenserProtocolType::BlueSky;
  std::string port_name;
  std::int32_t port_speed = 0;
  std::string device_id;
  std::string created_at;
  std::string updated_at;
  std::optional<std::string> deleted_at;
  std::int64_t version = 1;
};
DORVANT_RECORD(DispenserPortEntity, id, protocol, port_name, port_speed, device_id, created_at, updated_at, deleted_at,
               version)

struct TankEntity {
  std::optional<std::string> id;
  std::string name;
  std::optional<TankProtocolType> protocol;
  std::optional<std::uint8_t> address;
  std::optional<std::string> server_address;
  std::optional<std::uint16_t> server_port;
  std::optional<std::string> port_name;
  std::optional<std::uint32_t> port_speed;
  std::string product_id;
  std::optional<ProductEntity> product;
  Decimal balance;
  Decimal volume_max;
  std::string device_id;
  std::string created_at;
  std::string updated_at;
  std::optional<std::string> deleted_at;
  std::int64_t version = 1;
};
DORVANT_RECORD(TankEntity, id, name, protocol, address, server_address, server_port, port_name, port_speed, product_id,
               product, balance, volume_max, device_id, created_at, updated_at, deleted_at, version)

struct NozzleEntity {
  std::optional<std::string> id;
  std::uint8_t address = 0;
  std::optional<std::uint8_t> nozzle_no;
  std::string dispenser_id;
  std::optional<std::string> tank_id;
  std::optional<TankEntity> tank;
  std::optional<std::string> fueling_order_id;
  std::optional<std::uint32_t> csms_connector_id;
  std::optional<std::string> connector_type;
  std::optional<double> max_power_kw;
  std::string device_id;
  std::string created_at;
  std::string updated_at;
  std::optional<std::string> deleted_at;
  std::int64_t version = 1;
};
DORVANT_RECORD(NozzleEntity, id, address, nozzle_no, dispenser_id, tank_id, tank, fueling_order_id, csms_connector_id,
               connector_type, max_power_kw, device_id, created_at, updated_at, deleted_at, version)

// A nozzle's flow bound as its form shows it: its own whole litres a minute (none: it has none) and
// the bound its totaliser readings are held to, the default where it has none of its own.
struct NozzleFlowBound {
  std::optional<std::int64_t> litres_per_minute;
  std::int64_t in_effect = 0;
};
DORVANT_RECORD(NozzleFlowBound, litres_per_minute, in_effect)

// A preset the pump refused, waiting for an idle status answer of its nozzle to drop its order.
struct RefusedPreset {
  std::string nozzle_id;
  std::string order_id;
  friend bool operator==(const RefusedPreset&, const RefusedPreset&) = default;
};

// A dispenser with its equipment and the live state kept in memory.
struct DispenserEntity {
  std::optional<std::string> id;
  std::string name;
  std::uint8_t base_address = 0;
  std::optional<std::string> port_id;
  std::optional<DispenserPortEntity> port;
  std::optional<std::string> camera_id;
  std::optional<CameraEntity> camera;
  std::vector<NozzleEntity> nozzles;
  std::optional<std::string> selected_nozzle_id;
  // Until its first poll answers, a dispenser reads as an idle pump: nozzle down.
  DispenserFuelingState fueling_state{.nozzle_down = true};
  DispenserState state = DispenserState::Active;
  DispenserType dispenser_type = DispenserType::FuelLiquid;
  std::optional<std::string> csms_charge_point_id;
  std::optional<Decimal> max_single_volume;
  std::optional<DispenserErrorCode> error;
  std::optional<SettlingState> settling;
  std::string device_id;
  std::string created_at;
  std::string updated_at;
  std::optional<std::string> deleted_at;
  std::int64_t version = 1;
  // Run-time only, never written: the refused preset awaiting an idle poll, and the order whose
  // pour the operator stopped (the answer path neither starts it again nor matches a pour to it).
  std::optional<RefusedPreset> pending_refused_preset;
  std::optional<std::string> no_auto_start_order_id;
  // The order whose fuelling the till closed last on this dispenser (its nozzle link is cleared,
  // so the pump's answers no longer reach it). Kept in memory only, so neither read nor written.
  std::optional<std::string> closed_order_id;
};
DORVANT_RECORD(DispenserEntity, id, name, base_address, port_id, port, camera_id, camera, nozzles, selected_nozzle_id,
               fueling_state, state, dispenser_type, csms_charge_point_id, max_single_volume, error, settling,
               device_id, created_at, updated_at, deleted_at, version)

// ---- Photos and small replies ----

// A photo of an order taken by a camera; read by `save_photo` and written.
struct PhotoEntity {
  std::optional<std::string> id;
  UtcTime d_created;
  std::string camera_id;
  std::string order_id;
};
DORVANT_RECORD(PhotoEntity, id, d_created, camera_id, order_id)

// The same photo as an element of an order (`order_id` before `camera_id`).
struct OrderPhoto {
  std::optional<std::string> id;
  UtcTime d_created;
  std::optional<std::string> order_id;
  std::optional<std::string> camera_id;
};
DORVANT_RECORD(OrderPhoto, id, d_created, order_id, camera_id)

struct ImagePaths {
  std::string relative_path;
  std::string absolute_path;
};
DORVANT_RECORD(ImagePaths, relative_path, absolute_path)

struct LinkedDispenser {
  std::string id;
  std::string name;
};
DORVANT_RECORD(LinkedDispenser, id, name)

}  // namespace dorvant::records

// The codecs of these records are compiled once, in equipment_records.cpp.
DORVANT_RECORD_CODEC(dorvant::records::DispenserDTO);
DORVANT_RECORD_CODEC(dorvant::records::NozzleDTO);
DORVANT_RECORD_CODEC(dorvant::records::TankDTO);
DORVANT_RECORD_CODEC(dorvant::records::CameraDTO);
DORVANT_RECORD_CODEC(dorvant::records::DispenserPortDTO);
DORVANT_RECORD_CODEC(dorvant::records::AddressDTO);
DORVANT_RECORD_CODEC(dorvant::records::ProtocolDTO);
DORVANT_RECORD_CODEC(dorvant::records::SetPriceDTO);
DORVANT_RECORD_CODEC(dorvant::records::SetDencityDTO);
DORVANT_RECORD_CODEC(dorvant::records::SetSolenoidDTO);
DORVANT_RECORD_CODEC(dorvant::records::PresetDTO);
DORVANT_RECORD_CODEC(dorvant::records::CloseTransactionDTO);
DORVANT_RECORD_CODEC(dorvant::records::DispenserStartDTO);
DORVANT_RECORD_CODEC(dorvant::records::DispenserHistoryParams);
DORVANT_RECORD_CODEC(dorvant::records::EvStartChargingDTO);
DORVANT_RECORD_CODEC(dorvant::records::EvStopChargingDTO);
DORVANT_RECORD_CODEC(dorvant::records::ProtocolCapabilities);
DORVANT_RECORD_CODEC(dorvant::records::PresetLimits);
DORVANT_RECORD_CODEC(dorvant::records::SettlingState);
DORVANT_RECORD_CODEC(dorvant::records::CameraEntity);
DORVANT_RECORD_CODEC(dorvant::records::DispenserPortEntity);
DORVANT_RECORD_CODEC(dorvant::records::TankEntity);
DORVANT_RECORD_CODEC(dorvant::records::NozzleEntity);
DORVANT_RECORD_CODEC(dorvant::records::DispenserEntity);
DORVANT_RECORD_CODEC(dorvant::records::PhotoEntity);
DORVANT_RECORD_CODEC(dorvant::records::OrderPhoto);
DORVANT_RECORD_CODEC(dorvant::records::ImagePaths);
DORVANT_RECORD_CODEC(dorvant::records::LinkedDispenser);
