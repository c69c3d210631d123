#include "repositories/clients/client_repository.hpp"

#include <SQLiteCpp/Database.h>
#include <sqlite3.h>

#include <algorithm>
#include <unordered_map>
#include <utility>

#include "entity/cards.hpp"
#include "entity/crud.hpp"
#include "database/statement_exec.hpp"
#include "database/statement_value.hpp"
#include "repositories/clients/card_repository.hpp"
#include "repositories/clients/client_errors.hpp"
#include "repositories/db_result.hpp"
#include "shared/keystore/keystore.hpp"
#include "shared/types/ids.hpp"
#include "shared/types/record_enum.hpp"
#include "sync/client_passwords.hpp"
#include "sync/entity_mapper.hpp"
#include "sync/queue.hpp"
#include "repositories/time_bound.hpp"

namespace dorvant::repositories {

namespace clients = entity::clients;
using database::Value;
using records::ClientEntity;
using types::Decimal;
template <class T>
using Result = types::Result<T>;

namespace {

constexpr std::string_view kEntityType = "clients";

database::Condition client_id_is(std::string_view id) {
  return database::eq(clients::ref(clients::Column::id), Value(id));
}

Result<std::optional<ClientRow>> find_client_row(const database::Conn& conn, std::string_view id) {
  return from_db(entity::find_by_key<clients::Entity>(conn, {Value(id)}));
}

// The row and its change record, both with the password sealed: it is opened only in the
// message for the central server (sync/client_passwords.hpp).
Result<ClientRow> save_and_queue(SQLite::Database& tx, clients::ActiveModel form, const sync::ChangeStamp& stamp,
                                 const sync::ChangeRule& rule) {
  return sync::save_and_queue_change(tx, kEntityType, std::move(form), stamp, rule);
}

std::string column_text(sqlite3_stmt* stmt, int i) {
  const auto* t = sqlite3_column_text(stmt, i);
  return t != nullptr ? std::string(reinterpret_cast<const char*>(t)) : std::string();
}

Decimal column_decimal(sqlite3_stmt* stmt, int i) {
  if (sqlite3_column_type(stmt, i) == SQLITE_NULL) return Decimal();
  return database::decimal_from_real(sqlite3_column_double(stmt, i)).value_or(Decimal());
}

struct OrderTotals {
  Decimal sale, returns;
  std::int64_t count = 0;
};

}  // namespace

types::AppError err_client_not_found() { return types::err_client_not_found(); }

types::Result<records::ClientType> parse_client_type(std::string_view text) {
  if (auto type = types::parse_enum_text<records::ClientType>(text)) return *type;
  return std::unexpected(types::AppError::Database("Invalid ClientType: " + std::string(text)));
}

ClientEntity client_from_model(ClientRow row) {
  ClientEntity c;
  c.id = std::move(row.id);
  c.device_id = std::move(row.device_id);
  c.client_type = parse_client_type(row.client_type).value_or(records::ClientType::Physical);
  c.name = std::move(row.name);
  c.name_short = std::move(row.name_short);
  c.document_code = std::move(row.document_code);
  c.address = std::move(row.address);
  c.tax_code = std::move(row.tax_code);
  c.bank = std::move(row.bank);
  c.contact = std::move(row.contact);
  c.login = std::move(row.login);
  c.password = records::SecretText(std::move(row.password));
  c.created_at = std::move(row.created_at);
  c.updated_at = std::move(row.updated_at);
  c.deleted_at = std::move(row.deleted_at);
  c.version = row.version;
  return c;
}

std::string seal_client_password(const database::KeystoreKey& key, std::string_view clear) {
  if (clear.empty()) return {};
  return keystore::keystore_encrypt(key, clear);
}

std::string open_client_password(const database::KeystoreKey& key, std::string_view stored) {
  return keystore::open_stored_secret(key, stored).value_or(std::string());
}

sync::ClientPasswordCodec client_password_codec(const database::KeystoreKey& key) {
  return sync::ClientPasswordCodec{[key](std::string_view stored) { return open_client_password(key, stored); },
                                   [key](std::string_view clear) { return seal_client_password(key, clear); }};
}

Result<ClientEntity> find_client_by_id(const database::Conn& conn, std::string_view id, bool with_cards) {
  database::Select select(clients::table);
  select.where(client_id_is(id));
  select.where(database::is_null(clients::ref(clients::Column::deleted_at)));
  select.limit(1);
  auto row = DORVANT_TRY(from_db(entity::fetch_one<clients::Entity>(conn, std::move(select))));
  if (!row) return std::unexpected(err_client_not_found());
  auto client = client_from_model(std::move(*row));
  if (with_cards) client.cards = DORVANT_TRY(find_cards_by_client_id(conn, id));
  return client;
}

Result<records::PagedResponse<ClientEntity>> find_clients_page(const database::Conn& conn,
                                                               const records::ClientTableRequest& request) {
  if (request.sort_field == records::ClientColumn::Password)
    return std::unexpected(types::AppError::Validation(error_codes::kSortFieldNotAllowed));
  const auto& f = request.filters;
  database::Select select(clients::table);
  select.where(database::is_null(clients::ref(clients::Column::deleted_at)));
  if (f.id) select.where(client_id_is(*f.id));
  if (f.name) select.where(database::like(clients::ref(clients::Column::name), Value("%" + *f.name + "%")));
  if (f.name_short)
    select.where(database::like(clients::ref(clients::Column::name_short), Value("%" + *f.name_short + "%")));
  if (f.client_type) {
    select.where(
        database::eq(clients::ref(clients::Column::client_type), Value(std::string(types::enum_name(*f.client_type)))));
  }
  // The tax code filter tells clients with a tax code ("not_null") from those without one
  // ("is_null"); any other text adds no condition.
  if (f.tax_code == "not_null" || f.tax_code == "is_null") {
    const auto tax = clients::ref(clients::Column::tax_code);
    select.where(*f.tax_code == "not_null"
                     ? database::all_of({database::is_not_null(tax), database::ne(tax, Value(std::string_view("")))})
                     : database::any_of({database::is_null(tax), database::eq(tax, Value(std::string_view("")))}));
  }
  auto counting = select;
  const auto window = records::page_window(request.page, request.rows);
  select.order_by(database::ColumnRef::named(clients::table, records::column_name(request.sort_field)),
                  request.sort_order == records::SortOrder::Desc ? database::Order::Desc : database::Order::Asc);
  select.limit(request.rows == 0 ? 1 : request.rows);
  select.offset(window.offset);
  auto rows = DORVANT_TRY(from_db(entity::fetch_all<clients::Entity>(conn, select)));
  std::vector<ClientEntity> items;
  items.reserve(rows.size());
  for (auto& row : rows) items.push_back(client_from_model(std::move(row)));
  const auto built = DORVANT_TRY(from_db(counting.build()));
  const database::BuiltStatement count_statement{
      "SELECT COUNT(*) AS \"num_items\" FROM (" + built.sql + ") AS \"sub_query\"", built.binds};
  const auto count = DORVANT_TRY(from_db(database::query_integer(conn, count_statement)));
  return records::make_paged_response(window, static_cast<std::uint64_t>(count), std::move(items));
}

Result<std::vector<ClientEntity>> find_all_clients(const database::Conn& conn) {
  auto rows = DORVANT_TRY(from_db(entity::fetch_all<clients::Entity>(conn, database::Select(clients::table))));
  std::vector<ClientEntity> out;
  out.reserve(rows.size());
  for (auto& row : rows) out.push_back(client_from_model(std::move(row)));
  return out;
}

Result<bool> client_login_taken(const database::Conn& conn, std::string_view login,
                                const std::optional<std::string>& except_id) {
  database::Select select(clients::table);
  select.where(database::eq(clients::ref(clients::Column::login), Value(login)));
  if (except_id) select.where(database::ne(clients::ref(clients::Column::id), Value(*except_id)));
  select.limit(1);
  return DORVANT_TRY(from_db(entity::fetch_one<clients::Entity>(conn, std::move(select)))).has_value();
}

Result<std::vector<ClientRow>> find_client_rows(const database::Conn& conn, const std::vector<std::string>& ids) {
  if (ids.empty()) return std::vector<ClientRow>{};
  std::vector<Value> values;
  values.reserve(ids.size());
  for (const auto& id : ids) values.emplace_back(std::string_view(id));
  database::Select select(clients::table);
  select.where(database::is_in(clients::ref(clients::Column::id), std::move(values)));
  return from_db(entity::fetch_all<clients::Entity>(conn, select));
}

Result<std::optional<std::string>> find_contract_car_client_id(const database::Conn& conn,
                                                               std::string_view contract_car_id) {
  const database::BuiltStatement statement{
      "SELECT c.client_id FROM contract_cars cc JOIN contracts c ON cc.contract_id = c.id WHERE cc.id = ? AND "
      "cc.deleted_at IS NULL AND c.deleted_at IS NULL LIMIT 1",
      {Value(contract_car_id)}};
  auto rows = DORVANT_TRY(from_db(database::run(conn, statement)));
  if (!DORVANT_TRY(from_db(rows.next()))) return std::optional<std::string>();
  if (sqlite3_column_type(rows.stmt(), 0) != SQLITE_TEXT) return std::optional<std::string>();
  return std::optional<std::string>(column_text(rows.stmt(), 0));
}

Result<std::vector<records::ClientReportRow>> client_report(const database::Conn& conn, std::string_view date_from,
                                                            std::string_view date_to) {
  database::Select live(clients::table);
  live.where(database::is_null(clients::ref(clients::Column::deleted_at)));
  const auto client_rows = DORVANT_TRY(from_db(entity::fetch_all<clients::Entity>(conn, live)));

  std::unordered_map<std::string, OrderTotals> totals;
  const database::BuiltStatement totals_statement{
      "SELECT client_id, SUM(CASE WHEN order_type IN ('Sale','SaleDispenser') THEN summ ELSE 0 END) AS sale_sum, "
      "SUM(CASE WHEN order_type = 'Returns' THEN summ ELSE 0 END) AS returns_sum, COUNT(*) AS orders_count "
      "FROM orders WHERE deleted_at IS NULL AND client_id IS NOT NULL AND d_move >= ? AND d_move <= ? "
      "GROUP BY client_id",
      {time_bound(date_from), time_bound(date_to)}};
  {
    auto rows = DORVANT_TRY(from_db(database::run(conn, totals_statement)));
    while (DORVANT_TRY(from_db(rows.next()))) {
      auto* s = rows.stmt();
      totals[column_text(s, 0)] = OrderTotals{column_decimal(s, 1), column_decimal(s, 2), sqlite3_column_int64(s, 3)};
    }
  }
  std::unordered_map<std::string, Decimal> paid;
  const database::BuiltStatement paid_statement{
      "SELECT o.client_id, SUM(p.summ) AS paid_sum FROM payments p JOIN orders o ON o.id = p.order_id "
      "WHERE o.deleted_at IS NULL AND p.deleted_at IS NULL AND o.client_id IS NOT NULL "
      "AND o.d_move >= ? AND o.d_move <= ? GROUP BY o.client_id",
      {time_bound(date_from), time_bound(date_to)}};
  {
    auto rows = DORVANT_TRY(from_db(database::run(conn, paid_statement)));
    while (DORVANT_TRY(from_db(rows.next()))) paid[column_text(rows.stmt(), 0)] = column_decimal(rows.stmt(), 1);
  }

  std::vector<records::ClientReportRow> out;
  for (const auto& client : client_rows) {
    const auto found = totals.find(client.id);
    if (found == totals.end()) continue;
    records::ClientReportRow row;
    row.clientId = client.id;
    row.clientName = client.name;
    row.clientType = client.client_type;
    row.ordersCount = found->second.count;
    row.saleSum = found->second.sale;
    row.returnsSum = found->second.returns;
    if (const auto p = paid.find(client.id); p != paid.end()) row.paidSum = p->second;
    const Decimal debt = row.saleSum - row.returnsSum - row.paidSum;
    row.debt = debt.signum() < 0 ? Decimal() : debt;
    out.push_back(std::move(row));
  }
  std::stable_sort(out.begin(), out.end(), [](const records::ClientReportRow& a, const records::ClientReportRow& b) {
    if (a.debt != b.debt) return a.debt > b.debt;
    return a.clientName < b.clientName;  // byte order
  });
  return out;
}

Result<ClientRow> save_client(SQLite::Database& tx, const records::ClientDTO& dto, const sync::ChangeStamp& stamp,
                              const database::KeystoreKey& key) {
  const bool is_new = !dto.id.has_value();
  const std::string id = is_new ? types::uuid_v4() : *dto.id;
  if (!is_new && !DORVANT_TRY(find_client_row(database::Conn(tx), id))) {
    return std::unexpected(database::to_app_error(
        database::DbError{database::DbErrorKind::Custom, "RecordNotUpdated Error: no client has this id"}));
  }
  using C = clients::Column;
  clients::ActiveModel form;
  form.put<C::id>(id);
  form.put<C::client_type>(std::string(types::enum_name(dto.client_type)));
  form.put<C::name>(dto.name);
  form.put<C::name_short>(dto.name_short);
  form.put<C::document_code>(dto.document_code);
  form.put<C::address>(dto.address);
  form.put<C::tax_code>(dto.tax_code);
  form.put<C::bank>(dto.bank);
  form.put<C::contact>(dto.contact);
  form.put<C::login>(dto.login);
  if (dto.password && !dto.password->empty()) {
    form.put<C::password>(seal_client_password(key, dto.password->text()));
  } else if (is_new) {
    form.put<C::password>(std::string());
  }
  form.put<C::deleted_at>(std::nullopt);
  return save_and_queue(tx, std::move(form), stamp, sync::kSave);
}

Result<ClientRow> soft_delete_client(SQLite::Database& tx, std::string_view id, std::string_view now,
                                     const database::KeystoreKey& /*key: the password stays sealed*/) {
  const auto stored = DORVANT_TRY(find_client_row(database::Conn(tx), id));
  if (!stored || stored->deleted_at) return std::unexpected(err_client_not_found());
  clients::ActiveModel form;
  form.put<clients::Column::id>(stored->id);
  form.put<clients::Column::deleted_at>(std::string(now));
  return save_and_queue(tx, std::move(form), sync::ChangeStamp{stored->device_id, std::string(now)},
                        sync::kSoftDeletion);
}

Result<ClientRow> restore_client(SQLite::Database& tx, std::string_view id, std::string_view now,
                                 const database::KeystoreKey& /*key: the password stays sealed*/) {
  const auto stored = DORVANT_TRY(find_client_row(database::Conn(tx), id));
  if (!stored) return std::unexpected(err_client_not_found());
  clients::ActiveModel form;
  form.put<clients::Column::id>(stored->id);
  form.put<clients::Column::deleted_at>(std::nullopt);
  return save_and_queue(tx, std::move(form), sync::ChangeStamp{stored->device_id, std::string(now)},
                        sync::kRestoration);
}

Result<std::int64_t> delete_client_permanently(const database::Conn& conn, std::string_view id) {
  auto remove = database::delete_statement(clients::table, client_id_is(id));
  if (!remove) return std::unexpected(database::to_app_error(remove.error()));
  return from_db(database::execute(conn, *remove));
}

}  // namespace dorvant::repositories
