#pragma once
// Card top-ups: the `card_topups` rows (never changed or soft-deleted once written).
//
//   DORVANT_TRY(insert_card_topup(tx, topup));   // inside the top-up's write transaction
//   auto list = DORVANT_TRY(find_card_topups(conn, card_id));   // newest first

#include <string_view>
#include <vector>

#include "records/client_records.hpp"
#include "entity/card_topups.hpp"
#include "shared/types/app_error.hpp"

namespace SQLite {
class Database;
}

namespace dorvant::database {
class Conn;
}

namespace dorvant::repositories {

using CardTopupRow = entity::card_topups::Model;

// The change-tracking row of a top-up: every column set (`id` left unset when absent).
entity::card_topups::ActiveModel topup_to_active_model(const records::CardTopupEntity& topup);
records::CardTopupEntity topup_from_model(CardTopupRow row);

// Inserts the row and reads it back.
[[nodiscard]] types::Result<CardTopupRow> insert_card_topup(SQLite::Database& tx,
                                                            const records::CardTopupEntity& topup);

// The top-ups of one card (the card itself not consulted), newest `created_at` first.
[[nodiscard]] types::Result<std::vector<records::CardTopupEntity>> find_card_topups(const database::Conn& conn,
                                                                                    std::string_view card_id);

}  // namespace dorvant::repositories
