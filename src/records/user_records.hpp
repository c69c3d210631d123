#pragma once
// User and shift records: the user and shift entities, their argument records, the shift
// snapshot entries and the stored text of a snapshot list.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "records/enums.hpp"
#include "records/value_kinds.hpp"
#include "shared/types/record.hpp"

namespace dorvant::records {

// A user as the front end and the session file see him: never any password material.
struct UserEntity {
  std::optional<std::string> id;
  std::string full_name;
  std::string username;
  std::string phone_number;
  std::vector<RoleType> roles;
  std::string device_id;
  std::string created_at;
  std::string updated_at;
  std::optional<std::string> deleted_at;
  std::int64_t version = 1;
};
DORVANT_RECORD(UserEntity, id, full_name, username, phone_number, roles, device_id, created_at, updated_at, deleted_at,
               version)

// One nozzle's counters in a shift snapshot. The key `nozzle_addres` is spelled so.
struct ShiftDispenserData {
  std::string dispenser_name;
  std::string nozzle_addres;
  double shift_volume = 0;
  double shift_amount = 0;
  double total_volume = 0;
  double total_amount = 0;
  double calc_volume = 0;
  double calc_amount = 0;
};
DORVANT_RECORD(ShiftDispenserData, dispenser_name, nozzle_addres, shift_volume, shift_amount, total_volume,
               total_amount, calc_volume, calc_amount)

// One tank's figures in a shift snapshot.
struct ShiftData {
  std::int32_t number = 0;
  std::string gas;
  double temperature = 0;
  double density = 0;
  double level_current = 0;
  double volume_current = 0;
  double level_water = 0;
  double volume_water = 0;
  double level_measure = 0;
  double level_water_measure = 0;
  double volume_gas_calc = 0;
  double volume_gas_measure = 0;
  double volume_gas_corr = 0;
  std::optional<std::vector<ShiftDispenserData>> dispensers_data;
};
DORVANT_RECORD(ShiftData, number, gas, temperature, density, level_current, volume_current, level_water, volume_water,
               level_measure, level_water_measure, volume_gas_calc, volume_gas_measure, volume_gas_corr,
               dispensers_data)

// A shift with its users and snapshots; written only.
struct ShiftEntity {
  std::optional<std::string> id;
  UtcTime d_open;
  std::optional<UtcTime> d_close;
  UserEntity user_open;
  std::optional<UserEntity> user_close;
  std::vector<ShiftData> data_open;
  std::optional<std::vector<ShiftData>> data_close;
  std::string device_id;
  std::string created_at;
  std::string updated_at;
  std::optional<std::string> deleted_at;
  std::int64_t version = 1;
};
DORVANT_RECORD(ShiftEntity, id, d_open, d_close, user_open, user_close, data_open, data_close, device_id, created_at,
               updated_at, deleted_at, version)

// One thing that keeps a shift from closing.
struct ShiftCloseBlocker {
  std::string reason;  // "Pouring", "FuelingOpen" or "Unpaid"
  std::optional<std::string> dispenser;
  std::optional<std::uint8_t> nozzle;
  std::optional<std::string> order_id;
  Decimal summ;
};
DORVANT_RECORD_FIELDS(ShiftCloseBlocker, DORVANT_FIELD(reason), DORVANT_FIELD(dispenser), DORVANT_FIELD(nozzle),
                      DORVANT_FIELD(order_id), DORVANT_FIELD(summ).as_number())

// ---- Arguments ----

// The passwords below show as "***" in the diagnostic form and are written as null.

struct LoginDTO {
  std::string username;
  SecretText password;
};
DORVANT_RECORD_FIELDS(LoginDTO, DORVANT_FIELD(username),
                      DORVANT_FIELD(password).secret(types::SecretMask::Quoted).written_as_null())

struct ChangePasswordDTO {
  std::string id;
  SecretText password;
};
DORVANT_RECORD_FIELDS(ChangePasswordDTO, DORVANT_FIELD(id),
                      DORVANT_FIELD(password).secret(types::SecretMask::Quoted).written_as_null())

struct CreateUserDTO {
  std::string full_name;
  std::string username;
  std::string phone_number;
  SecretText password;
  std::vector<RoleType> roles;
};
DORVANT_RECORD_FIELDS(CreateUserDTO, DORVANT_FIELD(full_name), DORVANT_FIELD(username), DORVANT_FIELD(phone_number),
                      DORVANT_FIELD(password).secret(types::SecretMask::Quoted).written_as_null(), DORVANT_FIELD(roles))

struct UpdateUserDTO {
  std::string id;
  std::string full_name;
  std::string phone_number;
  std::vector<RoleType> roles;
};
DORVANT_RECORD(UpdateUserDTO, id, full_name, phone_number, roles)

struct ShiftDTO {
  std::vector<ShiftData> data;
};
DORVANT_RECORD(ShiftDTO, data)

struct DateTimeDTO {
  UtcTime at;
};
DORVANT_RECORD(DateTimeDTO, at)

// ---- Stored snapshot text (the `data_open` / `data_close` columns) ----

// Compact JSON text of a snapshot list; "[]" when empty.
std::string shift_data_text(const std::vector<ShiftData>& list);
// The text of a closing list: the list's text, or "null" while there is none.
std::string shift_data_text(const std::optional<std::vector<ShiftData>>& list);
// A stored list read back; none when the text is not one readable JSON array.
std::optional<std::vector<ShiftData>> read_shift_data_text(std::string_view text);

}  // namespace dorvant::records

// The codecs of these records are compiled once, in user_records.cpp.
DORVANT_RECORD_CODEC(dorvant::records::UserEntity);
DORVANT_RECORD_CODEC(dorvant::records::ShiftDispenserData);
DORVANT_RECORD_CODEC(dorvant::records::ShiftData);
DORVANT_RECORD_CODEC(dorvant::records::ShiftEntity);
DORVANT_RECORD_CODEC(dorvant::records::ShiftCloseBlocker);
DORVANT_RECORD_CODEC(dorvant::records::LoginDTO);
DORVANT_RECORD_CODEC(dorvant::records::ChangePasswordDTO);
DORVANT_RECORD_CODEC(dorvant::records::CreateUserDTO);
DORVANT_RECORD_CODEC(dorvant::records::UpdateUserDTO);
DORVANT_RECORD_CODEC(dorvant::records::ShiftDTO);
DORVANT_RECORD_CODEC(dorvant::records::DateTimeDTO);
