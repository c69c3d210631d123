/*
 * Builds the rows a new order starts from and stores them. A pour's order is written from the top
 * down: the order row gives its id to the fuel line, and the saved line is handed to the fuelling
 * order's insert, so these steps cannot be swapped. create_dispenser_order runs
 * insert_dispenser_order in a transaction of its own, while a caller that already holds one calls
 * the latter directly.
 */
#include "usecases/orders/order_store_creation.hpp"

#include <SQLiteCpp/Database.h>

#include "repositories/equipment/equipment_errors.hpp"
#include "repositories/orders/order_item_repository.hpp"
#include "repositories/orders/order_repository.hpp"
#include "repositories/orders/payment_repository.hpp"
#include "shared/types/ids.hpp"

namespace dorvant::usecases {

namespace repo = repositories;
namespace orders = entity::orders;
using records::OrderEntity;
template <class T>
using Result = types::Result<T>;

// Works in memory only; created_at and updated_at are the same text, made from one `now`.
OrderEntity new_order_entity(std::string device_id, records::OrderType type, const types::UtcTime& now,
                             std::optional<records::ClientEntity> client,
                             std::optional<records::ContractCarEntity> contract_car) {
  OrderEntity o;
  o.id = types::uuid_v4();
  o.order_type = type;
  o.client = std::move(client);
  o.contract_car = std::move(contract_car);
  o.device_id = std::move(device_id);
  o.d_created = now;
  o.created_at = database::datetime_to_text(now);
  o.updated_at = o.created_at;
  o.version = 1;
  return o;
}

// A nozzle without a tank and a tank without a product give the same error.
Result<records::ProductEntity> require_tank_product(const records::NozzleEntity& nozzle) {
  if (!nozzle.tank || !nozzle.tank->product)
    return std::unexpected(types::AppError::Dispenser("Tank or product unavailable"));
  return *nozzle.tank->product;
}

Result<OrderEntity> insert_dispenser_order(SQLite::Database& tx, const DispenserOrderRequest& request,
                                           const LinePricing& pricing, const types::UtcTime& now) {
  const auto type = request.card_id ? records::OrderType::ContractSaleDispenser : records::OrderType::SaleDispenser;
  auto product = DORVANT_TRY(require_tank_product(request.nozzle));
  // Checked before the first write, because the id is dereferenced for the preset below.
  if (!request.nozzle.id) return std::unexpected(types::AppError::Dispenser(error_codes::kNozzleNotFound));
  const database::Conn conn(tx);
  const auto order = new_order_entity(request.device_id, type, now);
  auto form = repo::order_to_active_model(order);
  // The request carries only ids, while new_order_entity takes whole client and car records, so
  // the links are put straight into the form.
  form.put<orders::Column::client_id>(request.client_id);
  form.put<orders::Column::contract_id>(request.contract_id);
  form.put<orders::Column::contract_car_id>(request.contract_car_id);
  if (request.comment) form.put<orders::Column::comment>(request.comment);
  auto row = DORVANT_TRY(repo::insert_order(conn, std::move(form)));

  // The count starts at zero: the amount asked for goes into the fuelling order's preset, and the
  // line is settled from the poured volume when the pour is completed.
  auto line = DORVANT_TRY(build_order_line(product, std::nullopt, types::Decimal(), row.id, type, pricing));
  // Not unwrapped with DORVANT_TRY, so that the error text can be given its prefix first.
  auto saved = repo::save_order_item(conn, std::move(line), now);
  if (!saved) {
    return std::unexpected(
        types::AppError::Dispenser("Error on save order item: " + types::fmt_app_error(saved.error())));
  }
  const repo::FuelingPreset preset{*request.nozzle.id, request.preset_type, request.preset,
                                   request.price,      request.card_id,     request.contract_product_id};
  saved->fueling_order = DORVANT_TRY(repo::insert_fueling_order(conn, *saved, preset, now));
  std::vector<records::OrderItemEntity> lines;
  lines.push_back(std::move(*saved));
  return repo::order_entity_from_row(conn, std::move(row), std::move(lines));
}

Result<OrderEntity> create_dispenser_order(const database::DataStore& store, const DispenserOrderRequest& request,
                                           const LinePricing& pricing, const types::UtcTime& now) {
  return store.in_transaction(
      [&](SQLite::Database& tx) -> Result<OrderEntity> { return insert_dispenser_order(tx, request, pricing, now); });
}

Result<OrderEntity> add_order_payment(const database::DataStore& store, const std::string& order_id,
                                      const records::PaymentEntity& payment, const types::UtcTime& now) {
  // Committed before the reload, which reads through the store; if the reload fails, the payment
  // is still stored.
  DORVANT_TRY(store.in_transaction([&](SQLite::Database& tx) -> Result<void> {
    DORVANT_TRY(repo::insert_payment(database::Conn(tx), order_id, payment, database::datetime_to_text(now)));
    return {};
  }));
  return repo::find_order_by_id(store, order_id, now);
}

}  // namespace dorvant::usecases
