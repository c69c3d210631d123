#pragma once
// Order lines as the order use cases build and settle them.
//
// The amounts of a line (taxes, discount, tax, cost) come from the pricing of order lines,
// which the order store does not own: the callers hand it in as a `LinePricing`, the function
// that recomputes a line in place for an order type from its count and price (cost = count ×
// price + exclusive taxes − discount) and leaves a line without product as it is.
//
//   auto line = DORVANT_TRY(merge_order_line(order, product, count, price, pricing));
//   auto stored = DORVANT_TRY(repositories::save_order_item(conn, std::move(line)));

#include <functional>
#include <optional>
#include <string>
#include <utility>

#include "records/order_records.hpp"
#include "database/statement_exec.hpp"
#include "shared/types/app_error.hpp"
#include "shared/types/time.hpp"

namespace dorvant::usecases {

using LinePricing = std::function<types::Result<void>(records::OrderItemEntity&, records::OrderType)>;

// The product's price for an order type: income price for Income and WriteOff, outcome price
// for Outcome, sale price for the rest.
types::Decimal price_for_order_type(const records::ProductEntity& product, records::OrderType type);

// A new line (no id) of the product for the order: count, order id, price and base price for the
// order type, then priced. Errors of the pricing come back unchanged.
[[nodiscard]] types::Result<records::OrderItemEntity> build_order_line(
    records::ProductEntity product, std::optional<records::FuelingOrderEntity> fueling, const types::Decimal& count,
    std::string order_id, records::OrderType type, const LinePricing& pricing);

// Sets the count and prices the line again.
[[nodiscard]] types::Result<void> recount_order_line(records::OrderItemEntity& line, const types::Decimal& count,
                                                     records::OrderType type, const LinePricing& pricing);

// (product id, order id); Database("product_id_not_found") first, then
// Dispenser("order_id_not_found").
[[nodiscard]] types::Result<std::pair<std::string, std::string>> require_item_ids(const records::ProductEntity& product,
                                                                                  const records::OrderEntity& order);

// The line to save when `count` of the product is added: the first line of that product with the
// count added (and, on an Income order, the given price), else a new line. A price is ignored on
// other order types. The order itself is not changed.
[[nodiscard]] types::Result<records::OrderItemEntity> merge_order_line(const records::OrderEntity& order,
                                                                       const records::ProductEntity& product,
                                                                       const types::Decimal& count,
                                                                       const std::optional<types::Decimal>& price,
                                                                       const LinePricing& pricing);

// Settles the fuel line of a finished pour on `db` (the caller's transaction): the count becomes
// the fuelling volume and the line is priced again (the pump's own amount, within one hundredth
// of a litre's worth of count × price, is the line's gross), the fuelling order is stored as moved
// (d_move = moved_at), then the line is stored. Database("No fueling order found") for a line without
// one, before any write. The caller's line is not changed.
[[nodiscard]] types::Result<records::OrderItemEntity> settle_fueling_line(const records::OrderItemEntity& line,
                                                                          records::OrderType type,
                                                                          const database::Conn& db,
                                                                          const LinePricing& pricing,
                                                                          const types::UtcTime& moved_at);

}  // namespace dorvant::usecases
