#include "repositories/clients/card_repository.hpp"

#include <SQLiteCpp/Database.h>

#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "entity/crud.hpp"
#include "database/statement_exec.hpp"
#include "repositories/clients/client_errors.hpp"
#include "repositories/clients/client_repository.hpp"
#include "repositories/db_result.hpp"
#include "shared/types/ids.hpp"
#include "shared/types/record_enum.hpp"

namespace dorvant::repositories {

namespace cards = entity::cards;
using database::Value;
using records::CardEntity;
using types::Decimal;
template <class T>
using Result = types::Result<T>;

namespace {

database::Condition card_id_is(std::string_view id) { return database::eq(cards::ref(cards::Column::id), Value(id)); }

database::Condition live_card() { return database::is_null(cards::ref(cards::Column::deleted_at)); }

Result<std::vector<CardRow>> fetch_cards(const database::Conn& conn, const database::Select& select) {
  return from_db(entity::fetch_all<cards::Entity>(conn, select));
}

Result<std::optional<CardRow>> find_card_row(const database::Conn& conn, std::string_view id) {
  return from_db(entity::find_by_key<cards::Entity>(conn, {Value(id)}));
}

}  // namespace

types::AppError err_card_not_found() { return types::AppError::DBDataNotFound(error_codes::kCardNotFound); }

types::Result<records::CardState> parse_card_state(std::string_view text) {
  if (auto state = types::parse_enum_text<records::CardState>(text)) return *state;
  return std::unexpected(types::AppError::Database("Invalid CardState: " + std::string(text)));
}

std::string_view format_card_state(records::CardState state) { return types::enum_name(state); }

CardEntity card_from_model(CardRow row) {
  CardEntity c;
  c.id = std::move(row.id);
  c.device_id = std::move(row.device_id);
  c.client_id = std::move(row.client_id);
  c.name = std::move(row.name);
  c.hw_id = std::move(row.hw_id);
  c.contract_car_id = std::move(row.contract_car_id);
  c.balance = row.balance;
  c.reserved = row.reserved;
  c.d_begin = row.d_begin;
  c.d_end = row.d_end;
  c.state = parse_card_state(row.state).value_or(records::CardState::Ready);
  c.comment = std::move(row.comment);
  c.created_at = std::move(row.created_at);
  c.updated_at = std::move(row.updated_at);
  c.deleted_at = std::move(row.deleted_at);
  c.version = row.version;
  return c;
}

std::vector<CardEntity> load_cards_for_clients(const database::Conn& conn, std::vector<CardRow> rows) {
  std::vector<std::string> ids;
  std::unordered_set<std::string> seen;
  for (const auto& row : rows) {
    if (row.client_id && seen.insert(*row.client_id).second) ids.push_back(*row.client_id);
  }
  std::unordered_map<std::string, records::ClientEntity> clients;
  if (!ids.empty()) {
    if (auto found = find_client_rows(conn, ids)) {
      for (auto& client : *found) {
        auto id = client.id;
        clients.insert_or_assign(std::move(id), client_from_model(std::move(client)));
      }
    }
  }
  std::vector<CardEntity> out;
  out.reserve(rows.size());
  for (auto& row : rows) {
    auto card = card_from_model(std::move(row));
    if (card.client_id) {
      if (const auto client = clients.find(*card.client_id); client != clients.end()) card.client = client->second;
    }
    out.push_back(std::move(card));
  }
  return out;
}

Result<CardEntity> find_card_by_id(const database::Conn& conn, std::string_view id) {
  auto row = DORVANT_TRY(find_card_row(conn, id));
  if (!row) return std::unexpected(err_card_not_found());
  return card_from_model(std::move(*row));
}

Result<CardEntity> find_card_by_hw_id(const database::Conn& conn, std::string_view hw_id) {
  database::Select select(cards::table);
  select.where(database::eq(cards::ref(cards::Column::hw_id), Value(hw_id)));
  select.where(live_card());
  select.limit(1);
  auto row = DORVANT_TRY(from_db(entity::fetch_one<cards::Entity>(conn, std::move(select))));
  if (!row) return std::unexpected(err_card_not_found());
  std::vector<CardRow> one;
  one.push_back(std::move(*row));
  return std::move(load_cards_for_clients(conn, std::move(one)).front());
}

Result<std::vector<CardEntity>> find_cards_by_client_id(const database::Conn& conn, std::string_view client_id) {
  database::Select select(cards::table);
  select.where(database::eq(cards::ref(cards::Column::client_id), Value(client_id)));
  select.where(live_card());
  return load_cards_for_clients(conn, DORVANT_TRY(fetch_cards(conn, select)));
}

Result<std::vector<CardEntity>> find_live_cards(const database::Conn& conn) {
  database::Select select(cards::table);
  select.where(live_card());
  return load_cards_for_clients(conn, DORVANT_TRY(fetch_cards(conn, select)));
}

Result<std::vector<CardEntity>> find_cards_by_contract_car_id(const database::Conn& conn,
                                                              std::string_view contract_car_id) {
  database::Select select(cards::table);
  select.where(database::eq(cards::ref(cards::Column::contract_car_id), Value(contract_car_id)));
  select.where(live_card());
  auto rows = DORVANT_TRY(fetch_cards(conn, select));
  std::vector<CardEntity> out;
  out.reserve(rows.size());
  for (auto& row : rows) out.push_back(card_from_model(std::move(row)));
  return out;
}

Result<void> set_card_state(const database::Conn& conn, std::string_view id, records::CardState state) {
  cards::ActiveModel form;
  form.put<cards::Column::id>(std::string(id));
  form.put<cards::Column::state>(std::string(format_card_state(state)));
  const auto changed = DORVANT_TRY(from_db(entity::update(conn, form)));
  if (changed == 0) return std::unexpected(err_card_not_found());
  return {};
}

Result<CardRow> save_card(SQLite::Database& tx, const CardEntity& card, const sync::ChangeStamp& stamp) {
  const bool is_new = !card.id.has_value();
  const std::string id = is_new ? types::uuid_v4() : *card.id;
  if (!is_new && !DORVANT_TRY(find_card_row(database::Conn(tx), id))) {
    return std::unexpected(database::to_app_error(
        database::DbError{database::DbErrorKind::Custom, "RecordNotUpdated Error: no card has this id"}));
  }
  using C = cards::Column;
  cards::ActiveModel form;
  form.put<C::id>(id);
  if (card.client_id) {
    form.put<C::client_id>(card.client_id);
  } else if (card.client && card.client->id) {
    form.put<C::client_id>(card.client->id);
  } else if (is_new) {
    form.put<C::client_id>(std::nullopt);
  }
  form.put<C::contract_car_id>(card.contract_car_id);
  form.put<C::name>(card.name);
  form.put<C::hw_id>(card.hw_id);
  if (is_new) {
    form.put<C::balance>(Decimal());
    form.put<C::reserved>(Decimal());
  }
  form.put<C::d_begin>(card.d_begin);
  form.put<C::d_end>(card.d_end);
  form.put<C::state>(std::string(format_card_state(card.state)));
  form.put<C::comment>(card.comment);
  form.put<C::deleted_at>(card.deleted_at);
  // The owner device: the one sent, or this station's for a new card sent without one.
  auto owner = stamp;
  if (!card.device_id.empty()) owner.device_id = card.device_id;
  return sync::save_and_queue_change(tx, "cards", std::move(form), owner, sync::kSave);
}

Result<std::int64_t> delete_card(const database::Conn& conn, std::string_view id) {
  auto remove = database::delete_statement(cards::table, card_id_is(id));
  if (!remove) return std::unexpected(database::to_app_error(remove.error()));
  return from_db(database::execute(conn, *remove));
}

Result<CardRow> apply_card_balance_delta(SQLite::Database& tx, std::string_view id, const Decimal& balance_change,
                                         const Decimal& reserved_change) {
  const database::Conn conn(tx);
  auto stored = DORVANT_TRY(find_card_row(conn, id));
  if (!stored) return std::unexpected(err_card_not_found());
  const Decimal balance = stored->balance + balance_change;
  const Decimal reserved = stored->reserved + reserved_change;
  if (balance.signum() < 0) return std::unexpected(types::AppError::Validation(error_codes::kInsufficientCardBalance));
  if (reserved.signum() < 0) return std::unexpected(types::AppError::Validation(error_codes::kInvalidCardReserved));
  cards::ActiveModel form;
  form.put<cards::Column::id>(stored->id);
  form.put<cards::Column::balance>(balance);
  form.put<cards::Column::reserved>(reserved);
  DORVANT_TRY(from_db(entity::update(conn, form)));
  // The server keeps the card: the new figures go to it with the write, so no pull of an
  // earlier copy takes them back.
  DORVANT_TRY(sync::queue_row_as_stored(tx, "cards", stored->id));
  auto updated = DORVANT_TRY(find_card_row(conn, id));
  if (!updated) return std::unexpected(err_card_not_found());
  return std::move(*updated);
}

}  // namespace dorvant::repositories
