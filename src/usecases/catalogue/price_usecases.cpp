/*
 * Reads, saves and deletes product prices through the repositories. Each change runs as one lambda
 * inside the store's transaction, so an error returned from any step in it undoes the earlier
 * ones. Only after that transaction is the product loaded again, which is why the reload sees the
 * new price state.
 */
#include "usecases/catalogue/price_usecases.hpp"

#include <SQLiteCpp/Database.h>

#include "repositories/integration/outbox_events.hpp"
#include "repositories/catalogue/price_repository.hpp"
#include "repositories/catalogue/product_repository.hpp"

namespace dorvant::usecases {

namespace repo = repositories;

Result<std::vector<records::PriceEntity>> get_prices(const database::DataStore& store, std::string_view product_id) {
  auto lease = DORVANT_TRY(store.acquire());
  return repo::find_prices_by_product_id(database::Conn(lease.db()), product_id);
}

Result<SavedPrice> upsert_price(const database::DataStore& store, const records::PriceDTO& price,
                                const sync::ChangeStamp& stamp, const types::UtcTime& now) {
  auto row = DORVANT_TRY(store.in_transaction([&](SQLite::Database& tx) -> Result<repo::PriceRow> {
    const database::Conn conn(tx);
    if (!DORVANT_TRY(repo::find_product_row(conn, price.product_id, repo::Liveness::LiveOnly)))
      return std::unexpected(repo::err_product_not_found());
    auto saved = DORVANT_TRY(repo::upsert_price_row(tx, price, stamp));
    // The type is tested first, so other price types never ask whether the integration is on.
    if (price.price_type == records::PriceType::Sale && DORVANT_TRY(repo::integration_enabled(conn))) {
      // An empty payload means there is nothing to announce; the price is still saved.
      if (auto payload = DORVANT_TRY(repo::price_event_payload(conn, saved)))
        DORVANT_TRY(
            repo::enqueue_integration_event(conn, saved.id, repo::IntegrationEventType::PriceChanged, *payload, now));
    }
    return saved;
  }));
  // This runs outside the transaction: an error here reaches the caller although the price is
  // already stored.
  auto product = DORVANT_TRY(repo::find_product_by_id(store, row.product_id, now));
  return SavedPrice{repo::price_from_model(std::move(row)), std::move(product)};
}

Result<DeletedPrice> delete_price(const database::DataStore& store, const std::optional<std::string>& id,
                                  const types::UtcTime& now) {
  if (!id) return std::unexpected(types::AppError::Database("Custom Error: Missing price id"));
  auto removed = DORVANT_TRY(store.in_transaction(
      [&](SQLite::Database& tx) { return repo::delete_price_row(tx, *id, database::datetime_to_text(now)); }));
  DeletedPrice out;
  // An unknown id is a success with `removed` 0 and neither price nor product.
  if (!removed) return out;
  out.removed = 1;
  // The product goes first because the next line moves the row out of `removed`, and `product_id`
  // with it.
  out.product = DORVANT_TRY(repo::find_product_by_id(store, removed->product_id, now));
  out.price = repo::price_from_model(std::move(*removed));
  return out;
}

}  // namespace dorvant::usecases
