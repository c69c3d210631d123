#pragma once
// Rows a test writes straight into its store, built on the entity models: every column starts
// from a default and a test names only the values it cares about. The row goes in through the
// entity layer's insert, so the stored texts (decimals, times, image paths) are the program's own.
//
//   rows::unit("u1").insert(store);
//   rows::group("g1").insert(store);
//   rows::product("p1").name("AI-92").type("FuelLiquid").price("12.5").insert(store);
//   rows::product("p2").deleted().version(3).insert(store);
//   rows::product("p3").insert(db);   // or on an open SQLite connection of its own
//
// Defaults: device "dev", created and updated at kRowStamp, live, version 1; a product of type
// "Product" named "Product <id>" (short "P<id>") with unit "u1", group "g1", bar code
// "bc-<id>", article "art-<id>", balance 0 and no image paths; a price of a product gets the id
// "<product>-<type>" and starts at kPriceStart. A failed insert throws, so a fixture that writes
// a wrong row stops the test at once.

#include <SQLiteCpp/Database.h>

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "database/data_store.hpp"
#include "entity/crud.hpp"
#include "entity/groups.hpp"
#include "entity/prices.hpp"
#include "entity/products.hpp"
#include "entity/units.hpp"
#include "shared/types/decimal.hpp"
#include "shared/types/time_parse.hpp"

namespace dorvant::testing::rows {

inline constexpr const char* kRowStamp = "2026-01-01T00:00:00+00:00";
inline constexpr const char* kPriceStart = "2025-01-01T00:00:00+00:00";

namespace detail {

inline types::Decimal decimal_of(std::string_view text) {
  auto d = types::Decimal::parse(text);
  if (!d) throw std::invalid_argument("not a decimal: " + std::string(text));
  return *d;
}

inline types::UtcTime time_of(std::string_view text) {
  auto t = types::parse_rfc3339(text);
  if (!t) throw std::invalid_argument("not an RFC 3339 time: " + std::string(text));
  return *t;
}

template <class E>
void insert_model(SQLite::Database& db, typename E::Model model) {
  auto done = entity::insert<E>(database::Conn(db), entity::ActiveModel<E>::from_model(std::move(model)));
  if (!done) throw std::runtime_error("cannot write a test row: " + done.error().text);
}

// Runs `write(db)` on a pooled connection of the store.
template <class F>
void on_store(const database::DataStore& store, F&& write) {
  auto lease = store.acquire();
  if (!lease) throw std::runtime_error("no connection for a test row: " + lease.error().text());
  write(lease->db());
}

// The bookkeeping columns every synchronised row has, with their setters, and the insert.
template <class Self, class E>
class Synced {
 public:
  using Model = typename E::Model;

  // Writes the row, and what the builder adds after it (a product's prices).
  void insert(SQLite::Database& db) const { static_cast<const Self&>(*this).write(db); }
  void insert(const database::DataStore& store) const {
    on_store(store, [&](SQLite::Database& db) { insert(db); });
  }
  void write(SQLite::Database& db) const { insert_model<E>(db, row); }

  Self& device(std::string v) { return set(row.device_id, std::move(v)); }
  Self& created(std::string v) { return set(row.created_at, std::move(v)); }
  Self& updated(std::string v) { return set(row.updated_at, std::move(v)); }
  // created and updated at the same text
  Self& stamped(std::string_view v) { return created(std::string(v)).updated(std::string(v)); }
  Self& deleted(std::string at = kRowStamp) { return set(row.deleted_at, std::optional<std::string>(std::move(at))); }
  Self& version(std::int64_t v) { return set(row.version, v); }

  Model row{};

 protected:
  void stamp_defaults() {
    row.device_id = "dev";
    row.created_at = kRowStamp;
    row.updated_at = kRowStamp;
    row.version = 1;
  }
  template <class F, class V>
  Self& set(F& field, V&& value) {
    field = std::forward<V>(value);
    return static_cast<Self&>(*this);
  }
};

}  // namespace detail

class Unit : public detail::Synced<Unit, entity::units::Entity> {
 public:
  explicit Unit(std::string id) {
    stamp_defaults();
    row.name = "Unit " + id;
    row.short_name = "u";
    row.id = std::move(id);
  }
  Unit& named(std::string full, std::string short_name) {
    row.name = std::move(full);
    return set(row.short_name, std::move(short_name));
  }
};

class Group : public detail::Synced<Group, entity::groups::Entity> {
 public:
  explicit Group(std::string id) {
    stamp_defaults();
    row.group_type = "Product";
    row.name = "Group " + id;
    row.id = std::move(id);
  }
  Group& name(std::string v) { return set(row.name, std::move(v)); }
  Group& mark(std::string v) { return set(row.mark_id, std::optional<std::string>(std::move(v))); }
};

class Price : public detail::Synced<Price, entity::prices::Entity> {
 public:
  Price(std::string id, std::string product) {
    stamp_defaults();
    row.id = std::move(id);
    row.product_id = std::move(product);
    row.start_time = detail::time_of(kPriceStart);
    row.price_type = "Sale";
  }
  Price& value(std::string_view v) { return set(row.value, detail::decimal_of(v)); }
  Price& type(std::string v) { return set(row.price_type, std::move(v)); }
  Price& starts(std::string_view rfc3339) { return set(row.start_time, detail::time_of(rfc3339)); }
};

class Product : public detail::Synced<Product, entity::products::Entity> {
 public:
  explicit Product(std::string id) {
    stamp_defaults();
    row.name = "Product " + id;
    row.short_name = "P" + id;
    row.product_type = "Product";
    row.unit_id = "u1";
    row.group_id = "g1";
    row.bar_code = "bc-" + id;
    row.article = "art-" + id;
    row.id = std::move(id);
  }
  // The name and the short name.
  Product& name(const std::string& v) { return named(v, v); }
  Product& named(std::string full, std::string short_name) {
    row.name = std::move(full);
    return set(row.short_name, std::move(short_name));
  }
  Product& type(std::string v) { return set(row.product_type, std::move(v)); }
  Product& unit(std::string v) { return set(row.unit_id, std::move(v)); }
  Product& group(std::string v) { return set(row.group_id, std::move(v)); }
  Product& bar_code(std::string v) { return set(row.bar_code, std::move(v)); }
  Product& article(std::string v) { return set(row.article, std::move(v)); }
  Product& balance(std::string_view v) { return set(row.balance, detail::decimal_of(v)); }
  Product& image_paths(std::string v) { return set(row.image_paths, std::optional<std::string>(std::move(v))); }
  // A live price of this product, written after it: "<product>-<type>" from kPriceStart unless
  // the id and start are given.
  Product& price(std::string_view value, const std::string& type = "Sale", std::string_view start = kPriceStart,
                 std::string id = "") {
    Price p(id.empty() ? row.id + "-" + type : std::move(id), row.id);
    p.value(value).type(type).starts(start).device(row.device_id).stamped(row.created_at);
    prices_.push_back(std::move(p));
    return *this;
  }
  // The same value for each of the types.
  Product& prices(std::string_view value, std::initializer_list<const char*> types) {
    for (const char* t : types) price(value, t);
    return *this;
  }
  void write(SQLite::Database& db) const {
    detail::insert_model<entity::products::Entity>(db, row);
    for (const auto& p : prices_) p.insert(db);
  }

 private:
  std::vector<Price> prices_;
};

inline Unit unit(std::string id) { return Unit(std::move(id)); }
inline Group group(std::string id) { return Group(std::move(id)); }
inline Product product(std::string id) { return Product(std::move(id)); }
inline Price price(std::string id, std::string product) { return Price(std::move(id), std::move(product)); }

}  // namespace dorvant::testing::rows
