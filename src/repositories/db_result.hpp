#pragma once
// Statement-layer results as the application's results: a failure becomes Database(text), through
// the one conversion the database layer defines (database::to_app_error).

#include "database/statement_error.hpp"
#include "shared/types/app_error.hpp"

namespace dorvant::repositories {

template <class T>
[[nodiscard]] types::Result<T> from_db(database::DbResult<T> r) {
  if (!r) return std::unexpected(database::to_app_error(r.error()));
  if constexpr (std::is_void_v<T>) {
    return {};
  } else {
    return std::move(*r);
  }
}

}  // namespace dorvant::repositories
