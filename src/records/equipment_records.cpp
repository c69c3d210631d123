/*
 * Decides which functions the front end is told a dispenser protocol has, packs the limit on a
 * preset, and compiles the codecs of the equipment records. protocol_capabilities picks one
 * builder per protocol; each builder starts from common_capabilities and only switches further
 * flags on. A flag that no builder sets, such as read_density or pressure, is therefore false for
 * every protocol. Results are returned by value and no state is kept between calls.
 */
#include "records/equipment_records.hpp"

namespace dorvant::records {
namespace {

// The flags every protocol has, the rest false.
ProtocolCapabilities common_capabilities() {
  // The record's own initialisers make every flag false, so a newly added flag stays off until a
  // builder sets it.
  ProtocolCapabilities c;
  c.status_poll = true;
  c.preset_volume = true;
  c.preset_amount = true;
  c.start_fueling = true;
  c.write_price = true;
  c.realtime_data = true;
  c.total_counters = true;
  return c;
}

// Shared by BlueSky and Korvane, so a change here reaches both. Density and solenoid can be
// written but not read back: read_density and read_solenoid stay false.
ProtocolCapabilities default_protocol() {
  ProtocolCapabilities c = common_capabilities();
  c.stop_fueling = true;
  c.read_price = true;
  c.shift_totals = true;
  c.clear_shift_totals = true;
  c.card_from_keypad = true;
  c.error_codes = true;
  c.reset_error_flag = true;
  c.pause_resume = true;
  c.write_density = true;
  c.write_solenoid = true;
  c.control_handover = true;
  c.keyboard_preset = true;
  c.select_nozzle = true;
  return c;
}

ProtocolCapabilities shelf() {
  ProtocolCapabilities c = common_capabilities();
  c.stop_fueling = true;
  c.read_price = true;
  c.shift_totals = true;
  c.clear_shift_totals = true;
  c.pause_resume = true;
  c.software_version = true;
  c.transaction_data = true;
  return c;
}

// The only builder that sets all_nozzle_totals and volume_unit; shift totals and pause_resume stay
// off.
ProtocolCapabilities sanki() {
  ProtocolCapabilities c = common_capabilities();
  c.stop_fueling = true;
  c.read_price = true;
  c.separate_totalizers = true;
  c.all_nozzle_totals = true;
  c.software_version = true;
  c.transaction_close = true;
  c.config_query = true;
  c.transaction_data = true;
  c.volume_unit = true;
  return c;
}

// The only protocol left without stop_fueling. It reports error codes, yet reset_error_flag stays
// false.
ProtocolCapabilities genuine() {
  ProtocolCapabilities c = common_capabilities();
  c.read_price = true;
  c.separate_totalizers = true;
  c.error_codes = true;
  c.control_handover = true;
  c.transaction_data = true;
  return c;
}

// The only protocol without read_price, although write_price is on from the common set.
ProtocolCapabilities azt() {
  ProtocolCapabilities c = common_capabilities();
  c.stop_fueling = true;
  c.separate_totalizers = true;
  c.software_version = true;
  c.transaction_close = true;
  c.config_query = true;
  c.transaction_data = true;
  return c;
}

}  // namespace

ProtocolCapabilities protocol_capabilities(DispenserProtocolType protocol) {
  switch (protocol) {
    case DispenserProtocolType::BlueSky:
    case DispenserProtocolType::Korvane:
      return default_protocol();
    case DispenserProtocolType::Shelf:
      return shelf();
    case DispenserProtocolType::Sanki:
      return sanki();
    case DispenserProtocolType::Genuine:
      return genuine();
    case DispenserProtocolType::Azt:
      return azt();
  }
  // Reached only by a value outside the six enumerators, as every case above returns.
  return common_capabilities();
}

PresetLimits make_preset_limits(std::optional<Decimal> max_volume, std::optional<PresetLimitReason> reason,
                                Decimal price) {
  PresetLimits limits;
  // Both or neither: a maximum without a reason, or a reason without a maximum, leaves both fields
  // empty.
  if (max_volume && reason) {
    // A maximum of 50.500 is written as 50.5.
    limits.max_volume = max_volume->normalized();
    limits.reason = reason;
  }
  // Set even when there is no limit, and passed on as given, without normalizing.
  limits.price = price;
  return limits;
}

}  // namespace dorvant::records

// Each record of equipment_records.hpp: its codec compiled here once.
DORVANT_RECORD_CODEC_INSTANCE(dorvant::records::DispenserDTO);
// This list mirrors the one closing the header, in the same order; change both together when a
// record is added or removed.
DORVANT_RECORD_CODEC_INSTANCE(dorvant::records::NozzleDTO);
DORVANT_RECORD_CODEC_INSTANCE(dorvant::records::TankDTO);
DORVANT_RECORD_CODEC_INSTANCE(dorvant::records::CameraDTO);
DORVANT_RECORD_CODEC_INSTANCE(dorvant::records::DispenserPortDTO);
DORVANT_RECORD_CODEC_INSTANCE(dorvant::records::AddressDTO);
DORVANT_RECORD_CODEC_INSTANCE(dorvant::records::ProtocolDTO);
DORVANT_RECORD_CODEC_INSTANCE(dorvant::records::SetPriceDTO);
DORVANT_RECORD_CODEC_INSTANCE(dorvant::records::SetDencityDTO);
DORVANT_RECORD_CODEC_INSTANCE(dorvant::records::SetSolenoidDTO);
DORVANT_RECORD_CODEC_INSTANCE(dorvant::records::PresetDTO);
DORVANT_RECORD_CODEC_INSTANCE(dorvant::records::CloseTransactionDTO);
DORVANT_RECORD_CODEC_INSTANCE(dorvant::records::DispenserStartDTO);
DORVANT_RECORD_CODEC_INSTANCE(dorvant::records::DispenserHistoryParams);
DORVANT_RECORD_CODEC_INSTANCE(dorvant::records::EvStartChargingDTO);
DORVANT_RECORD_CODEC_INSTANCE(dorvant::records::EvStopChargingDTO);
DORVANT_RECORD_CODEC_INSTANCE(dorvant::records::ProtocolCapabilities);
DORVANT_RECORD_CODEC_INSTANCE(dorvant::records::PresetLimits);
DORVANT_RECORD_CODEC_INSTANCE(dorvant::records::SettlingState);
DORVANT_RECORD_CODEC_INSTANCE(dorvant::records::CameraEntity);
DORVANT_RECORD_CODEC_INSTANCE(dorvant::records::DispenserPortEntity);
DORVANT_RECORD_CODEC_INSTANCE(dorvant::records::TankEntity);
DORVANT_RECORD_CODEC_INSTANCE(dorvant::records::NozzleEntity);
// Nests the port, camera, nozzle (with tank) and settling records, so a field changed in one of
// those also changes what is written for a dispenser.
DORVANT_RECORD_CODEC_INSTANCE(dorvant::records::DispenserEntity);
DORVANT_RECORD_CODEC_INSTANCE(dorvant::records::PhotoEntity);
DORVANT_RECORD_CODEC_INSTANCE(dorvant::records::OrderPhoto);
DORVANT_RECORD_CODEC_INSTANCE(dorvant::records::ImagePaths);
DORVANT_RECORD_CODEC_INSTANCE(dorvant::records::LinkedDispenser);
