#pragma once
// The card commands' rules: the card lists and one card, the save and the removal, the top-up
// and the look-up of a card by the identifier its tag carries.
//
// A top-up checks the card, moves its balance and writes its `card_topups` row in one write
// transaction (BEGIN IMMEDIATE): concurrent top-ups and holds of one card all land, and a
// refused top-up leaves no row behind.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "records/client_records.hpp"
#include "database/data_store.hpp"
#include "shared/types/app_error.hpp"
#include "shared/types/time.hpp"
#include "sync/change_record.hpp"

namespace dorvant::usecases {

// Live cards, each with its client.
types::Result<std::vector<records::CardEntity>> get_cards(const database::DataStore& store);
types::Result<std::vector<records::CardEntity>> get_cards_by_client_id(const database::DataStore& store,
                                                                       std::string_view client_id);
// Live cards of a contract car, without clients.
types::Result<std::vector<records::CardEntity>> get_cards_by_contract_car_id(const database::DataStore& store,
                                                                             std::string_view contract_car_id);
// Top-ups of one card, newest first.
types::Result<std::vector<records::CardTopupEntity>> get_card_topups(const database::DataStore& store,
                                                                     std::string_view card_id);
// One card, deleted or not, without client; "card_not_found".
types::Result<records::CardEntity> get_card_by_id(const database::DataStore& store, std::string_view id);

// Creates or rewrites a card (never its balance or reserved amount); the stored card.
types::Result<records::CardEntity> save_card(const database::DataStore& store, const records::CardEntity& card,
                                             const sync::ChangeStamp& stamp);

// Removes the card for good; the number removed (0 or 1).
types::Result<std::uint64_t> delete_card(const database::DataStore& store, std::string_view id);

// Who tops up, from which device and when.
struct TopupAuthor {
  std::optional<std::string> username;
  std::string device_id;
  types::UtcTime now;
};

// Adds a positive amount to a card and records the top-up; the card after it. Validation
// "topup_amount_must_be_positive", "card_not_found", "insufficient_card_balance" or
// "invalid_card_reserved" write nothing.
types::Result<records::CardEntity> topup_card(const database::DataStore& store, const records::TopupCardDTO& dto,
                                              const TopupAuthor& author);

// The live card with this hardware id, checked at `now`: DBDataNotFound "card_not_found_by_hw_id",
// Validation "card_blocked", "card_expired" or "card_not_yet_active". A card without client
// that belongs to a contract car gets the contract's client.
types::Result<records::CardEntity> lookup_card_by_hw_id(const database::DataStore& store, std::string_view hw_id,
                                                        const types::UtcTime& now);

}  // namespace dorvant::usecases
