/*
 * Serialises writes per order with a registry of mutexes keyed by order id and a list, kept per
 * thread, of the orders that thread has locked. The list makes a nested lock on the same thread
 * pass straight through, and the registry holds weak pointers only, so a mutex lives as long as
 * some lock or waiter owns it.
 */
#include "usecases/orders/order_write_lock.hpp"

#include <algorithm>
#include <unordered_map>
#include <vector>

namespace dorvant::usecases {

namespace {

// One mutex per order id for as long as a write to the order holds or waits for it.
class OrderWriteMutexes {
 public:
  std::shared_ptr<std::mutex> of(std::string_view id) {
    const std::lock_guard guard(lock_);
    // Drops ids nobody holds or waits for, so the map does not grow with every order ever written.
    std::erase_if(held_, [](const auto& entry) { return entry.second.expired(); });
    auto& slot = held_[std::string(id)];
    auto mutex = slot.lock();
    if (!mutex) {
      mutex = std::make_shared<std::mutex>();
      slot = mutex;
    }
    return mutex;
  }

 private:
  std::mutex lock_;
  std::unordered_map<std::string, std::weak_ptr<std::mutex>> held_;
};

OrderWriteMutexes& order_write_mutexes() {
  static OrderWriteMutexes mutexes;
  return mutexes;
}

// The orders whose lock this thread holds.
std::vector<std::string>& held_by_this_thread() {
  thread_local std::vector<std::string> held;
  return held;
}

}  // namespace

OrderWriteLock::OrderWriteLock(std::string order_id, std::shared_ptr<std::mutex> mutex)
    : order_id_(std::move(order_id)), mutex_(std::move(mutex)) {}

OrderWriteLock::OrderWriteLock(OrderWriteLock&& other) noexcept
    : order_id_(std::move(other.order_id_)), mutex_(std::move(other.mutex_)) {}

OrderWriteLock::~OrderWriteLock() {
  // Empty for a nested lock and for a moved-from one; only the lock that took the mutex may
  // release it, and on the same thread.
  if (!mutex_) return;
  auto& held = held_by_this_thread();
  if (const auto it = std::ranges::find(held, order_id_); it != held.end()) held.erase(it);
  mutex_->unlock();
}

OrderWriteLock lock_order_writes(std::string_view order_id) {
  auto& held = held_by_this_thread();
  if (std::ranges::find(held, order_id) != held.end()) return OrderWriteLock(std::string(order_id), nullptr);
  auto mutex = order_write_mutexes().of(order_id);
  // The registry's own lock is already released here, so waiting for one order does not hold up
  // the others.
  mutex->lock();
  held.emplace_back(order_id);
  return OrderWriteLock(std::string(order_id), std::move(mutex));
}

}  // namespace dorvant::usecases
