/*
 * Reads contract quotas together with the order lines poured against them, and writes quota
 * changes. The readers share one path: fetch_quotas joins and folds the rows, quota_records turns
 * them into records, and the public functions differ in the condition they pass and in how they
 * group the result. Writes take two routes. Saving and soft deletion go through the change queue
 * on the caller's transaction, while apply_contract_product_delta updates the amounts directly and
 * queues nothing.
 */
#include "repositories/contracts/contract_product_repository.hpp"

#include <SQLiteCpp/Database.h>

#include <optional>
#include <utility>

#include "entity/crud.hpp"
#include "entity/order_item_to_contract_product.hpp"
#include "entity/order_items.hpp"
#include "repositories/db_result.hpp"
#include "repositories/orders/order_sql.hpp"
#include "repositories/catalogue/product_repository.hpp"
#include "shared/types/ids.hpp"
#include "sync/change_record.hpp"

namespace dorvant::repositories {

namespace quotas = entity::contract_products;
namespace quota_links = entity::order_item_to_contract_product;
namespace items = entity::order_items;
using database::Value;
template <class T>
using Result = types::Result<T>;

namespace {

using OrderItemRow = items::Model;
using FoldedQuota = std::pair<ContractProductRow, std::vector<OrderItemRow>>;

// Live quotas matching `where`, each once with its linked order lines (deleted ones included),
// in ascending id order.
Result<std::vector<FoldedQuota>> fetch_quotas(const database::Conn& conn, std::optional<database::Condition> where) {
  // The prefixes A_ and B_ keep quota and order line columns apart in the joined row, since both
  // tables have columns such as id. The two readers below must use the same prefixes.
  database::Select select(quotas::table, "A_");
  // Left joins keep a quota that has no linked order line; an inner join would drop it from every
  // list.
  select.join(database::JoinKind::Left, quota_links::table, quotas::ref(quotas::Column::id),
              quota_links::ref(quota_links::Column::contract_product_id));
  select.join(database::JoinKind::Left, items::table, quota_links::ref(quota_links::Column::order_item_id),
              items::ref(items::Column::id), "B_");
  if (where) select.where(std::move(*where));
  select.where(database::is_null(quotas::ref(quotas::Column::deleted_at)));
  // The folding below compares a row with the last quota only, so rows of one quota must be
  // adjacent. Without this order a quota could appear several times with its lines split up.
  select.order_by(quotas::ref(quotas::Column::id));
  const auto built = DORVANT_TRY(from_db(select.build()));
  std::vector<FoldedQuota> out;
  auto rows = DORVANT_TRY(from_db(database::run(conn, built)));
  const entity::RowReader<quotas::Entity> quota_reader(rows, "A_");
  const entity::RowReader<items::Entity> line_reader(rows, "B_");
  while (DORVANT_TRY(from_db(rows.next()))) {
    auto quota = DORVANT_TRY(from_db(quota_reader.read(rows)));
    // Rows (q1, a), (q1, b), (q2, null) fold into q1 with lines a and b, and q2 with no lines. The
    // quota columns repeat on every joined row, so they are kept from the first one.
    if (out.empty() || out.back().first.id != quota.id) out.emplace_back(std::move(quota), std::vector<OrderItemRow>{});
    // A null line key means the left join found no order line, so there is nothing to read into a
    // row.
    if (!line_reader.key_is_null(rows)) out.back().second.push_back(DORVANT_TRY(from_db(line_reader.read(rows))));
  }
  return out;
}

// Converts what fetch_quotas folded, keeping its ascending id order. An absent condition selects
// the live quotas of every contract. The connection is passed on because the conversion of a quota
// looks up its product.
Result<std::vector<records::ContractProductEntity>> quota_records(const database::Conn& conn,
                                                                  std::optional<database::Condition> where,
                                                                  const types::UtcTime& now) {
  auto folded = DORVANT_TRY(fetch_quotas(conn, std::move(where)));
  std::vector<records::ContractProductEntity> out;
  out.reserve(folded.size());
  for (auto& [row, lines] : folded)
    out.push_back(contract_product_from_model(conn, std::move(row), std::move(lines), now));
  return out;
}

}  // namespace

// The types:: qualifier is essential: without it the name would resolve to this function and
// recurse without end.
types::AppError err_contract_product_not_found() { return types::err_contract_product_not_found(); }

Result<std::vector<records::ContractProductEntity>> load_contract_products(const database::Conn& conn,
                                                                           std::string_view contract_id,
                                                                           const types::UtcTime& now) {
  return quota_records(conn, database::eq(quotas::ref(quotas::Column::contract_id), Value(contract_id)), now);
}

Result<std::map<std::string, std::vector<records::ContractProductEntity>, std::less<>>> find_contract_products(
    const database::Conn& conn, const std::vector<std::string>& contract_ids, const types::UtcTime& now) {
  std::map<std::string, std::vector<records::ContractProductEntity>, std::less<>> out;
  if (contract_ids.empty()) return out;
  auto records = DORVANT_TRY(quota_records(
      conn, database::is_in(quotas::ref(quotas::Column::contract_id), order_sql::text_values(contract_ids)), now));
  // The subscript copies contract_id into the map before push_back moves the quota, so the key is
  // still intact when it is read.
  for (auto& quota : records) out[quota.contract_id].push_back(std::move(quota));
  return out;
}

Result<std::vector<records::ContractProductEntity>> find_all_contract_products(const database::Conn& conn,
                                                                               const types::UtcTime& now) {
  return quota_records(conn, std::nullopt, now);
}

Result<records::ContractProductEntity> find_contract_product_by_id(const database::Conn& conn, std::string_view id,
                                                                   const types::UtcTime& now) {
  auto found = DORVANT_TRY(quota_records(conn, database::eq(quotas::ref(quotas::Column::id), Value(id)), now));
  // Empty covers both an unknown id and a deleted quota, because the shared select drops deleted
  // rows.
  if (found.empty()) return std::unexpected(err_contract_product_not_found());
  return std::move(found.front());
}

Result<void> apply_contract_product_delta(const database::Conn& conn, std::string_view contract_product_id,
                                          const types::Decimal& count_delta, const types::Decimal& reserved_delta,
                                          const types::UtcTime& now) {
  // The deltas are added inside the statement, so no earlier read of the amounts can go stale.
  // With count 100 and reserved 20, deltas of -15 and -20 leave 85 and 0. SQLite turns the bound
  // decimal text into numbers for the addition. The condition is the id alone, so a soft-deleted
  // quota is moved too.
  const database::BuiltStatement update{
      "UPDATE contract_products SET count = count + ?, reserved = reserved + ?, updated_at = ? WHERE id = ?",
      {Value(count_delta.to_string()), Value(reserved_delta.to_string()), Value(database::datetime_to_text(now)),
       Value(contract_product_id)}};
  DORVANT_TRY(from_db(database::execute(conn, update)));
  return {};
}

Result<ContractProductRow> save_contract_product(SQLite::Database& tx, const records::ContractProductDTO& dto,
                                                 std::string_view now) {
  const bool is_new = !dto.id.has_value();
  const std::string id = is_new ? types::uuid_v4() : *dto.id;
  // Checked up front so that an unknown id ends in an error and is not stored as a new quota.
  if (!is_new && !DORVANT_TRY(from_db(entity::find_by_key<quotas::Entity>(database::Conn(tx), {Value(id)}))))
    return std::unexpected(types::AppError::Database("None of the records are updated"));
  using C = quotas::Column;
  quotas::ActiveModel form;
  form.put<C::id>(id);
  form.put<C::contract_id>(dto.contract_id);
  // Set only when given, so an update without a product keeps the stored one. The reserved amount
  // is not put in the form at all, which leaves volume held by running pours untouched by an edit.
  if (dto.product_id) form.put<C::product_id>(*dto.product_id);
  form.put<C::article>(dto.article);
  form.put<C::count>(dto.count);
  form.put<C::discount_id>(dto.discount_id);
  // Written even when null, so saving a record without a deletion time makes a deleted quota live
  // again.
  form.put<C::deleted_at>(dto.deleted_at);
  return sync::save_and_queue_change(tx, "contract_products", std::move(form),
                                     sync::ChangeStamp{dto.device_id, std::string(now)}, sync::kSave);
}

Result<std::uint64_t> soft_delete_contract_product(SQLite::Database& tx, std::string_view id, std::string_view now) {
  database::Select select(quotas::table);
  select.where(database::eq(quotas::ref(quotas::Column::id), Value(id)));
  select.where(database::is_null(quotas::ref(quotas::Column::deleted_at)));
  const auto stored = DORVANT_TRY(from_db(entity::fetch_one<quotas::Entity>(database::Conn(tx), std::move(select))));
  // Nothing is written or queued in this case, so repeating a deletion is harmless and returns 0.
  if (!stored) return 0;
  quotas::ActiveModel form;
  form.put<quotas::Column::id>(stored->id);
  form.put<quotas::Column::deleted_at>(std::string(now));
  // No record comes with a deletion, so the change is stamped with the device id already stored in
  // the row.
  DORVANT_TRY(sync::save_and_queue_change(tx, "contract_products", std::move(form),
                                          sync::ChangeStamp{stored->device_id, std::string(now)}, sync::kSave));
  return 1;
}

}  // namespace dorvant::repositories
