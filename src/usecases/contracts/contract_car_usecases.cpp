/*
 * Runs the contract car commands: the list reads over a leased connection, while saving and
 * deletion format `now` once and pass the text into the write transaction as the row time.
 */
#include "usecases/contracts/contract_car_usecases.hpp"

#include <SQLiteCpp/Database.h>

#include "database/statement_exec.hpp"
#include "repositories/contracts/contract_car_repository.hpp"
#include "shared/types/time_format.hpp"

namespace dorvant::usecases {

namespace repo = repositories;
template <class T>
using Result = types::Result<T>;

Result<std::vector<records::ContractCarEntity>> get_cars(const database::DataStore& store) {
  auto lease = DORVANT_TRY(store.acquire());
  return repo::find_live_cars(database::Conn(lease.db()));
}

Result<records::ContractCarEntity> save_car(const database::DataStore& store, const records::ContractCarDTO& dto,
                                            const types::UtcTime& now) {
  const auto stamp = types::format_row_time(now);
  const auto row =
      DORVANT_TRY(store.in_transaction([&](SQLite::Database& tx) { return repo::save_contract_car(tx, dto, stamp); }));
  // The answer is built from the row the transaction returned, so it needs no second read and does
  // not depend on the car still being live.
  return repo::contract_car_from_model(row);
}

Result<std::uint64_t> delete_car(const database::DataStore& store, std::string_view id, const types::UtcTime& now) {
  const auto stamp = types::format_row_time(now);
  return store.in_transaction([&](SQLite::Database& tx) { return repo::soft_delete_contract_car(tx, id, stamp); });
}

}  // namespace dorvant::usecases
