#include "usecases/orders/order_hooks.hpp"

#include "usecases/usecases_log.hpp"

namespace dorvant::usecases {

void OrderHookRegistry::set(OrderHooks hooks) {
  std::lock_guard lock(mutex_);
  hooks_ = std::move(hooks);
}

OrderHooks OrderHookRegistry::get() const {
  std::lock_guard lock(mutex_);
  return hooks_;
}

OrderHookRegistry& order_hooks() {
  static OrderHookRegistry registry;
  return registry;
}

void run_order_hook(std::string_view name, const OrderHook& hook, const database::DataStore& store,
                    const std::string& order_id) {
  if (!hook) return;
  auto done = hook(store, order_id);
  if (!done) usecases_logger()->warn("integration: {} {}: {}", name, order_id, types::fmt_app_error(done.error()));
}

}  // namespace dorvant::usecases
