#pragma once
// The paged order-line lists of the back office tables: order lines filtered on ids, amounts and
// the presence of a fuelling order, and the order lines of fuelling orders filtered and sorted on
// fuelling-order fields with their volume and money totals. Each page is read with a fixed
// number of statements (count, page, then its products, fuelling orders, taxes and discounts);
// products come with their own columns, without prices, taxes or discounts.

#include <cstdint>

#include "records/filters.hpp"
#include "records/order_records.hpp"
#include "records/paging.hpp"
#include "records/report_records.hpp"
#include "shared/types/time.hpp"
#include "shared/types/app_error.hpp"

namespace dorvant::database {
class Conn;
}

namespace dorvant::repositories {

using OrderItemListPage = records::PagedResponse<records::OrderItemEntity, records::ItemTotals>;

// Live order lines matching every filter given, sorted on the named column; totals 0.
types::Result<OrderItemListPage> list_order_items_page(const database::Conn& conn,
                                                       const records::OrderItemTableRequest& request,
                                                       const types::UtcTime& now);

// The order lines of the live fuelling orders matching every filter given, in the fuelling
// orders' sort order; totals of volume and money over every matching fuelling order.
types::Result<OrderItemListPage> list_fueling_order_items_page(const database::Conn& conn,
                                                               const records::FuelingOrderTableRequest& request,
                                                               const types::UtcTime& now);

}  // namespace dorvant::repositories
