#pragma once
// Creating orders: the blank order, the order of a pour (order, fuel line and fuelling order in
// one transaction) and payments.
//
//   auto order = DORVANT_TRY(create_dispenser_order(store, pour, pricing));
//
// Every new order carries the till's device id; nothing here writes a change record (the calling
// use case queues the rows it made).

#include <optional>
#include <string>

#include "records/order_records.hpp"
#include "usecases/orders/order_store_lines.hpp"
#include "database/data_store.hpp"
#include "repositories/fuelling/fueling_order_repository.hpp"
#include "shared/types/app_error.hpp"

namespace SQLite {
class Database;
}

namespace dorvant::usecases {

// A new order record: a new id, the type, the client and contract car given, the till's device
// id, d_created / created_at / updated_at = now, totals 0, version 1, no lines.
records::OrderEntity new_order_entity(std::string device_id, records::OrderType type, const types::UtcTime& now,
                                      std::optional<records::ClientEntity> client = std::nullopt,
                                      std::optional<records::ContractCarEntity> contract_car = std::nullopt);

// A copy of the product of the nozzle's tank; Dispenser("Tank or product unavailable").
[[nodiscard]] types::Result<records::ProductEntity> require_tank_product(const records::NozzleEntity& nozzle);

// What the start of a pour creates its order from.
struct DispenserOrderRequest {
  std::string device_id;
  std::optional<std::string> client_id;
  std::optional<std::string> contract_id;
  std::optional<std::string> contract_car_id;
  std::optional<std::string> card_id;  // present: a ContractSaleDispenser order
  std::optional<std::string> contract_product_id;
  records::NozzleEntity nozzle;
  types::Decimal preset;
  types::Decimal price;  // the pour's unit price: reaches only the fuelling order
  records::PresetType preset_type = records::PresetType::Volume;
  std::optional<std::string> comment;  // the order's note
};

// The order of a pour, in one transaction: the `orders` row (SaleDispenser, or
// ContractSaleDispenser with a card; the client and contract links and the note given), one fuel line of the
// tank's product with count 0 at its sale price, and its fuelling order. Any failure leaves no
// row behind: Dispenser("Tank or product unavailable"), Dispenser("Error on save order item:
// <error>"), or the error of the fuelling order's insert. Returns the order as committed. The rows
// are created at `now`.
[[nodiscard]] types::Result<records::OrderEntity> create_dispenser_order(const database::DataStore& store,
                                                                         const DispenserOrderRequest& request,
                                                                         const LinePricing& pricing,
                                                                         const types::UtcTime& now);
// The same rows on a transaction the caller holds (and commits).
[[nodiscard]] types::Result<records::OrderEntity> insert_dispenser_order(SQLite::Database& tx,
                                                                         const DispenserOrderRequest& request,
                                                                         const LinePricing& pricing,
                                                                         const types::UtcTime& now);

// Stores one payment of the order (a new id when it has none, updated_at = now) in its own
// transaction and returns the order reloaded; the order row itself is not touched.
[[nodiscard]] types::Result<records::OrderEntity> add_order_payment(const database::DataStore& store,
                                                                    const std::string& order_id,
                                                                    const records::PaymentEntity& payment,
                                                                    const types::UtcTime& now);

}  // namespace dorvant::usecases
