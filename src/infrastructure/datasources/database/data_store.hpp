#pragma once
// The database handle handed to every repository: the connection pool and the keystore key.
// Immutable after construction; shared through std::shared_ptr without a lock.

#include <array>
#include <cstdint>
#include <memory>
#include <optional>

#include "infrastructure/datasources/database/connection_pool.hpp"
#include "infrastructure/datasources/database/transaction.hpp"
#include "shared/types/app_error.hpp"

namespace dorvant::database {

using KeystoreKey = std::array<std::uint8_t, 32>;

class DataStore {
 public:
  DataStore(std::shared_ptr<ConnectionPool> db, std::optional<KeystoreKey> keystore_key);

  // The pool; DBConnection when the store has none.
  [[nodiscard]] types::Result<std::shared_ptr<ConnectionPool>> connection() const;
  // Borrows one connection for a few statements.
  [[nodiscard]] types::Result<PooledConnection> acquire() const;
  // Starts a write transaction on one pinned connection.
  [[nodiscard]] types::Result<Transaction> begin() const;

  const std::optional<KeystoreKey>& keystore_key() const { return keystore_key_; }

 private:
  std::shared_ptr<ConnectionPool> db_;
  std::optional<KeystoreKey> keystore_key_;
};

}  // namespace dorvant::database
