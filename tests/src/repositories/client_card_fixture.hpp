#pragma once
// The migrated station store with rows of clients, cards, limits and the moved orders they are
// judged by, written as plain SQL so that a test states exactly what is stored.

#include <string>

#include "support/migrated_store.hpp"

namespace dorvant::repositories::testing {

inline std::string sql_text_or_null(const std::string& v) { return v == "NULL" ? v : "'" + v + "'"; }

class ClientCardStore : public dorvant::testing::MigratedStore {
 public:
  using MigratedStore::MigratedStore;

  void put_client(const std::string& id, const std::string& name, const std::string& type = "Juridical",
                  const std::string& deleted_at = "NULL", const std::string& password = "") const {
    exec(
        "INSERT INTO clients (id, client_type, name, name_short, login, password, device_id, created_at, updated_at, "
        "deleted_at, version) VALUES ('" +
        id + "', '" + type + "', '" + name + "', '" + name + "', 'login-" + id + "', '" + password +
        "', 'dev-x', '2026-01-01T00:00:00+00:00', '2026-01-01T00:00:00+00:00', " + sql_text_or_null(deleted_at) +
        ", 4)");
  }
  // A card valid through 2026 by default.
  void put_card(const std::string& id, const std::string& client_id, const std::string& hw_id,
                const std::string& state = "Ready", const std::string& deleted_at = "NULL",
                const std::string& contract_car_id = "NULL", const std::string& balance = "0",
                const std::string& d_begin = "2026-01-01T00:00:00+00:00",
                const std::string& d_end = "2026-12-31T23:59:59+00:00") const {
    exec(
        "INSERT INTO cards (id, client_id, contract_car_id, name, hw_id, balance, reserved, d_begin, d_end, state, "
        "comment, device_id, created_at, updated_at, deleted_at, version) VALUES ('" +
        id + "', " + sql_text_or_null(client_id) + ", " + sql_text_or_null(contract_car_id) + ", 'Card " + id + "', " +
        sql_text_or_null(hw_id) + ", " + balance + ", 0, '" + d_begin + "', '" + d_end + "', '" + state +
        "', '', 'dev-x', '2026-01-01T00:00:00+00:00', '2026-01-01T00:00:00+00:00', " + sql_text_or_null(deleted_at) +
        ", 7)");
  }
  void put_contract_car(const std::string& car_id, const std::string& contract_id, const std::string& client_id,
                        const std::string& car_deleted = "NULL", const std::string& contract_deleted = "NULL") const {
    exec(
        "INSERT INTO contracts (id, client_id, name, contract_name, d_begin, d_end, device_id, limit_reserved, "
        "limit_spent, status, created_at, updated_at, deleted_at) VALUES ('" +
        contract_id + "', '" + client_id +
        "', 'N', 'C', '2026-01-01T00:00:00+00:00', '2026-12-31T00:00:00+00:00', 'dev-x', '0', '0', 'Active', "
        "'2026-01-01T00:00:00+00:00', '2026-01-01T00:00:00+00:00', " +
        sql_text_or_null(contract_deleted) + ")");
    exec(
        "INSERT INTO contract_cars (id, contract_id, name, comment, device_id, created_at, updated_at, deleted_at, "
        "version) VALUES ('" +
        car_id + "', '" + contract_id + "', 'Car', '', 'dev-x', '2026-01-01T00:00:00+00:00', " +
        "'2026-01-01T00:00:00+00:00', " + sql_text_or_null(car_deleted) + ", 1)");
  }
  void put_order(const std::string& id, const std::string& type, const std::string& d_move,
                 const std::string& client_id = "NULL", const std::string& car_id = "NULL",
                 const std::string& summ = "0", const std::string& deleted_at = "NULL") const {
    exec(
        "INSERT INTO orders (id, order_type, d_created, d_move, summ, tax, client_id, contract_car_id, device_id, "
        "created_at, updated_at, deleted_at) VALUES ('" +
        id + "', '" + type + "', '2026-01-01T00:00:00+00:00', " + sql_text_or_null(d_move) + ", " + summ + ", 0, " +
        sql_text_or_null(client_id) + ", " + sql_text_or_null(car_id) +
        ", 'dev-x', '2026-01-01T00:00:00+00:00', '2026-01-01T00:00:00+00:00', " + sql_text_or_null(deleted_at) + ")");
  }
  void put_line(const std::string& id, const std::string& order_id, const std::string& product_id,
                const std::string& count, const std::string& cost, const std::string& deleted_at = "NULL") const {
    exec(
        "INSERT INTO order_items (id, order_id, product_id, count, price, discount, cost, tax, created_at, "
        "updated_at, deleted_at) VALUES ('" +
        id + "', '" + order_id + "', '" + product_id + "', " + count + ", 1, 0, " + cost +
        ", 0, '2026-01-01T00:00:00+00:00', '2026-01-01T00:00:00+00:00', " + sql_text_or_null(deleted_at) + ")");
  }
  void put_payment(const std::string& id, const std::string& order_id, const std::string& summ,
                   const std::string& deleted_at = "NULL") const {
    exec(
        "INSERT INTO payments (id, order_id, payment_type, summ, delivery, \"transaction\", ticket, data, created_at, "
        "updated_at, deleted_at) VALUES ('" +
        id + "', '" + order_id + "', 'Cash', " + summ + ", 0, '', '', '', '2026-01-01T00:00:00+00:00', " +
        "'2026-01-01T00:00:00+00:00', " + sql_text_or_null(deleted_at) + ")");
  }
  void put_limit(const std::string& id, const std::string& car_id, const std::string& limit_type,
                 const std::string& period_type, const std::string& product_id = "NULL",
                 const std::string& deleted_at = "NULL", const std::string& d_begin = "2026-01-01T00:00:00+00:00",
                 const std::string& d_end = "2026-12-31T00:00:00+00:00") const {
    exec(
        "INSERT INTO limits (id, card_id, contract_car_id, limit_type, period_type, product_id, d_begin, d_end, "
        "include_holidays, limit_value, discount_id, comment, device_id, created_at, updated_at, deleted_at, "
        "version) VALUES ('" +
        id + "', 'card-x', " + sql_text_or_null(car_id) + ", '" + limit_type + "', '" + period_type + "', " +
        sql_text_or_null(product_id) + ", '" + d_begin + "', '" + d_end +
        "', 0, 100, NULL, '', 'dev-x', '2026-01-01T00:00:00+00:00', '2026-01-01T00:00:00+00:00', " +
        sql_text_or_null(deleted_at) + ", 5)");
  }
};

}  // namespace dorvant::repositories::testing
