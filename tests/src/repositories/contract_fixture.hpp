#pragma once
// The migrated station store of the contract tests: clients, fuel products with sale prices,
// contracts, quotas, cars, payments and contract orders put in with plain SQL, and the reads
// the tests compare against (a column of one row as text or as a decimal).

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
  std::string limit_amount = "NULL";  // SQL literal: NULL or '1000'
  std::string limit_reserved = "0";
  std::string limit_spent = "0";
  std::string contract_price = "NULL";  // SQL literal
  std::string status = "Draft";
  std::string deleted_at = "NULL";  // SQL literal
  std::string d_begin = "2026-01-01T00:00:00+00:00";
  std::string d_end = "2026-12-31T00:00:00+00:00";
};

class ContractStation : public OrderStation {
 public:
  void put_contract_row(const ContractSeed& s) {
    exec(
        "INSERT INTO contracts (id, client_id, name, contract_name, d_begin, d_end, device_id, limit_amount, "
        "limit_reserved, limit_spent, contract_price, status, signed_at, signed_by, created_at, updated_at, "
        "deleted_at, version) VALUES ('" +
        s.id + "', '" + s.client_id + "', 'N-" + s.id + "', '" + s.contract_name + "', '" + s.d_begin + "', '" +
        s.d_end + "', 'dev-k', " + s.limit_amount + ", '" + s.limit_reserved + "', '" + s.limit_spent + "', " +
        s.contract_price + ", '" + s.status + "', NULL, NULL, '" + kStamp + "', '" + kStamp + "', " + s.deleted_at +
        ", 3)");
  }
  void put_car(const std::string& id, const std::string& contract_id, bool deleted = false) {
    exec(
        "INSERT INTO contract_cars (id, contract_id, name, comment, device_id, created_at, updated_at, deleted_at, "
        "version) VALUES ('" +
        id + "', '" + contract_id + "', 'Car " + id + "', '', 'dev', '" + kStamp + "', '" + kStamp + "', " +
        (deleted ? "'" + std::string(kStamp) + "'" : "NULL") + ", 1)");
  }
  void put_payment(const std::string& id, const std::string& contract_id, const std::string& summ,
                   bool deleted = false) {
    exec(
        "INSERT INTO contract_payments (id, contract_id, payment_type, summ, \"transaction\", data, created_by, "
        "d_created, created_at, updated_at, deleted_at, version) VALUES ('" +
        id + "', '" + contract_id + "', 'Cash', '" + summ + "', '', '', NULL, '" + kStamp + "', '" + kStamp + "', '" +
        kStamp + "', " + (deleted ? "'" + std::string(kStamp) + "'" : "NULL") + ", 1)");
  }
  // An order of the contract with one line; `d_move` an SQL literal (NULL: still open).
  void put_contract_sale(const std::string& order_id, const std::string& contract_id, const std::string& order_type,
                         const std::string& d_move, const std::string& product_id, const std::string& count,
                         const std::string& cost, const std::string& car_id = "") {
    exec(
        "INSERT INTO orders (id, order_type, d_created, d_move, summ, tax, client_id, contract_id, contract_car_id, "
        "device_id, created_at, updated_at, deleted_at, version) VALUES ('" +
        order_id + "', '" + order_type + "', '2026-02-01T00:00:00+00:00', " + d_move + ", '" + cost +
        "', '0', 'cl-1', '" + contract_id + "', " + (car_id.empty() ? std::string("NULL") : "'" + car_id + "'") +
        ", 'dev', '" + kStamp + "', '" + kStamp + "', NULL, 1)");
    exec(
        "INSERT INTO order_items (id, order_id, product_id, count, price, discount, cost, tax, created_at, "
        "updated_at, deleted_at, version) VALUES ('" +
        order_id + "-l', '" + order_id + "', '" + product_id + "', '" + count + "', '2', '0', '" + cost + "', '0', '" +
        kStamp + "', '" + kStamp + "', NULL, 1)");
  }
  std::string cell(const std::string& table, const std::string& column, const std::string& id) const {
    return text("SELECT " + column + " FROM " + table + " WHERE id = '" + id + "'");
  }
  types::Decimal cell_decimal(const std::string& table, const std::string& column, const std::string& id) const {
    return *types::Decimal::parse(cell(table, column, id));
  }
};

}  // namespace dorvant::repositories::testing
