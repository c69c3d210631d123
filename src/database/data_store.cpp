#include "database/data_store.hpp"

namespace dorvant::database {

using types::AppError;

DataStore::DataStore(std::shared_ptr<ConnectionPool> db, std::optional<KeystoreKey> keystore_key)
    : db_(std::move(db)), keystore_key_(keystore_key) {}

types::Result<std::shared_ptr<ConnectionPool>> DataStore::connection() const {
  if (!db_) return std::unexpected(AppError::DBConnection());
  return db_;
}

types::Result<PooledConnection> DataStore::acquire() const {
  if (!db_) return std::unexpected(AppError::DBConnection());
  return db_->acquire();
}

types::Result<Transaction> DataStore::begin(Durability durability) const {
  if (!db_) return std::unexpected(AppError::DBConnection());
  auto lease = DORVANT_TRY(durability == Durability::Deferred ? db_->acquire_for_deferred() : db_->acquire());
  return Transaction::begin(std::move(lease), durability);
}

}  // namespace dorvant::database
