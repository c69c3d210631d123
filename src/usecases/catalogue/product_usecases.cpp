/*
 * Runs the product operations by giving the repository functions a database connection: several
 * reads borrow one through with_connection, while saves, soft deletions, restorations and the
 * balance recalculation go through the store's in_transaction. The save is the longest path: the
 * input becomes an entity plus its links, these are checked and written in one transaction
 * together with the requeued discounts, and the product is then read again for the answer. Errors
 * travel as Result values, and DORVANT_TRY leaves the function at the first one.
 */
#include "usecases/catalogue/product_usecases.hpp"

#include <SQLiteCpp/Database.h>

#include <algorithm>

#include "shared/types/blank_text.hpp"
#include "repositories/catalogue/catalogue_errors.hpp"
#include "repositories/catalogue/product_list_json.hpp"
#include "repositories/catalogue/product_report_repository.hpp"
#include "repositories/catalogue/product_repository.hpp"

namespace dorvant::usecases {

namespace repo = repositories;

namespace {

// Borrows a connection for the length of one call. The lease is released when this function
// returns, so the body's result must not refer to the connection. The body has to return a Result,
// since a failed acquire leaves through the same return type.
template <class F>
auto with_connection(const database::DataStore& store, F&& body) -> decltype(body(std::declval<database::Conn>())) {
  auto lease = DORVANT_TRY(store.acquire());
  return body(database::Conn(lease.db()));
}

Result<void> write_product_list(const database::DataStore& store, repo::Liveness which, const types::UtcTime& now,
                                std::string& out) {
  return with_connection(
      store, [&](const database::Conn& conn) { return repo::write_product_list_json(conn, which, now, out); });
}

// Every discount linked before or after the save, once each, in id order.
std::vector<std::string> discounts_to_requeue(std::vector<std::string> before, const std::vector<std::string>& after) {
  // std::unique drops only neighbouring repeats, so the sort has to come first. Before {d2, d1}
  // and after {d2, d3} become d1, d2, d2, d3 and then d1, d2, d3: the unlinked d1, the kept d2 and
  // the new d3.
  before.insert(before.end(), after.begin(), after.end());
  std::ranges::sort(before);
  before.erase(std::unique(before.begin(), before.end()), before.end());
  return before;
}

// The save in `tx`: a given unit and group must have a row (a soft-deleted one counts), an edit
// needs its stored row; then the row with its links, and every discount whose links changed is
// queued again so the server learns of them.
Result<repo::ProductRow> save_product_with_links(SQLite::Database& tx, const ProductEntity& product,
                                                 const repo::ProductLinks& links, const sync::ChangeStamp& stamp) {
  // Wraps the open transaction, so the checks below and the write see the same state of the
  // database.
  const database::Conn conn(tx);
  repo::print_product_save_start();
  // Unit and group are looked up only when given; an absent id skips its check and reaches the
  // write as absent.
  if (links.unit_id && !DORVANT_TRY(repo::has_unit_row(conn, *links.unit_id)))
    return std::unexpected(types::AppError::Database("Unit not found: " + *links.unit_id));
  if (links.group_id && !DORVANT_TRY(repo::has_group_row(conn, *links.group_id)))
    return std::unexpected(types::AppError::Database("Group not found: " + *links.group_id));
  std::vector<std::string> linked_before;
  if (product.id) {
    // Liveness::Any lets a soft-deleted product be edited too.
    if (!DORVANT_TRY(repo::find_product_row(conn, *product.id, repo::Liveness::Any)))
      return std::unexpected(types::AppError::Database("None of the records are updated"));
    // Has to be read before write_product_with_links runs, while the old links are still stored; a
    // discount that this save unlinks would otherwise be missing from the requeue.
    linked_before = DORVANT_TRY(repo::find_discount_ids_by_product_id(conn, *product.id));
  }
  // Bar codes and articles that are set are unique over every product row: another's is refused
  // in words rather than by the write's constraint. An empty bar code or article is no code.
  if (!product.bar_code.empty() && DORVANT_TRY(repo::product_bar_code_taken(conn, product.bar_code, product.id)))
    return std::unexpected(types::AppError::Validation(error_codes::kProductBarCodeExists));
  // The id goes along so that an edit keeping its own article is not refused as a duplicate:
  // saving p1 again with its stored article passes, while the same article on p2 is refused.
  if (!product.article.empty() && DORVANT_TRY(repo::product_article_taken(conn, product.article, product.id)))
    return std::unexpected(types::AppError::Validation(error_codes::kProductArticleExists));
  auto saved = DORVANT_TRY(repo::write_product_with_links(tx, product, links, stamp));
  DORVANT_TRY(
      repo::requeue_discounts(tx, discounts_to_requeue(std::move(linked_before), links.discount_ids), stamp.now));
  return saved;
}

}  // namespace

ProductEntity product_entity_from_input(const records::ProductInputDTO& input, std::string device_id) {
  ProductEntity p;
  p.id = input.id;
  p.name = input.name;
  p.short_name = input.short_name;
  p.product_type = input.product_type;
  // A code of nothing but white space is no code.
  p.bar_code = types::code_or_empty(input.bar_code);
  p.article = types::code_or_empty(input.article);
  p.image_paths = input.image_paths;
  p.device_id = std::move(device_id);
  p.version = 0;
  return p;
}

Result<ProductEntity> get_product_by_id(const database::DataStore& store, std::string_view id,
                                        const types::UtcTime& now) {
  return repo::find_product_by_id(store, id, now);
}

Result<void> write_products_json(const database::DataStore& store, const types::UtcTime& now, std::string& out) {
  return write_product_list(store, repo::Liveness::LiveOnly, now, out);
}

Result<void> write_all_products_json(const database::DataStore& store, const types::UtcTime& now, std::string& out) {
  return write_product_list(store, repo::Liveness::Any, now, out);
}

Result<records::PagedResponse<ProductEntity>> get_products_paginated(const database::DataStore& store,
                                                                     const records::ProductTableRequest& request,
                                                                     const types::UtcTime& now) {
  return with_connection(store,
                         [&](const database::Conn& conn) { return repo::find_products_page(conn, request, now); });
}

Result<ProductEntity> upsert_product(const database::DataStore& store, const records::ProductInputDTO& input,
                                     const sync::ChangeStamp& stamp, const types::UtcTime& now) {
  // The products table keeps a unit and a group for every row; a new product without them is
  // refused in words here rather than by the insert's constraint. An edit without them keeps the
  // stored ones.
  const auto missing = [](const std::optional<std::string>& id) { return !id || id->empty(); };
  // Tested before a transaction is opened, so a refusal here does no database work. The unit comes
  // first: with both missing, the answer names the unit.
  if (missing(input.id)) {
    if (missing(input.unit_id)) return std::unexpected(types::AppError::Validation(error_codes::kProductUnitRequired));
    if (missing(input.group_id))
      return std::unexpected(types::AppError::Validation(error_codes::kProductGroupRequired));
  }
  const repo::ProductLinks links{input.unit_id, input.group_id, input.discount_ids, input.tax_ids};
  const auto product = product_entity_from_input(input, stamp.device_id);
  auto saved = DORVANT_TRY(
      store.in_transaction([&](SQLite::Database& tx) { return save_product_with_links(tx, product, links, stamp); }));
  // Loaded after the commit: a failure here leaves the product stored.
  return repo::find_product_by_id(store, saved.id, now);
}

Result<std::int64_t> delete_product(const database::DataStore& store, std::string_view id, const types::UtcTime& now) {
  DORVANT_TRY(store.in_transaction(
      [&](SQLite::Database& tx) { return repo::soft_delete_product(tx, id, database::datetime_to_text(now)); }));
  // The count is fixed: a deletion that fails has already returned through DORVANT_TRY above.
  return 1;
}

Result<ProductEntity> restore_product(const database::DataStore& store, std::string_view id,
                                      const types::UtcTime& now) {
  // The row is restored in a transaction of its own, and its relations are loaded afterwards over
  // a borrowed connection. A failure in that second step is answered as an error although the
  // product is already restored.
  auto row = DORVANT_TRY(store.in_transaction(
      [&](SQLite::Database& tx) { return repo::restore_product(tx, id, database::datetime_to_text(now)); }));
  return with_connection(
      store, [&](const database::Conn& conn) { return repo::load_product_with_relations(conn, std::move(row), now); });
}

Result<std::int64_t> calc_all_product_balance(const database::DataStore& store) {
  // nullopt stands in place of a single product's id, so the recalculation covers all of them.
  return store.in_transaction([&](SQLite::Database& tx) { return repo::recalc_product_balance(tx, std::nullopt); });
}

Result<std::int64_t> delete_product_permanent(const database::DataStore& store, std::string_view id) {
  return with_connection(store, [&](const database::Conn& conn) { return repo::delete_product_permanently(conn, id); });
}

Result<std::vector<records::ProductHistoryRow>> get_product_history(const database::DataStore& store,
                                                                    const records::ProductHistoryFilter& filter) {
  return with_connection(store, [&](const database::Conn& conn) { return repo::find_product_history(conn, filter); });
}

Result<records::ProductMovementReport> get_product_movement_report(const database::DataStore& store,
                                                                   const records::ProductMovementFilter& filter) {
  return with_connection(store,
                         [&](const database::Conn& conn) { return repo::product_movement_report(conn, filter); });
}

Result<types::Json> get_last_income_prices(const database::DataStore& store) {
  auto prices = DORVANT_TRY(
      with_connection(store, [&](const database::Conn& conn) { return repo::find_last_income_prices(conn); }));
  types::Json out = types::Json::object();
  // The value was made an object just above, which is what makes this dereference valid.
  auto& members = *out.as_object();
  members.reserve(prices.size());
  // Prices go out as decimal text, so no digits are lost in a floating-point number. Members are
  // appended without a search for an equal id, so the keys are distinct only as far as the ids in
  // the list are.
  for (const auto& [id, price] : prices) members.push_back(types::JsonMember{id, types::Json(price.to_string())});
  return out;
}

}  // namespace dorvant::usecases
