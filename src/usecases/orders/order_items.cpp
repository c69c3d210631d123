#include "usecases/orders/order_items.hpp"

#include <SQLiteCpp/Database.h>

#include <algorithm>

#include "repositories/fuelling/fueling_order_repository.hpp"
#include "repositories/orders/order_item_repository.hpp"
#include "repositories/orders/order_manage_repository.hpp"
#include "repositories/orders/order_repository.hpp"
#include "repositories/catalogue/product_repository.hpp"

namespace dorvant::usecases {

namespace repo = repositories;
using records::OrderEntity;
using types::AppError;
template <class T>
using Result = types::Result<T>;

namespace {

Result<void> require_open(const OrderEntity& order) {
  if (order.d_move) return std::unexpected(AppError::Dispenser("order_already_moved"));
  return {};
}

bool is_fuel(records::ProductType type) {
  return type == records::ProductType::FuelLiquid || type == records::ProductType::FuelGaseous;
}

// A stored line whose pour has not ended cannot leave its order: the pump may still deliver.
Result<void> refuse_open_pour(const database::Conn& conn, std::string_view line_id) {
  auto lines = DORVANT_TRY(repo::load_lines(conn, repo::lines_with_ids({std::string(line_id)})));
  for (const auto& line : lines) {
    if (line.fueling_order && !line.fueling_order->d_move)
      return std::unexpected(AppError::Dispenser("order_has_active_fueling"));
  }
  return {};
}

// The price an income line is edited from: the order's first line of the product, else the
// product's income price.
types::Decimal current_income_price(const OrderEntity& order, const records::ProductEntity& product) {
  const auto line =
      std::ranges::find_if(order.items, [&](const auto& l) { return l.product && l.product->id == product.id; });
  return line != order.items.end() ? line->price : product.income_price;
}

}  // namespace

Result<std::pair<OrderEntity, records::ProductEntity>> add_item_to_order(const LineEdit& edit,
                                                                         const records::AddProductDTO& dto,
                                                                         const IncomeContext& income) {
  const auto product = DORVANT_TRY(repo::find_product_by_id(edit.store, dto.product_id, edit.now));
  const auto order = DORVANT_TRY(repo::find_order_by_id(edit.store, dto.order_id));
  DORVANT_TRY(require_open(order));
  if (order.order_type == records::OrderType::Outcome && is_fuel(product.product_type) &&
      !has_privileged_role(income.roles)) {
    return std::unexpected(AppError::NotAuthorized());
  }
  std::optional<types::Decimal> price;
  if (order.order_type == records::OrderType::Income && dto.price) {
    DORVANT_TRY(check_income_price(income.settings, income.roles, current_income_price(order, product), *dto.price));
    price = dto.price;
  }
  const auto [product_id, order_id] = DORVANT_TRY(require_item_ids(product, order));
  DORVANT_TRY(edit.store.in_transaction([&](SQLite::Database& tx) -> Result<void> {
    const database::Conn conn(tx);
    auto line = DORVANT_TRY(merge_order_line(order, product, dto.count, price, edit.pricing));
    if (line.count > types::Decimal()) {
      DORVANT_TRY(repo::save_order_item(conn, std::move(line)));
    } else if (line.id) {
      DORVANT_TRY(refuse_open_pour(conn, *line.id));
      DORVANT_TRY(repo::delete_order_line(tx, *line.id, edit.row_now));
    }
    DORVANT_TRY(repo::store_order_totals(conn, order_id, true, edit.row_now));
    return edit.balance(tx, product_id);
  }));
  auto reloaded = DORVANT_TRY(repo::find_order_by_id(edit.store, dto.order_id));
  auto fresh = DORVANT_TRY(repo::find_product_by_id(edit.store, dto.product_id, edit.now));
  return std::pair{std::move(reloaded), std::move(fresh)};
}

Result<OrderEntity> remove_order_item(const LineEdit& edit, const records::RemoveOrderItemDTO& dto) {
  const auto order = DORVANT_TRY(repo::find_order_by_id(edit.store, dto.order_id));
  DORVANT_TRY(require_open(order));
  DORVANT_TRY(edit.store.in_transaction([&](SQLite::Database& tx) -> Result<void> {
    const database::Conn conn(tx);
    const auto row = DORVANT_TRY(repo::find_order_item_row(conn, dto.order_item_id));
    if (!row) return std::unexpected(AppError::Dispenser("order_item_not_found"));
    if (row->order_id != dto.order_id) return std::unexpected(AppError::Dispenser("order_item_mismatch"));
    DORVANT_TRY(refuse_open_pour(conn, dto.order_item_id));
    DORVANT_TRY(repo::delete_order_line(tx, dto.order_item_id, edit.row_now));
    DORVANT_TRY(repo::store_order_totals(conn, dto.order_id, false, edit.row_now));
    if (row->product_id.empty()) return {};
    return edit.balance(tx, row->product_id);
  }));
  return repo::find_order_by_id(edit.store, dto.order_id);
}

Result<OrderEntity> set_order_item_price(const LineEdit& edit, const records::SetOrderItemPriceDTO& dto,
                                         const IncomeContext& income) {
  const auto order = DORVANT_TRY(repo::find_order_by_id(edit.store, dto.order_id));
  DORVANT_TRY(require_open_income_order(order));
  const auto found = std::ranges::find_if(order.items, [&](const auto& l) { return l.id == dto.order_item_id; });
  if (found == order.items.end()) return std::unexpected(AppError::Dispenser("order_item_not_found"));
  auto line = *found;
  DORVANT_TRY(check_income_price(income.settings, income.roles, line.price, dto.price));
  line.price = dto.price;
  DORVANT_TRY(edit.pricing(line, order.order_type));
  DORVANT_TRY(edit.store.in_transaction([&](SQLite::Database& tx) -> Result<void> {
    const database::Conn conn(tx);
    DORVANT_TRY(repo::save_order_item(conn, std::move(line)));
    return repo::store_order_totals(conn, dto.order_id, false, edit.row_now);
  }));
  return repo::find_order_by_id(edit.store, dto.order_id);
}

Result<OrderEntity> set_order_received_date(const LineEdit& edit, const records::SetOrderReceivedDateDTO& dto,
                                            const IncomeContext& income) {
  const auto order = DORVANT_TRY(repo::find_order_by_id(edit.store, dto.order_id));
  DORVANT_TRY(require_open_income_order(order));
  if (dto.d_received) {
    DORVANT_TRY(check_income_date(income.settings, income.roles, *dto.d_received, order.d_created, edit.now, true));
  }
  {
    auto lease = DORVANT_TRY(edit.store.acquire());
    DORVANT_TRY(repo::set_order_received(database::Conn(lease.db()), dto.order_id, dto.d_received, edit.row_now));
  }
  return repo::find_order_by_id(edit.store, dto.order_id);
}

}  // namespace dorvant::usecases
