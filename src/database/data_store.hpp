#pragma once
// The database handle handed to every repository: the connection pool and the keystore key.
// Immutable after construction; shared through std::shared_ptr without a lock.

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <utility>

#include "database/connection_pool.hpp"
#include "database/transaction.hpp"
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
  [[nodiscard]] types::Result<Transaction> begin(Durability durability = Durability::Synced) const;

  // Runs `work(db)` in one write transaction and commits when it succeeds; a failure (its own,
  // or of BEGIN or COMMIT) rolls everything back and comes back as the result. `work` takes the
  // pinned connection (SQLite::Database&) and returns a types::Result<T>. A Deferred
  // transaction commits without waiting for the disk (transaction.hpp says when that fits).
  //
  //   return store.in_transaction([&](SQLite::Database& tx) -> types::Result<Row> {
  //     auto row = DORVANT_TRY(repository::write(tx, ...));
  //     DORVANT_TRY(repository::write_more(tx, ...));
  //     return row;
  //   });
  template <class Work>
  auto in_transaction(Work&& work, Durability durability = Durability::Synced) const
      -> decltype(work(std::declval<SQLite::Database&>())) {
    auto tx = DORVANT_TRY(begin(durability));
    auto result = std::forward<Work>(work)(tx.db());
    if (!result) return result;  // the transaction rolls back as it goes out of scope
    DORVANT_TRY(tx.commit());
    return result;
  }

  const std::optional<KeystoreKey>& keystore_key() const { return keystore_key_; }

 private:
  std::shared_ptr<ConnectionPool> db_;
  std::optional<KeystoreKey> keystore_key_;
};

}  // namespace dorvant::database
