/*
 * Deletes an order in one of two ways and frees what its pours had reserved. delete_order_record
 * takes the order's write lock, opens a transaction, rereads the stored row and has release_hold
 * free the holds if that row is still open. It then purges an empty order or marks any other
 * deleted, and queues the change on the same transaction. An error in these steps undoes them all,
 * while errors inside release_hold are only printed and do not stop the deletion.
 */
#include "usecases/orders/order_store_deletion.hpp"

#include "usecases/orders/order_sync.hpp"
#include "shared/logging/console.hpp"

#include <SQLiteCpp/Database.h>

#include <cstdio>

#include "repositories/fuelling/fueling_hold_repository.hpp"
#include "repositories/orders/order_errors.hpp"
#include "usecases/orders/order_write_lock.hpp"
#include "repositories/fuelling/fueling_order_repository.hpp"
#include "repositories/orders/order_item_repository.hpp"
#include "repositories/orders/order_repository.hpp"
#include "repositories/orders/order_sql.hpp"
#include "repositories/orders/payment_repository.hpp"

namespace dorvant::usecases {

namespace repo = repositories;
using records::OrderEntity;
template <class T>
using Result = types::Result<T>;

namespace {

// The card has a pour of another open order on it (a card used on two nozzles): it stays held.
bool card_kept_for_other_order(const database::Conn& conn, std::string_view card_id, std::string_view order_id) {
  // A failed lookup counts as no other order, so the card is then released.
  const auto held = repositories::card_held_by_other_order(conn, card_id, order_id);
  return held && *held;
}

void print_release_failure(std::string_view what, std::string_view id, const types::AppError& error) {
  const std::string line = "[release_hold] " + std::string(what) + std::string(id) + ": " + types::fmt_app_error(error);
  logging::print_out(line);
}

std::vector<std::string> line_product_ids(const OrderEntity& order) {
  std::vector<std::string> ids;
  for (const auto& line : order.items)
    if (line.product && line.product->id) ids.push_back(*line.product->id);
  return repo::order_sql::distinct_sorted(std::move(ids));
}

// The deleted copy of the order is queued first, from the version of the row still stored, and the
// order row goes last, after its payments and lines. Without a stored row no copy of the order is
// queued.
Result<std::uint64_t> purge(SQLite::Database& tx, const repo::OrderRow* stored, const std::string& id,
                            const std::string& now) {
  const database::Conn conn(tx);
  if (stored && DORVANT_TRY(repo::order_was_queued(conn, id)))
    DORVANT_TRY(repo::order_sql::queue_tombstone(tx, "orders", id, stored->version, now));
  DORVANT_TRY(repo::purge_order_payments(tx, id, now));
  DORVANT_TRY(repo::delete_order_lines(conn, id));
  return static_cast<std::uint64_t>(DORVANT_TRY(repo::delete_order_row(conn, id)));
}

Result<std::uint64_t> mark(SQLite::Database& tx, const OrderEntity& order, const std::string& id,
                           const std::string& now, const ProductBalance& balance) {
  const database::Conn conn(tx);
  DORVANT_TRY(repo::mark_order_lines_deleted(conn, id, now));
  // Fuelling orders are marked through the ids of their lines, taken from the entity handed in; a
  // line without an id is passed over.
  std::vector<std::string> line_ids;
  for (const auto& line : order.items)
    if (line.id) line_ids.push_back(*line.id);
  DORVANT_TRY(repo::mark_fueling_orders_deleted(conn, line_ids, now));
  DORVANT_TRY(repo::mark_order_deleted(conn, id, now));
  // Runs after the marks, on the same transaction, so that the recomputation sees them; an empty
  // balance function skips this step.
  if (balance)
    for (const auto& product_id : line_product_ids(order)) DORVANT_TRY(balance(tx, product_id));
  return 1;
}

}  // namespace

void release_hold(const database::Conn& db, const repo::HoldTargets& targets, const OrderEntity& order,
                  const std::optional<std::string>& contract_id, const types::UtcTime& now) {
  for (const auto& line : order.items) {
    if (!line.fueling_order) continue;
    const auto& fo = *line.fueling_order;
    // A line with a contract product leaves the contract's own money alone, even when loading the
    // limit type fails; the card below is still tried.
    if (fo.contract_product_id) {
      const auto& cp = *fo.contract_product_id;
      if (auto type = targets.contract_product_limit_type(db, cp); !type) {
        print_release_failure("failed to load contract product ", cp, type.error());
      } else {
        // The limit type picks the unit given back: with preset_volume 40 and preset_amount 2000,
        // a Volume quota gets -40 and any other type -2000.
        const auto held = *type == records::ContractLimitType::Volume ? fo.preset_volume : fo.preset_amount;
        if (auto done = targets.apply_contract_product_delta(db, cp, types::Decimal(), -held, now); !done)
          print_release_failure("quota release failed for cp ", cp, done.error());
      }
    } else if (contract_id) {
      if (auto done = targets.apply_contract_limit_delta(db, *contract_id, types::Decimal(), -fo.preset_amount, now);
          !done)
        print_release_failure("amount release failed for ", *contract_id, done.error());
    }
    // A card with a pour of another open order on it stays held until that one closes too.
    if (fo.card_id && !card_kept_for_other_order(db, *fo.card_id, order.id.value_or(""))) {
      if (auto done = targets.set_card_state(db, *fo.card_id, records::CardState::Ready); !done)
        print_release_failure("card unlock failed for ", *fo.card_id, done.error());
    }
  }
}

Result<std::uint64_t> delete_order_record(const database::DataStore& store, const OrderEntity& order,
                                          const repo::HoldTargets& targets, const ProductBalance& balance,
                                          const types::UtcTime& now) {
  if (!order.id) return std::unexpected(types::AppError::Dispenser(error_codes::kOrderIdNotFound));
  const std::string id = *order.id;
  // Taken before the transaction and held until the function returns, so it covers the commit too.
  const auto lock = lock_order_writes(id);
  return store.in_transaction([&](SQLite::Database& tx) -> Result<std::uint64_t> {
    const database::Conn conn(tx);
    const auto stored = DORVANT_TRY(repo::find_order_row(conn, id));
    // The stored row decides here, because the entity handed in may have been read before another
    // deletion or move.
    if (stored && !stored->deleted_at && !stored->d_move) {
      release_hold(conn, targets, order, stored->contract_id, now);
      DORVANT_TRY(push_held_rows(tx, order, stored->contract_id));
    }
    const auto stamp = database::datetime_to_text(now);
    // This choice goes by the entity handed in: no lines and summ 0 is purged; no lines and summ
    // 150, or one line and summ 0, is marked.
    const auto removed = order.items.empty() && order.summ.signum() <= 0
                             ? DORVANT_TRY(purge(tx, stored ? &*stored : nullptr, id, stamp))
                             : DORVANT_TRY(mark(tx, order, id, stamp, balance));
    // The deletion's change record commits with it: a core stopped right after still sends it.
    DORVANT_TRY(push_order(tx, id));
    return removed;
  });
}

}  // namespace dorvant::usecases
