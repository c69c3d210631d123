#pragma once
// The client commands' rules: the paged list, one client (with its cards), the save, soft
// deletion, restoration, the administrator's full list and permanent deletion, and the client
// report. Every write runs in one transaction with its change record; passwords are sealed with
// the store's keystore key (client_repository.hpp) and never leave in a reply.

#include <cstdint>
#include <string_view>
#include <vector>

#include "records/client_records.hpp"
#include "records/filters.hpp"
#include "records/report_records.hpp"
#include "database/data_store.hpp"
#include "shared/types/app_error.hpp"
#include "shared/types/time.hpp"
#include "sync/change_record.hpp"

namespace dorvant::usecases {

// One page of the live clients; sorting by Password is refused ("sort_field_not_allowed").
types::Result<records::PagedResponse<records::ClientEntity>> get_clients(const database::DataStore& store,
                                                                         const records::ClientTableRequest& request);

// A live client, with its live cards when asked; "client_not_found".
types::Result<records::ClientEntity> get_client_by_id(const database::DataStore& store, std::string_view id,
                                                      bool include_nested);

// Creates or rewrites a client (an empty password keeps the stored one); the stored
// client, `cards` absent. General "keystore_not_loaded" when the store has no key to seal with.
types::Result<records::ClientEntity> save_client(const database::DataStore& store, const records::ClientDTO& dto,
                                                 const sync::ChangeStamp& stamp);

// Soft deletion of a live client; 1. "client_not_found" for a missing or deleted one.
types::Result<std::uint64_t> delete_client(const database::DataStore& store, std::string_view id,
                                           const types::UtcTime& now);

// Clears the deletion mark (also of a live client); the client.
types::Result<records::ClientEntity> restore_client(const database::DataStore& store, std::string_view id,
                                                    const types::UtcTime& now);

// Every client, deleted ones included; prints "Found <n> clients (including deleted)".
types::Result<std::vector<records::ClientEntity>> get_all_clients(const database::DataStore& store);

// Removes the row for good; the number removed (0 or 1).
types::Result<std::uint64_t> delete_client_permanent(const database::DataStore& store, std::string_view id);

// Sales, returns, payments and debt per client over the period, largest debt first.
types::Result<std::vector<records::ClientReportRow>> get_client_report(const database::DataStore& store,
                                                                       const records::ClientReportFilter& filter);

}  // namespace dorvant::usecases
