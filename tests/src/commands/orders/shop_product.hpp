#pragma once
// A shop product written straight into a test station's file: unit u1, group g1, balance 0,
// and a sale, income and outcome price of `price`.

#include <SQLiteCpp/Database.h>

#include <filesystem>
#include <string>

#include "support/rows.hpp"

namespace dorvant::commands::testing {

inline void put_shop_product(const std::filesystem::path& file, const std::string& id, const std::string& price) {
  SQLite::Database db(file.string(), SQLite::OPEN_READWRITE, 5000);
  dorvant::testing::rows::product(id).name(id).prices(price, {"Sale", "Income", "Outcome"}).insert(db);
}

}  // namespace dorvant::commands::testing
