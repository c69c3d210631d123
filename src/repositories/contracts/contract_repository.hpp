#pragma once
// Fleet contracts: the contract record assembled from its row and related rows, the reads every
// contract command and the order and fuelling code use, the money-limit statement that holds and
// settlements go through, and the contract writes (each on an open transaction, with its change
// record).
//
//   auto contract = DORVANT_TRY(repositories::find_contract_by_id(conn, id, now));  // live only
//   auto required = DORVANT_TRY(repositories::compute_contract_price(conn, id, now));
//   DORVANT_TRY(repositories::apply_contract_limit_delta(conn, id, charged, -preset_amount, now));
//
// Money columns hold decimal text. Reading them: `limit_amount` / `contract_price` that are NULL
// or no decimal are none, `limit_reserved` / `limit_spent` that are no decimal are 0.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "records/contract_records.hpp"
#include "records/filters.hpp"
#include "records/paging.hpp"
#include "entity/contracts.hpp"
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

using ContractRow = entity::contracts::Model;

types::AppError err_contract_not_found();

// A money column's decimal; none for NULL or text that is no decimal.
std::optional<types::Decimal> contract_money(const std::optional<std::string>& text);

// The record of a row and its related rows; `total_paid` is 0 + every payment's `summ`,
// `products_total` 0 + every quota's `count` × its product's `sale_price` (0 without product).
records::ContractEntity contract_entity_from_model(ContractRow row, std::optional<records::ClientEntity> client,
                                                   std::vector<records::ContractProductEntity> products,
                                                   std::vector<records::ContractCarEntity> cars,
                                                   std::vector<records::ContractPaymentEntity> payments);

// What a contract must be paid before signing: its `contract_price` when that is a decimal (0
// included), else `limit_amount` (0 when none) + the quotas' `count` × `sale_price`.
types::Decimal required_contract_amount(const ContractRow& row,
                                        const std::vector<records::ContractProductEntity>& products);

// The price a contract is held at: its `contract_price` when that is a decimal; a signed contract
// whose row holds none (signed by an earlier version, or received so) is held at what was paid
// for it, `paid`; a draft without one has none (its amount is required_contract_amount).
std::optional<types::Decimal> contract_price_in_force(const ContractRow& row, const types::Decimal& paid);

// What a contract needed when it was signed on this till: the required amount and the part of it
// its quotas made up (Σ count × sale price then). Kept on this till only.
struct ContractSigningAmounts {
  types::Decimal required;
  types::Decimal products;
};

// ---- reads ----

[[nodiscard]] types::Result<std::optional<ContractRow>> find_live_contract_row(const database::Conn& conn,
                                                                               std::string_view id);
// Every row, deleted ones included, or only the live ones; the database's order.
[[nodiscard]] types::Result<std::vector<ContractRow>> find_all_contract_rows(const database::Conn& conn);
[[nodiscard]] types::Result<std::vector<ContractRow>> find_live_contract_rows(const database::Conn& conn);

// Clients by id, deleted ones too unless `live_only`; the record without cards or password.
[[nodiscard]] types::Result<std::map<std::string, records::ClientEntity, std::less<>>> find_clients_by_ids(
    const database::Conn& conn, const std::vector<std::string>& ids, bool live_only);

// The row with its live client (none when it cannot be read), live quotas, live cars and live
// payments (none when they cannot be read).
[[nodiscard]] types::Result<records::ContractEntity> load_contract_details(const database::Conn& conn, ContractRow row,
                                                                           const types::UtcTime& now);

// The live contract; "contract_not_found" otherwise.
[[nodiscard]] types::Result<records::ContractEntity> find_contract_by_id(const database::Conn& conn,
                                                                         std::string_view id,
                                                                         const types::UtcTime& now);

// One page of live contracts, filtered and sorted; related rows read once per table for the page.
[[nodiscard]] types::Result<records::PagedResponse<records::ContractEntity>> list_contracts_paged(
    const database::Conn& conn, const records::ContractTableRequest& request, const types::UtcTime& now);

// The signing amounts of the contracts among `ids` signed on this till, by contract id.
[[nodiscard]] types::Result<std::map<std::string, ContractSigningAmounts, std::less<>>> find_contract_signing_amounts(
    const database::Conn& conn, const std::vector<std::string>& ids);

// required_contract_amount of the live contract; "contract_not_found" otherwise.
[[nodiscard]] types::Result<types::Decimal> compute_contract_price(const database::Conn& conn, std::string_view id,
                                                                   const types::UtcTime& now);

// ---- holds and settlements ----

// limit_spent += spent, limit_reserved += reserved (added as REAL by the database, written back
// as its text: "0" + 150 → "150.0"), updated_at = now, in one statement; version and change queue
// untouched. An id no row has changes nothing and is no error.
[[nodiscard]] types::Result<void> apply_contract_limit_delta(const database::Conn& conn, std::string_view contract_id,
                                                             const types::Decimal& spent_delta,
                                                             const types::Decimal& reserved_delta,
                                                             const types::UtcTime& now);

// ---- writes (on an open transaction) ----

// A new contract (`dto.id` absent: new UUID, Draft, version 1, limits "0") or the stored one
// rewritten from the record (version stored + 1; created_at, status, limits held, price and
// signature kept; client kept when the record has none). A live Active contract is refused
// ("contract_locked: cannot edit a signed contract"); an id no row has: Database "None of the
// records are updated". Queues the change with the row's version.
[[nodiscard]] types::Result<ContractRow> save_contract(SQLite::Database& tx, const records::ContractDTO& dto,
                                                       std::string_view now);

// Marks a live contract deleted; "contract_not_found" otherwise. Queues version 0.
[[nodiscard]] types::Result<void> soft_delete_contract(SQLite::Database& tx, std::string_view id, std::string_view now);

// Clears the deletion mark of any stored contract (version + 1); "contract_not_found" when no row.
[[nodiscard]] types::Result<ContractRow> restore_contract(SQLite::Database& tx, std::string_view id,
                                                          std::string_view now);

// status "Active", contract_price = `paid` (what the contract's payments hold at signing: the
// quotas shrink as they are poured and the products' prices move, the contract's price and
// income no longer do), signed_at = updated_at = now, signed_by, version + 1; queues the change
// and keeps `needed` as the contract's signing amounts.
[[nodiscard]] types::Result<void> mark_contract_signed(SQLite::Database& tx, const ContractRow& row,
                                                       const types::Decimal& paid, const ContractSigningAmounts& needed,
                                                       std::string_view signer, std::string_view now);

// contract_price = the price's text (NULL for none), version + 1; queues the change.
[[nodiscard]] types::Result<void> write_contract_price(SQLite::Database& tx, const ContractRow& row,
                                                       const std::optional<types::Decimal>& price,
                                                       std::string_view now);

// Renews the live Active contract, reading its counters inside the caller's write transaction:
// a new Draft contract "<contract_name> (продление)" holding the remaining limit, a copy of each
// live quota holding its remaining count (the old quota lowered by as much), the old contract's
// limit_spent raised by the moved limit, and the live cars moved over. Queues the two contracts
// (version 0) and nothing else. Returns the new contract's id.
[[nodiscard]] types::Result<std::string> renew_contract_record(SQLite::Database& tx, std::string_view id,
                                                               const types::UtcTime& d_begin,
                                                               const types::UtcTime& d_end, std::string_view now);

// Removes the row for good, whatever its deletion mark; related rows stay. Rows removed.
[[nodiscard]] types::Result<std::uint64_t> delete_contract_permanently(const database::Conn& conn, std::string_view id);

}  // namespace dorvant::repositories
