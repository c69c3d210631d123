#pragma once
// Writes to one order run one at a time. A command that changes an order holds the order's lock
// from its first read of the order to the refresh of the till's list, so two writes sent
// together (a double click, a retry, a scanner faster than the answers) end exactly as the same
// two sent one after the other. Writes to different orders do not wait for each other.
//
//   const auto lock = lock_order_writes(dto.order_id);   // before any read of the order
//
// The lock is re-entrant on one thread: a use case that takes it inside a command already
// holding it goes straight on. It is never taken inside a database transaction (the
// transaction's write lock is always the second of the two), so the two cannot deadlock.

#include <memory>
#include <mutex>
#include <string>
#include <string_view>

namespace dorvant::usecases {

class OrderWriteLock {
 public:
  OrderWriteLock(OrderWriteLock&& other) noexcept;
  OrderWriteLock& operator=(OrderWriteLock&&) = delete;
  OrderWriteLock(const OrderWriteLock&) = delete;
  OrderWriteLock& operator=(const OrderWriteLock&) = delete;
  ~OrderWriteLock();

 private:
  friend OrderWriteLock lock_order_writes(std::string_view order_id);
  OrderWriteLock(std::string order_id, std::shared_ptr<std::mutex> mutex);

  std::string order_id_;
  std::shared_ptr<std::mutex> mutex_;  // empty when this thread already held the order's lock
};

// Waits until no other thread writes to the order, then holds its lock until the result ends.
[[nodiscard]] OrderWriteLock lock_order_writes(std::string_view order_id);

}  // namespace dorvant::usecases
