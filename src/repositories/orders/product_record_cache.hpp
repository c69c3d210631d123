#pragma once

// Product records kept between commands while the catalogue is unchanged.
//
// A product's record is its products row and the rows about it in eight other tables (prices,
// taxes, discounts and their links, the group and its discounts, the unit): seven statements to
// load. Triggers on those tables (migration m20261221_000001_catalogue_stamp) give the one row of
// `catalogue_stamp` a new random number in the very statement that changes any of them, whoever
// writes, and a rolled-back change takes its number back with it. Records loaded under a number
// are therefore the records of every snapshot that reads the same number.
//
//   auto products = DORVANT_TRY(load_products_through_cache(conn, ids, now, load_uncached));
//
// Rules:
//  - One statement reads the number and the balances of the asked products: the balance is no
//    part of what is kept (a sale moves it without a new number) and comes back fresh each time,
//    and so do the current prices, taken again at `now`.
//  - Records are kept only when they were read inside a transaction (the number and the rows come
//    from one snapshot) and only for a database in a file (its name is the key); anything else,
//    or a database without the stamp, goes to the loader every time.
//  - Ids of no products row come back absent, as from the loader; a deleted product comes back
//    as it is stored, as from the loader.
//  - The cache is bounded and hands out copies: a caller may change what it gets.

#include <functional>
#include <string>
#include <unordered_map>
#include <vector>

#include "repositories/orders/order_item_repository.hpp"

namespace dorvant::repositories {

// Loads the whole records of these products (distinct ids) from the database.
using ProductLoader =
    std::function<types::Result<ProductsById>(const database::Conn&, const std::vector<std::string>&)>;

// The stored balance of each of these products that has a row, in one statement (the cache's own
// read, without the number).
[[nodiscard]] types::Result<std::unordered_map<std::string, types::Decimal>> read_product_balances(
    const database::Conn& conn, const std::vector<std::string>& ids);

[[nodiscard]] types::Result<ProductsById> load_products_through_cache(const database::Conn& conn,
                                                                      const std::vector<std::string>& ids,
                                                                      const types::UtcTime& now,
                                                                      const ProductLoader& load);

}  // namespace dorvant::repositories
