/*
 * Runs the discount commands over a DataStore: plain reads lease a connection, while writes go
 * through `in_transaction` and then build their answer from the row it returned. Rows become
 * entities through `discount_from_model`; targets come from a separate read and are attached only
 * by the live list and the save. The preview prices the edited rule without the store.
 * `DORVANT_TRY` hands the first failure to the caller, so later steps do not run.
 */
#include "usecases/pricing/discount_usecases.hpp"
#include "shared/logging/console.hpp"

#include <SQLiteCpp/Database.h>

#include <cstdio>
#include <string>

#include "usecases/pricing/discount_selection.hpp"
#include "database/statement_exec.hpp"
#include "repositories/pricing/discount_repository.hpp"
#include "sync/discount_links.hpp"

namespace dorvant::usecases {

namespace repo = repositories;
using records::DiscountEntity;
template <class T>
using Result = types::Result<T>;

Result<std::vector<DiscountEntity>> get_discounts(const database::DataStore& store) {
  // The lease is held to the end of the function, so both reads below use the same leased
  // connection.
  auto lease = DORVANT_TRY(store.acquire());
  const database::Conn conn(lease.db());
  const auto rows = DORVANT_TRY(repo::find_live_discounts(conn));
  auto targets = DORVANT_TRY(repo::load_all_discount_targets(conn));
  std::vector<DiscountEntity> out;
  out.reserve(rows.size());
  for (const auto& row : rows) {
    auto d = repo::discount_from_model(row);
    // Targets were loaded for all discounts at once and are matched by id here. The entry is moved
    // out of the map, which relies on each id occurring once in `rows`.
    const auto found = targets.find(row.id);
    d.targets = found != targets.end() ? std::move(found->second) : records::DiscountTargets{};
    out.push_back(std::move(d));
  }
  return out;
}

Result<std::vector<DiscountEntity>> get_all_discounts(const database::DataStore& store) {
  auto lease = DORVANT_TRY(store.acquire());
  const auto rows = DORVANT_TRY(repo::find_all_discounts(database::Conn(lease.db())));
  std::vector<DiscountEntity> out;
  out.reserve(rows.size());
  for (const auto& row : rows) out.push_back(repo::discount_from_model(row));
  const std::string line = "Found " + std::to_string(out.size()) + " discounts (including deleted)";
  logging::print_out(line);
  return out;
}

Result<records::PriceBreakdown> preview_discount(const records::DiscountPreviewDTO& dto,
                                                 const ProductLookup& find_product) {
  const auto product = DORVANT_TRY(find_product(dto.product_id));
  // The rule comes straight from the edited DTO, so unsaved values are what gets priced. The
  // product lookup runs first, and its error ends the preview.
  const auto rule = repo::discount_from_dto(dto.discount, std::string());
  return preview_line_amounts(rule, dto.count, product.sale_price);
}

Result<DiscountEntity> upsert_discount(const database::DataStore& store, const records::DiscountDTO& dto,
                                       const sync::ChangeStamp& stamp) {
  const auto row =
      DORVANT_TRY(store.in_transaction([&](SQLite::Database& tx) { return repo::save_discount(tx, dto, stamp); }));
  auto lease = DORVANT_TRY(store.acquire());
  // The links are read back by the stored row's id after the transaction has returned, so the
  // answer shows what was saved rather than what `dto` asked for.
  auto links = DORVANT_TRY(sync::load_discount_links(lease.db(), row.id));
  auto saved = repo::discount_from_model(row);
  saved.targets = records::DiscountTargets{std::move(links.product_ids), std::move(links.group_ids)};
  return saved;
}

Result<std::uint64_t> delete_discount(const database::DataStore& store, std::string_view id,
                                      const types::UtcTime& now) {
  // Only success or failure of the transaction matters here: an error returns through the macro,
  // and reaching the next line means the fixed count of 1.
  DORVANT_TRY(store.in_transaction(
      [&](SQLite::Database& tx) { return repo::soft_delete_discount(tx, id, database::datetime_to_text(now)); }));
  return 1;
}

Result<DiscountEntity> restore_discount(const database::DataStore& store, std::string_view id,
                                        const types::UtcTime& now) {
  const auto row = DORVANT_TRY(store.in_transaction(
      [&](SQLite::Database& tx) { return repo::restore_discount(tx, id, database::datetime_to_text(now)); }));
  return repo::discount_from_model(row);
}

Result<std::uint64_t> delete_discount_permanent(const database::DataStore& store, std::string_view id) {
  const auto removed = DORVANT_TRY(
      store.in_transaction([&](SQLite::Database& tx) { return repo::delete_discount_permanently(tx, id); }));
  return static_cast<std::uint64_t>(removed);
}

}  // namespace dorvant::usecases
