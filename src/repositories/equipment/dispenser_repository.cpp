#include "repositories/equipment/dispenser_repository.hpp"

#include "entity/dispensers.hpp"
#include "repositories/equipment/camera_repository.hpp"
#include "repositories/equipment/dispenser_port_repository.hpp"
#include "repositories/equipment/equipment_rows.hpp"
#include "repositories/equipment/nozzle_repository.hpp"
#include "shared/logging/console.hpp"

namespace dorvant::repositories {

namespace dispensers = entity::dispensers;
using database::Value;
using records::DispenserEntity;
template <class T>
using Result = types::Result<T>;

namespace {

constexpr std::string_view kDispenserEntityType = "dispensers";

Result<DispenserEntity> load_dispenser(const database::Conn& conn, dispensers::Model row) {
  DispenserEntity d;
  if (row.port_id) {
    if (auto port = find_dispenser_port(conn, *row.port_id)) d.port = std::move(*port);
  }
  if (row.camera_id) {
    if (auto camera = find_camera(conn, *row.camera_id)) d.camera = std::move(*camera);
  }
  d.nozzles = DORVANT_TRY(list_nozzles(conn, row.id));
  d.id = std::move(row.id);
  d.name = std::move(row.name);
  d.base_address = row.base_address >= 0 && row.base_address <= 255 ? static_cast<std::uint8_t>(row.base_address) : 1;
  d.port_id = std::move(row.port_id);
  d.camera_id = std::move(row.camera_id);
  d.state = types::parse_enum_text<records::DispenserState>(row.state).value_or(records::DispenserState::Active);
  d.dispenser_type =
      types::parse_enum_text<records::DispenserType>(row.dispenser_type).value_or(records::DispenserType::FuelLiquid);
  d.csms_charge_point_id = std::move(row.csms_charge_point_id);
  if (row.max_single_volume) {
    if (auto v = types::Decimal::parse(*row.max_single_volume)) d.max_single_volume = *v;
  }
  d.device_id = std::move(row.device_id);
  d.created_at = std::move(row.created_at);
  d.updated_at = std::move(row.updated_at);
  d.deleted_at = std::move(row.deleted_at);
  d.version = row.version;
  return d;
}

Result<std::vector<DispenserEntity>> load_all(const database::Conn& conn, std::vector<dispensers::Model> rows) {
  std::vector<DispenserEntity> out;
  out.reserve(rows.size());
  for (auto& r : rows) out.push_back(DORVANT_TRY(load_dispenser(conn, std::move(r))));
  return out;
}

}  // namespace

types::AppError err_dispenser_not_found() { return types::err_dispenser_not_found(); }

Result<std::vector<DispenserEntity>> load_dispensers(const database::DataStore& store, bool include_deleted) {
  auto lease = DORVANT_TRY(store.acquire());
  const database::Conn conn(lease.db());
  auto rows =
      DORVANT_TRY(equipment::list_rows<dispensers::Entity>(conn, include_deleted ? Liveness::Any : Liveness::LiveOnly));
  auto out = DORVANT_TRY(load_all(conn, std::move(rows)));
  const auto count = std::to_string(out.size());
  logging::print_line(logging::Console::Out,
                      include_deleted
                          ? "DispenserRepository::get_all: Found " + count + " dispensers (including deleted)"
                          : "DispenserRepository::get: Found " + count + " dispensers");
  return out;
}

Result<std::vector<DispenserEntity>> load_dispensers_for_charge_point(const database::DataStore& store,
                                                                      std::string_view charge_point_id) {
  auto lease = DORVANT_TRY(store.acquire());
  const database::Conn conn(lease.db());
  database::Select select(dispensers::table);
  select.where(database::eq(dispensers::ref(dispensers::Column::csms_charge_point_id), Value(charge_point_id)));
  select.where(database::is_null(dispensers::ref(dispensers::Column::deleted_at)));
  return load_all(conn, DORVANT_TRY(from_db(entity::fetch_all<dispensers::Entity>(conn, select))));
}

Result<DispenserEntity> load_dispenser_by_id(const database::Conn& conn, std::string_view id) {
  return load_dispenser(
      conn, DORVANT_TRY(equipment::require_row<dispensers::Entity>(conn, id, Liveness::Any, err_dispenser_not_found)));
}

Result<DispenserEntity> save_dispenser(SQLite::Database& tx, const records::DispenserDTO& dto,
                                       const sync::ChangeStamp& stamp) {
  dispensers::ActiveModel form;
  form.put<dispensers::Column::name>(dto.name);
  form.put<dispensers::Column::base_address>(dto.base_address);
  form.put<dispensers::Column::port_id>(dto.port_id);
  form.put<dispensers::Column::camera_id>(dto.camera_id);
  form.put<dispensers::Column::state>(std::string(types::enum_name(dto.state)));
  form.put<dispensers::Column::dispenser_type>(std::string(types::enum_name(dto.dispenser_type)));
  form.put<dispensers::Column::csms_charge_point_id>(dto.csms_charge_point_id);
  form.put<dispensers::Column::max_single_volume>(
      dto.max_single_volume ? std::optional<std::string>(dto.max_single_volume->to_string()) : std::nullopt);
  auto row =
      DORVANT_TRY(equipment::save_row<dispensers::Entity>(tx, kDispenserEntityType, std::move(form), dto.id, stamp));
  logging::print_line(logging::Console::Out, "Saved dispenser: " + row.id);
  return load_dispenser(database::Conn(tx), std::move(row));
}

Result<DispenserEntity> soft_delete_dispenser(SQLite::Database& tx, std::string_view id, std::string_view now) {
  auto row = DORVANT_TRY(
      equipment::soft_delete_row<dispensers::Entity>(tx, kDispenserEntityType, id, now, err_dispenser_not_found));
  return load_dispenser(database::Conn(tx), std::move(row));
}

Result<DispenserEntity> restore_dispenser(SQLite::Database& tx, std::string_view id, std::string_view now) {
  auto row = DORVANT_TRY(
      equipment::restore_row<dispensers::Entity>(tx, kDispenserEntityType, id, now, err_dispenser_not_found));
  return load_dispenser(database::Conn(tx), std::move(row));
}

Result<std::int64_t> delete_dispenser_permanently(SQLite::Database& tx, std::string_view id) {
  return equipment::delete_row_permanently<dispensers::Entity>(tx, id);
}

}  // namespace dorvant::repositories
