#pragma once
// Product quotas of fleet contracts: the readers (each contract product with the order lines
// linked to it, live rows only, by id ascending), the writes of the quota commands, and the one
// statement that moves `count` and `reserved` while pours are held and settled.
//
//   auto quotas = DORVANT_TRY(repositories::load_contract_products(conn, contract_id, now));
//   DORVANT_TRY(repositories::apply_contract_product_delta(conn, id, -volume, -preset_volume, now));
//
// The product of a quota is looked up live; a quota whose product is gone has `product` null.

#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "records/contract_records.hpp"
#include "entity/contract_products.hpp"
#include "shared/types/app_error.hpp"
#include "shared/types/decimal.hpp"
#include "shared/types/time.hpp"

namespace SQLite {
class Database;
}

namespace dorvant::database {
class Conn;
}

namespace dorvant::repositories {

using ContractProductRow = entity::contract_products::Model;

types::AppError err_contract_product_not_found();

// The live quotas of one contract.
[[nodiscard]] types::Result<std::vector<records::ContractProductEntity>> load_contract_products(
    const database::Conn& conn, std::string_view contract_id, const types::UtcTime& now);

// The live quotas of several contracts, by contract id; an empty list reads nothing.
[[nodiscard]] types::Result<std::map<std::string, std::vector<records::ContractProductEntity>, std::less<>>>
find_contract_products(const database::Conn& conn, const std::vector<std::string>& contract_ids,
                       const types::UtcTime& now);

// The live quotas of every contract.
[[nodiscard]] types::Result<std::vector<records::ContractProductEntity>> find_all_contract_products(
    const database::Conn& conn, const types::UtcTime& now);

// One live quota; "contract_product_not_found" otherwise.
[[nodiscard]] types::Result<records::ContractProductEntity> find_contract_product_by_id(const database::Conn& conn,
                                                                                        std::string_view id,
                                                                                        const types::UtcTime& now);

// count += count_delta, reserved += reserved_delta, updated_at = now, in one statement; version
// and change queue untouched. An id no row has changes nothing and is no error.
[[nodiscard]] types::Result<void> apply_contract_product_delta(const database::Conn& conn,
                                                               std::string_view contract_product_id,
                                                               const types::Decimal& count_delta,
                                                               const types::Decimal& reserved_delta,
                                                               const types::UtcTime& now);

// A new quota (`dto.id` absent: new UUID, version 1, reserved 0, limit_type "Volume") or the
// stored one rewritten from the record (version stored + 1; created_at, reserved, limit_type and,
// when the record has none, product_id kept). An id no row has: Database "None of the records
// are updated".
[[nodiscard]] types::Result<ContractProductRow> save_contract_product(SQLite::Database& tx,
                                                                      const records::ContractProductDTO& dto,
                                                                      std::string_view now);

// Marks a live quota deleted (deleted_at = updated_at = now, version + 1); 0 when no live quota
// has the id, else 1.
[[nodiscard]] types::Result<std::uint64_t> soft_delete_contract_product(SQLite::Database& tx, std::string_view id,
                                                                        std::string_view now);

}  // namespace dorvant::repositories
