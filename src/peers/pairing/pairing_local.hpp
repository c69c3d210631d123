#pragma once
// What pairing and the factory reset do to the local data.
//
//   apply_pairing    after a pairing request: forget the previous server, then wipe and reseed
//                    (one transaction: a failure leaves the old data) or merge under the new
//                    identity; never fails, every failure is a warning line.
//   factory_reset    wipe, forget the server in the configuration, reseed: one transaction.
//
// A wipe names in the log the changes it drops unsent ("… drops 3 changes not yet sent: marks 2,
// users 1"). A wipe the server orders at pairing first runs the caller's `before_wipe`, which lets a
// connected engine push what is queued and then stops it (the pairing commands).
//
// The reseed gives the two default users passwords as the first start does: from the
// installation settings (DORVANT_ADMIN_PASSWORD, DORVANT_OPERATOR_PASSWORD), else generated and
// written, once the transaction has committed, to initial-passwords.txt beside the database.
// Never an empty or fixed password.

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "database/data_store.hpp"
#include "shared/types/app_error.hpp"
#include "shared/types/clock.hpp"
#include "sync/device_settings.hpp"
#include "sync/pairing.hpp"

namespace SQLite {
class Database;
}

namespace dorvant::pairing {

// The stored password hashes of the two seeded users.
struct SeedUserHashes {
  std::string admin;
  std::string operator_user;
};

// The device id under which a reset reseeds when the configuration holds none.
inline constexpr std::string_view kDefaultSeedDeviceId = "device-default-001";

// Inserts the default rows (users with role links, units, marks, groups, four petrol products,
// one camera), every id a new UUIDv4, every row owned by `device_id`. Queues no change.
[[nodiscard]] types::Result<void> restore_default_seed(SQLite::Database& db, std::string_view device_id,
                                                       const SeedUserHashes& hashes);

// Whether the till holds data of its business: an order, a shift, or a product other than the
// default ones the seed makes (matched by name, short name, article and bar code).
[[nodiscard]] types::Result<bool> holds_business_data(SQLite::Database& db);

struct PairingTarget {
  std::string new_device_id;
  std::string company_id;
  std::string label;  // names the pairing route in the log lines
  std::optional<std::string> previous_device_id;
  sync::PairingMode mode = sync::PairingMode::Merge;
  // Wipe only: runs before anything is wiped (null: nothing to do).
  std::function<void()> before_wipe;
};

void apply_pairing(const database::DataStore& store, const PairingTarget& target,
                   const types::Clock& clock = types::SystemClock::instance());

// `settings` is told that the configuration row changed.
[[nodiscard]] types::Result<void> factory_reset(const database::DataStore& store, const sync::DeviceSettings& settings);

// Before an unpair (or a wipe): gives a running engine at most 30 pauses of 500 ms to push what is
// queued. `pending` counts the queue (a failed count is 0), `force` asks the engine to push now,
// `pause` waits; `route` and `before` name the step in the log lines ("🔄 Unpair: flushing 3
// pending changes before unpair"). True when the queue drained.
struct UnpairFlush {
  std::function<std::uint64_t()> pending;
  std::function<void()> force;
  std::function<void(std::chrono::milliseconds)> pause;
  std::string_view route = "Unpair";
  std::string_view before = "unpair";
};
bool flush_before_unpair(const UnpairFlush& flush);

}  // namespace dorvant::pairing
