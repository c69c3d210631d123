/*
 * Reads and changes cards and their top-ups. Most reads borrow a connection and pass on the
 * repository's answer; saving, deleting and topping up run in a transaction, and a saved or
 * topped-up row becomes a card entity after that transaction has ended. The lookup by hw_id does
 * more: it refuses a card that is not usable at the given moment and may fill in the client
 * through the card's fleet car.
 */
#include "usecases/clients/card_usecases.hpp"

#include <SQLiteCpp/Database.h>

#include <utility>

#include "database/statement_exec.hpp"
#include "repositories/clients/card_repository.hpp"
#include "repositories/clients/card_topup_repository.hpp"
#include "repositories/clients/client_errors.hpp"
#include "repositories/clients/client_repository.hpp"
#include "shared/types/ids.hpp"

namespace dorvant::usecases {

namespace repo = repositories;
using records::CardEntity;
template <class T>
using Result = types::Result<T>;

Result<std::vector<CardEntity>> get_cards(const database::DataStore& store) {
  // The lease stays a named local so that the connection is held until the query has finished; the
  // other reads follow the same pattern.
  auto lease = DORVANT_TRY(store.acquire());
  return repo::find_live_cards(database::Conn(lease.db()));
}

Result<std::vector<CardEntity>> get_cards_by_client_id(const database::DataStore& store, std::string_view client_id) {
  auto lease = DORVANT_TRY(store.acquire());
  return repo::find_cards_by_client_id(database::Conn(lease.db()), client_id);
}

Result<std::vector<CardEntity>> get_cards_by_contract_car_id(const database::DataStore& store,
                                                             std::string_view contract_car_id) {
  auto lease = DORVANT_TRY(store.acquire());
  return repo::find_cards_by_contract_car_id(database::Conn(lease.db()), contract_car_id);
}

Result<std::vector<records::CardTopupEntity>> get_card_topups(const database::DataStore& store,
                                                              std::string_view card_id) {
  auto lease = DORVANT_TRY(store.acquire());
  return repo::find_card_topups(database::Conn(lease.db()), card_id);
}

Result<CardEntity> get_card_by_id(const database::DataStore& store, std::string_view id) {
  auto lease = DORVANT_TRY(store.acquire());
  return repo::find_card_by_id(database::Conn(lease.db()), id);
}

Result<CardEntity> save_card(const database::DataStore& store, const CardEntity& card, const sync::ChangeStamp& stamp) {
  auto row = DORVANT_TRY(store.in_transaction([&](SQLite::Database& tx) { return repo::save_card(tx, card, stamp); }));
  return repo::card_from_model(std::move(row));
}

Result<std::uint64_t> delete_card(const database::DataStore& store, std::string_view id) {
  const auto removed = DORVANT_TRY(
      store.in_transaction([&](SQLite::Database& tx) { return repo::delete_card(database::Conn(tx), id); }));
  return static_cast<std::uint64_t>(removed);
}

Result<CardEntity> topup_card(const database::DataStore& store, const records::TopupCardDTO& dto,
                              const TopupAuthor& author) {
  // Tested before anything is written: 0 and -5 are refused, 0.01 passes. A top-up can therefore
  // not lower a balance.
  if (dto.amount.signum() <= 0)
    return std::unexpected(types::AppError::Validation(error_codes::kTopupAmountMustBePositive));
  records::CardTopupEntity topup;
  topup.id = types::uuid_v4();
  topup.card_id = dto.card_id;
  topup.amount = dto.amount;
  topup.comment = dto.comment;
  topup.created_by = author.username;
  topup.device_id = author.device_id;
  topup.created_at = database::datetime_to_text(author.now);
  topup.version = 1;
  // The balance change and the top-up row share one transaction so that they are stored together.
  // The balance goes first: if it fails, the lambda ends before a top-up row is inserted.
  auto row = DORVANT_TRY(store.in_transaction([&](SQLite::Database& tx) -> Result<repo::CardRow> {
    auto card = DORVANT_TRY(repo::apply_card_balance_delta(tx, dto.card_id, dto.amount, types::Decimal()));
    DORVANT_TRY(repo::insert_card_topup(tx, topup));
    return card;
  }));
  return repo::card_from_model(std::move(row));
}

Result<CardEntity> lookup_card_by_hw_id(const database::DataStore& store, std::string_view hw_id,
                                        const types::UtcTime& now) {
  // The underlying error is not passed on here: a failed acquire and a failed search both answer
  // DBDataNotFound with the same code.
  auto lease = store.acquire();
  if (!lease) return std::unexpected(types::AppError::DBDataNotFound(error_codes::kCardNotFoundByHwId));
  const database::Conn conn(lease->db());
  auto found = repo::find_card_by_hw_id(conn, hw_id);
  if (!found) return std::unexpected(types::AppError::DBDataNotFound(error_codes::kCardNotFoundByHwId));
  auto card = std::move(*found);
  // The order of the checks decides the answer: a card both blocked and expired is reported as
  // blocked.
  if (card.state == records::CardState::Blocked)
    return std::unexpected(types::AppError::Validation(error_codes::kCardBlocked));
  // Both limits are inclusive. With d_begin 09:00 and d_end 17:00, a lookup at exactly 09:00 or
  // 17:00 passes.
  if (card.d_end < now) return std::unexpected(types::AppError::Validation(error_codes::kCardExpired));
  if (card.d_begin > now) return std::unexpected(types::AppError::Validation(error_codes::kCardNotYetActive));
  if (!card.client && card.contract_car_id) {
    // Best effort: a card of a fleet car belongs to the client who holds the car's contract.
    const auto client_id = repo::find_contract_car_client_id(conn, *card.contract_car_id);
    // The first test asks whether the lookup succeeded, the second whether it found a client id. A
    // miss leaves the card without a client and is no error.
    if (client_id && *client_id) {
      if (auto client = repo::find_client_by_id(conn, **client_id, false)) {
        // Client and client_id are set together, and only in the returned entity; the card's row
        // is not written.
        card.client = std::move(*client);
        card.client_id = **client_id;
      }
    }
  }
  return card;
}

}  // namespace dorvant::usecases
