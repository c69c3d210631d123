#pragma once
// The migrated station store of the order-store tests: catalogue, client, contract and card
// rows put in with the row builder, and a small line pricing (cost = count × price + exclusive taxes,
// taxes at the product's rates rounded to 2 places) standing in for the pricing core.

#include <string>

#include "records/order_records.hpp"
#include "repositories/orders/order_item_repository.hpp"
#include "shared/types/app_error.hpp"
#include "support/migrated_store.hpp"
#include "support/rows.hpp"

namespace dorvant::repositories::testing {

inline constexpr const char* kStamp = "2026-01-01T00:00:00+00:00";
namespace rows = dorvant::testing::rows;

// The time the order-store tests write and read at, and the row text it is stored as.
inline constexpr const char* kStoreNowText = "2026-06-01T08:00:00+00:00";
inline types::UtcTime store_now() { return rows::detail::time_of(kStoreNowText); }

class OrderStation : public dorvant::testing::MigratedStore {
 public:
  using MigratedStore::MigratedStore;
  // A product with a sale price (and income / outcome prices) and an optional tax.
  void put_product(const std::string& id, const std::string& name, const std::string& type,
                   const std::string& sale_price, const std::string& tax_rate = "", bool inclusive = false,
                   bool deleted = false) {
    auto row = rows::product(id);
    row.name(name).type(type).prices(sale_price, {"Sale", "Income", "Outcome"});
    if (deleted) row.deleted(kStamp);
    row.insert(store());
    if (!tax_rate.empty()) {
      rows::tax("tax-" + id).named("VAT", "VAT").rate(tax_rate).inclusive(inclusive).insert(store());
      rows::tax_link("tax-" + id, id).insert(store());
    }
  }
  void put_client(const std::string& id, const std::string& name, bool deleted = false) {
    auto row = rows::client(id).name(name).password("x");
    if (deleted) row.deleted(kStamp);
    row.insert(store());
  }
  void put_contract(const std::string& id, const std::string& reserved, const std::string& spent,
                    const std::string& status = "Active", const std::string& signed_at = "",
                    const std::string& price = "", const std::string& limit_amount = "") {
    auto row = rows::contract(id).named("K", "K").period("2026-01-01T00:00:00+00:00", "2027-01-01T00:00:00+00:00");
    row.reserved(reserved).spent(spent).status(status);
    if (!signed_at.empty()) row.signed_at(signed_at);
    if (!price.empty()) row.price(price);
    if (!limit_amount.empty()) row.limit_amount(limit_amount);
    row.insert(store());
  }
  void put_contract_product(const std::string& id, const std::string& contract_id, const std::string& product_id,
                            const std::string& count, const std::string& reserved, const std::string& limit_type,
                            bool deleted = false) {
    auto row = rows::contract_product(id, contract_id, product_id).count(count).reserved(reserved);
    row.limit_type(limit_type);
    if (deleted) row.deleted(kStamp);
    row.insert(store());
  }
  void put_card(const std::string& id, const std::string& state) {
    rows::card(id)
        .name("card")
        .state(state)
        .valid("2026-01-01T00:00:00+00:00", "2027-01-01T00:00:00+00:00")
        .insert(store());
  }
  // Nozzle "n1" on a tank of the live product.
  records::NozzleEntity nozzle_of(const std::string& product_id) {
    records::NozzleEntity nozzle;
    nozzle.id = "n1";
    nozzle.tank = records::TankEntity{};
    auto lease = store().acquire();
    nozzle.tank->product = **find_live_product(database::Conn(lease->db()), product_id, store_now());
    return nozzle;
  }
  // A numeric column of one row by id, as a decimal (the table's numeric affinity may have
  // stored it as an integer or a real).
  types::Decimal amount(const std::string& table, const std::string& column, const std::string& id) {
    return types::Decimal::parse(cell(table, column, id)).value_or(types::Decimal(-999999));
  }
  // A column of one row by id.
  std::string cell(const std::string& table, const std::string& column, const std::string& id) {
    return text("SELECT " + column + " FROM " + table + " WHERE id = '" + id + "'");
  }
};

// count × price plus exclusive taxes at the product's rates; no discounts.
inline types::Result<void> simple_pricing(records::OrderItemEntity& line, records::OrderType) {
  if (!line.product) return {};
  const auto net = line.count * line.price;
  line.taxes.clear();
  types::Decimal tax;
  types::Decimal exclusive;
  for (const auto& t : line.product->taxes) {
    const auto value = (net * t.rate / types::Decimal(100)).round(2, types::RoundingMode::HalfEven);
    line.taxes.push_back({std::nullopt, line.id.value_or(""), t.name, value, t.rate});
    tax += value;
    if (!t.is_inclusive) exclusive += value;
  }
  line.tax = tax;
  line.discount = types::Decimal();
  line.cost = net + exclusive;
  return {};
}

}  // namespace dorvant::repositories::testing
