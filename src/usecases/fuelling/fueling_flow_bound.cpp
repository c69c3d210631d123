#include "usecases/fuelling/fueling_flow_bound.hpp"

#include <SQLiteCpp/Database.h>

#include "usecases/fuelling/fueling_nozzle_state.hpp"
#include "repositories/db_result.hpp"
#include "repositories/equipment/equipment_errors.hpp"
#include "repositories/fuelling/fueling_arming_repository.hpp"

namespace dorvant::usecases {

types::Result<std::int64_t> save_nozzle_flow_bound(const database::DataStore& store, const std::string& nozzle_id,
                                                   std::optional<std::int64_t> litres_per_minute,
                                                   const types::UtcTime& now) {
  if (litres_per_minute &&
      (*litres_per_minute < kNozzleFlowMinLitresAMinute || *litres_per_minute > kNozzleFlowMaxLitresAMinute))
    return std::unexpected(types::AppError::Validation(kNozzleFlowBoundRefused));
  return store.in_transaction([&](SQLite::Database& tx) -> types::Result<std::int64_t> {
    const database::Conn conn(tx);
    const database::BuiltStatement live{"SELECT COUNT(*) FROM nozzles WHERE id = ? AND deleted_at IS NULL",
                                        {database::Value(std::string_view(nozzle_id))}};
    if (DORVANT_TRY(repositories::from_db(database::query_integer(conn, live))) == 0)
      return std::unexpected(types::AppError::Dispenser(error_codes::kNozzleNotFound));
    std::optional<std::uint32_t> bound;
    if (litres_per_minute) bound = static_cast<std::uint32_t>(*litres_per_minute);
    DORVANT_TRY(repositories::save_nozzle_flow_bound(conn, nozzle_id, bound, now));
    return static_cast<std::int64_t>(bound.value_or(kNozzleFlowLitresAMinute));
  });
}

}  // namespace dorvant::usecases
