#pragma once
// Camera photos of orders (`photos`). Photos are not synchronised: no change record is queued.

#include <cstdint>
#include <string_view>
#include <vector>

#include "records/equipment_records.hpp"
#include "entity/photos.hpp"
#include "database/statement_exec.hpp"
#include "shared/types/app_error.hpp"

namespace dorvant::repositories {

using PhotoRow = entity::photos::Model;

records::PhotoEntity photo_from_model(PhotoRow row);

// The row a new photo is inserted as: a fresh UUID v4, version 1, `created_at` = `updated_at`
// = now, not deleted.
entity::photos::ActiveModel new_photo_row(const records::PhotoEntity& photo, std::string_view now);

// Every photo, soft-deleted ones included, in the database's order.
types::Result<std::vector<records::PhotoEntity>> list_photos(const database::Conn& conn);

// A photo without id is inserted (new_photo_row); one with an id rewrites that row's order,
// camera and time, keeps `created_at`, raises `version`, stamps `updated_at` and clears
// `deleted_at`. An id that names no row creates nothing: "None of the records are updated".
types::Result<PhotoRow> save_photo_row(const database::Conn& conn, const records::PhotoEntity& photo,
                                       std::string_view now);

// Removes the photo for good; the number of rows removed.
types::Result<std::int64_t> delete_photo_row(const database::Conn& conn, std::string_view id);

}  // namespace dorvant::repositories
