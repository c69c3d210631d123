#pragma once
// The cars of fleet contracts: the list of every live car, saving and soft deletion, each write
// with its change record in one transaction.

#include <cstdint>
#include <string_view>
#include <vector>

#include "records/contract_records.hpp"
#include "database/data_store.hpp"
#include "shared/types/app_error.hpp"
#include "shared/types/time.hpp"

namespace dorvant::usecases {

[[nodiscard]] types::Result<std::vector<records::ContractCarEntity>> get_cars(const database::DataStore& store);

// The car as stored (also when the record marked it deleted), `cards` and `limits` null.
[[nodiscard]] types::Result<records::ContractCarEntity> save_car(const database::DataStore& store,
                                                                 const records::ContractCarDTO& dto,
                                                                 const types::UtcTime& now);

// 1 when a live car was marked deleted, else 0.
[[nodiscard]] types::Result<std::uint64_t> delete_car(const database::DataStore& store, std::string_view id,
                                                      const types::UtcTime& now);

}  // namespace dorvant::usecases
