#pragma once
// The product quotas of fleet contracts: the list of every live quota, saving (fuel products
// only) and soft deletion, each write with its change record in one transaction.

#include <cstdint>
#include <string_view>
#include <vector>

#include "records/contract_records.hpp"
#include "database/data_store.hpp"
#include "shared/types/app_error.hpp"
#include "shared/types/time.hpp"

namespace dorvant::usecases {

[[nodiscard]] types::Result<std::vector<records::ContractProductEntity>> get_contract_products(
    const database::DataStore& store, const types::UtcTime& now);

// A product of type Service or Product is refused ("contract_product_only_fuel_allowed"); the
// saved quota is answered as read back live ("contract_product_not_found" when the record
// marked it deleted, the write staying in place).
[[nodiscard]] types::Result<records::ContractProductEntity> save_contract_product(
    const database::DataStore& store, const records::ContractProductDTO& dto, const types::UtcTime& now);

// 1 when a live quota was marked deleted, else 0.
[[nodiscard]] types::Result<std::uint64_t> delete_contract_product(const database::DataStore& store,
                                                                   std::string_view id, const types::UtcTime& now);

}  // namespace dorvant::usecases
