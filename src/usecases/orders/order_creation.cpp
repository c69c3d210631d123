#include "usecases/orders/order_creation.hpp"

#include <SQLiteCpp/Database.h>

#include "usecases/pricing/line_pricing.hpp"
#include "usecases/orders/order_store_creation.hpp"
#include "repositories/orders/order_repository.hpp"
#include "repositories/catalogue/product_repository.hpp"
#include "sync/change_record.hpp"
#include "sync/entity_mapper.hpp"
#include "sync/queue.hpp"
#include "repositories/orders/order_manage_repository.hpp"
#include "usecases/orders/order_hooks.hpp"
#include "usecases/orders/order_write_lock.hpp"

namespace dorvant::usecases {

namespace repo = repositories;
template <class T>
using Result = types::Result<T>;

const LinePricing& catalogue_line_pricing() {
  static const LinePricing pricing = [](records::OrderItemEntity& line, records::OrderType type) -> Result<void> {
    recalc_order_line(line, type);
    return {};
  };
  return pricing;
}

const ProductBalance& stored_product_balance() {
  static const ProductBalance balance = [](SQLite::Database&, const std::string&) -> Result<void> { return {}; };
  return balance;
}

const repositories::HoldTargets& stored_hold_targets() { return repo::table_hold_targets(); }

Result<records::OrderEntity> update_order_comment(const database::DataStore& store, station::ActiveOrders& active,
                                                  const std::string& order_id,
                                                  const std::optional<std::string>& comment,
                                                  const types::UtcTime& now) {
  const auto lock = lock_order_writes(order_id);
  // The server keeps the order: the comment goes to it with the write, so no pull of an earlier
  // copy takes it back.
  DORVANT_TRY(store.in_transaction([&](SQLite::Database& tx) -> Result<void> {
    DORVANT_TRY(repo::set_order_comment(database::Conn(tx), order_id, comment));
    return sync::queue_row_as_stored(tx, "orders", order_id);
  }));
  active.with([&](std::vector<records::OrderEntity>& orders) {
    for (auto& o : orders) {
      if (o.id == order_id) {
        o.comment = comment;
        break;
      }
    }
  });
  run_order_hook("on_changed", order_hooks().get().on_changed, store, order_id);
  return repo::find_order_by_id(store, order_id, now);
}

Result<records::OrderEntity> create_order(const database::DataStore& store, const NewOrder& request,
                                          const types::UtcTime& now) {
  std::optional<records::ClientEntity> client;
  if (request.client_id) {
    auto lease = DORVANT_TRY(store.acquire());
    auto clients = DORVANT_TRY(repo::find_clients_by_ids(database::Conn(lease.db()), {*request.client_id}));
    const auto found = clients.find(*request.client_id);
    if (found == clients.end()) return std::unexpected(types::err_client_not_found());
    client = found->second;
  }
  auto order = new_order_entity(request.device_id, request.type, now, std::move(client));
  order.created_by_user_id = request.user_id;
  const auto id = *order.id;
  // Nothing is paid yet: a power cut may take the new order back (a killed process cannot); the
  // close's synced commit makes it durable with its lines.
  return store.in_transaction(
      [&](SQLite::Database& tx) -> Result<records::OrderEntity> {
        const database::Conn conn(tx);
        // The row as stored: queued and answered as read back, nothing read again. A failure
        // rolls the whole creation back, so the change record takes no savepoint of its own. The
        // id was made above: no line names it and no change record is pending for it.
        auto row = DORVANT_TRY(repo::insert_new_order(conn, order));
        DORVANT_TRY(
            sync::enqueue_new_row_text_in_transaction(tx, "orders", id, sync::kUpsert, sync::order_row_text(row), 0));
        return repo::new_order_from_row(conn, std::move(row));
      },
      database::Durability::Deferred);
}

}  // namespace dorvant::usecases
