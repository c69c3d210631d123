/*
 * Builds, merges and settles order lines, with the amounts computed by the caller's pricing
 * function. Price and count are set first and pricing runs after them, so a later change of either
 * needs another pricing run. The line or order handed in by const reference is copied before
 * anything changes, and only settling writes to the database, on the caller's connection.
 */
#include "usecases/orders/order_store_lines.hpp"

#include "repositories/fuelling/fueling_order_repository.hpp"
#include "repositories/orders/order_errors.hpp"
#include "repositories/orders/order_item_repository.hpp"
#include "repositories/orders/order_sql.hpp"

namespace dorvant::usecases {

using records::OrderItemEntity;
using records::OrderType;
using types::Decimal;
template <class T>
using Result = types::Result<T>;

namespace {

Result<void> price_line(OrderItemEntity& line, OrderType type, const LinePricing& pricing) {
  // Without a product or a pricing function the line keeps the amounts it has, and that counts as
  // success.
  if (!line.product || !pricing) return {};
  return pricing(line, type);
}

}  // namespace

Decimal price_for_order_type(const records::ProductEntity& product, OrderType type) {
  switch (type) {
    case OrderType::Income:
    case OrderType::WriteOff:
      return product.income_price;
    case OrderType::Outcome:
      return product.outcome_price;
    default:
      return product.sale_price;
  }
}

Result<OrderItemEntity> build_order_line(records::ProductEntity product,
                                         std::optional<records::FuelingOrderEntity> fueling, const Decimal& count,
                                         std::string order_id, OrderType type, const LinePricing& pricing) {
  OrderItemEntity line;
  line.price = price_for_order_type(product, type);
  // Keeps the product's own price: merge_order_line may later replace price on an Income line, but
  // it leaves base_price alone.
  line.base_price = line.price;
  line.product = std::move(product);
  line.fueling_order = std::move(fueling);
  line.count = count;
  line.order_id = std::move(order_id);
  DORVANT_TRY(price_line(line, type, pricing));
  return line;
}

Result<void> recount_order_line(OrderItemEntity& line, const Decimal& count, OrderType type,
                                const LinePricing& pricing) {
  line.count = count;
  return price_line(line, type, pricing);
}

Result<std::pair<std::string, std::string>> require_item_ids(const records::ProductEntity& product,
                                                             const records::OrderEntity& order) {
  // Both ids are optional, so these checks must come before the dereferences in the returned pair.
  if (!product.id) return std::unexpected(types::AppError::Database(error_codes::kProductIdNotFound));
  if (!order.id) return std::unexpected(types::AppError::Dispenser(error_codes::kOrderIdNotFound));
  return std::pair{*product.id, *order.id};
}

Result<OrderItemEntity> merge_order_line(const records::OrderEntity& order, const records::ProductEntity& product,
                                         const Decimal& count, const std::optional<Decimal>& price,
                                         const LinePricing& pricing) {
  // From here on, an empty value means the line keeps its price, whether none was given or the
  // order is not an Income one.
  const std::optional<Decimal> applied = order.order_type == OrderType::Income ? price : std::nullopt;
  for (const auto& existing : order.items) {
    // A line whose product has no id is skipped first, so two missing ids never count as the same
    // product.
    if (!existing.product || !existing.product->id || existing.product->id != product.id) continue;
    OrderItemEntity line = existing;
    if (applied) {
      line.price = *applied;
      DORVANT_TRY(price_line(line, order.order_type, pricing));
    }
    // The copy keeps the existing line's id and price; a stored count of 2 with 3 added becomes 5,
    // and the amounts are then computed for 5.
    line.count = line.count + count;
    DORVANT_TRY(price_line(line, order.order_type, pricing));
    return line;
  }
  // An order without an id yet gives a line with an empty order id instead of an error.
  auto line = DORVANT_TRY(
      build_order_line(product, std::nullopt, count, order.id.value_or(std::string()), order.order_type, pricing));
  if (applied) {
    line.price = *applied;
    DORVANT_TRY(price_line(line, order.order_type, pricing));
  }
  return line;
}

namespace {

// The pump sells its volume at its own amount: the volume it reports is rounded to the
// hundredth of a litre (an amount preset stops at the preset amount, 2.58 l for 32300 at 12500).
// So when the fuelling order's amount lies within one hundredth of a litre's worth of
// count × price, it is the line's gross in place of that product.
void take_pump_amount(OrderItemEntity& line) {
  // The line must have a fuelling order here; settle_fueling_line checks that before calling.
  const auto& pumped = line.fueling_order->amount;
  const Decimal gross = line.count * line.price;
  if (pumped.signum() <= 0 || pumped == gross) return;
  // With 2.58 l at 12500 the product is 32250 and the pump's amount 32300: the gap of 50 is within
  // 12500 × 0.01 = 125, so the pump's amount is taken. A gap above 125 keeps the product.
  if ((pumped - gross).abs() > line.price * *Decimal::from_parts(1, 2)) return;
  // Swaps only the gross inside the cost, here adding 50; the taxes and discount that pricing
  // worked out from count × price stay as they are.
  line.cost = line.cost - gross + pumped;
}

}  // namespace

Result<OrderItemEntity> settle_fueling_line(const OrderItemEntity& line, OrderType type, const database::Conn& db,
                                            const LinePricing& pricing, const types::UtcTime& moved_at) {
  if (!line.fueling_order) return std::unexpected(types::AppError::Database("No fueling order found"));
  OrderItemEntity copy = line;
  // Pricing must run before take_pump_amount, which corrects the cost that pricing has just set;
  // the other way round the correction would be overwritten.
  DORVANT_TRY(recount_order_line(copy, copy.fueling_order->volume, type, pricing));
  take_pump_amount(copy);
  copy.fueling_order = DORVANT_TRY(repositories::mark_fueling_order_moved(db, *copy.fueling_order, moved_at));
  return repositories::save_order_item(db, std::move(copy), moved_at);
}

}  // namespace dorvant::usecases
