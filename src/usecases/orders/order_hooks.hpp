#pragma once
// What other parts of the station do when an order is posted (closed), deleted or changed: the
// accounting integration fills these in at start-up; until then they do nothing.
//
//   order_hooks().set(OrderHooks{.on_posted = post_document, ...});
//   run_order_hook("on_posted", hooks.on_posted, store, order_id);   // never fails the caller
//
// A hook's failure never fails the order operation that ran it: it is logged at warning level as
// "integration: <hook> <order id>: <error>".

#include <functional>
#include <mutex>
#include <string>
#include <string_view>

#include "database/data_store.hpp"
#include "shared/types/app_error.hpp"

namespace dorvant::usecases {

using OrderHook = std::function<types::Result<void>(const database::DataStore& store, const std::string& order_id)>;

struct OrderHooks {
  OrderHook on_posted;   // an order was closed
  OrderHook on_deleted;  // an order was deleted
  OrderHook on_changed;  // a stored order's comment changed
};

// The hooks of this process (empty ones do nothing).
class OrderHookRegistry {
 public:
  void set(OrderHooks hooks);
  OrderHooks get() const;

 private:
  mutable std::mutex mutex_;
  OrderHooks hooks_;
};

OrderHookRegistry& order_hooks();

// Runs the hook when there is one; its failure is logged and swallowed.
void run_order_hook(std::string_view name, const OrderHook& hook, const database::DataStore& store,
                    const std::string& order_id);

}  // namespace dorvant::usecases
