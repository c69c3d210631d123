#pragma once
// The cars admitted under fleet contracts: row ↔ record, the live lists and the writes of the
// car commands (each on an open transaction, with its change record).
//
//   auto car = DORVANT_TRY(repositories::save_contract_car(tx, dto, now));  // version stored + 1

#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "records/contract_records.hpp"
#include "entity/contract_cars.hpp"
#include "shared/types/app_error.hpp"

namespace SQLite {
class Database;
}

namespace dorvant::database {
class Conn;
}

namespace dorvant::repositories {

using ContractCarRow = entity::contract_cars::Model;

// Every column in the field of the same name; `cards` and `limits` null.
records::ContractCarEntity contract_car_from_model(const ContractCarRow& row);

// Every live car of every contract, in the database's order.
[[nodiscard]] types::Result<std::vector<records::ContractCarEntity>> find_live_cars(const database::Conn& conn);

// The live cars of these contracts, by contract id, each list in the database's order.
[[nodiscard]] types::Result<std::map<std::string, std::vector<records::ContractCarEntity>, std::less<>>>
find_cars_of_contracts(const database::Conn& conn, const std::vector<std::string>& contract_ids);

// A new car (`dto.id` absent: new UUID, version 1) or the stored one rewritten from the record
// (version stored + 1, created_at kept); `deleted_at` and `device_id` come from the record. An id
// no row has: Database "None of the records are updated".
[[nodiscard]] types::Result<ContractCarRow> save_contract_car(SQLite::Database& tx, const records::ContractCarDTO& dto,
                                                              std::string_view now);

// Marks a live car deleted (deleted_at = updated_at = now, version + 1); 0 when no live car has
// the id, else 1.
[[nodiscard]] types::Result<std::uint64_t> soft_delete_contract_car(SQLite::Database& tx, std::string_view id,
                                                                    std::string_view now);

}  // namespace dorvant::repositories
