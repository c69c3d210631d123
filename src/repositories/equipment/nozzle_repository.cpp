#include "repositories/equipment/nozzle_repository.hpp"

#include <limits>

#include "entity/nozzles.hpp"
#include "repositories/equipment/equipment_rows.hpp"
#include "repositories/equipment/tank_repository.hpp"
#include "shared/logging/console.hpp"

namespace dorvant::repositories {

namespace nozzles = entity::nozzles;
using database::Value;
using records::NozzleEntity;
template <class T>
using Result = types::Result<T>;

namespace {

constexpr std::string_view kNozzleEntityType = "nozzles";

template <class T>
std::optional<T> in_range(std::optional<std::int32_t> v) {
  if (!v || *v < 0 || static_cast<std::int64_t>(*v) > std::numeric_limits<T>::max()) return std::nullopt;
  return static_cast<T>(*v);
}

// The record of one row, its live tank attached when it can be read.
NozzleEntity nozzle_from_model(const database::Conn& conn, nozzles::Model row) {
  NozzleEntity n;
  n.id = std::move(row.id);
  n.address = in_range<std::uint8_t>(row.address).value_or(0);
  n.nozzle_no = in_range<std::uint8_t>(row.nozzle_no);
  n.dispenser_id = std::move(row.dispenser_id);
  n.tank_id = std::move(row.tank_id);
  if (n.tank_id) {
    if (auto tank = find_tank(conn, *n.tank_id)) n.tank = std::move(*tank);
  }
  n.csms_connector_id = in_range<std::uint32_t>(row.csms_connector_id);
  n.connector_type = std::move(row.connector_type);
  n.max_power_kw = row.max_power_kw;
  n.device_id = std::move(row.device_id);
  n.created_at = std::move(row.created_at);
  n.updated_at = std::move(row.updated_at);
  n.deleted_at = std::move(row.deleted_at);
  n.version = row.version;
  return n;
}

std::vector<NozzleEntity> nozzles_from_rows(const database::Conn& conn, std::vector<nozzles::Model> rows) {
  std::vector<NozzleEntity> out;
  out.reserve(rows.size());
  for (auto& r : rows) out.push_back(nozzle_from_model(conn, std::move(r)));
  return out;
}

// A soft-deleted nozzle of the dispenser at the address, the one a new nozzle takes over.
Result<std::optional<nozzles::Model>> deleted_nozzle_at(const database::Conn& conn, std::string_view dispenser_id,
                                                        std::uint8_t address) {
  database::Select select(nozzles::table);
  select.where(database::is_not_null(nozzles::ref(nozzles::Column::deleted_at)));
  select.where(database::eq(nozzles::ref(nozzles::Column::dispenser_id), Value(dispenser_id)));
  select.where(database::eq(nozzles::ref(nozzles::Column::address), Value(std::optional<std::int32_t>(address))));
  return from_db(entity::fetch_one<nozzles::Entity>(conn, std::move(select)));
}

}  // namespace

types::AppError err_nozzle_not_found() { return types::err_nozzle_not_found(); }

Result<std::vector<NozzleEntity>> list_nozzles(const database::Conn& conn, std::string_view dispenser_id) {
  database::Select select(nozzles::table);
  select.where(database::eq(nozzles::ref(nozzles::Column::dispenser_id), Value(dispenser_id)));
  select.where(database::is_null(nozzles::ref(nozzles::Column::deleted_at)));
  // By bus address (unique among a dispenser's live nozzles), whatever plan the database
  // chooses: the dispenser map, the polling plan and the screens take the nozzles in this order.
  select.order_by(nozzles::ref(nozzles::Column::address));
  return nozzles_from_rows(conn, DORVANT_TRY(from_db(entity::fetch_all<nozzles::Entity>(conn, select))));
}

Result<std::optional<NozzleEntity>> find_nozzle(const database::Conn& conn, std::string_view id) {
  database::Select select(nozzles::table);
  select.where(database::eq(nozzles::ref(nozzles::Column::id), Value(id)));
  auto row = DORVANT_TRY(from_db(entity::fetch_one<nozzles::Entity>(conn, std::move(select))));
  if (!row) return std::optional<NozzleEntity>();
  return std::optional<NozzleEntity>(nozzle_from_model(conn, std::move(*row)));
}

Result<std::vector<NozzleEntity>> list_all_nozzles(const database::DataStore& store) {
  auto lease = DORVANT_TRY(store.acquire());
  const database::Conn conn(lease.db());
  auto out = nozzles_from_rows(conn, DORVANT_TRY(equipment::list_rows<nozzles::Entity>(conn, Liveness::Any)));
  logging::print_line(logging::Console::Out, "Found " + std::to_string(out.size()) + " nozzles (including deleted)");
  return out;
}

Result<NozzleEntity> save_nozzle(SQLite::Database& tx, const records::NozzleDTO& dto, std::uint8_t address,
                                 const sync::ChangeStamp& stamp) {
  const database::Conn conn(tx);
  auto target = dto.id;
  if (!target) {
    if (auto revived = DORVANT_TRY(deleted_nozzle_at(conn, dto.dispenser_id, address))) target = revived->id;
  }
  nozzles::ActiveModel form;
  form.put<nozzles::Column::dispenser_id>(dto.dispenser_id);
  form.put<nozzles::Column::address>(address);
  form.put<nozzles::Column::nozzle_no>(dto.nozzle_no ? std::optional<std::int32_t>(*dto.nozzle_no) : std::nullopt);
  form.put<nozzles::Column::tank_id>(dto.tank_id);
  form.put<nozzles::Column::csms_connector_id>(
      dto.csms_connector_id ? std::optional<std::int32_t>(static_cast<std::int32_t>(*dto.csms_connector_id))
                            : std::nullopt);
  form.put<nozzles::Column::connector_type>(dto.connector_type);
  form.put<nozzles::Column::max_power_kw>(dto.max_power_kw);
  auto row = DORVANT_TRY(equipment::save_row<nozzles::Entity>(tx, kNozzleEntityType, std::move(form), target, stamp));
  return nozzle_from_model(conn, std::move(row));
}

Result<NozzleEntity> soft_delete_nozzle(SQLite::Database& tx, std::string_view id, std::string_view now) {
  auto row =
      DORVANT_TRY(equipment::soft_delete_row<nozzles::Entity>(tx, kNozzleEntityType, id, now, err_nozzle_not_found));
  return nozzle_from_model(database::Conn(tx), std::move(row));
}

Result<NozzleEntity> restore_nozzle(SQLite::Database& tx, std::string_view id, std::string_view now) {
  auto row = DORVANT_TRY(equipment::restore_row<nozzles::Entity>(tx, kNozzleEntityType, id, now, err_nozzle_not_found));
  return nozzle_from_model(database::Conn(tx), std::move(row));
}

Result<std::int64_t> delete_nozzle_permanently(SQLite::Database& tx, std::string_view id) {
  return equipment::delete_row_permanently<nozzles::Entity>(tx, id);
}

}  // namespace dorvant::repositories
