#pragma once
// Rows written straight into a test station's file: a shop product (unit u1, group g1, balance
// 0, and a sale, income and outcome price of `price`) and a juridical client.

#include <SQLiteCpp/Database.h>

#include <filesystem>
#include <string>

#include "support/rows.hpp"

namespace dorvant::commands::testing {

inline void put_shop_product(const std::filesystem::path& file, const std::string& id, const std::string& price) {
  SQLite::Database db(file.string(), SQLite::OPEN_READWRITE, 5000);
  dorvant::testing::rows::product(id).name(id).prices(price, {"Sale", "Income", "Outcome"}).insert(db);
}

// A live juridical client with the login and password "x".
inline void put_client(const std::filesystem::path& file, const std::string& id, const std::string& name,
                       const std::string& short_name, const std::string& login) {
  SQLite::Database db(file.string(), SQLite::OPEN_READWRITE, 5000);
  dorvant::testing::rows::client(id).named(name, short_name).login(login).password("x").insert(db);
}

}  // namespace dorvant::commands::testing
