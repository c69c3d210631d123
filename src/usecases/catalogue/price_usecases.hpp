#pragma once
// The price use cases: a product's price history, saving a price and deleting one. A save or a
// deletion writes its row, its change record and (for a sale price) the accounting event in one
// transaction, then reloads the product so the caller can hand its new current prices on.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "records/catalogue_records.hpp"
#include "database/data_store.hpp"
#include "shared/types/app_error.hpp"
#include "sync/change_record.hpp"

namespace dorvant::usecases {

template <class T>
using Result = types::Result<T>;

// Every price row of the product (soft-deleted ones too), newest start time first.
Result<std::vector<records::PriceEntity>> get_prices(const database::DataStore& store, std::string_view product_id);

struct SavedPrice {
  records::PriceEntity price;
  records::ProductEntity product;  // reloaded after the save
};

// Writes the price (new, or the stored row with its version + 1) once its product is known to be
// live ("product_not_found" writes nothing); queues the row and, for a Sale price while the
// integration is on, its "price.changed" event.
Result<SavedPrice> upsert_price(const database::DataStore& store, const records::PriceDTO& price,
                                const sync::ChangeStamp& stamp, const types::UtcTime& now);

struct DeletedPrice {
  std::uint64_t removed = 0;                      // rows removed: 1, or 0 when no row had the id
  std::optional<records::PriceEntity> price;      // the removed row as it was stored
  std::optional<records::ProductEntity> product;  // its product, reloaded after the removal
};

// Removes the price row with this id; the stored row, never the caller's copy, names its product
// and type. Its last state is queued as a soft deletion (version + 1) before the row goes. No id:
// "Custom Error: Missing price id". The product's reload failing ("product_not_found" for a
// deleted product) is the answer, the row being gone all the same.
Result<DeletedPrice> delete_price(const database::DataStore& store, const std::optional<std::string>& id,
                                  const types::UtcTime& now);

}  // namespace dorvant::usecases
