#pragma once
// Pairing of the till with the central server, the parts that do not talk to it: server URL
// normalisation, the reading of the claim answer, and what pairing does to the local data
// (forget the previous server, wipe, or merge under the new identity).
//
// The table-wide steps find their tables in SQLite's catalogue, so tables added later take part
// without change; a table name outside [A-Za-z0-9_] is passed over, and every name is quoted.

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "shared/types/app_error.hpp"
#include "shared/types/clock.hpp"

namespace SQLite {
class Database;
}

namespace dorvant::sync {

// "https://h/api/v1/" → "https://h": trailing "/", then every trailing "/api/v1", then "/" again.
std::string strip_api_v1_suffix(std::string_view url);
// The request URL of an API path: "https://h/api/v1/" and "/auth/login" give
// "https://h/api/v1/auth/login" (the base's ending is dropped, then "/api/v1" put back once).
std::string api_url(std::string_view base_url, std::string_view path);

enum class PairingMode { Merge, Wipe };
// "wipe" in any letter case is Wipe; anything else, or nothing, is Merge.
PairingMode parse_pairing_mode(std::optional<std::string_view> sync_mode);
inline bool claim_wants_wipe(std::optional<std::string_view> sync_mode) {
  return parse_pairing_mode(sync_mode) == PairingMode::Wipe;
}

// The wait a 429 answer asks for: the first whitespace-separated word that is an unsigned
// number (one trailing "s" dropped, a leading "+" allowed), else 10; at least 5 and at most 3600
// seconds, so a server cannot park the poller for ever.
std::chrono::seconds claim_retry_after(std::string_view body);

// Clears the full-upload marker, then every pull cursor (the first failure stops).
[[nodiscard]] types::Result<void> forget_previous_server(SQLite::Database& db);

// Re-owns the rows of the previous device id (every table with `device_id` but the device
// configuration); nothing when the new id is empty or the same. Returns the rows changed.
[[nodiscard]] types::Result<std::uint64_t> rewrite_device_id(SQLite::Database& db, std::string_view previous_id,
                                                             std::string_view new_id);
// Stamps the company on every row of a table with `company_id` that holds none or another one.
[[nodiscard]] types::Result<std::uint64_t> stamp_company_id(SQLite::Database& db, std::string_view company_id);
// Gives every live row of the tables that have both `updated_at` and `deleted_at` (sync
// bookkeeping excluded) one common fresh `updated_at`, so the first upload sends them.
[[nodiscard]] types::Result<std::uint64_t> touch_all_entities(
    SQLite::Database& db, const types::Clock& clock = types::SystemClock::instance());

// Empties every table but the schema bookkeeping, `sqlite_sequence`, the device configuration,
// the roles and the seed-id mapping; the count of tables emptied. All or nothing.
[[nodiscard]] types::Result<std::uint32_t> wipe_local_tables(SQLite::Database& db);

// Merge mode of pairing: forget the previous server, then re-own, stamp and touch the local
// rows. Every step runs whatever the one before did; failures are logged as warnings.
void merge_for_pairing(SQLite::Database& db, std::string_view source, std::optional<std::string_view> previous_id,
                       std::string_view new_id, std::string_view company_id,
                       const types::Clock& clock = types::SystemClock::instance());

}  // namespace dorvant::sync
