/*
 * Runs the limit operations on top of the repository functions: reads work on a connection leased
 * from the store, while the save and the removal run inside a store transaction. Failures of the
 * store or the repository go back to the caller through DORVANT_TRY. The consumption query
 * combines the limit's stored row with limit_period_start to get the time range it sums.
 */
#include "usecases/contracts/limit_usecases.hpp"

#include <SQLiteCpp/Database.h>

#include "usecases/contracts/limit_period.hpp"
#include "database/statement_exec.hpp"
#include "repositories/contracts/limit_repository.hpp"

namespace dorvant::usecases {

namespace repo = repositories;
using records::LimitEntity;
template <class T>
using Result = types::Result<T>;

Result<std::vector<LimitEntity>> get_limits_by_contract_car_id(const database::DataStore& store,
                                                               std::string_view contract_car_id) {
  // The lease has to stay in scope through the query, since the Conn is built on its database
  // handle.
  auto lease = DORVANT_TRY(store.acquire());
  return repo::find_limits_for_car(database::Conn(lease.db()), contract_car_id);
}

Result<LimitEntity> get_limit_by_id(const database::DataStore& store, std::string_view id) {
  auto lease = DORVANT_TRY(store.acquire());
  return repo::find_limit_by_id(database::Conn(lease.db()), id);
}

Result<LimitEntity> save_limit(const database::DataStore& store, const records::LimitDTO& dto,
                               const sync::ChangeStamp& stamp) {
  return store.in_transaction([&](SQLite::Database& tx) -> Result<LimitEntity> {
    // The read-back uses the same transaction, so it sees the row just written and returns it with
    // its product.
    const auto row = DORVANT_TRY(repo::save_limit(tx, dto, stamp));
    return repo::find_limit_by_id(database::Conn(tx), row.id);
  });
}

Result<std::uint64_t> delete_limit(const database::DataStore& store, std::string_view id) {
  const auto removed = DORVANT_TRY(
      store.in_transaction([&](SQLite::Database& tx) { return repo::delete_limit(database::Conn(tx), id); }));
  return static_cast<std::uint64_t>(removed);
}

Result<records::LimitConsumption> get_limit_consumption(const database::DataStore& store, std::string_view id,
                                                        const types::UtcTime& now) {
  auto lease = DORVANT_TRY(store.acquire());
  const database::Conn conn(lease.db());
  const auto row = DORVANT_TRY(repo::find_limit_row(conn, id));
  // The lookup succeeds with an empty row for an unknown id, so the absence becomes an error here.
  if (!row) return std::unexpected(repo::err_limit_not_found());
  if (!row->contract_car_id) return records::LimitConsumption{};
  const auto limit = repo::limit_from_model(*row);
  // The same now fixes both ends of the range: a Day limit asked at 14:30 sums from 00:00 to
  // 14:30.
  const auto begin = limit_period_start(limit.period_type, now, limit.d_begin);
  return repo::limit_consumption_totals(conn, *row->contract_car_id, row->product_id, begin, now);
}

}  // namespace dorvant::usecases
