#include "usecases/equipment/equipment_usecases.hpp"

#include <SQLiteCpp/Database.h>

#include "usecases/equipment/dispenser_usecases.hpp"
#include "repositories/equipment/camera_repository.hpp"
#include "repositories/equipment/dispenser_port_repository.hpp"
#include "repositories/equipment/tank_repository.hpp"
#include "station/port_reload.hpp"
#include "shared/logging/console.hpp"

namespace dorvant::usecases {

namespace repo = repositories;
using records::CameraEntity;
using records::DispenserPortEntity;
using records::TankEntity;

namespace {

void print_count(std::size_t count, std::string_view what) {
  logging::print_line(logging::Console::Out,
                      "Found " + std::to_string(count) + " " + std::string(what) + " (including deleted)");
}

// A port is in use by a pour when a dispenser of the map on it has one under way.
Result<void> refuse_port_in_use(const station::CommandContext& ctx, std::string_view port_id) {
  for (const auto& d : ctx.dispensers().values()) {
    if (d.port_id == port_id && pour_under_way(d)) return std::unexpected(err_fueling_in_progress());
  }
  return {};
}

}  // namespace

Result<DispenserPortEntity> save_dispenser_port(const station::CommandContext& ctx,
                                                const records::DispenserPortDTO& dto, const sync::ChangeStamp& stamp) {
  auto saved = DORVANT_TRY(
      ctx.store().in_transaction([&](SQLite::Database& tx) { return repo::save_dispenser_port(tx, dto, stamp); }));
  station::request_port_reload(ctx);
  return saved;
}

Result<std::int64_t> delete_dispenser_port(const station::CommandContext& ctx, std::string_view id,
                                           const types::UtcTime& now) {
  DORVANT_TRY(refuse_port_in_use(ctx, id));
  auto count = DORVANT_TRY(ctx.store().in_transaction(
      [&](SQLite::Database& tx) { return repo::soft_delete_dispenser_port(tx, id, database::datetime_to_text(now)); }));
  station::request_port_reload(ctx);
  return count;
}

Result<DispenserPortEntity> restore_dispenser_port(const station::CommandContext& ctx, std::string_view id,
                                                   const types::UtcTime& now) {
  auto restored = DORVANT_TRY(ctx.store().in_transaction(
      [&](SQLite::Database& tx) { return repo::restore_dispenser_port(tx, id, database::datetime_to_text(now)); }));
  station::request_port_reload(ctx);
  return restored;
}

Result<std::vector<DispenserPortEntity>> list_dispenser_ports(const database::DataStore& store, bool include_deleted) {
  return repo::list_dispenser_ports(store, include_deleted);
}

Result<std::int64_t> delete_dispenser_port_permanent(const station::CommandContext& ctx, std::string_view id) {
  DORVANT_TRY(refuse_port_in_use(ctx, id));
  return ctx.store().in_transaction(
      [&](SQLite::Database& tx) { return repo::delete_dispenser_port_permanently(tx, id); });
}

Result<TankEntity> save_tank(const database::DataStore& store, const records::TankDTO& dto,
                             const sync::ChangeStamp& stamp) {
  return store.in_transaction([&](SQLite::Database& tx) { return repo::save_tank(tx, dto, stamp); });
}

Result<std::int64_t> delete_tank(const database::DataStore& store, std::string_view id, const types::UtcTime& now) {
  DORVANT_TRY(store.in_transaction(
      [&](SQLite::Database& tx) { return repo::soft_delete_tank(tx, id, database::datetime_to_text(now)); }));
  return 1;
}

Result<TankEntity> restore_tank(const database::DataStore& store, std::string_view id, const types::UtcTime& now) {
  return store.in_transaction(
      [&](SQLite::Database& tx) { return repo::restore_tank(tx, id, database::datetime_to_text(now)); });
}

Result<std::vector<TankEntity>> list_tanks(const database::DataStore& store, bool include_deleted) {
  auto tanks = DORVANT_TRY(repo::list_tanks(store, include_deleted));
  if (include_deleted) print_count(tanks.size(), "tanks");
  return tanks;
}

Result<std::int64_t> delete_tank_permanent(const database::DataStore& store, std::string_view id) {
  return store.in_transaction([&](SQLite::Database& tx) { return repo::delete_tank_permanently(tx, id); });
}

Result<CameraEntity> save_camera(const database::DataStore& store, const records::CameraDTO& dto,
                                 const sync::ChangeStamp& stamp) {
  return store.in_transaction([&](SQLite::Database& tx) { return repo::save_camera(tx, dto, stamp); });
}

Result<std::int64_t> delete_camera(const database::DataStore& store, std::string_view id, const types::UtcTime& now) {
  DORVANT_TRY(store.in_transaction(
      [&](SQLite::Database& tx) { return repo::soft_delete_camera(tx, id, database::datetime_to_text(now)); }));
  return 1;
}

Result<CameraEntity> restore_camera(const database::DataStore& store, std::string_view id, const types::UtcTime& now) {
  return store.in_transaction(
      [&](SQLite::Database& tx) { return repo::restore_camera(tx, id, database::datetime_to_text(now)); });
}

Result<std::vector<CameraEntity>> list_cameras(const database::DataStore& store, bool include_deleted) {
  auto cameras = DORVANT_TRY(repo::list_cameras(store, include_deleted));
  if (include_deleted) print_count(cameras.size(), "cameras");
  return cameras;
}

Result<std::int64_t> delete_camera_permanent(const database::DataStore& store, std::string_view id) {
  return store.in_transaction([&](SQLite::Database& tx) { return repo::delete_camera_permanently(tx, id); });
}

}  // namespace dorvant::usecases
