/*
 * Maps camera rows to records and supplies the table-specific parts of the shared equipment
 * helpers, which do the lookups and writes. Saving, soft deletion and restoring each return a
 * record rebuilt from the row the helper hands back, so the caller gets the result without a
 * second read. Permanent deletion returns a count instead.
 */
#include "repositories/equipment/camera_repository.hpp"

#include "entity/cameras.hpp"
#include "repositories/equipment/equipment_rows.hpp"

namespace dorvant::repositories {

namespace cameras = entity::cameras;
using records::CameraEntity;
template <class T>
using Result = types::Result<T>;

namespace {

// Saving, soft deletion and restoring all pass this one name, so a camera's changes are queued
// under the same type.
constexpr std::string_view kCameraEntityType = "cameras";

// Takes the row by value and moves its strings out, so a caller with a named row must std::move it
// to avoid a copy.
CameraEntity camera_from_model(cameras::Model row) {
  CameraEntity c;
  c.id = std::move(row.id);
  c.camera_type = types::parse_enum_text<records::CameraType>(row.camera_type).value_or(records::CameraType::Blocked);
  c.name = std::move(row.name);
  c.address = std::move(row.address);
  c.device_id = std::move(row.device_id);
  c.created_at = std::move(row.created_at);
  c.updated_at = std::move(row.updated_at);
  c.deleted_at = std::move(row.deleted_at);
  c.version = row.version;
  return c;
}

}  // namespace

// The `types::` qualifier is needed: without it the function would call itself without end.
types::AppError err_camera_not_found() { return types::err_camera_not_found(); }

Result<CameraEntity> find_camera(const database::Conn& conn, std::string_view id) {
  return camera_from_model(
      DORVANT_TRY(equipment::require_row<cameras::Entity>(conn, id, Liveness::LiveOnly, err_camera_not_found)));
}

Result<std::vector<CameraEntity>> list_cameras(const database::DataStore& store, bool include_deleted) {
  // The lease is a named local so that the connection stays held while list_rows reads through it.
  auto lease = DORVANT_TRY(store.acquire());
  auto rows = DORVANT_TRY(equipment::list_rows<cameras::Entity>(database::Conn(lease.db()),
                                                                include_deleted ? Liveness::Any : Liveness::LiveOnly));
  std::vector<CameraEntity> out;
  out.reserve(rows.size());
  for (auto& r : rows) out.push_back(camera_from_model(std::move(r)));
  return out;
}

Result<CameraEntity> save_camera(SQLite::Database& tx, const records::CameraDTO& dto, const sync::ChangeStamp& stamp) {
  // Only the three editable columns go into the form; the id and the stamp reach save_row as
  // separate arguments.
  cameras::ActiveModel form;
  form.put<cameras::Column::camera_type>(std::string(types::enum_name(dto.camera_type)));
  form.put<cameras::Column::name>(dto.name);
  form.put<cameras::Column::address>(dto.address);
  return camera_from_model(
      DORVANT_TRY(equipment::save_row<cameras::Entity>(tx, kCameraEntityType, std::move(form), dto.id, stamp)));
}

Result<CameraEntity> soft_delete_camera(SQLite::Database& tx, std::string_view id, std::string_view now) {
  return camera_from_model(
      DORVANT_TRY(equipment::soft_delete_row<cameras::Entity>(tx, kCameraEntityType, id, now, err_camera_not_found)));
}

Result<CameraEntity> restore_camera(SQLite::Database& tx, std::string_view id, std::string_view now) {
  return camera_from_model(
      DORVANT_TRY(equipment::restore_row<cameras::Entity>(tx, kCameraEntityType, id, now, err_camera_not_found)));
}

Result<std::int64_t> delete_camera_permanently(SQLite::Database& tx, std::string_view id) {
  return equipment::delete_row_permanently<cameras::Entity>(tx, id);
}

}  // namespace dorvant::repositories
