#include "usecases/fuelling/fueling_flow_bound.hpp"

#include <SQLiteCpp/Database.h>

#include "usecases/fuelling/fueling_nozzle_state.hpp"
#include "repositories/db_result.hpp"
#include "repositories/equipment/equipment_errors.hpp"
#include "repositories/fuelling/fueling_arming_repository.hpp"

namespace dorvant::usecases {

namespace {

types::Result<void> require_live_nozzle(const database::Conn& conn, const std::string& nozzle_id) {
  const database::BuiltStatement live{"SELECT COUNT(*) FROM nozzles WHERE id = ? AND deleted_at IS NULL",
                                      {database::Value(std::string_view(nozzle_id))}};
  if (DORVANT_TRY(repositories::from_db(database::query_integer(conn, live))) == 0)
    return std::unexpected(types::AppError::Dispenser(error_codes::kNozzleNotFound));
  return {};
}

}  // namespace

types::Result<std::int64_t> save_nozzle_flow_bound(const database::DataStore& store, const std::string& nozzle_id,
                                                   std::optional<std::int64_t> litres_per_minute,
                                                   const types::UtcTime& now) {
  if (litres_per_minute &&
      (*litres_per_minute < kNozzleFlowMinLitresAMinute || *litres_per_minute > kNozzleFlowMaxLitresAMinute))
    return std::unexpected(types::AppError::Validation(kNozzleFlowBoundRefused));
  return store.in_transaction([&](SQLite::Database& tx) -> types::Result<std::int64_t> {
    const database::Conn conn(tx);
    DORVANT_TRY(require_live_nozzle(conn, nozzle_id));
    std::optional<std::uint32_t> bound;
    if (litres_per_minute) bound = static_cast<std::uint32_t>(*litres_per_minute);
    DORVANT_TRY(repositories::save_nozzle_flow_bound(conn, nozzle_id, bound, now));
    return static_cast<std::int64_t>(bound.value_or(kNozzleFlowLitresAMinute));
  });
}

types::Result<records::NozzleFlowBound> get_nozzle_flow_bound(const database::DataStore& store,
                                                              const std::string& nozzle_id) {
  auto lease = DORVANT_TRY(store.acquire());
  const database::Conn conn(lease.db());
  DORVANT_TRY(require_live_nozzle(conn, nozzle_id));
  const auto own = DORVANT_TRY(repositories::find_nozzle_flow_bound(conn, nozzle_id));
  records::NozzleFlowBound shown;
  if (own) shown.litres_per_minute = static_cast<std::int64_t>(*own);
  shown.in_effect = static_cast<std::int64_t>(own.value_or(kNozzleFlowLitresAMinute));
  return shown;
}

}  // namespace dorvant::usecases
