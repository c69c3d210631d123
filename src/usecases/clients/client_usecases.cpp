/*
 * Carries the client commands to the client repository and back. Reads borrow a connection through
 * store.acquire() and hold the lease until the query has answered; writes hand a lambda to
 * store.in_transaction, so a failure inside it comes back as the command's error. Saving, soft
 * deletion and restoration first fetch the sealing key, and without one they stop before a
 * transaction begins. The rows that saving and restoration return become records only after the
 * transaction has ended.
 */
#include "usecases/clients/client_usecases.hpp"
#include "shared/logging/console.hpp"

#include <SQLiteCpp/Database.h>

#include <cstdio>
#include <string>

#include "database/statement_exec.hpp"
#include "repositories/clients/client_errors.hpp"
#include "repositories/clients/client_repository.hpp"
#include "repositories/settings/settings_errors.hpp"

namespace dorvant::usecases {

namespace repo = repositories;
using records::ClientEntity;
template <class T>
using Result = types::Result<T>;

namespace {

// Turns an absent keystore key into an error, so that callers can use DORVANT_TRY and hold a plain
// key afterwards.
Result<database::KeystoreKey> sealing_key(const database::DataStore& store) {
  if (!store.keystore_key()) return std::unexpected(types::AppError::General(error_codes::kKeystoreNotLoaded));
  return *store.keystore_key();
}

}  // namespace

Result<records::PagedResponse<ClientEntity>> get_clients(const database::DataStore& store,
                                                         const records::ClientTableRequest& request) {
  // The lease stays a named local because the connection wrapper is built from lease.db(): it has
  // to outlast the query.
  auto lease = DORVANT_TRY(store.acquire());
  return repo::find_clients_page(database::Conn(lease.db()), request);
}

Result<ClientEntity> get_client_by_id(const database::DataStore& store, std::string_view id, bool include_nested) {
  auto lease = DORVANT_TRY(store.acquire());
  return repo::find_client_by_id(database::Conn(lease.db()), id, include_nested);
}

Result<ClientEntity> save_client(const database::DataStore& store, const records::ClientDTO& dto,
                                 const sync::ChangeStamp& stamp) {
  const auto key = DORVANT_TRY(sealing_key(store));
  // The login check and the write share one transaction, so no other writer can take the login
  // between them. Passing dto.id lets a client keep its own login on an edit.
  auto row = DORVANT_TRY(store.in_transaction([&](SQLite::Database& tx) -> Result<repo::ClientRow> {
    // Logins are unique over every client row; another's is refused in words, not by the write.
    if (DORVANT_TRY(repo::client_login_taken(database::Conn(tx), dto.login, dto.id)))
      return std::unexpected(types::AppError::Validation(error_codes::kClientLoginExists));
    return repo::save_client(tx, dto, stamp, key);
  }));
  return repo::client_from_model(std::move(row));
}

Result<std::uint64_t> delete_client(const database::DataStore& store, std::string_view id, const types::UtcTime& now) {
  const auto key = DORVANT_TRY(sealing_key(store));
  // A missing or already deleted client leaves here as an error, so the count returned below can
  // be a fixed 1.
  DORVANT_TRY(store.in_transaction(
      [&](SQLite::Database& tx) { return repo::soft_delete_client(tx, id, database::datetime_to_text(now), key); }));
  return 1;
}

Result<ClientEntity> restore_client(const database::DataStore& store, std::string_view id, const types::UtcTime& now) {
  const auto key = DORVANT_TRY(sealing_key(store));
  auto row = DORVANT_TRY(store.in_transaction(
      [&](SQLite::Database& tx) { return repo::restore_client(tx, id, database::datetime_to_text(now), key); }));
  return repo::client_from_model(std::move(row));
}

Result<std::vector<ClientEntity>> get_all_clients(const database::DataStore& store) {
  auto lease = DORVANT_TRY(store.acquire());
  auto out = DORVANT_TRY(repo::find_all_clients(database::Conn(lease.db())));
  const std::string line = "Found " + std::to_string(out.size()) + " clients (including deleted)";
  logging::print_out(line);
  return out;
}

Result<std::uint64_t> delete_client_permanent(const database::DataStore& store, std::string_view id) {
  // No sealing key is asked for, so an unloaded keystore does not stop this deletion here, unlike
  // delete_client.
  const auto removed = DORVANT_TRY(store.in_transaction(
      [&](SQLite::Database& tx) { return repo::delete_client_permanently(database::Conn(tx), id); }));
  return static_cast<std::uint64_t>(removed);
}

Result<std::vector<records::ClientReportRow>> get_client_report(const database::DataStore& store,
                                                                const records::ClientReportFilter& filter) {
  auto lease = DORVANT_TRY(store.acquire());
  return repo::client_report(database::Conn(lease.db()), filter.dateFrom, filter.dateTo);
}

}  // namespace dorvant::usecases
