#pragma once
// The discount commands' rules: the lists, the preview of one rule on one product, the save
// with its product and group links, soft deletion, restoration and permanent deletion. Every
// write runs in one transaction with its change record (discount_repository.hpp).

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "records/catalogue_records.hpp"
#include "records/report_records.hpp"
#include "database/data_store.hpp"
#include "shared/types/app_error.hpp"
#include "shared/types/time.hpp"
#include "sync/change_record.hpp"

namespace dorvant::usecases {

// Live discounts, each with its linked product and group ids (sorted; empty lists when none).
types::Result<std::vector<records::DiscountEntity>> get_discounts(const database::DataStore& store);

// Every discount row, soft-deleted ones included, without targets; prints
// "Found <n> discounts (including deleted)".
types::Result<std::vector<records::DiscountEntity>> get_all_discounts(const database::DataStore& store);

// The product a preview prices: a live product by id, or "product_not_found".
using ProductLookup = std::function<types::Result<records::ProductEntity>(const std::string& product_id)>;

// What the rule as edited would take off `count` units of the product at its sale price.
types::Result<records::PriceBreakdown> preview_discount(const records::DiscountPreviewDTO& dto,
                                                        const ProductLookup& find_product);

// Creates or changes a discount and its links; the stored record with its links as targets.
types::Result<records::DiscountEntity> upsert_discount(const database::DataStore& store,
                                                       const records::DiscountDTO& dto, const sync::ChangeStamp& stamp);

// Soft deletion of a live discount; 1.
types::Result<std::uint64_t> delete_discount(const database::DataStore& store, std::string_view id,
                                             const types::UtcTime& now);

// Clears the deletion mark (also of a live discount); the record without targets.
types::Result<records::DiscountEntity> restore_discount(const database::DataStore& store, std::string_view id,
                                                        const types::UtcTime& now);

// Removes the row for good, links left; the number of rows removed.
types::Result<std::uint64_t> delete_discount_permanent(const database::DataStore& store, std::string_view id);

}  // namespace dorvant::usecases
