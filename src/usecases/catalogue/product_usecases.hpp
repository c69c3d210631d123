#pragma once
// The product use cases: the product lists and page, one product, the save with its links,
// soft deletion and restoration, the balance recalculation, permanent deletion and the product
// reports. Each change runs in one transaction with its change records. `now` is the moment the
// current prices are taken at; `stamp` says who writes and when.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "records/catalogue_records.hpp"
#include "records/filters.hpp"
#include "records/report_records.hpp"
#include "database/data_store.hpp"
#include "shared/types/app_error.hpp"
#include "shared/types/json.hpp"
#include "sync/change_record.hpp"

namespace dorvant::usecases {

using records::ProductEntity;
template <class T>
using Result = types::Result<T>;

// The record a save starts from: the input's own fields, this device, version 0 and nothing
// loaded. The unit, group, discount and tax ids stay with the input.
ProductEntity product_entity_from_input(const records::ProductInputDTO& input, std::string device_id);

Result<ProductEntity> get_product_by_id(const database::DataStore& store, std::string_view id,
                                        const types::UtcTime& now);
// Live products / every product row, in the table's order, appended to `out` as the JSON array
// of their records, one record at a time (a list of every product is never held as records).
Result<void> write_products_json(const database::DataStore& store, const types::UtcTime& now, std::string& out);
Result<void> write_all_products_json(const database::DataStore& store, const types::UtcTime& now, std::string& out);
Result<records::PagedResponse<ProductEntity>> get_products_paginated(const database::DataStore& store,
                                                                     const records::ProductTableRequest& request,
                                                                     const types::UtcTime& now);

// Creates or edits a product with its links in one transaction and answers it as loaded after
// the commit. A new product needs a unit and a group: Validation "product_unit_required",
// "product_group_required" without them. A given unit and group must have a row, soft-deleted or
// not (Database "Unit not found: <id>", "Group not found: <id>"); an edit needs its stored row
// (Database "None of the records are updated"). Every discount linked before or after the save
// is queued again (version + 1), so the server learns of the changed links.
Result<ProductEntity> upsert_product(const database::DataStore& store, const records::ProductInputDTO& input,
                                     const sync::ChangeStamp& stamp, const types::UtcTime& now);

// Soft deletion of a live product; 1.
Result<std::int64_t> delete_product(const database::DataStore& store, std::string_view id, const types::UtcTime& now);
// Clears the soft deletion and answers the product.
Result<ProductEntity> restore_product(const database::DataStore& store, std::string_view id, const types::UtcTime& now);

// Every product's balance from its order lines, in one transaction; the number of rows.
Result<std::int64_t> calc_all_product_balance(const database::DataStore& store);
// Removes the products row for good; 0 or 1.
Result<std::int64_t> delete_product_permanent(const database::DataStore& store, std::string_view id);

Result<std::vector<records::ProductHistoryRow>> get_product_history(const database::DataStore& store,
                                                                    const records::ProductHistoryFilter& filter);
Result<records::ProductMovementReport> get_product_movement_report(const database::DataStore& store,
                                                                   const records::ProductMovementFilter& filter);
// {"<product id>": "<price text>", ...}
Result<types::Json> get_last_income_prices(const database::DataStore& store);

}  // namespace dorvant::usecases
