#include "migration/table_rebuild.hpp"

namespace dorvant::migration {

namespace {

constexpr std::string_view kNozzleCopyColumns =
    "id, dispenser_id, address, tank_id, csms_connector_id, connector_type, max_power_kw, "
    "device_id, created_at, updated_at, deleted_at, version";

constexpr std::string_view kNozzleFinalColumns =
    "id, dispenser_id, address, tank_id, csms_connector_id, connector_type, max_power_kw, "
    "device_id, created_at, updated_at, deleted_at, version, nozzle_no";

constexpr std::string_view kDispenserCopyColumns =
    "id, name, base_address, port_id, camera_id, state, dispenser_type, csms_charge_point_id, "
    "device_id, created_at, updated_at, deleted_at, version";

constexpr std::string_view kStamps =
    "    created_at TEXT NOT NULL DEFAULT 'CURRENT_TIMESTAMP',\n"
    "    updated_at TEXT NOT NULL DEFAULT 'CURRENT_TIMESTAMP',\n"
    "    deleted_at TEXT NULL,\n"
    "    version INTEGER NOT NULL DEFAULT 1";

}  // namespace

std::string_view nozzle_copy_columns() { return kNozzleCopyColumns; }
std::string_view nozzle_final_columns() { return kNozzleFinalColumns; }
std::string_view dispenser_copy_columns() { return kDispenserCopyColumns; }

std::string create_nozzles_sql(NozzleShape shape) {
  const bool global = shape == NozzleShape::Global || shape == NozzleShape::GlobalTankRequired;
  std::string sql =
      "CREATE TABLE nozzles (\n"
      "    id TEXT PRIMARY KEY NOT NULL,\n"
      "    dispenser_id TEXT NOT NULL REFERENCES dispensers(id) ON DELETE CASCADE,\n";
  sql += global ? "    address INTEGER NOT NULL UNIQUE,\n" : "    address INTEGER NOT NULL,\n";
  sql += shape == NozzleShape::GlobalTankRequired ? "    tank_id TEXT NOT NULL REFERENCES tanks(id),\n"
                                                  : "    tank_id TEXT NULL REFERENCES tanks(id),\n";
  sql +=
      "    csms_connector_id INTEGER NULL,\n"
      "    connector_type TEXT NULL,\n"
      "    max_power_kw REAL NULL,\n"
      "    device_id TEXT NOT NULL REFERENCES device_config(device_id),\n";
  sql += kStamps;
  if (shape == NozzleShape::PerDispenser) sql += ",\n    UNIQUE(dispenser_id, address)";
  if (shape == NozzleShape::Final) sql += ",\n    nozzle_no INTEGER NULL";
  return sql + "\n);";
}

std::string create_dispensers_sql(bool port_required) {
  std::string sql =
      "CREATE TABLE dispensers (\n"
      "    id TEXT PRIMARY KEY NOT NULL,\n"
      "    name TEXT NOT NULL,\n"
      "    base_address INTEGER NOT NULL,\n";
  sql += port_required ? "    port_id TEXT NOT NULL REFERENCES dispenser_ports(id),\n"
                       : "    port_id TEXT NULL REFERENCES dispenser_ports(id),\n";
  sql +=
      "    camera_id TEXT NULL REFERENCES cameras(id),\n"
      "    state TEXT NOT NULL,\n"
      "    dispenser_type TEXT NOT NULL DEFAULT 'FuelLiquid',\n"
      "    csms_charge_point_id TEXT NULL,\n"
      "    device_id TEXT NOT NULL REFERENCES device_config(device_id),\n";
  sql += kStamps;
  return sql + "\n);";
}

std::string backup_table_sql(std::string_view backup, std::string_view table, std::string_view columns,
                             bool if_not_exists) {
  std::string sql = "CREATE TABLE ";
  if (if_not_exists) sql += "IF NOT EXISTS ";
  sql += "\"" + std::string(backup) + "\" AS\nSELECT " + std::string(columns) + "\nFROM " + std::string(table) + ";";
  return sql;
}

std::string copy_back_sql(std::string_view table, std::string_view columns, std::string_view backup) {
  return "INSERT INTO " + std::string(table) + " (" + std::string(columns) + ")\nSELECT " + std::string(columns) +
         "\nFROM \"" + std::string(backup) + "\";";
}

std::vector<std::string> rebuild_statements(std::string_view table, std::string_view backup, std::string_view columns,
                                            std::string create_sql) {
  return {
      backup_table_sql(backup, table, columns),
      "DROP TABLE IF EXISTS " + std::string(table) + ";",
      std::move(create_sql),
      copy_back_sql(table, columns, backup),
      "DROP TABLE IF EXISTS \"" + std::string(backup) + "\";",
  };
}

}  // namespace dorvant::migration
