/*
 * Maps dispenser port rows to records and writes them through the shared equipment helpers. Soft
 * deletion is the exception: it loads the row, marks it and queues the change itself, and reports
 * a missing port as a count of 0 where restoring reports an error. Callers therefore have to check
 * that count to learn whether a port was there.
 */
#include "repositories/equipment/dispenser_port_repository.hpp"

#include "entity/dispenser_ports.hpp"
#include "repositories/equipment/equipment_rows.hpp"

namespace dorvant::repositories {

namespace ports = entity::dispenser_ports;
using records::DispenserPortEntity;
template <class T>
using Result = types::Result<T>;

namespace {

constexpr std::string_view kDispenserPortEntityType = "dispenser_ports";

// A stored protocol text that cannot be parsed falls back to one fixed protocol instead of
// failing, so a single odd row does not break a whole list.
DispenserPortEntity port_from_model(ports::Model row) {
  DispenserPortEntity p;
  p.id = std::move(row.id);
  p.protocol = types::parse_enum_text<records::DispenserProtocolType>(row.protocol)
                   .value_or(records::DispenserProtocolType::BlueSky);
  p.port_name = std::move(row.port_name);
  p.port_speed = row.port_speed;
  p.device_id = std::move(row.device_id);
  p.created_at = std::move(row.created_at);
  p.updated_at = std::move(row.updated_at);
  p.deleted_at = std::move(row.deleted_at);
  p.version = row.version;
  return p;
}

}  // namespace

types::AppError err_dispenser_port_not_found() { return types::err_dispenser_port_not_found(); }

// Looks among soft-deleted ports as well, so a caller that needs a live one must check
// `deleted_at` itself.
Result<DispenserPortEntity> find_dispenser_port(const database::Conn& conn, std::string_view id) {
  return port_from_model(
      DORVANT_TRY(equipment::require_row<ports::Entity>(conn, id, Liveness::Any, err_dispenser_port_not_found)));
}

Result<std::vector<DispenserPortEntity>> list_dispenser_ports(const database::DataStore& store, bool include_deleted) {
  auto lease = DORVANT_TRY(store.acquire());
  auto rows = DORVANT_TRY(equipment::list_rows<ports::Entity>(database::Conn(lease.db()),
                                                              include_deleted ? Liveness::Any : Liveness::LiveOnly));
  std::vector<DispenserPortEntity> out;
  out.reserve(rows.size());
  for (auto& r : rows) out.push_back(port_from_model(std::move(r)));
  return out;
}

Result<DispenserPortEntity> save_dispenser_port(SQLite::Database& tx, const records::DispenserPortDTO& dto,
                                                const sync::ChangeStamp& stamp) {
  ports::ActiveModel form;
  form.put<ports::Column::protocol>(std::string(types::enum_name(dto.protocol)));
  form.put<ports::Column::port_name>(dto.port_name);
  form.put<ports::Column::port_speed>(dto.port_speed);
  return port_from_model(
      DORVANT_TRY(equipment::save_row<ports::Entity>(tx, kDispenserPortEntityType, std::move(form), dto.id, stamp)));
}

Result<std::int64_t> soft_delete_dispenser_port(SQLite::Database& tx, std::string_view id, std::string_view now) {
  auto stored = DORVANT_TRY(equipment::find_row<ports::Entity>(database::Conn(tx), id, Liveness::Any));
  // No row means nothing is written or queued. A port that is already soft-deleted is still found,
  // so it gets the new deletion time and counts as 1.
  if (!stored) return 0;
  // The stamp carries the port's own stored device, not one from the caller. It has to be built
  // before the next line, which moves the row into the form and would leave `device_id` unusable.
  const sync::ChangeStamp stamp{stored->device_id, std::string(now)};
  auto form = ports::ActiveModel::from_model(std::move(*stored));
  // The form starts from the full stored row, and `deleted_at` is the one value changed here
  // before the save.
  form.put<ports::Column::deleted_at>(std::string(now));
  DORVANT_TRY(
      sync::save_and_queue_change(tx, kDispenserPortEntityType, std::move(form), stamp, equipment::kStampDeletionOnly));
  return 1;
}

Result<DispenserPortEntity> restore_dispenser_port(SQLite::Database& tx, std::string_view id, std::string_view now) {
  return port_from_model(DORVANT_TRY(
      equipment::restore_row<ports::Entity>(tx, kDispenserPortEntityType, id, now, err_dispenser_port_not_found)));
}

// Passes no entity type or time, unlike the other writes, and returns the helper's count as it is.
Result<std::int64_t> delete_dispenser_port_permanently(SQLite::Database& tx, std::string_view id) {
  return equipment::delete_row_permanently<ports::Entity>(tx, id);
}

}  // namespace dorvant::repositories
