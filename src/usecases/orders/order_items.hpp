#pragma once
// The lines of an open order: adding (and taking away) a product, removing a line, and the two
// corrections of an income order (a line's price, the received date). Each reads the order,
// checks, writes and answers it as stored in one transaction (an add from the rows it read, with
// its line and the order's row read back after the write; the others reload it), then refreshes
// the till's entry of it (when `active` is given), all under the order's write lock: two edits
// sent together end as the same two sent one after the other.
//
//   auto [order, product] = DORVANT_TRY(add_item_to_order(edit, dto, income));

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "records/catalogue_records.hpp"
#include "records/order_records.hpp"
#include "usecases/orders/order_income.hpp"
#include "usecases/orders/order_store_fuelling.hpp"
#include "usecases/orders/order_store_lines.hpp"
#include "database/data_store.hpp"
#include "station/shared_state.hpp"
#include "shared/types/app_error.hpp"

namespace dorvant::usecases {

// What every line edit runs with.
struct LineEdit {
  const database::DataStore& store;
  const LinePricing& pricing;
  const ProductBalance& balance;
  types::UtcTime now;                       // the command's clock reading, the rows' stamp
  station::ActiveOrders* active = nullptr;  // the till's list, its entry refreshed (when given)
};

// A line the pump delivered: its pour ended having given fuel, or its order is one the core made
// for pours recovered from the pump's totaliser. What the audit line of its removal names.
struct DeliveredFuelLine {
  std::string order_id;
  std::string line_id;
  std::string product;  // the product's name
  types::Decimal count;
  std::string fueling_order_id;
  std::string nozzle_id;
  types::Decimal volume;
  types::Decimal amount;
  bool recovered = false;  // the order was made for pours recovered from the totaliser
};

// Who takes a line off: a line the pump delivered leaves its order only for an Administrator or
// a Manager (NotAuthorized for anybody else, nothing written), and `removed` hears of each such
// line once it is gone.
struct LineRemoval {
  std::vector<records::RoleType> roles;
  std::function<void(const DeliveredFuelLine&)> removed{};
};

// `count` of the product onto the order: merged into the product's first line or a new line; a
// line whose count ends at 0 or below is removed (refused with Dispenser
// "order_has_active_fueling" while its pour is open). A count that lowers a line the pump
// delivered needs an Administrator or a Manager (NotAuthorized). A price is taken on Income orders only,
// under the income price rule. Totals, updated_at, version + 1 and the product's balance follow
// in the same transaction. Answers the order and the product reloaded.
[[nodiscard]] types::Result<std::pair<records::OrderEntity, records::ProductEntity>> add_item_to_order(
    const LineEdit& edit, const records::AddProductDTO& dto, const IncomeContext& income);

// Removes one line of an open order with its taxes, discounts and fuelling order; totals and
// the product's balance follow (updated_at and version stay). Dispenser "order_already_moved",
// "order_item_not_found", "order_item_mismatch", "order_has_active_fueling"; NotAuthorized for a
// line the pump delivered unless `removal` is an Administrator's or a Manager's.
[[nodiscard]] types::Result<records::OrderEntity> remove_order_item(const LineEdit& edit,
                                                                    const records::RemoveOrderItemDTO& dto,
                                                                    const LineRemoval& removal);

// A new price on a line of an open income order, under the income price rule; the line is
// priced again and the totals follow.
[[nodiscard]] types::Result<records::OrderEntity> set_order_item_price(const LineEdit& edit,
                                                                       const records::SetOrderItemPriceDTO& dto,
                                                                       const IncomeContext& income);

// The received date of an open income order set (under the income date rule) or cleared.
[[nodiscard]] types::Result<records::OrderEntity> set_order_received_date(const LineEdit& edit,
                                                                          const records::SetOrderReceivedDateDTO& dto,
                                                                          const IncomeContext& income);

}  // namespace dorvant::usecases
