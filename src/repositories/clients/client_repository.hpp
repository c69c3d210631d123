#pragma once
// Clients: `clients` rows to and from `ClientEntity`, the paged list, the save with its change
// record, soft deletion and restoration, the administrator's reads and the client report.
//
// Passwords. A client's password is a secret: the row holds it sealed with the keystore key
// ("b64(nonce):b64(ciphertext+tag)"), and so do its change records; a value stored before
// sealing (plain text) still reads. It is opened only where the central server must receive it,
// in the PUSH message the sync builds (through the codec the station installs at start-up, see
// sync/client_passwords.hpp), and nowhere else: records write it as null and their debug forms
// mask it. A client received from the server is sealed again before it is stored.
//
//   sync::install_client_password_codec(client_password_codec(key));   // start-up
//   auto page  = DORVANT_TRY(find_clients_page(conn, request));       // live rows, one page
//   auto saved = DORVANT_TRY(save_client(tx, dto, stamp, key));         // row + change record
//   auto open  = open_client_password(key, row.password);              // for the central server

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "records/client_records.hpp"
#include "records/filters.hpp"
#include "records/report_records.hpp"
#include "entity/clients.hpp"
#include "database/data_store.hpp"
#include "shared/types/app_error.hpp"
#include "sync/change_record.hpp"

namespace SQLite {
class Database;
}

namespace dorvant::database {
class Conn;
}

namespace dorvant::sync {
struct ClientPasswordCodec;
}

namespace dorvant::repositories {

using ClientRow = entity::clients::Model;

// DBDataNotFound("client_not_found").
types::AppError err_client_not_found();

// The variant a stored text names, case and all; otherwise
// Database("Invalid ClientType: <text>").
types::Result<records::ClientType> parse_client_type(std::string_view text);

// A row as a record, `cards` absent. A `client_type` text that names no variant reads as
// Physical (rows received from elsewhere); the password is carried as stored and never written.
records::ClientEntity client_from_model(ClientRow row);

// ---- passwords ----

// The sealed form of a password; an empty password stays empty.
std::string seal_client_password(const database::KeystoreKey& key, std::string_view clear);
// The stored password in clear: a sealed value opened, a plain one as it is; empty when it is
// sealed under a key this station no longer has.
std::string open_client_password(const database::KeystoreKey& key, std::string_view stored);
// The two above under this key, as the sync's conversions of client passwords.
sync::ClientPasswordCodec client_password_codec(const database::KeystoreKey& key);

// ---- reads ----

// One live client; with `with_cards` its live cards (each with the client attached), an empty
// list when it has none. "client_not_found" for a missing or soft-deleted one.
[[nodiscard]] types::Result<records::ClientEntity> find_client_by_id(const database::Conn& conn, std::string_view id,
                                                                     bool with_cards);

// One page of live clients under the filters, sorted by one column, and the number of matching
// rows over all pages. `Password` is no sort column (Validation "sort_field_not_allowed"). The
// `tax_code` filter "not_null" keeps clients with a tax code, "is_null" those without one.
[[nodiscard]] types::Result<records::PagedResponse<records::ClientEntity>> find_clients_page(
    const database::Conn& conn, const records::ClientTableRequest& request);

// Every row, soft-deleted ones included, in the database's order.
[[nodiscard]] types::Result<std::vector<records::ClientEntity>> find_all_clients(const database::Conn& conn);

// The rows with these ids (soft-deleted included), by id; ids without a row are missing.
[[nodiscard]] types::Result<std::vector<ClientRow>> find_client_rows(const database::Conn& conn,
                                                                     const std::vector<std::string>& ids);

// True when a client row other than `except_id`, soft-deleted ones included (the login stays
// theirs), holds the login.
[[nodiscard]] types::Result<bool> client_login_taken(const database::Conn& conn, std::string_view login,
                                                     const std::optional<std::string>& except_id);

// The live client that holds the live contract of a live contract car, if any.
[[nodiscard]] types::Result<std::optional<std::string>> find_contract_car_client_id(const database::Conn& conn,
                                                                                    std::string_view contract_car_id);

// Sales, returns, payments and debt of every live client with moved orders between the two
// texts (inclusive, compared with the stored `d_move` text); largest debt first, then by name
// in byte order.
[[nodiscard]] types::Result<std::vector<records::ClientReportRow>> client_report(const database::Conn& conn,
                                                                                 std::string_view date_from,
                                                                                 std::string_view date_to);

// ---- writes (each on an open transaction, with its change record) ----

// Inserts a client (`dto.id` absent: a new UUID, version 1) or rewrites the stored one (version
// + 1, `created_at` kept, `deleted_at` cleared), with this device's id. The password is sealed;
// an absent or empty one keeps the stored password (a new client gets an empty one). An id no
// row has is a database error and writes nothing; the use case refuses a login another row
// holds before it writes (`client_login_taken`).
[[nodiscard]] types::Result<ClientRow> save_client(SQLite::Database& tx, const records::ClientDTO& dto,
                                                   const sync::ChangeStamp& stamp, const database::KeystoreKey& key);

// Marks a live client deleted (`deleted_at` = `updated_at` = now, version + 1, the stored device
// id kept; change record version 0); "client_not_found" for a missing or deleted one.
[[nodiscard]] types::Result<ClientRow> soft_delete_client(SQLite::Database& tx, std::string_view id,
                                                          std::string_view now, const database::KeystoreKey& key);

// Clears the deletion mark of any stored client, deleted or not (version + 1).
[[nodiscard]] types::Result<ClientRow> restore_client(SQLite::Database& tx, std::string_view id, std::string_view now,
                                                      const database::KeystoreKey& key);

// Removes the row for good (cards, contracts and orders keep its id); rows removed. Queues nothing.
[[nodiscard]] types::Result<std::int64_t> delete_client_permanently(const database::Conn& conn, std::string_view id);

}  // namespace dorvant::repositories
