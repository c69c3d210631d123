#pragma once
// Camera photos of orders: list, save, remove. Photos are not synchronised.

#include <cstdint>
#include <string_view>
#include <vector>

#include "records/equipment_records.hpp"
#include "database/data_store.hpp"
#include "shared/types/app_error.hpp"
#include "shared/types/time.hpp"

namespace dorvant::usecases {

// Every photo, soft-deleted ones included.
types::Result<std::vector<records::PhotoEntity>> get_photos(const database::DataStore& store);

// A photo without id becomes a new row with a fresh UUID v4 (version 1); one with an id
// rewrites that row (version + 1, `created_at` kept). An unknown id writes nothing and fails
// with "None of the records are updated". The row is stamped `now`.
types::Result<records::PhotoEntity> save_photo(const database::DataStore& store, const records::PhotoEntity& photo,
                                               const types::UtcTime& now);

// Removes the photo for good; 1, or 0 when no photo has the id.
types::Result<std::int64_t> delete_photo(const database::DataStore& store, std::string_view id);

}  // namespace dorvant::usecases
