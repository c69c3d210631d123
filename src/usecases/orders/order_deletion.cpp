#include "usecases/orders/order_deletion.hpp"

#include <SQLiteCpp/Database.h>

#include "usecases/orders/active_order_list.hpp"
#include "usecases/orders/order_store_deletion.hpp"
#include "usecases/orders/order_sync.hpp"
#include "usecases/orders/order_write_lock.hpp"
#include "repositories/orders/order_repository.hpp"
#include "shared/logging/console.hpp"
#include "usecases/usecases_log.hpp"

namespace dorvant::usecases {

template <class T>
using Result = types::Result<T>;

Result<std::uint64_t> soft_delete_order(const database::DataStore& store, station::ActiveOrders& active,
                                        const std::string& order_id, const repositories::HoldTargets& targets,
                                        const ProductBalance& balance, const OrderHooks& hooks,
                                        const types::UtcTime& now) {
  const auto lock = lock_order_writes(order_id);
  const auto order = DORVANT_TRY(repositories::find_order_by_id(store, order_id, now));
  if (auto removed = delete_order_record(store, order, targets, balance, now); !removed) {
    logging::print_line(logging::Console::Err, "delete order usecase: " + types::fmt_app_error(removed.error()));
    return std::unexpected(removed.error());
  }
  remove_active_order(active, order_id);
  run_order_hook("on_deleted", hooks.on_deleted, store, order_id);
  return 1;
}

}  // namespace dorvant::usecases
