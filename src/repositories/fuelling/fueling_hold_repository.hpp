#pragma once
// The holds a pour takes on contract money limits and product quotas, and their reconciliation
// from the open pours at start-up.
//
// The reservations are conditional updates: the WHERE clause decides, so two starts racing for
// the last litres cannot both get them.
//
//   if (!DORVANT_TRY(reserve_contract_product_quota(conn, cp_id, required, now))) refuse(...);
//
// Every write stamps `updated_at` with the `now` its caller passes.
//
// The reconciliations recompute what the holds must be from the live fuelling orders of open
// orders (an order without `d_move`): a card stays in Pour only while such a pour names it;
// `contract_products.reserved` is the sum of their presets (volumes for a Volume quota, amounts
// otherwise); `contracts.limit_reserved` the sum of the preset amounts of the pours of its orders
// that charge no quota. Each returns the number of rows it changed.

#include <cstdint>
#include <string_view>

#include "entity/cards.hpp"
#include "entity/contract_products.hpp"
#include "entity/contracts.hpp"
#include "database/statement_exec.hpp"
#include "shared/types/app_error.hpp"
#include "shared/types/time.hpp"
#include "shared/types/decimal.hpp"

namespace dorvant::repositories {

// The live rows a start checks before it takes its holds; "contract_not_found",
// "contract_product_not_found", "card_not_found" (DBDataNotFound) when there is none.
[[nodiscard]] types::Result<entity::contracts::Model> find_live_contract(const database::Conn& db, std::string_view id);
[[nodiscard]] types::Result<entity::contract_products::Model> find_live_contract_product(const database::Conn& db,
                                                                                         std::string_view id);
[[nodiscard]] types::Result<entity::cards::Model> find_live_card(const database::Conn& db, std::string_view id);

// reserved += quantity while count - reserved >= quantity; true when the row changed.
[[nodiscard]] types::Result<bool> reserve_contract_product_quota(const database::Conn& db,
                                                                 std::string_view contract_product_id,
                                                                 const types::Decimal& quantity,
                                                                 const types::UtcTime& now);
// limit_reserved += amount while the contract has a money limit with at least that much left.
[[nodiscard]] types::Result<bool> reserve_contract_limit(const database::Conn& db, std::string_view contract_id,
                                                         const types::Decimal& amount, const types::UtcTime& now);

// Another open order (no `d_move`, not deleted) than `order_id` has a live pour on the card: the
// card stays in Pour when this one's hold goes.
[[nodiscard]] types::Result<bool> card_held_by_other_order(const database::Conn& db, std::string_view card_id,
                                                           std::string_view order_id);
[[nodiscard]] types::Result<std::int64_t> release_stuck_pour_cards(const database::Conn& db, const types::UtcTime& now);
[[nodiscard]] types::Result<std::int64_t> reconcile_contract_product_reserved(const database::Conn& db,
                                                                              const types::UtcTime& now);
[[nodiscard]] types::Result<std::int64_t> reconcile_contract_limit_reserved(const database::Conn& db,
                                                                            const types::UtcTime& now);

}  // namespace dorvant::repositories
