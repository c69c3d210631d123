#pragma once
// The migrated station store with catalogue rows written straight into it through the row builder: units, groups,
// products, prices, taxes, discounts and their links, orders with their lines. Every helper
// takes the few values a test cares about; the rest are fixed.

#include <SQLiteCpp/Database.h>

#include <string>

#include "database/statement_exec.hpp"
#include "shared/types/decimal.hpp"
#include "support/migrated_store.hpp"
#include "support/rows.hpp"

namespace dorvant::repositories::testing {

namespace rows = dorvant::testing::rows;

class CatalogueStore : public dorvant::testing::MigratedStore {
 public:
  static std::string q(const std::string& v) { return v == "NULL" ? v : "'" + v + "'"; }
  // Catalogue rows are stamped "t" (deleted at "t"): none of these tests reads the stamps.
  template <class Row>
  static Row& stamped_t(Row& row, bool deleted) {
    row.stamped("t");
    if (deleted) row.deleted("t");
    return row;
  }

  void put_unit(const std::string& id, bool deleted = false) {
    auto row = rows::unit(id);
    stamped_t(row, deleted).insert(store());
  }
  void put_group(const std::string& id, bool deleted = false, const std::string& mark = "NULL") {
    auto row = rows::group(id);
    if (mark != "NULL") row.mark(mark);
    stamped_t(row, deleted).insert(store());
  }
  void put_product(const std::string& id, const std::string& unit = "u1", const std::string& group = "g1",
                   const std::string& article = "", bool deleted = false, int version = 1) {
    auto row = rows::product(id);
    row.unit(unit).group(group).bar_code("BC-" + id).article(article.empty() ? "A-" + id : article).version(version);
    if (deleted) row.deleted("2026-01-02T00:00:00+00:00");
    row.insert(store());
  }
  void put_price(const std::string& id, const std::string& product, const std::string& start, const std::string& value,
                 const std::string& type = "Sale", bool deleted = false, const std::string& device = "dev",
                 int version = 1) {
    auto row = rows::price(id, product).starts(start).value(value).type(type).device(device).version(version);
    if (deleted) row.deleted("t");
    row.insert(store());
  }
  void put_tax(const std::string& id, bool deleted = false) {
    auto row = rows::tax(id).inclusive().begins("2026-01-01T00:00:00Z");
    stamped_t(row, deleted).insert(store());
  }
  void put_discount(const std::string& id, bool deleted = false, int version = 1) {
    auto row = rows::discount(id).device("dev-d").version(version);
    stamped_t(row, deleted).insert(store());
  }
  void link_tax(const std::string& tax, const std::string& product) { rows::tax_link(tax, product).insert(store()); }
  void link_discount(const std::string& discount, const std::string& product) {
    rows::discount_link(discount, product).insert(store());
  }
  // An order; `d_move` and `d_received` are texts or "NULL". Written as SQL so that the times
  // keep the form a test gives them: the reports compare them with their bounds as text.
  void put_order(const std::string& id, const std::string& type, const std::string& d_move,
                 const std::string& d_received = "NULL", bool deleted = false, const std::string& client = "NULL") {
    exec(
        "INSERT INTO orders (id, order_type, d_created, d_move, summ, tax, client_id, device_id, comment, "
        "created_at, updated_at, deleted_at, version, d_received) VALUES (" +
        q(id) + ", " + q(type) + ", '2026-01-01T00:00:00Z', " + q(d_move) + ", 0, 0, " + q(client) + ", 'dev', 'c-" +
        id + "', 't', 't', " + (deleted ? "'t'" : "NULL") + ", 1, " + q(d_received) + ")");
  }
  // A line costing count × price.
  void put_line(const std::string& id, const std::string& order, const std::string& product, const std::string& count,
                const std::string& price = "0", bool deleted = false, const std::string& created = "t") {
    const auto cost = *types::Decimal::parse(count) * *types::Decimal::parse(price);
    auto row = rows::line(id, order, product).count(count).price(price).cost(cost.to_string());
    stamped_t(row, deleted).created(created).insert(store());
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
