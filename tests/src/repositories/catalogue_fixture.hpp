#pragma once
// The migrated station store with catalogue rows written straight into it: units, groups,
// products, prices, taxes, discounts and their links, orders with their lines. Every helper
// takes the few values a test cares about; the rest are fixed.

#include <SQLiteCpp/Database.h>

#include <string>

#include "database/statement_exec.hpp"
#include "support/migrated_store.hpp"
#include "support/rows.hpp"

namespace dorvant::repositories::testing {

class CatalogueStore : public dorvant::testing::MigratedStore {
 public:
  static std::string q(const std::string& v) { return v == "NULL" ? v : "'" + v + "'"; }

  void put_unit(const std::string& id, bool deleted = false) {
    exec("INSERT INTO units (id, name, short_name, device_id, created_at, updated_at, deleted_at, version) VALUES (" +
         q(id) + ", 'Unit " + id + "', 'u', 'dev', 't', 't', " + (deleted ? "'t'" : "NULL") + ", 1)");
  }
  void put_group(const std::string& id, bool deleted = false, const std::string& mark = "NULL") {
    exec(
        "INSERT INTO groups (id, group_type, mark_id, name, parent_id, device_id, created_at, updated_at, "
        "deleted_at, version) VALUES (" +
        q(id) + ", 'Product', " + q(mark) + ", 'Group " + id + "', NULL, 'dev', 't', 't', " +
        (deleted ? "'t'" : "NULL") + ", 1)");
  }
  void put_product(const std::string& id, const std::string& unit = "u1", const std::string& group = "g1",
                   const std::string& article = "", bool deleted = false, int version = 1) {
    auto row = dorvant::testing::rows::product(id);
    row.unit(unit).group(group).bar_code("BC-" + id).article(article.empty() ? "A-" + id : article).version(version);
    if (deleted) row.deleted("2026-01-02T00:00:00+00:00");
    row.insert(store());
  }
  void put_price(const std::string& id, const std::string& product, const std::string& start, const std::string& value,
                 const std::string& type = "Sale", bool deleted = false, const std::string& device = "dev",
                 int version = 1) {
    exec(
        "INSERT INTO prices (id, product_id, start_time, value, price_type, device_id, created_at, updated_at, "
        "deleted_at, version) VALUES (" +
        q(id) + ", " + q(product) + ", " + q(start) + ", " + value + ", " + q(type) + ", " + q(device) +
        ", '2026-01-01T00:00:00+00:00', '2026-01-01T00:00:00+00:00', " + (deleted ? "'t'" : "NULL") + ", " +
        std::to_string(version) + ")");
  }
  void put_tax(const std::string& id, bool deleted = false) {
    exec(
        "INSERT INTO taxes (id, name, short_name, rate, is_inclusive, d_begin, order_type, device_id, created_at, "
        "updated_at, deleted_at, version) VALUES (" +
        q(id) + ", 'Tax " + id + "', 't', 12, 1, '2026-01-01T00:00:00Z', 'Sale', 'dev', 't', 't', " +
        (deleted ? "'t'" : "NULL") + ", 1)");
  }
  void put_discount(const std::string& id, bool deleted = false, int version = 1) {
    exec(
        "INSERT INTO discounts (id, name, discount_type, discount_bound_type, discount_unit_type, product_type, "
        "bound, value, order_type, order_types, only_above_bound, device_id, created_at, updated_at, deleted_at, "
        "version) VALUES (" +
        q(id) + ", 'Discount " + id +
        "', 'Price', 'Money', 'Percent', NULL, 0, 5, 'Sale', '[\"Sale\"]', 0, 'dev-d', 't', 't', " +
        (deleted ? "'t'" : "NULL") + ", " + std::to_string(version) + ")");
  }
  void link_tax(const std::string& tax, const std::string& product) {
    exec("INSERT INTO tax_to_product (tax_id, product_id) VALUES (" + q(tax) + ", " + q(product) + ")");
  }
  void link_discount(const std::string& discount, const std::string& product) {
    exec("INSERT INTO discount_to_product (discount_id, product_id) VALUES (" + q(discount) + ", " + q(product) + ")");
  }
  // An order; `d_move` and `d_received` are texts or "NULL".
  void put_order(const std::string& id, const std::string& type, const std::string& d_move,
                 const std::string& d_received = "NULL", bool deleted = false, const std::string& client = "NULL") {
    exec(
        "INSERT INTO orders (id, order_type, d_created, d_move, summ, tax, client_id, device_id, comment, "
        "created_at, updated_at, deleted_at, version, d_received) VALUES (" +
        q(id) + ", " + q(type) + ", '2026-01-01T00:00:00Z', " + q(d_move) + ", 0, 0, " + q(client) + ", 'dev', 'c-" +
        id + "', 't', 't', " + (deleted ? "'t'" : "NULL") + ", 1, " + q(d_received) + ")");
  }
  void put_line(const std::string& id, const std::string& order, const std::string& product, const std::string& count,
                const std::string& price = "0", bool deleted = false, const std::string& created = "t") {
    exec(
        "INSERT INTO order_items (id, order_id, product_id, count, price, discount, cost, tax, created_at, "
        "updated_at, deleted_at, version) VALUES (" +
        q(id) + ", " + q(order) + ", " + q(product) + ", " + count + ", " + price + ", 0, " + count + " * " + price +
        ", 0, " + q(created) + ", 't', " + (deleted ? "'t'" : "NULL") + ", 1)");
  }
  // The versions of the change records queued for one row, oldest first.
  std::vector<std::string> queued_versions(const std::string& entity_type, const std::string& id) {
    return column("SELECT version FROM sync_queue WHERE entity_type = '" + entity_type + "' AND entity_id = '" + id +
                  "' ORDER BY id");
  }
  // Runs `body(conn)` on a pooled connection.
  template <class F>
  auto on_connection(F&& body) {
    auto lease = pool()->acquire();
    return body(database::Conn(lease->db()));
  }
};

}  // namespace dorvant::repositories::testing
