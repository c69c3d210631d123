#pragma once
// The limit commands' rules: a car's limits, one limit, the save with its change record, the
// removal, and what the limit's car has taken in the limit's current period (limit_period.hpp).

#include <cstdint>
#include <string_view>
#include <vector>

#include "records/contract_records.hpp"
#include "records/report_records.hpp"
#include "database/data_store.hpp"
#include "shared/types/app_error.hpp"
#include "shared/types/time.hpp"
#include "sync/change_record.hpp"

namespace dorvant::usecases {

// Every limit of the car, soft-deleted ones included, with their products.
types::Result<std::vector<records::LimitEntity>> get_limits_by_contract_car_id(const database::DataStore& store,
                                                                               std::string_view contract_car_id);
// One limit, deleted or not; "limit_not_found".
types::Result<records::LimitEntity> get_limit_by_id(const database::DataStore& store, std::string_view id);

// Creates or rewrites a limit; the stored limit with its product.
types::Result<records::LimitEntity> save_limit(const database::DataStore& store, const records::LimitDTO& dto,
                                               const sync::ChangeStamp& stamp);

// Removes the limit for good; the number removed (0 or 1). Queues nothing.
types::Result<std::uint64_t> delete_limit(const database::DataStore& store, std::string_view id);

// Volume and amount the limit's car has taken from the start of the limit's current period to
// `now`, over the limit's product or every product; 0 and 0 for a limit without a car.
types::Result<records::LimitConsumption> get_limit_consumption(const database::DataStore& store, std::string_view id,
                                                               const types::UtcTime& now);

}  // namespace dorvant::usecases
