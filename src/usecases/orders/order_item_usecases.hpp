#pragma once
// The order-line journal: one page of live order lines matching a table filter, each with its
// product, fuelling order, taxes and discounts.
//
//   auto page = DORVANT_TRY(list_order_items_paged(store, request, clock.now_utc()));
//   // page.count lines match; page.items holds at most request.rows of them

#include "records/filters.hpp"
#include "database/data_store.hpp"
#include "repositories/orders/line_list_repository.hpp"
#include "shared/types/app_error.hpp"
#include "shared/types/time.hpp"

namespace dorvant::usecases {

// Page `page` (0 served as 1) of `rows` lines sorted on one column; `count` and `pageCount` over
// every matching line, `meta` totals 0. Lines of soft-deleted orders are listed, soft-deleted
// lines never. The products carry the prices current at `now`. Validation("rows_must_be_positive")
// for a page of 0 rows.
[[nodiscard]] types::Result<repositories::OrderItemListPage> list_order_items_paged(
    const database::DataStore& store, const records::OrderItemTableRequest& request, const types::UtcTime& now);

}  // namespace dorvant::usecases
