#pragma once
// The cameras (`cameras`) as `CameraEntity` records, and their writes. A stored kind that is not
// one of the four names reads as Blocked. Writes take the caller's transaction and queue the
// row's change record there.
//
//   auto camera = find_camera(conn, id);                  // live cameras only

#include <cstdint>
#include <string_view>
#include <vector>

#include "records/equipment_records.hpp"
#include "database/data_store.hpp"
#include "database/statement_exec.hpp"
#include "shared/types/app_error.hpp"
#include "sync/change_record.hpp"

namespace dorvant::repositories {

types::AppError err_camera_not_found();

// The live camera with this id; "camera_not_found" when there is none.
types::Result<records::CameraEntity> find_camera(const database::Conn& conn, std::string_view id);
types::Result<std::vector<records::CameraEntity>> list_cameras(const database::DataStore& store, bool include_deleted);
types::Result<records::CameraEntity> save_camera(SQLite::Database& tx, const records::CameraDTO& dto,
                                                 const sync::ChangeStamp& stamp);
types::Result<records::CameraEntity> soft_delete_camera(SQLite::Database& tx, std::string_view id,
                                                        std::string_view now);
types::Result<records::CameraEntity> restore_camera(SQLite::Database& tx, std::string_view id, std::string_view now);
types::Result<std::int64_t> delete_camera_permanently(SQLite::Database& tx, std::string_view id);

}  // namespace dorvant::repositories
