#include "repositories/equipment/tank_repository.hpp"

#include <limits>
#include <map>

#include "entity/tanks.hpp"
#include "repositories/equipment/equipment_errors.hpp"
#include "repositories/equipment/equipment_rows.hpp"
#include "repositories/catalogue/product_repository.hpp"
#include "shared/types/clock.hpp"

namespace dorvant::repositories {

namespace tanks = entity::tanks;
using records::TankEntity;

namespace {

constexpr std::string_view kTankEntityType = "tanks";

// The tank's product carries the prices in effect now; no caller hands in a clock for a tank.
types::UtcTime product_time() { return types::SystemClock::instance().now_utc(); }

// The record of one row without its product.
TankEntity tank_fields(tanks::Model row) {
  TankEntity t;
  t.id = std::move(row.id);
  t.name = std::move(row.name);
  if (row.protocol) {
    if (auto p = types::parse_enum_text<records::TankProtocolType>(*row.protocol)) t.protocol = *p;
  }
  t.address = row.address;
  t.server_address = std::move(row.server_address);
  if (row.server_port && *row.server_port >= 0 && *row.server_port <= std::numeric_limits<std::uint16_t>::max())
    t.server_port = static_cast<std::uint16_t>(*row.server_port);
  t.port_name = std::move(row.port_name);
  if (row.port_speed && *row.port_speed >= 0) t.port_speed = static_cast<std::uint32_t>(*row.port_speed);
  t.product_id = std::move(row.product_id);
  t.balance = row.balance;
  t.volume_max = row.volume_max;
  t.device_id = std::move(row.device_id);
  t.created_at = std::move(row.created_at);
  t.updated_at = std::move(row.updated_at);
  t.deleted_at = std::move(row.deleted_at);
  t.version = row.version;
  return t;
}

// The record of one row with its live product; a product that cannot be read (missing,
// soft-deleted, a failing read) leaves `product` empty and never fails the tank.
TankEntity tank_from_model(const database::Conn& conn, tanks::Model row) {
  TankEntity t = tank_fields(std::move(row));
  if (auto product = find_product_by_id(conn, t.product_id, product_time())) t.product = std::move(*product);
  return t;
}

// The products of a list, read once per distinct product id and their relations in one batch.
void attach_products(const database::Conn& conn, std::vector<TankEntity>& tanks_out) {
  std::map<std::string, std::optional<records::ProductEntity>, std::less<>> by_id;
  std::vector<ProductRow> rows;
  for (const auto& t : tanks_out) {
    if (by_id.contains(t.product_id)) continue;
    by_id.emplace(t.product_id, std::nullopt);
    if (auto row = find_product_row(conn, t.product_id, Liveness::LiveOnly); row && *row) rows.push_back(**row);
  }
  auto products = load_products_with_relations(conn, std::move(rows), product_time());
  if (!products) return;
  for (auto& p : *products) {
    if (p.id) by_id[*p.id] = std::move(p);
  }
  for (auto& t : tanks_out) t.product = by_id[t.product_id];
}

}  // namespace

types::AppError err_tank_not_found() { return types::AppError::DBDataNotFound(error_codes::kTankNotFound); }

Result<TankEntity> find_tank(const database::Conn& conn, std::string_view id) {
  return tank_from_model(
      conn, DORVANT_TRY(equipment::require_row<tanks::Entity>(conn, id, Liveness::LiveOnly, err_tank_not_found)));
}

Result<std::vector<TankEntity>> list_tanks(const database::DataStore& store, bool include_deleted) {
  auto lease = DORVANT_TRY(store.acquire());
  const database::Conn conn(lease.db());
  auto rows =
      DORVANT_TRY(equipment::list_rows<tanks::Entity>(conn, include_deleted ? Liveness::Any : Liveness::LiveOnly));
  std::vector<TankEntity> out;
  out.reserve(rows.size());
  for (auto& r : rows) out.push_back(tank_fields(std::move(r)));
  attach_products(conn, out);
  return out;
}

Result<TankEntity> save_tank(SQLite::Database& tx, const records::TankDTO& dto, const sync::ChangeStamp& stamp) {
  if (dto.port_speed && *dto.port_speed > static_cast<std::uint32_t>(std::numeric_limits<std::int32_t>::max()))
    return std::unexpected(types::AppError::Validation(error_codes::kPortSpeedOutOfRange));
  tanks::ActiveModel form;
  form.put<tanks::Column::name>(dto.name);
  form.put<tanks::Column::protocol>(dto.protocol ? std::optional<std::string>(types::enum_name(*dto.protocol))
                                                 : std::nullopt);
  form.put<tanks::Column::address>(dto.address);
  form.put<tanks::Column::server_address>(dto.server_address);
  form.put<tanks::Column::server_port>(dto.server_port ? std::optional<std::int32_t>(*dto.server_port) : std::nullopt);
  form.put<tanks::Column::port_name>(dto.port_name);
  form.put<tanks::Column::port_speed>(
      dto.port_speed ? std::optional<std::int32_t>(static_cast<std::int32_t>(*dto.port_speed)) : std::nullopt);
  form.put<tanks::Column::balance>(dto.balance);
  form.put<tanks::Column::volume_max>(dto.volume_max);
  form.put<tanks::Column::product_id>(dto.product_id);
  return tank_from_model(
      tx, DORVANT_TRY(equipment::save_row<tanks::Entity>(tx, kTankEntityType, std::move(form), dto.id, stamp)));
}

Result<TankEntity> soft_delete_tank(SQLite::Database& tx, std::string_view id, std::string_view now) {
  return tank_from_model(
      tx, DORVANT_TRY(equipment::soft_delete_row<tanks::Entity>(tx, kTankEntityType, id, now, err_tank_not_found)));
}

Result<TankEntity> restore_tank(SQLite::Database& tx, std::string_view id, std::string_view now) {
  return tank_from_model(
      tx, DORVANT_TRY(equipment::restore_row<tanks::Entity>(tx, kTankEntityType, id, now, err_tank_not_found)));
}

Result<std::int64_t> delete_tank_permanently(SQLite::Database& tx, std::string_view id) {
  return equipment::delete_row_permanently<tanks::Entity>(tx, id);
}

}  // namespace dorvant::repositories
