#include "repositories/catalogue/photo_repository.hpp"

#include "entity/crud.hpp"
#include "repositories/db_result.hpp"
#include "repositories/catalogue/reference_repository.hpp"
#include "shared/types/ids.hpp"

namespace dorvant::repositories {

namespace photos = entity::photos;
using database::Value;

records::PhotoEntity photo_from_model(PhotoRow row) {
  records::PhotoEntity p;
  p.id = std::move(row.id);
  p.d_created = row.d_created;
  p.camera_id = std::move(row.camera_id);
  p.order_id = std::move(row.order_id);
  return p;
}

photos::ActiveModel new_photo_row(const records::PhotoEntity& photo, std::string_view now) {
  photos::ActiveModel form;
  form.put<photos::Column::id>(types::uuid_v4());
  form.put<photos::Column::order_id>(photo.order_id);
  form.put<photos::Column::camera_id>(photo.camera_id);
  form.put<photos::Column::d_created>(photo.d_created);
  form.put<photos::Column::created_at>(std::string(now));
  form.put<photos::Column::updated_at>(std::string(now));
  form.put<photos::Column::deleted_at>(std::nullopt);
  form.put<photos::Column::version>(1);
  return form;
}

types::Result<std::vector<records::PhotoEntity>> list_photos(const database::Conn& conn) {
  auto rows = DORVANT_TRY(from_db(entity::fetch_all<photos::Entity>(conn, database::Select(photos::table))));
  std::vector<records::PhotoEntity> out;
  out.reserve(rows.size());
  for (auto& row : rows) out.push_back(photo_from_model(std::move(row)));
  return out;
}

types::Result<PhotoRow> save_photo_row(const database::Conn& conn, const records::PhotoEntity& photo,
                                       std::string_view now) {
  if (!photo.id) return from_db(entity::insert_and_fetch(conn, new_photo_row(photo, now)));
  auto stored = DORVANT_TRY(from_db(entity::find_by_key<photos::Entity>(conn, {Value(*photo.id)})));
  if (!stored) return std::unexpected(err_nothing_updated());
  auto form = photos::ActiveModel::from_model(std::move(*stored));
  form.put<photos::Column::order_id>(photo.order_id);
  form.put<photos::Column::camera_id>(photo.camera_id);
  form.put<photos::Column::d_created>(photo.d_created);
  form.put<photos::Column::updated_at>(std::string(now));
  form.put<photos::Column::deleted_at>(std::nullopt);
  form.put<photos::Column::version>(form.values().version + 1);
  DORVANT_TRY(from_db(entity::update(conn, form)));
  auto saved = DORVANT_TRY(from_db(entity::find_by_key<photos::Entity>(conn, {Value(*photo.id)})));
  if (!saved) return std::unexpected(err_nothing_updated());
  return std::move(*saved);
}

types::Result<std::int64_t> delete_photo_row(const database::Conn& conn, std::string_view id) {
  return from_db(entity::delete_by_key<photos::Entity>(conn, {Value(id)}));
}

}  // namespace dorvant::repositories
