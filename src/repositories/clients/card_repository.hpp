#pragma once
// Fuel cards: `cards` rows to and from `CardEntity`, the reads on the road of every card sale
// (by id, by hardware id, by client, with their clients), the card's state, the save with its
// change record, and the one writer of `balance` and `reserved`.
//
// Money on a card moves only through apply_card_balance_delta, inside the caller's write
// transaction (BEGIN IMMEDIATE): the row is read and written under the write lock, so two
// top-ups, or a top-up and a hold, never start from the same stale balance. A save from the
// front end never writes `balance` or `reserved`.
//
//   auto card = DORVANT_TRY(find_card_by_hw_id(conn, "000000FF"));    // live card + client
//   auto row  = DORVANT_TRY(apply_card_balance_delta(tx, id, amount, Decimal()));

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "records/client_records.hpp"
#include "entity/cards.hpp"
#include "shared/types/app_error.hpp"
#include "sync/change_record.hpp"

namespace SQLite {
class Database;
}

namespace dorvant::database {
class Conn;
}

namespace dorvant::repositories {

using CardRow = entity::cards::Model;

// DBDataNotFound("card_not_found").
types::AppError err_card_not_found();

// "Ready", "Pour" or "Blocked" exactly; otherwise Database("Invalid CardState: <text>").
types::Result<records::CardState> parse_card_state(std::string_view text);
std::string_view format_card_state(records::CardState state);

// A row as a record, `client` and `topups` absent; a state text that names none reads as Ready.
records::CardEntity card_from_model(CardRow row);

// The records of these rows, in order, each with its client (soft-deleted clients too) when the
// client row exists; one statement for all clients, none when no card has one. A failed client
// read leaves the cards without clients.
std::vector<records::CardEntity> load_cards_for_clients(const database::Conn& conn, std::vector<CardRow> rows);

// ---- reads ----

// A card by id, soft-deleted or not, without client.
[[nodiscard]] types::Result<records::CardEntity> find_card_by_id(const database::Conn& conn, std::string_view id);
// The first live card whose `hw_id` equals the text exactly, with its client.
[[nodiscard]] types::Result<records::CardEntity> find_card_by_hw_id(const database::Conn& conn, std::string_view hw_id);
// Live cards of one client, each with its client.
[[nodiscard]] types::Result<std::vector<records::CardEntity>> find_cards_by_client_id(const database::Conn& conn,
                                                                                      std::string_view client_id);
// Every live card, each with its client.
[[nodiscard]] types::Result<std::vector<records::CardEntity>> find_live_cards(const database::Conn& conn);
// Live cards of one contract car, without clients.
[[nodiscard]] types::Result<std::vector<records::CardEntity>> find_cards_by_contract_car_id(
    const database::Conn& conn, std::string_view contract_car_id);

// ---- writes ----

// Writes only the card's `state` (version, stamps and change queue untouched); "card_not_found".
[[nodiscard]] types::Result<void> set_card_state(const database::Conn& conn, std::string_view id,
                                                 records::CardState state);

// Inserts a card (`id` absent: a new UUID, version 1, balance and reserved 0) or rewrites the
// stored one (version + 1, `created_at`, `balance` and `reserved` kept), then queues its change.
// `client_id` is the record's, else its client's id; absent, an update keeps the stored client.
// `hw_id`, `contract_car_id` and `deleted_at` are written as sent. An id no row has is a database
// error and writes nothing.
[[nodiscard]] types::Result<CardRow> save_card(SQLite::Database& tx, const records::CardEntity& card,
                                               const sync::ChangeStamp& stamp);

// Removes the row (its limits and top-ups stay); rows removed. Queues nothing.
[[nodiscard]] types::Result<std::int64_t> delete_card(const database::Conn& conn, std::string_view id);

// Adds the two changes to the stored balance and reserved amount and writes only those columns;
// "card_not_found", Validation "insufficient_card_balance" (new balance below 0, tested first)
// or "invalid_card_reserved" (new reserved below 0) write nothing. The card's change record is
// queued with the write (its version as stored). Run it inside the write transaction that also
// records why the money moved.
[[nodiscard]] types::Result<CardRow> apply_card_balance_delta(SQLite::Database& tx, std::string_view id,
                                                              const types::Decimal& balance_change,
                                                              const types::Decimal& reserved_change);

}  // namespace dorvant::repositories
