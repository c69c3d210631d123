/*
 * Reads and writes contract rows and assembles them, with their client, quotas, cars, payments and
 * signing amounts, into the record the callers use. The read functions fetch the row first and
 * then its related rows, and both the single and the paged read end in contract_entity_from_model,
 * which derives the totals and the price. Signing, saving, deleting and restoring build a form
 * with the changed columns and hand it to sync::save_and_queue_change, while renewal writes its
 * rows directly and queues the two contracts at the end. The status text "Active" steers much of
 * this: it locks a contract against edits, permits renewal and lets the paid sum stand in for a
 * missing price. The functions that take a SQLite::Database do several steps that belong together,
 * so they rely on the caller's open transaction to undo the earlier ones when a later one fails.
 */
#include "repositories/contracts/contract_repository.hpp"
#include "shared/logging/console.hpp"

#include <SQLiteCpp/Database.h>

#include <cstdio>
#include <utility>

#include "entity/clients.hpp"
#include "entity/contract_cars.hpp"
#include "entity/contract_products.hpp"
#include "database/statement_exec.hpp"
#include "database/statement_value.hpp"
#include "entity/crud.hpp"
#include "repositories/contracts/contract_car_repository.hpp"
#include "repositories/contracts/contract_errors.hpp"
#include "repositories/contracts/contract_payment_repository.hpp"
#include "repositories/contracts/contract_product_repository.hpp"
#include "repositories/db_result.hpp"
#include "repositories/decimal_sum.hpp"
#include "repositories/orders/order_sql.hpp"
#include "shared/types/ids.hpp"
#include "sync/change_record.hpp"

namespace dorvant::repositories {

namespace contracts = entity::contracts;
using database::Value;
using records::ContractEntity;
using types::Decimal;
template <class T>
using Result = types::Result<T>;

namespace {

// The exact stored text of a signed contract. Signing writes it, and the edit lock, the renewal
// check and the price fallback compare with it byte for byte, so changing it would make rows
// already signed read as drafts.
constexpr std::string_view kActive = "Active";
// Appended to the old contract_name at each renewal, so a contract renewed twice carries it twice.
constexpr std::string_view kRenewalSuffix = " (продление)";

// For counters, where unreadable text and zero may be treated alike. Where "none" has its own
// meaning, as in limit_amount and contract_price, contract_money keeps the difference.
Decimal money_or_zero(const std::string& text) { return order_sql::parse_decimal_text(text).value_or(Decimal()); }

// Keeps a remainder from going below zero: 100 - 130 gives 0, while 100 - 30 stays 70.
Decimal max_zero(const Decimal& d) { return d.is_negative() ? Decimal() : d; }

// The common start of the live reads: callers add their own conditions to the returned select.
// Reads that must also see deleted contracts build a plain select or look up by key.
database::Select live_contracts() {
  database::Select select(contracts::table);
  select.where(database::is_null(contracts::ref(contracts::Column::deleted_at)));
  return select;
}

// Drops the number of changed rows, so a statement whose WHERE matches nothing still counts as
// success. A caller that must know whether the row exists has to look it up first.
Result<void> run_statement(const database::Conn& conn, std::string sql, std::vector<Value> binds) {
  const database::BuiltStatement statement{std::move(sql), std::move(binds)};
  DORVANT_TRY(from_db(database::execute(conn, statement)));
  return {};
}

// Copies the row field by field. A client_type text that names no known type becomes Physical, so
// one odd value does not cost the caller the whole client.
records::ClientEntity contract_client_from_row(const entity::clients::Model& row) {
  records::ClientEntity c;
  c.id = row.id;
  c.device_id = row.device_id;
  c.client_type = types::parse_enum_text<records::ClientType>(row.client_type).value_or(records::ClientType::Physical);
  c.name = row.name;
  c.name_short = row.name_short;
  c.document_code = row.document_code;
  c.address = row.address;
  c.tax_code = row.tax_code;
  c.bank = row.bank;
  c.contact = row.contact;
  c.login = row.login;
  c.created_at = row.created_at;
  c.updated_at = row.updated_at;
  c.deleted_at = row.deleted_at;
  c.version = row.version;
  return c;
}

// Moves the group out of the map instead of copying it, so each id can be taken once: a second
// call for the same id returns an empty vector. An id without rows gives an empty vector too.
template <class T>
std::vector<T> take_group(std::map<std::string, std::vector<T>, std::less<>>& groups, const std::string& id) {
  const auto found = groups.find(id);
  return found == groups.end() ? std::vector<T>{} : std::move(found->second);
}

// The WHERE of the contract list (live rows, the filter members present).
database::Select contract_page_selection(const records::ContractFilter& f) {
  using C = contracts::Column;
  // Each filter that is present narrows the live rows further; one that is absent, or for the
  // client and the two names empty, adds no condition.
  auto select = live_contracts();
  if (f.id) select.where(database::eq(contracts::ref(C::id), Value(*f.id)));
  if (f.client_id && !f.client_id->empty())
    select.where(database::eq(contracts::ref(C::client_id), Value(*f.client_id)));
  if (f.name && !f.name->empty()) select.where(database::like(contracts::ref(C::name), Value("%" + *f.name + "%")));
  if (f.contract_name && !f.contract_name->empty())
    select.where(database::like(contracts::ref(C::contract_name), Value("%" + *f.contract_name + "%")));
  // Both date ranges are handled alike, and both ends count: a range from the 1st to the 31st
  // includes a contract whose date equals either bound.
  for (const auto& [range, column] : {std::pair{&f.d_begin, C::d_begin}, std::pair{&f.d_end, C::d_end}}) {
    if (!*range) continue;
    select.where(database::ge(contracts::ref(column), Value((*range)->from)));
    select.where(database::le(contracts::ref(column), Value((*range)->to)));
  }
  if (f.status) select.where(database::eq(contracts::ref(C::status), Value(types::enum_name(*f.status))));
  return select;
}

}  // namespace

// The types:: qualifier is needed, because the bare name would make this function call itself.
types::AppError err_contract_not_found() { return types::err_contract_not_found(); }

// Returning none rather than 0 lets callers tell "no price set" from a price of zero, and "no
// limit" from a limit of zero.
std::optional<Decimal> contract_money(const std::optional<std::string>& text) {
  if (!text) return std::nullopt;
  return order_sql::parse_decimal_text(*text);
}

// Works in two stages: the derived amounts are computed while the row and the vectors are intact,
// then their contents are moved into the record. A new derived value has to go before the moves,
// or it would read emptied strings and lists.
ContractEntity contract_entity_from_model(ContractRow row, std::optional<records::ClientEntity> client,
                                          std::vector<records::ContractProductEntity> products,
                                          std::vector<records::ContractCarEntity> cars,
                                          std::vector<records::ContractPaymentEntity> payments) {
  ContractEntity c;
  c.limit_amount = contract_money(row.limit_amount);
  c.limit_reserved = money_or_zero(row.limit_reserved);
  c.limit_spent = money_or_zero(row.limit_spent);
  // Anything other than the exact text "Active" is shown as a draft, unknown texts included.
  c.status = row.status == kActive ? records::ContractStatus::Active : records::ContractStatus::Draft;
  for (const auto& p : payments) c.total_paid = c.total_paid + p.summ;
  // Must follow the payment loop, since a signed contract without a stored price takes total_paid
  // as its price.
  c.contract_price = contract_price_in_force(row, c.total_paid);
  for (const auto& q : products) {
    // Uses the product's present sale price, so this total moves when prices change. A quota of 10
    // at 50 adds 500.
    if (q.product) c.products_total = c.products_total + q.product->sale_price * q.count;
  }
  c.id = std::move(row.id);
  c.device_id = std::move(row.device_id);
  c.client = std::move(client);
  c.name = std::move(row.name);
  c.contract_name = std::move(row.contract_name);
  c.d_begin = row.d_begin;
  c.d_end = row.d_end;
  c.contract_products = std::move(products);
  c.contract_cars = std::move(cars);
  c.signed_at = std::move(row.signed_at);
  c.signed_by = std::move(row.signed_by);
  c.payments = std::move(payments);
  c.created_at = std::move(row.created_at);
  c.updated_at = std::move(row.updated_at);
  c.deleted_at = std::move(row.deleted_at);
  c.version = row.version;
  return c;
}

// The order of the checks matters: a stored price wins whatever the status. With price "1200" and
// 900 paid the result is 1200; without a price, the same contract gives 900 when Active and none
// when a draft.
std::optional<Decimal> contract_price_in_force(const ContractRow& row, const Decimal& paid) {
  if (auto price = contract_money(row.contract_price)) return *price;
  if (row.status == kActive) return paid;
  return std::nullopt;
}

// A stored price replaces the sum completely and is not added to it. Without one, a limit of 1000
// and a quota of 10 at 50 need 1500; a quota whose product is absent adds nothing.
Decimal required_contract_amount(const ContractRow& row, const std::vector<records::ContractProductEntity>& products) {
  if (auto price = contract_money(row.contract_price)) return *price;
  Decimal amount = contract_money(row.limit_amount).value_or(Decimal());
  for (const auto& q : products) {
    if (q.product) amount = amount + q.count * q.product->sale_price;
  }
  return amount;
}

Result<std::optional<ContractRow>> find_live_contract_row(const database::Conn& conn, std::string_view id) {
  auto select = live_contracts();
  select.where(database::eq(contracts::ref(contracts::Column::id), Value(id)));
  return from_db(entity::fetch_one<contracts::Entity>(conn, std::move(select)));
}

Result<std::vector<ContractRow>> find_all_contract_rows(const database::Conn& conn) {
  return from_db(entity::fetch_all<contracts::Entity>(conn, database::Select(contracts::table)));
}

Result<std::vector<ContractRow>> find_live_contract_rows(const database::Conn& conn) {
  return from_db(entity::fetch_all<contracts::Entity>(conn, live_contracts()));
}

// Ids without a matching client are absent from the map, so callers must handle a failed lookup.
// Repeated ids are harmless, and an empty list returns at once without a query.
Result<std::map<std::string, records::ClientEntity, std::less<>>> find_clients_by_ids(
    const database::Conn& conn, const std::vector<std::string>& ids, bool live_only) {
  namespace clients = entity::clients;
  std::map<std::string, records::ClientEntity, std::less<>> out;
  if (ids.empty()) return out;
  database::Select select(clients::table);
  select.where(database::is_in(clients::ref(clients::Column::id), order_sql::text_values(ids)));
  if (live_only) select.where(database::is_null(clients::ref(clients::Column::deleted_at)));
  for (const auto& row : DORVANT_TRY(from_db(entity::fetch_all<clients::Entity>(conn, select))))
    out.emplace(row.id, contract_client_from_row(row));
  return out;
}

// Reads the related rows one table at a time and stops at the first failure among quotas, cars and
// signing amounts. A failure to read the client or the payments does not stop it; with no
// payments, total_paid is 0, and so is the price of a signed contract that stores none.
Result<ContractEntity> load_contract_details(const database::Conn& conn, ContractRow row, const types::UtcTime& now) {
  std::optional<records::ClientEntity> client;
  if (auto clients = find_clients_by_ids(conn, {row.client_id}, true); clients && !clients->empty())
    client = std::move(clients->begin()->second);
  auto products = DORVANT_TRY(load_contract_products(conn, row.id, now));
  auto cars = DORVANT_TRY(find_cars_of_contracts(conn, {row.id}));
  auto payments = find_contract_payments(conn, row.id);
  // Taken out before the call below, because that call moves row away and function arguments are
  // evaluated in no fixed order, so reading row.id inside it could see an emptied string.
  auto own_cars = take_group(cars, row.id);
  const auto signing = DORVANT_TRY(find_contract_signing_amounts(conn, {row.id}));
  auto out =
      contract_entity_from_model(std::move(row), std::move(client), std::move(products), std::move(own_cars),
                                 payments ? std::move(*payments) : std::vector<records::ContractPaymentEntity>{});
  // Set only when signing amounts are stored for this contract; otherwise products_bought keeps
  // its default.
  if (!signing.empty()) out.products_bought = signing.begin()->second.products;
  return out;
}

Result<ContractEntity> find_contract_by_id(const database::Conn& conn, std::string_view id, const types::UtcTime& now) {
  auto row = DORVANT_TRY(find_live_contract_row(conn, id));
  if (!row) return std::unexpected(err_contract_not_found());
  return load_contract_details(conn, std::move(*row), now);
}

// Fetches the page of rows, gathers their ids, reads each related table once for all of them and
// then deals the results out by contract id. The number of queries therefore does not grow with
// the page size.
Result<records::PagedResponse<ContractEntity>> list_contracts_paged(const database::Conn& conn,
                                                                    const records::ContractTableRequest& request,
                                                                    const types::UtcTime& now) {
  logging::print_out("Query: " + std::string(types::enum_name(request.sort_field)));
  const auto window = records::page_window(request.page, request.rows);
  auto select = contract_page_selection(request.filters);
  // Built before sort, limit and offset are added, so the total covers every row the filter
  // matches and not just this page.
  const auto count_statement = DORVANT_TRY(from_db(select.build_count()));
  select.order_by(database::ColumnRef::named(contracts::table, records::column_name(request.sort_field)),
                  request.sort_order == records::SortOrder::Desc ? database::Order::Desc : database::Order::Asc);
  // A request for 0 rows still reads one row.
  select.limit(request.rows == 0 ? 1 : request.rows);
  select.offset(window.offset);
  auto rows = DORVANT_TRY(from_db(entity::fetch_all<contracts::Entity>(conn, select)));

  std::vector<std::string> ids;
  std::vector<std::string> client_ids;
  for (const auto& row : rows) {
    ids.push_back(row.id);
    client_ids.push_back(row.client_id);
  }
  auto products = DORVANT_TRY(find_contract_products(conn, ids, now));
  auto cars = DORVANT_TRY(find_cars_of_contracts(conn, ids));
  // Deleted clients are included here, unlike in load_contract_details, so a contract in the list
  // still shows its client after that client was deleted.
  const auto clients = DORVANT_TRY(find_clients_by_ids(conn, client_ids, false));
  auto payments = DORVANT_TRY(find_payments_of_contracts(conn, ids));
  const auto signing = DORVANT_TRY(find_contract_signing_amounts(conn, ids));
  std::vector<ContractEntity> items;
  items.reserve(rows.size());
  for (auto& row : rows) {
    std::optional<records::ClientEntity> client;
    // The client is copied, not moved, because several contracts on the page may share it.
    if (const auto found = clients.find(row.client_id); found != clients.end()) client = found->second;
    // A copy is needed because the row is moved on the next statement, while the id is still used
    // to find the groups and the signing amounts.
    const std::string id = row.id;
    items.push_back(contract_entity_from_model(std::move(row), std::move(client), take_group(products, id),
                                               take_group(cars, id), take_group(payments, id)));
    if (const auto found = signing.find(id); found != signing.end())
      items.back().products_bought = found->second.products;
  }
  const auto count = DORVANT_TRY(from_db(database::query_integer(conn, count_statement)));
  // A negative count is raised to 0 before the cast, which would otherwise turn -1 into a huge
  // unsigned total.
  return records::make_paged_response(window, static_cast<std::uint64_t>(count < 0 ? 0 : count), std::move(items));
}

// Contracts without stored amounts are missing from the map rather than present with zeros, so
// callers can tell the two apart.
Result<std::map<std::string, ContractSigningAmounts, std::less<>>> find_contract_signing_amounts(
    const database::Conn& conn, const std::vector<std::string>& ids) {
  std::map<std::string, ContractSigningAmounts, std::less<>> out;
  if (ids.empty()) return out;
  std::string sql =
      "SELECT contract_id, required_amount, products_amount FROM contract_signing_amounts WHERE contract_id IN (";
  // Writes one placeholder per id, so three ids give "?, ?, ?". The ids themselves are bound as
  // values and never become part of the SQL text.
  for (std::size_t i = 0; i < ids.size(); ++i) sql += i == 0 ? "?" : ", ?";
  sql += ")";
  const database::BuiltStatement select{std::move(sql), order_sql::text_values(ids)};
  auto rows = DORVANT_TRY(from_db(database::run(conn, select)));
  // Reads from the row the statement currently stands on, so it may be called only after next()
  // has returned true. A NULL or unreadable column gives empty text instead of an error.
  const auto text_at = [&rows](int column) {
    auto v = database::FieldReader<std::optional<std::string>>::read(rows.stmt(), column, "");
    return v && *v ? std::move(**v) : std::string();
  };
  while (DORVANT_TRY(from_db(rows.next()))) {
    out.insert_or_assign(text_at(0), ContractSigningAmounts{money_or_zero(text_at(1)), money_or_zero(text_at(2))});
  }
  return out;
}

// The stored price is tested before the quotas are loaded, which spares that read when a price is
// set; required_contract_amount makes the same test for its other callers.
Result<Decimal> compute_contract_price(const database::Conn& conn, std::string_view id, const types::UtcTime& now) {
  const auto row = DORVANT_TRY(find_live_contract_row(conn, id));
  if (!row) return std::unexpected(err_contract_not_found());
  if (auto price = contract_money(row->contract_price)) return *price;
  return required_contract_amount(*row, DORVANT_TRY(load_contract_products(conn, id, now)));
}

// Takes changes, not new totals, so callers need not read the counters first. Settling a hold of
// 150 that came to 140 passes +140 spent and -150 reserved, and one UPDATE applies both, so no
// reader sees only half of it. The WHERE tests the id alone, so a settlement still lands on a
// contract deleted in the meantime.
Result<void> apply_contract_limit_delta(const database::Conn& conn, std::string_view contract_id,
                                        const Decimal& spent_delta, const Decimal& reserved_delta,
                                        const types::UtcTime& now) {
  // Exact: the texts are money, and REAL arithmetic would write its artefacts back into them.
  DORVANT_TRY(ensure_decimal_arithmetic(conn));
  return run_statement(conn,
                       "UPDATE contracts SET limit_spent = dorvant_decimal_add(limit_spent, ?), "
                       "limit_reserved = dorvant_decimal_add(limit_reserved, ?), updated_at = ? WHERE id = ?",
                       {Value(spent_delta.to_string()), Value(reserved_delta.to_string()),
                        Value(database::datetime_to_text(now)), Value(contract_id)});
}

// For a stored contract the lock is tested first, then existence. The second lookup goes by key
// and also finds deleted rows, so a deleted contract can be saved, and dto.deleted_at decides
// whether it stays deleted.
Result<ContractRow> save_contract(SQLite::Database& tx, const records::ContractDTO& dto, std::string_view now) {
  const database::Conn conn(tx);
  const bool is_new = !dto.id.has_value();
  const std::string id = is_new ? types::uuid_v4() : *dto.id;
  if (!is_new) {
    if (const auto live = DORVANT_TRY(find_live_contract_row(conn, id)); live && live->status == kActive)
      return std::unexpected(types::AppError::Validation("contract_locked: cannot edit a signed contract"));
    if (!DORVANT_TRY(from_db(entity::find_by_key<contracts::Entity>(conn, {Value(id)}))))
      return std::unexpected(types::AppError::Database("None of the records are updated"));
  }
  using C = contracts::Column;
  contracts::ActiveModel form;
  form.put<C::id>(id);
  // Left out of the form when absent, rather than set to null, so that saving does not detach the
  // stored client.
  if (dto.client_id) form.put<C::client_id>(*dto.client_id);
  form.put<C::name>(dto.name);
  form.put<C::contract_name>(dto.contract_name);
  form.put<C::d_begin>(dto.d_begin.value);
  form.put<C::d_end>(dto.d_end.value);
  form.put<C::limit_amount>(dto.limit_amount);
  form.put<C::deleted_at>(dto.deleted_at);
  return sync::save_and_queue_change(tx, "contracts", std::move(form),
                                     sync::ChangeStamp{dto.device_id, std::string(now)}, sync::kSave);
}

// Looks among live rows only, so deleting a contract twice reports "not found" the second time and
// leaves the first deletion time in place. The change is stamped with the device id stored in the
// row.
Result<void> soft_delete_contract(SQLite::Database& tx, std::string_view id, std::string_view now) {
  const auto stored = DORVANT_TRY(find_live_contract_row(database::Conn(tx), id));
  if (!stored) return std::unexpected(err_contract_not_found());
  contracts::ActiveModel form;
  form.put<contracts::Column::id>(stored->id);
  form.put<contracts::Column::deleted_at>(std::string(now));
  DORVANT_TRY(sync::save_and_queue_change(tx, "contracts", std::move(form),
                                          sync::ChangeStamp{stored->device_id, std::string(now)}, sync::kSoftDeletion));
  return {};
}

Result<ContractRow> restore_contract(SQLite::Database& tx, std::string_view id, std::string_view now) {
  // Looked up by key because the live lookup would miss the deleted rows this function exists for.
  // A contract that is not deleted passes as well and is simply saved again.
  const auto stored = DORVANT_TRY(from_db(entity::find_by_key<contracts::Entity>(database::Conn(tx), {Value(id)})));
  if (!stored) return std::unexpected(err_contract_not_found());
  contracts::ActiveModel form;
  form.put<contracts::Column::id>(stored->id);
  form.put<contracts::Column::deleted_at>(std::nullopt);
  return sync::save_and_queue_change(tx, "contracts", std::move(form),
                                     sync::ChangeStamp{stored->device_id, std::string(now)}, sync::kRestoration);
}

// Does not itself compare `paid` with `needed` or look at the present status; the caller settles
// that beforehand. From here on save_contract refuses the contract while it is live, and the
// stored price no longer follows limits, quotas or product prices.
Result<void> mark_contract_signed(SQLite::Database& tx, const ContractRow& row, const Decimal& paid,
                                  const ContractSigningAmounts& needed, std::string_view signer, std::string_view now) {
  using C = contracts::Column;
  contracts::ActiveModel form;
  form.put<C::id>(row.id);
  form.put<C::status>(std::string(kActive));
  form.put<C::contract_price>(std::optional<std::string>(paid.to_string()));
  form.put<C::signed_at>(std::string(now));
  form.put<C::signed_by>(std::string(signer));
  DORVANT_TRY(sync::save_and_queue_change(tx, "contracts", std::move(form),
                                          sync::ChangeStamp{row.device_id, std::string(now)}, sync::kSave));
  // Written with plain SQL and not through the change queue. OR REPLACE lets a new signing take
  // the place of a row with the same key instead of failing on it.
  return run_statement(
      database::Conn(tx),
      "INSERT OR REPLACE INTO contract_signing_amounts (contract_id, required_amount, "
      "products_amount, created_at) VALUES (?, ?, ?, ?)",
      {Value(row.id), Value(needed.required.to_string()), Value(needed.products.to_string()), Value(std::string(now))});
}

Result<void> write_contract_price(SQLite::Database& tx, const ContractRow& row, const std::optional<Decimal>& price,
                                  std::string_view now) {
  contracts::ActiveModel form;
  form.put<contracts::Column::id>(row.id);
  // A missing price is written as an explicit NULL; leaving the column out of the form would not
  // clear it. A draft's required amount is then computed from its limit and quotas again.
  form.put<contracts::Column::contract_price>(price ? std::optional<std::string>(price->to_string()) : std::nullopt);
  DORVANT_TRY(sync::save_and_queue_change(tx, "contracts", std::move(form),
                                          sync::ChangeStamp{row.device_id, std::string(now)}, sync::kSave));
  return {};
}

// Splits the old contract in two: what is still free moves to the new draft, and what is spent or
// on hold stays behind, so that open holds can settle where they were made. Whatever is added to
// the new contract must be taken from the old one in the same transaction, or the customer could
// use it twice.
Result<std::string> renew_contract_record(SQLite::Database& tx, std::string_view id, const types::UtcTime& d_begin,
                                          const types::UtcTime& d_end, std::string_view now) {
  namespace quotas = entity::contract_products;
  using C = contracts::Column;
  using Q = quotas::Column;
  const database::Conn conn(tx);
  // Read under the transaction's write lock: a hold settled meanwhile waits for the commit, so
  // the absolute values written below never overwrite a delta.
  const auto old = DORVANT_TRY(find_live_contract_row(conn, id));
  if (!old) return std::unexpected(err_contract_not_found());
  if (old->status != kActive)
    return std::unexpected(types::AppError::Validation(error_codes::kRenewRequiresActiveContract));
  // Stays none for a contract without a limit, so the renewal has no limit either, which differs
  // from a limit of 0. With limit 1000, spent 300 and reserved 200, the remainder is 500; an
  // overdrawn contract gives 0.
  std::optional<Decimal> remaining_limit;
  if (old->limit_amount) {
    remaining_limit = max_zero(money_or_zero(*old->limit_amount) - money_or_zero(old->limit_spent) -
                               money_or_zero(old->limit_reserved));
  }
  database::Select quota_select(quotas::table);
  quota_select.where(database::eq(quotas::ref(Q::contract_id), Value(id)));
  quota_select.where(database::is_null(quotas::ref(Q::deleted_at)));
  const auto old_quotas = DORVANT_TRY(from_db(entity::fetch_all<quotas::Entity>(conn, quota_select)));

  const std::string new_id = types::uuid_v4();
  const std::string stamp(now);
  contracts::ActiveModel renewed;
  renewed.put<C::id>(new_id);
  renewed.put<C::client_id>(old->client_id);
  renewed.put<C::name>(old->name);
  renewed.put<C::contract_name>(old->contract_name + std::string(kRenewalSuffix));
  renewed.put<C::d_begin>(d_begin);
  renewed.put<C::d_end>(d_end);
  renewed.put<C::device_id>(old->device_id);
  renewed.put<C::limit_amount>(remaining_limit ? std::optional<std::string>(remaining_limit->to_string())
                                               : std::nullopt);
  renewed.put<C::limit_reserved>(std::string("0"));
  renewed.put<C::limit_spent>(std::string("0"));
  // The price starts empty so that required_contract_amount works it out from the moved limit and
  // quotas; carrying the old price over would charge for what was already used.
  renewed.put<C::contract_price>(std::nullopt);
  renewed.put<C::status>(std::string("Draft"));
  renewed.put<C::signed_at>(std::nullopt);
  renewed.put<C::signed_by>(std::nullopt);
  renewed.put<C::created_at>(stamp);
  renewed.put<C::updated_at>(stamp);
  renewed.put<C::deleted_at>(std::nullopt);
  renewed.put<C::version>(1);
  DORVANT_TRY(from_db(entity::insert(conn, std::move(renewed))));

  for (const auto& quota : old_quotas) {
    // Only the part not on hold moves: with count 10 and reserved 3, the copy gets 7 and the old
    // quota keeps 3. With count 3 and reserved 5, nothing moves.
    const Decimal moved = max_zero(quota.count - quota.reserved);
    quotas::ActiveModel copy;
    copy.put<Q::id>(types::uuid_v4());
    copy.put<Q::contract_id>(new_id);
    copy.put<Q::product_id>(quota.product_id);
    copy.put<Q::article>(quota.article);
    copy.put<Q::count>(moved);
    // Holds stay with the old quota, so the copy starts with none.
    copy.put<Q::reserved>(Decimal());
    copy.put<Q::limit_type>(quota.limit_type);
    copy.put<Q::discount_id>(quota.discount_id);
    copy.put<Q::device_id>(quota.device_id);
    copy.put<Q::created_at>(stamp);
    copy.put<Q::updated_at>(stamp);
    copy.put<Q::deleted_at>(std::nullopt);
    copy.put<Q::version>(1);
    DORVANT_TRY(from_db(entity::insert(conn, std::move(copy))));
    // The copy is inserted even with a count of 0, so the renewal keeps the same product list;
    // only the lowering of the old quota is skipped.
    if (moved.signum() <= 0) continue;
    quotas::ActiveModel lowered;
    lowered.put<Q::id>(quota.id);
    lowered.put<Q::count>(quota.count - moved);
    lowered.put<Q::updated_at>(stamp);
    DORVANT_TRY(from_db(entity::update(conn, lowered)));
  }

  // Books the moved limit as spent on the old contract, which leaves nothing free there. In the
  // example above spent becomes 300 + 500 = 800, and 1000 - 800 - 200 is 0. Without a limit, or
  // with nothing left, the old counters stay as they are.
  if (remaining_limit && remaining_limit->signum() > 0) {
    contracts::ActiveModel spent;
    spent.put<C::id>(old->id);
    spent.put<C::limit_spent>((money_or_zero(old->limit_spent) + *remaining_limit).to_string());
    spent.put<C::updated_at>(stamp);
    DORVANT_TRY(from_db(entity::update(conn, spent)));
  }
  // Cars are moved and not copied, so a live car ends up on the new contract alone; deleted cars
  // keep pointing to the old one.
  DORVANT_TRY(run_statement(
      conn, "UPDATE contract_cars SET contract_id = ?, updated_at = ? WHERE contract_id = ? AND deleted_at IS NULL",
      {Value(new_id), Value(stamp), Value(id)}));
  // The writes above bypass sync::save_and_queue_change, so both contracts have to be queued
  // explicitly.
  DORVANT_TRY(sync::queue_row_change(tx, "contracts", old->id, 0));
  DORVANT_TRY(sync::queue_row_change(tx, "contracts", new_id, 0));
  return new_id;
}

// Runs without a prior lookup: an id that no row has returns 0 and not an error, so the caller
// judges the outcome by the count.
Result<std::uint64_t> delete_contract_permanently(const database::Conn& conn, std::string_view id) {
  auto remove =
      database::delete_statement(contracts::table, database::eq(contracts::ref(contracts::Column::id), Value(id)));
  if (!remove) return std::unexpected(database::to_app_error(remove.error()));
  const auto removed = DORVANT_TRY(from_db(database::execute(conn, *remove)));
  return static_cast<std::uint64_t>(removed);
}

}  // namespace dorvant::repositories
