#pragma once
// What a command does with a synchronised row it changes, inside its own transaction: stamp the
// row, write it, serialise it as the transaction now sees it and queue its "upsert" change. Any
// failure comes back to the command, whose rollback then leaves neither the row nor the change.
//
//   return store.in_transaction([&](SQLite::Database& tx) {
//     return sync::save_and_queue_change(tx, "marks", std::move(form), stamp, sync::kSoftDeletion);
//   });
//
// Each command says what its write does to the row's `version` and `updated_at`, and which
// version its change record carries (the central server reads that number):
//
//   rule                  row `version`   `updated_at`   change record version
//   kSave                 stored + 1      now            the row's stored version
//   kSoftDeletion         stored + 1      now            0
//   kRestoration          stored + 1      now            the row's stored version
//   kKeepVersion          unchanged       now            the row's stored version
//   kKeepVersionAndTime   unchanged       unchanged      the row's stored version
//
// A new row starts at version 1 (unless the form sets one) whatever the rule. A permanent
// deletion queues no change record and does not come here.

#include <cstdint>
#include <string>
#include <optional>
#include <string_view>

#include "entity/crud.hpp"
#include "entity/orders.hpp"
#include "shared/types/app_error.hpp"

namespace SQLite {
class Database;
}

namespace dorvant::sync {

// What a write does to the row's bookkeeping columns and to its change record.
struct ChangeRule {
  enum class RowVersion { Raise, Keep };
  enum class RecordVersion { Stored, Zero };
  RowVersion row_version = RowVersion::Raise;
  bool stamp_updated_at = true;
  RecordVersion record_version = RecordVersion::Stored;
};

inline constexpr ChangeRule kSave{};
inline constexpr ChangeRule kSoftDeletion{ChangeRule::RowVersion::Raise, true, ChangeRule::RecordVersion::Zero};
inline constexpr ChangeRule kRestoration{};
inline constexpr ChangeRule kKeepVersion{ChangeRule::RowVersion::Keep, true, ChangeRule::RecordVersion::Stored};
inline constexpr ChangeRule kKeepVersionAndTime{ChangeRule::RowVersion::Keep, false, ChangeRule::RecordVersion::Stored};

// The version a change record carries for a row stored with `stored_version`.
constexpr std::int64_t change_record_version(const ChangeRule& rule, std::int64_t stored_version) {
  return rule.record_version == ChangeRule::RecordVersion::Zero ? 0 : stored_version;
}

// Who changes the row, and when (the row stamp text, "2026-03-01T08:15:00.250+00:00").
struct ChangeStamp {
  std::string device_id;
  std::string now;
};

// Serialises the row (by entity type and id, as `db` sees it) and queues its "upsert" change with
// this version. No row: nothing is queued.
[[nodiscard]] types::Result<void> queue_row_change(SQLite::Database& db, std::string_view entity_type,
                                                   std::string_view entity_id, std::int64_t version);

// Queues the row as `db` now holds it, with the version it stores (none when the row has no
// `version`): for a write that changes a synchronised row's columns in place (a card's balance,
// an order's totals or comment) and leaves its version as it is. No row: nothing is queued.
[[nodiscard]] types::Result<void> queue_row_as_stored(SQLite::Database& db, std::string_view entity_type,
                                                      std::string_view entity_id);

// The same for a row its writer has just read and serialised (`data`, its version in it), in a
// transaction the writer rolls back whole on any failure: the change record takes no savepoint of
// its own.
[[nodiscard]] types::Result<void> queue_row_in_transaction(SQLite::Database& db, std::string_view entity_type,
                                                           std::string_view entity_id, const types::Json& data);

// The same for an `orders` row its writer holds as stored, its data written straight as text.
[[nodiscard]] types::Result<void> queue_order_row_in_transaction(SQLite::Database& db,
                                                                 const entity::orders::Model& row);

// Stamps the row changed now (`updated_at` = `now`, `version` + 1) and queues it as the store
// then holds it, with that version: for a row that changed without a command (a reference
// re-pointed by a remap, a row a migration left to send). False when no row has the id.
[[nodiscard]] types::Result<bool> touch_and_queue_row(SQLite::Database& db, std::string_view entity_type,
                                                      std::string_view entity_id, std::string_view now);

namespace detail {

[[nodiscard]] types::Result<void> check_entity_table(std::string_view entity_type, std::string_view table);

template <class E>
void stamp(entity::ActiveModel<E>& row, const ChangeStamp& s, const std::optional<typename E::Model>& stored,
           const ChangeRule& rule) {
  using C = typename E::Column;
  using entity::SlotState;
  if constexpr (requires { C::device_id; }) row.template put<C::device_id>(s.device_id);
  if constexpr (requires { C::updated_at; }) {
    if (!stored || rule.stamp_updated_at) {
      row.template put<C::updated_at>(s.now);
    } else {
      row.template put<C::updated_at>(stored->updated_at);
    }
  }
  if constexpr (requires { C::version; }) {
    if (stored) {
      const bool raise = rule.row_version == ChangeRule::RowVersion::Raise;
      row.template put<C::version>(raise ? stored->version + 1 : stored->version);
    } else if (row.state(C::version) == SlotState::NotSet) {
      row.template put<C::version>(1);
    }
  }
  if constexpr (requires { C::created_at; }) {
    if (!stored && row.state(C::created_at) == SlotState::NotSet) row.template put<C::created_at>(s.now);
  }
}

}  // namespace detail

// Nothing to do between the write and the serialisation.
struct NoFollowUp {
  template <class Row>
  types::Result<void> operator()(const Row&) const {
    return {};
  }
};

// Stamps and saves a row, runs `follow_up` on the row as stored, then serialises the row and
// queues its change, all on `tx`:
//  - a row whose key is stored is updated; `version` and `updated_at` follow the rule;
//  - otherwise it is inserted: `version` 1 and `created_at` now, unless the form sets them;
//  - `device_id` becomes the stamp's device where the table has that column.
// `follow_up` writes what the change record must already show (a user's role links). Returns
// the row as stored.
template <entity::EntityType E, class FollowUp = NoFollowUp>
[[nodiscard]] types::Result<typename E::Model> save_and_queue_change(SQLite::Database& tx, std::string_view entity_type,
                                                                     entity::ActiveModel<E> row,
                                                                     const ChangeStamp& stamp,
                                                                     const ChangeRule& rule = kSave,
                                                                     FollowUp&& follow_up = FollowUp{}) {
  DORVANT_TRY(detail::check_entity_table(entity_type, E::name));
  const database::Conn conn(tx);
  const auto key = row.key_value();
  if (!key) return std::unexpected(types::AppError::Database("the row to save has no key"));
  auto stored = entity::find_by_key<E>(conn, *key);
  if (!stored) return std::unexpected(database::to_app_error(stored.error()));
  detail::stamp<E>(row, stamp, *stored, rule);
  if (*stored) {
    if (auto done = entity::update(conn, row); !done) return std::unexpected(database::to_app_error(done.error()));
  } else {
    if (auto done = entity::insert(conn, row); !done) return std::unexpected(database::to_app_error(done.error()));
  }
  auto saved = entity::find_by_key<E>(conn, *key);
  if (!saved) return std::unexpected(database::to_app_error(saved.error()));
  if (!*saved) return std::unexpected(database::to_app_error(database::inserted_item_not_found_error()));
  DORVANT_TRY(follow_up(**saved));
  DORVANT_TRY(queue_row_change(tx, entity_type, (*saved)->id, change_record_version(rule, (*saved)->version)));
  return std::move(**saved);
}

}  // namespace dorvant::sync
