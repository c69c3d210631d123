#include "repositories/clients/card_topup_repository.hpp"

#include <SQLiteCpp/Database.h>

#include <utility>

#include "entity/crud.hpp"
#include "database/statement_exec.hpp"
#include "repositories/db_result.hpp"

namespace dorvant::repositories {

namespace topups = entity::card_topups;
using database::Value;
template <class T>
using Result = types::Result<T>;

entity::card_topups::ActiveModel topup_to_active_model(const records::CardTopupEntity& topup) {
  using C = topups::Column;
  topups::ActiveModel form;
  if (topup.id) form.put<C::id>(*topup.id);
  form.put<C::card_id>(topup.card_id);
  form.put<C::amount>(topup.amount);
  form.put<C::order_id>(topup.order_id);
  form.put<C::comment>(topup.comment);
  form.put<C::created_by>(topup.created_by);
  form.put<C::device_id>(topup.device_id);
  form.put<C::created_at>(topup.created_at);
  form.put<C::version>(topup.version);
  return form;
}

records::CardTopupEntity topup_from_model(CardTopupRow row) {
  records::CardTopupEntity t;
  t.id = std::move(row.id);
  t.card_id = std::move(row.card_id);
  t.amount = row.amount;
  t.order_id = std::move(row.order_id);
  t.comment = std::move(row.comment);
  t.created_by = std::move(row.created_by);
  t.device_id = std::move(row.device_id);
  t.created_at = std::move(row.created_at);
  t.version = row.version;
  return t;
}

Result<CardTopupRow> insert_card_topup(SQLite::Database& tx, const records::CardTopupEntity& topup) {
  return from_db(entity::insert_and_fetch<topups::Entity>(database::Conn(tx), topup_to_active_model(topup)));
}

Result<std::vector<records::CardTopupEntity>> find_card_topups(const database::Conn& conn, std::string_view card_id) {
  database::Select select(topups::table);
  select.where(database::eq(topups::ref(topups::Column::card_id), Value(card_id)));
  select.order_by(topups::ref(topups::Column::created_at), database::Order::Desc);
  auto rows = DORVANT_TRY(from_db(entity::fetch_all<topups::Entity>(conn, select)));
  std::vector<records::CardTopupEntity> out;
  out.reserve(rows.size());
  for (auto& row : rows) out.push_back(topup_from_model(std::move(row)));
  return out;
}

}  // namespace dorvant::repositories
