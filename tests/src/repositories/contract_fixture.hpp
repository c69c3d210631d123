#pragma once
// The migrated station store of the contract tests: clients, fuel products with sale prices,
// contracts, quotas, cars, payments and contract orders put in with the row builder, and the reads
// the tests compare against (a column of one row as text or as a decimal).

#include <optional>
#include <string>

#include "shared/types/decimal.hpp"
#include "shared/types/time.hpp"
#include "shared/types/time_parse.hpp"
#include "tests/src/repositories/order_store_fixture.hpp"

namespace dorvant::repositories::testing {

// The time the product lookups of the contract tests run at (after every price's start).
inline types::UtcTime contract_test_now() { return *types::parse_rfc3339("2026-06-01T08:00:00+00:00"); }

// What a contract row starts with; every member can be changed before `put_contract_row`.
struct ContractSeed {
  std::string id;
  std::string client_id = "cl-1";
  std::string contract_name = "Fleet";
  std::optional<std::string> limit_amount;
  std::string limit_reserved = "0";
  std::string limit_spent = "0";
  std::optional<std::string> contract_price;
  std::string status = "Draft";
  std::optional<std::string> deleted_at;
  std::string d_begin = "2026-01-01T00:00:00+00:00";
  std::string d_end = "2026-12-31T00:00:00+00:00";
};

class ContractStation : public OrderStation {
 public:
  void put_contract_row(const ContractSeed& s) {
    auto row = rows::contract(s.id).client(s.client_id).named("N-" + s.id, s.contract_name).period(s.d_begin, s.d_end);
    row.reserved(s.limit_reserved).spent(s.limit_spent).status(s.status).device("dev-k").version(3);
    if (s.limit_amount) row.limit_amount(*s.limit_amount);
    if (s.contract_price) row.price(*s.contract_price);
    if (s.deleted_at) row.deleted(*s.deleted_at);
    row.insert(store());
  }
  void put_car(const std::string& id, const std::string& contract_id, bool deleted = false) {
    auto row = rows::car(id, contract_id);
    if (deleted) row.deleted(kStamp);
    row.insert(store());
  }
  void put_payment(const std::string& id, const std::string& contract_id, const std::string& summ,
                   bool deleted = false) {
    auto row = rows::contract_payment(id, contract_id).summ(summ);
    if (deleted) row.deleted(kStamp);
    row.insert(store());
  }
  // An order of the contract with one line; `d_move` empty: still open.
  void put_contract_sale(const std::string& order_id, const std::string& contract_id, const std::string& order_type,
                         const std::optional<std::string>& d_move, const std::string& product_id,
                         const std::string& count, const std::string& cost, const std::string& car_id = "") {
    auto row = rows::order(order_id, order_type).created_on("2026-02-01T00:00:00+00:00").summ(cost).client("cl-1");
    row.contract(contract_id)
        .line(rows::line(order_id + "-l", order_id, product_id).count(count).price("2").cost(cost));
    if (d_move) row.moved(*d_move);
    if (!car_id.empty()) row.car(car_id);
    row.insert(store());
  }
  std::string cell(const std::string& table, const std::string& column, const std::string& id) const {
    return text("SELECT " + column + " FROM " + table + " WHERE id = '" + id + "'");
  }
  types::Decimal cell_decimal(const std::string& table, const std::string& column, const std::string& id) const {
    return *types::Decimal::parse(cell(table, column, id));
  }
};

}  // namespace dorvant::repositories::testing
