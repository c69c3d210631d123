#pragma once
// A shop product written straight into a test station's file: unit u1, group g1, balance 0,
// and one price row of `price` for each price type named.

#include <SQLiteCpp/Database.h>

#include <filesystem>
#include <initializer_list>
#include <string>

namespace dorvant::commands::testing {

inline void put_shop_product(const std::filesystem::path& file, const std::string& id, const std::string& price,
                             std::initializer_list<const char*> price_types) {
  SQLite::Database db(file.string(), SQLite::OPEN_READWRITE, 5000);
  const std::string stamp = "'2026-01-01T00:00:00+00:00'";
  db.exec(
      "INSERT INTO products (id, name, short_name, product_type, unit_id, bar_code, article, balance, group_id, "
      "device_id, created_at, updated_at, deleted_at, version) VALUES ('" +
      id + "', '" + id + "', '" + id + "', 'Product', 'u1', 'bc-" + id + "', 'art-" + id + "', '0', 'g1', 'dev', " +
      stamp + ", " + stamp + ", NULL, 1)");
  for (const char* kind : price_types) {
    db.exec(std::string("INSERT INTO prices (id, product_id, start_time, value, price_type, device_id, created_at, "
                        "updated_at, deleted_at, version) VALUES ('") +
            id + "-" + kind + "', '" + id + "', '2025-01-01T00:00:00+00:00', '" + price + "', '" + kind + "', 'dev', " +
            stamp + ", " + stamp + ", NULL, 1)");
  }
}

}  // namespace dorvant::commands::testing
