/*
 * Builds database rows for tests: a builder fills an entity model with defaults, its setters
 * change single columns and return the builder, and insert writes the result. Given a store,
 * insert borrows one pooled connection and goes on as it does for an open connection: it calls the
 * builder's write, which hands the model to the entity layer. Products and orders also hold child
 * rows and write them after their own. The rows a builder refers to by id, such as a product's
 * unit, are not created by it, so a test inserts those itself. The free functions at the end are
 * the short names that tests use to start a builder.
 */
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
// Beside the catalogue: clients, cards, contracts with their cars, quotas, payments and limits,
// tanks, ports, dispensers and nozzles, shifts, orders with their lines and payments, taxes,
// discounts, users and the link tables; each class says its defaults above it.
//
//   rows::order("o1").moved("2026-02-01T00:00:00+00:00").client("c1")
//       .line(rows::line("o1-l", "o1", "p1").count("2").price("5").cost("10")).insert(store);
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
#include "entity/cards.hpp"
#include "entity/clients.hpp"
#include "entity/contract_cars.hpp"
#include "entity/contract_payments.hpp"
#include "entity/contract_products.hpp"
#include "entity/contracts.hpp"
#include "entity/crud.hpp"
#include "entity/department_product.hpp"
#include "entity/discount_to_group.hpp"
#include "entity/discount_to_product.hpp"
#include "entity/discounts.hpp"
#include "entity/fueling_order.hpp"
#include "entity/dispenser_ports.hpp"
#include "entity/dispensers.hpp"
#include "entity/groups.hpp"
#include "entity/limits.hpp"
#include "entity/marks.hpp"
#include "entity/nozzles.hpp"
#include "entity/order_item_to_contract_product.hpp"
#include "entity/order_items.hpp"
#include "entity/orders.hpp"
#include "entity/payments.hpp"
#include "entity/photos.hpp"
#include "entity/prices.hpp"
#include "entity/products.hpp"
#include "entity/roles.hpp"
#include "entity/shifts.hpp"
#include "entity/tanks.hpp"
#include "entity/tax_to_product.hpp"
#include "entity/taxes.hpp"
#include "entity/units.hpp"
#include "entity/user_to_role.hpp"
#include "entity/users.hpp"
#include "shared/types/decimal.hpp"
#include "shared/types/time_parse.hpp"

namespace dorvant::testing::rows {

// Used both as text, for created_at and updated_at, and parsed, for time columns such as an
// order's d_created.
inline constexpr const char* kRowStamp = "2026-01-01T00:00:00+00:00";
// A year before kRowStamp, so a default price has already started when the default rows are
// created.
inline constexpr const char* kPriceStart = "2025-01-01T00:00:00+00:00";

namespace detail {

// Parses the text given to a setter. A typing mistake throws at the setter that has it, before
// anything is written.
inline types::Decimal decimal_of(std::string_view text) {
  auto d = types::Decimal::parse(text);
  if (!d) throw std::invalid_argument("not a decimal: " + std::string(text));
  return *d;
}

// The same for times. The bookkeeping columns (created_at, updated_at, deleted_at) are texts and
// do not pass through here, so a malformed stamp can be written on purpose.
inline types::UtcTime time_of(std::string_view text) {
  auto t = types::parse_rfc3339(text);
  if (!t) throw std::invalid_argument("not an RFC 3339 time: " + std::string(text));
  return *t;
}

// The one place where a model becomes a database row; the builders and links below all end here.
// The model is taken by value because it is moved into the active model, which leaves the
// builder's own row intact.
template <class E>
void insert_model(SQLite::Database& db, typename E::Model model) {
  auto done = entity::insert<E>(database::Conn(db), entity::ActiveModel<E>::from_model(std::move(model)));
  if (!done) throw std::runtime_error("cannot write a test row: " + done.error().text);
}

// Runs `write(db)` on a pooled connection of the store.
template <class F>
void on_store(const database::DataStore& store, F&& write) {
  // The lease lives until write returns, so a row and its children go through the same connection.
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
  // Insertion is const and does not use up the builder: the same one can be written to two stores.
  void insert(const database::DataStore& store) const {
    on_store(store, [&](SQLite::Database& db) { insert(db); });
  }
  // A builder with child rows declares its own write, which hides this one. The cast to Self in
  // insert picks the right version at compile time, so no virtual function is needed.
  void write(SQLite::Database& db) const { insert_model<E>(db, row); }

  // Only for tables with a device column.
  Self& device(std::string v) { return set(row.device_id, std::move(v)); }
  // Changes the creation text alone; updated_at keeps its value unless updated or stamped is
  // called too.
  Self& created(std::string v) { return set(row.created_at, std::move(v)); }
  Self& updated(std::string v) { return set(row.updated_at, std::move(v)); }
  // created and updated at the same text
  Self& stamped(std::string_view v) { return created(std::string(v)).updated(std::string(v)); }
  // Marks the row as soft-deleted; the row is still written. Neither version nor updated_at moves
  // with it, so a test that needs them to agree sets them as well.
  Self& deleted(std::string at = kRowStamp) { return set(row.deleted_at, std::optional<std::string>(std::move(at))); }
  // Takes the number as it is, which lets a test write a row as it would look after several
  // changes.
  Self& version(std::int64_t v) { return set(row.version, v); }

  // Public, so a test can set a column that has no setter. The braces value-initialise the model,
  // and a column that neither the constructor nor a setter touches keeps that initial value.
  Model row{};

 protected:
  // Called first in the builders' constructors. It is a separate step, not a constructor of this
  // base, and a new builder that leaves it out would write empty stamps.
  void stamp_defaults() {
    // Checked at compile time, so that an entity without a device column can use this base too.
    if constexpr (requires(Model & m) { m.device_id; }) row.device_id = "dev";
    row.created_at = kRowStamp;
    row.updated_at = kRowStamp;
    row.version = 1;
  }
  // Returns the derived type, which lets common and own setters be chained in either order. The
  // result is a reference: `auto p = rows::unit("u1").version(2)` copies the builder, while
  // `auto&` would refer to a temporary that is gone after the statement.
  template <class F, class V>
  Self& set(F& field, V&& value) {
    field = std::forward<V>(value);
    return static_cast<Self&>(*this);
  }
};

}  // namespace detail

// The smallest builder, and the pattern for the others: stamps first, then the defaults derived
// from the id, then the id itself.
class Unit : public detail::Synced<Unit, entity::units::Entity> {
 public:
  explicit Unit(std::string id) {
    stamp_defaults();
    row.name = "Unit " + id;
    row.short_name = "u";
    // Moved last, since the name above is built from it; moving earlier would leave "Unit " with
    // an unspecified rest.
    row.id = std::move(id);
  }
  Unit& named(std::string full, std::string short_name) {
    row.name = std::move(full);
    return set(row.short_name, std::move(short_name));
  }
};

class Group : public detail::Synced<Group, entity::groups::Entity> {
 public:
  // For id "g1" the name is "Group g1". The parent and the mark are left unset, which makes it a
  // top-level group.
  explicit Group(std::string id) {
    stamp_defaults();
    row.group_type = "Product";
    row.name = "Group " + id;
    row.id = std::move(id);
  }
  Group& name(std::string v) { return set(row.name, std::move(v)); }
  Group& type(std::string v) { return set(row.group_type, std::move(v)); }
  // Takes the id of another group, which must be inserted separately. The value is wrapped because
  // the column is nullable; to go back to null, assign row.parent_id directly.
  Group& parent(std::string v) { return set(row.parent_id, std::optional<std::string>(std::move(v))); }
  Group& mark(std::string v) { return set(row.mark_id, std::optional<std::string>(std::move(v))); }
};

class Mark : public detail::Synced<Mark, entity::marks::Entity> {
 public:
  // The name does not contain the id, so several marks are all called "Mark" unless name() is
  // used.
  explicit Mark(std::string id) {
    stamp_defaults();
    row.name = "Mark";
    row.id = std::move(id);
  }
  Mark& name(std::string v) { return set(row.name, std::move(v)); }
};

class Price : public detail::Synced<Price, entity::prices::Entity> {
 public:
  // A price built on its own, for tests that need full control of its id. Within a product,
  // Product::price fills in the id, the owner and the stamps. No value is set here, so a test that
  // cares about the amount calls value().
  Price(std::string id, std::string product) {
    stamp_defaults();
    row.id = std::move(id);
    row.product_id = std::move(product);
    row.start_time = detail::time_of(kPriceStart);
    row.price_type = "Sale";
  }
  // The text is parsed to a decimal and the entity layer decides how it is stored, so "12.50" need
  // not come back spelled the same way.
  Price& value(std::string_view v) { return set(row.value, detail::decimal_of(v)); }
  Price& type(std::string v) { return set(row.price_type, std::move(v)); }
  // Expects a full RFC 3339 text with an offset; a bare date throws.
  Price& starts(std::string_view rfc3339) { return set(row.start_time, detail::time_of(rfc3339)); }
};

class Product : public detail::Synced<Product, entity::products::Entity> {
 public:
  // Bar code and article contain the id, so two default products do not share them.
  explicit Product(std::string id) {
    stamp_defaults();
    row.name = "Product " + id;
    row.short_name = "P" + id;
    row.product_type = "Product";
    // These two are references by id. The product does not write the unit or the group, so a test
    // inserts rows::unit("u1") and rows::group("g1") or names others.
    row.unit_id = "u1";
    row.group_id = "g1";
    row.bar_code = "bc-" + id;
    row.article = "art-" + id;
    row.id = std::move(id);
  }
  // The name and the short name.
  Product& name(const std::string& v) { return named(v, v); }
  // For tests that have to tell the two names apart; name() gives both the same text.
  Product& named(std::string full, std::string short_name) {
    row.name = std::move(full);
    return set(row.short_name, std::move(short_name));
  }
  Product& type(std::string v) { return set(row.product_type, std::move(v)); }
  Product& unit(std::string v) { return set(row.unit_id, std::move(v)); }
  Product& group(std::string v) { return set(row.group_id, std::move(v)); }
  Product& bar_code(std::string v) { return set(row.bar_code, std::move(v)); }
  Product& article(std::string v) { return set(row.article, std::move(v)); }
  // Sets the product's own column. The balance of a department is a separate row, made with
  // department_product.
  Product& balance(std::string_view v) { return set(row.balance, detail::decimal_of(v)); }
  Product& image_paths(std::string v) { return set(row.image_paths, std::optional<std::string>(std::move(v))); }
  // A live price of this product, written after it: "<product>-<type>" from kPriceStart unless
  // the id and start are given.
  Product& price(std::string_view value, const std::string& type = "Sale", std::string_view start = kPriceStart,
                 std::string id = "") {
    // Product "p1" with type "Sale" gives "p1-Sale". A second "Sale" price with another start
    // would get the same id, so give that one an id of its own.
    Price p(id.empty() ? row.id + "-" + type : std::move(id), row.id);
    // The device and the creation time are copied at this moment, so call device() and stamped()
    // before price(). The price's updated_at also comes from the product's created_at, and neither
    // its version nor its deletion mark follows the product.
    p.value(value).type(type).starts(start).device(row.device_id).stamped(row.created_at);
    prices_.push_back(std::move(p));
    return *this;
  }
  // The same value for each of the types.
  Product& prices(std::string_view value, std::initializer_list<const char*> types) {
    // For "p1" with the types "Sale" and "Card" this adds "p1-Sale" and "p1-Card". They share the
    // default start.
    for (const char* t : types) price(value, t);
    return *this;
  }
  // Hides the base's write. The product goes first because its prices refer to it by id.
  void write(SQLite::Database& db) const {
    detail::insert_model<entity::products::Entity>(db, row);
    for (const auto& p : prices_) p.insert(db);
  }

 private:
  // Held until insertion, so a product that is built but not inserted writes no prices either.
  std::vector<Price> prices_;
};

// ---- clients, contracts and cards

class Client : public detail::Synced<Client, entity::clients::Entity> {
 public:
  // The login contains the id and so differs between clients. No password is set.
  explicit Client(std::string id) {
    stamp_defaults();
    row.client_type = "Juridical";
    row.name = "Client " + id;
    row.name_short = row.name;
    row.login = "login-" + id;
    row.id = std::move(id);
  }
  // The name and the short name.
  Client& name(const std::string& v) {
    row.name = v;
    return set(row.name_short, v);
  }
  Client& named(std::string full, std::string short_name) {
    row.name = std::move(full);
    return set(row.name_short, std::move(short_name));
  }
  Client& type(std::string v) { return set(row.client_type, std::move(v)); }
  Client& login(std::string v) { return set(row.login, std::move(v)); }
  // Stored exactly as given, with no hashing; a test that checks the password has to pass the text
  // in the form the program stores.
  Client& password(std::string v) { return set(row.password, std::move(v)); }
};

// Valid from 2026-01-01 through 2026-12-31 23:59:59, "Ready", balance and reserve 0.
class Card : public detail::Synced<Card, entity::cards::Entity> {
 public:
  // No client, car or hardware id is linked, so a test that needs an owner calls client().
  explicit Card(std::string id) {
    stamp_defaults();
    row.name = "Card " + id;
    row.d_begin = detail::time_of("2026-01-01T00:00:00+00:00");
    // The last second of the year, whereas the default contract ends at midnight as 31 December
    // begins.
    row.d_end = detail::time_of("2026-12-31T23:59:59+00:00");
    row.state = "Ready";
    row.id = std::move(id);
  }
  Card& name(std::string v) { return set(row.name, std::move(v)); }
  // The id is not checked against the clients here; insert the client separately.
  Card& client(std::string v) { return set(row.client_id, std::optional<std::string>(std::move(v))); }
  Card& car(std::string v) { return set(row.contract_car_id, std::optional<std::string>(std::move(v))); }
  Card& hw_id(std::string v) { return set(row.hw_id, std::optional<std::string>(std::move(v))); }
  Card& balance(std::string_view v) { return set(row.balance, detail::decimal_of(v)); }
  // Independent of balance(): setting a reserve does not reduce the balance.
  Card& reserved(std::string_view v) { return set(row.reserved, detail::decimal_of(v)); }
  Card& state(std::string v) { return set(row.state, std::move(v)); }
  // The two times are not compared, so a reversed or expired period can be written for a test of
  // refusals.
  Card& valid(std::string_view from, std::string_view to) {
    row.d_begin = detail::time_of(from);
    return set(row.d_end, detail::time_of(to));
  }
};

// Client "c1", "Active", from 2026-01-01 to 2026-12-31, nothing reserved or spent, no amount
// limit and no contract price.
class Contract : public detail::Synced<Contract, entity::contracts::Entity> {
 public:
  // The client "c1" is a reference and is not created here. name and contract_name are two
  // columns: contract "k1" gets "N-k1" and "Contract k1".
  explicit Contract(std::string id) {
    stamp_defaults();
    row.client_id = "c1";
    row.name = "N-" + id;
    row.contract_name = "Contract " + id;
    row.d_begin = detail::time_of("2026-01-01T00:00:00+00:00");
    row.d_end = detail::time_of("2026-12-31T00:00:00+00:00");
    // The money columns of a contract are texts, so their setters store what they are given
    // without parsing. ContractProduct::reserved differs: it parses a decimal.
    row.limit_reserved = "0";
    row.limit_spent = "0";
    row.status = "Active";
    row.id = std::move(id);
  }
  Contract& client(std::string v) { return set(row.client_id, std::move(v)); }
  Contract& named(std::string name, std::string contract_name) {
    row.name = std::move(name);
    return set(row.contract_name, std::move(contract_name));
  }
  // Replaces both ends at once; to move just one, repeat the other's default.
  Contract& period(std::string_view from, std::string_view to) {
    row.d_begin = detail::time_of(from);
    return set(row.d_end, detail::time_of(to));
  }
  Contract& status(std::string v) { return set(row.status, std::move(v)); }
  // Calling it gives the contract a limit; without the call the column stays unset, which is
  // different from a limit of "0".
  Contract& limit_amount(std::string v) { return set(row.limit_amount, std::optional<std::string>(std::move(v))); }
  Contract& reserved(std::string v) { return set(row.limit_reserved, std::move(v)); }
  Contract& spent(std::string v) { return set(row.limit_spent, std::move(v)); }
  Contract& price(std::string v) { return set(row.contract_price, std::optional<std::string>(std::move(v))); }
  Contract& signed_at(std::string v) { return set(row.signed_at, std::optional<std::string>(std::move(v))); }
};

class ContractCar : public detail::Synced<ContractCar, entity::contract_cars::Entity> {
 public:
  // The contract is moved straight away because nothing else needs it, while the id is still used
  // for the name.
  ContractCar(std::string id, std::string contract) {
    stamp_defaults();
    row.contract_id = std::move(contract);
    row.name = "Car " + id;
    row.id = std::move(id);
  }
  ContractCar& name(std::string v) { return set(row.name, std::move(v)); }
};

// A quota of a contract: article 1, a "Volume" limit of count 0, nothing reserved.
class ContractProduct : public detail::Synced<ContractProduct, entity::contract_products::Entity> {
 public:
  // Three ids of the same type in the order row, contract, product; the compiler cannot notice a
  // swap.
  ContractProduct(std::string id, std::string contract, std::string product) {
    stamp_defaults();
    row.contract_id = std::move(contract);
    row.product_id = std::move(product);
    row.article = 1;
    row.limit_type = "Volume";
    row.id = std::move(id);
  }
  // The default count is 0, so a test that draws on the quota sets a count first.
  ContractProduct& count(std::string_view v) { return set(row.count, detail::decimal_of(v)); }
  ContractProduct& reserved(std::string_view v) { return set(row.reserved, detail::decimal_of(v)); }
  ContractProduct& limit_type(std::string v) { return set(row.limit_type, std::move(v)); }
  // A number here, unlike a product's article, which is a text.
  ContractProduct& article(std::int32_t v) { return set(row.article, v); }
};

class ContractPayment : public detail::Synced<ContractPayment, entity::contract_payments::Entity> {
 public:
  // The amount is a text column and starts as "0".
  ContractPayment(std::string id, std::string contract) {
    stamp_defaults();
    row.contract_id = std::move(contract);
    row.payment_type = "Cash";
    row.summ = "0";
    // Assigned without parsing, as this column is a text; Payment and Order rows hold their own
    // kinds of columns.
    row.d_created = kRowStamp;
    row.id = std::move(id);
  }
  // Stored as given, whereas Payment::summ parses its argument and throws on a malformed one.
  ContractPayment& summ(std::string v) { return set(row.summ, std::move(v)); }
};

// A "LimitSumm" per "Day" of 100 through 2026, without holidays.
class Limit : public detail::Synced<Limit, entity::limits::Entity> {
 public:
  // The constructor does not link a card, so a test that wants the limit to apply to one calls
  // card().
  explicit Limit(std::string id) {
    stamp_defaults();
    row.limit_type = "LimitSumm";
    row.period_type = "Day";
    row.d_begin = detail::time_of("2026-01-01T00:00:00+00:00");
    row.d_end = detail::time_of("2026-12-31T00:00:00+00:00");
    row.limit_value = 100;
    row.id = std::move(id);
  }
  // A plain text column, unlike the car and the product below, which may be null.
  Limit& card(std::string v) { return set(row.card_id, std::move(v)); }
  Limit& car(std::string v) { return set(row.contract_car_id, std::optional<std::string>(std::move(v))); }
  Limit& product(std::string v) { return set(row.product_id, std::optional<std::string>(std::move(v))); }
  // Both words are stored unchecked, so a spelling the program does not know can be written too.
  Limit& kind(std::string limit_type, std::string period_type) {
    row.limit_type = std::move(limit_type);
    return set(row.period_type, std::move(period_type));
  }
  Limit& period(std::string_view from, std::string_view to) {
    row.d_begin = detail::time_of(from);
    return set(row.d_end, detail::time_of(to));
  }
  // A floating-point column: the value goes in as a double and not through the decimal parser used
  // for other amounts.
  Limit& value(double v) { return set(row.limit_value, v); }
};

// ---- equipment

class Tank : public detail::Synced<Tank, entity::tanks::Entity> {
 public:
  // The product is a reference by id; balance and volume_max start at the model's own initial
  // values.
  Tank(std::string id, std::string product) {
    stamp_defaults();
    row.name = "Tank " + id;
    row.product_id = std::move(product);
    row.id = std::move(id);
  }
  Tank& name(std::string v) { return set(row.name, std::move(v)); }
  Tank& balance(std::string_view v) { return set(row.balance, detail::decimal_of(v)); }
  // Not compared with the balance, so a test can write a tank that holds more than its maximum.
  Tank& volume_max(std::string_view v) { return set(row.volume_max, detail::decimal_of(v)); }
  // One byte wide: an argument of 300 would be narrowed to 44, so stay within 0 to 255.
  Tank& address(std::uint8_t v) { return set(row.address, std::optional(v)); }
};

class DispenserPort : public detail::Synced<DispenserPort, entity::dispenser_ports::Entity> {
 public:
  // The protocol and the port name follow the id and are stored as given. The speed has no setter;
  // change row.port_speed for another one.
  DispenserPort(std::string id, std::string protocol, std::string port_name) {
    stamp_defaults();
    row.protocol = std::move(protocol);
    row.port_name = std::move(port_name);
    row.port_speed = 9600;
    row.id = std::move(id);
  }
};

// An "Active" "FuelLiquid" dispenser at base address 1.
class Dispenser : public detail::Synced<Dispenser, entity::dispensers::Entity> {
 public:
  // No port is linked. Two default dispensers share base address 1, so set base_address() when a
  // test puts both on one port.
  explicit Dispenser(std::string id) {
    stamp_defaults();
    row.name = "Dispenser " + id;
    row.base_address = 1;
    row.state = "Active";
    row.dispenser_type = "FuelLiquid";
    row.id = std::move(id);
  }
  Dispenser& name(std::string v) { return set(row.name, std::move(v)); }
  Dispenser& port(std::string v) { return set(row.port_id, std::optional<std::string>(std::move(v))); }
  Dispenser& base_address(std::int32_t v) { return set(row.base_address, v); }
  Dispenser& state(std::string v) { return set(row.state, std::move(v)); }
  Dispenser& type(std::string v) { return set(row.dispenser_type, std::move(v)); }
  // Set this together with Nozzle::connector, which holds the matching connector number, when a
  // test needs both halves.
  Dispenser& charge_point(std::string v) {
    return set(row.csms_charge_point_id, std::optional<std::string>(std::move(v)));
  }
  // Stored as text without parsing, so a malformed number is not caught here.
  Dispenser& single_limit(std::string v) {
    return set(row.max_single_volume, std::optional<std::string>(std::move(v)));
  }
};

// A nozzle at address 1 of its dispenser.
class Nozzle : public detail::Synced<Nozzle, entity::nozzles::Entity> {
 public:
  // Two nozzles of one dispenser both get address 1 unless address() is called for one of them.
  // The tank stays unset.
  Nozzle(std::string id, std::string dispenser) {
    stamp_defaults();
    row.dispenser_id = std::move(dispenser);
    row.address = 1;
    row.id = std::move(id);
  }
  // Address, nozzle number and connector are three independent columns; setting one does not
  // change the others.
  Nozzle& address(std::int32_t v) { return set(row.address, v); }
  Nozzle& tank(std::string v) { return set(row.tank_id, std::optional<std::string>(std::move(v))); }
  Nozzle& number(std::int32_t v) { return set(row.nozzle_no, std::optional(v)); }
  Nozzle& connector(std::int32_t v) { return set(row.csms_connector_id, std::optional(v)); }
  Nozzle& power_kw(double v) { return set(row.max_power_kw, std::optional(v)); }
};

// ---- shifts, orders, their lines and payments

// Opened at kRowStamp by user "u1" with "{}" as its opening data, still open.
class Shift : public detail::Synced<Shift, entity::shifts::Entity> {
 public:
  // The user id "u1" is a reference to a user row and has nothing to do with the unit "u1" that
  // products name.
  explicit Shift(std::string id) {
    stamp_defaults();
    row.d_open = detail::time_of(kRowStamp);
    row.data_open = "{}";
    row.user_open_id = "u1";
    row.id = std::move(id);
  }
  // Sets the time and the user together, both being replaced, so pass "u1" again to keep the
  // default user.
  Shift& opened(std::string_view at, std::string user) {
    row.d_open = detail::time_of(at);
    return set(row.user_open_id, std::move(user));
  }
  Shift& data_open(std::string v) { return set(row.data_open, std::move(v)); }
  // Sets the closing time and nothing more. A fully closed shift also needs closed_by() for the
  // user and the closing data.
  Shift& closed(std::string_view at) { return set(row.d_close, std::optional(detail::time_of(at))); }
  // Leaves d_close untouched: on its own it writes a shift that names a closing user but has no
  // closing time.
  Shift& closed_by(std::string user, std::string data = "{}") {
    row.data_close = std::move(data);
    return set(row.user_close_id, std::optional<std::string>(std::move(user)));
  }
};

// A line of `order` with count 1 at price 0, cost 0.
class Line : public detail::Synced<Line, entity::order_items::Entity> {
 public:
  // The ids come in the order line, order, product. The order id is needed even when the line is
  // added through Order::line.
  Line(std::string id, std::string order, std::string product) {
    stamp_defaults();
    row.order_id = std::move(order);
    row.product_id = std::move(product);
    row.count = detail::decimal_of("1");
    row.id = std::move(id);
  }
  Line& count(std::string_view v) { return set(row.count, detail::decimal_of(v)); }
  Line& price(std::string_view v) { return set(row.price, detail::decimal_of(v)); }
  Line& discount(std::string_view v) { return set(row.discount, detail::decimal_of(v)); }
  // Not worked out from the other columns: count("2") with price("5") leaves the cost at 0 until
  // cost("10") is given.
  Line& cost(std::string_view v) { return set(row.cost, detail::decimal_of(v)); }
  Line& tax(std::string_view v) { return set(row.tax, detail::decimal_of(v)); }
};

// A "Cash" payment of `order`.
class Payment : public detail::Synced<Payment, entity::payments::Entity> {
 public:
  // Has an amount of its own, unrelated to the order's summ, and no card until card() is called.
  Payment(std::string id, std::string order) {
    stamp_defaults();
    row.order_id = std::move(order);
    row.payment_type = "Cash";
    row.id = std::move(id);
  }
  Payment& type(std::string v) { return set(row.payment_type, std::move(v)); }
  Payment& summ(std::string_view v) { return set(row.summ, detail::decimal_of(v)); }
  Payment& card(std::string v) { return set(row.card_id, std::optional<std::string>(std::move(v))); }
};

// The pour of a line at a nozzle: a "Regular" "Volume" pour created at kRowStamp and not yet
// finished (no d_move), presets 0, volume and amount 0, unit price "1".
class Pour : public detail::Synced<Pour, entity::fueling_order::Entity> {
 public:
  // The second id is that of the order line, not of the order; the order is reached through the
  // line.
  Pour(std::string id, std::string line, std::string nozzle) {
    stamp_defaults();
    row.title = "t";
    row.d_created = detail::time_of(kRowStamp);
    row.order_item_id = std::move(line);
    row.nozzle_id = std::move(nozzle);
    row.preset_type = "Volume";
    row.fueling_type = "Regular";
    // A text column, so unit_price() stores its argument as given, while volume() and amount()
    // parse theirs.
    row.unit_price = "1";
    row.id = std::move(id);
  }
  Pour& title(std::string v) { return set(row.title, std::move(v)); }
  Pour& unit_price(std::string v) { return set(row.unit_price, std::move(v)); }
  Pour& created_on(std::string_view v) { return set(row.d_created, detail::time_of(v)); }
  // Fills in the finishing time alone; volume and amount stay at 0 unless they are set too.
  Pour& finished(std::string_view v) { return set(row.d_move, std::optional(detail::time_of(v))); }
  Pour& volume(std::string_view v) { return set(row.volume, detail::decimal_of(v)); }
  // Not derived: a volume of "10" at a unit price of "3" still has amount 0 until amount("30") is
  // called.
  Pour& amount(std::string_view v) { return set(row.amount, detail::decimal_of(v)); }
};

class Photo : public detail::Synced<Photo, entity::photos::Entity> {
 public:
  // The camera is stored as an id; no builder here writes a camera row.
  Photo(std::string id, std::string order, std::string camera) {
    stamp_defaults();
    row.order_id = std::move(order);
    row.camera_id = std::move(camera);
    row.d_created = detail::time_of(kRowStamp);
    row.id = std::move(id);
  }
};

// An order created at kRowStamp, still open (no d_move), of summ and tax 0; the lines, pours
// and payments given are written after it.
class Order : public detail::Synced<Order, entity::orders::Entity> {
 public:
  // Client, contract and car are unset, which leaves an anonymous order.
  Order(std::string id, std::string type) {
    stamp_defaults();
    row.order_type = std::move(type);
    row.d_created = detail::time_of(kRowStamp);
    row.id = std::move(id);
  }
  Order& created_on(std::string_view v) { return set(row.d_created, detail::time_of(v)); }
  // Gives the order its d_move and so ends its open state; d_received is a separate column, set by
  // received().
  Order& moved(std::string_view v) { return set(row.d_move, std::optional(detail::time_of(v))); }
  Order& received(std::string_view v) { return set(row.d_received, std::optional(detail::time_of(v))); }
  // Not summed from the lines or payments: an order with a line of cost 10 still has summ 0 unless
  // it is set here. This lets a test write totals that disagree.
  Order& summ(std::string_view v) { return set(row.summ, detail::decimal_of(v)); }
  Order& tax(std::string_view v) { return set(row.tax, detail::decimal_of(v)); }
  Order& client(std::string v) { return set(row.client_id, std::optional<std::string>(std::move(v))); }
  Order& contract(std::string v) { return set(row.contract_id, std::optional<std::string>(std::move(v))); }
  Order& car(std::string v) { return set(row.contract_car_id, std::optional<std::string>(std::move(v))); }
  Order& comment(std::string v) { return set(row.comment, std::optional<std::string>(std::move(v))); }
  // The line is stored as it comes and its order id is not filled in, so build it with this
  // order's id, as in rows::line("o1-l", "o1", "p1") for order "o1".
  Order& line(Line l) {
    lines_.push_back(std::move(l));
    return *this;
  }
  // As with line(), the payment must already carry this order's id.
  Order& payment(Payment p) {
    payments_.push_back(std::move(p));
    return *this;
  }
  // The pour of one of its lines.
  Order& pour(Pour p) {
    pours_.push_back(std::move(p));
    return *this;
  }
  // The order comes first because lines and payments name it, and the lines come before the pours
  // because a pour names its line. The sequence of the builder calls therefore does not matter.
  void write(SQLite::Database& db) const {
    detail::insert_model<entity::orders::Entity>(db, row);
    // Each child is inserted through its own builder and keeps its own stamps; nothing is copied
    // from the order, in contrast to a product's prices.
    for (const auto& l : lines_) l.insert(db);
    for (const auto& p : pours_) p.insert(db);
    for (const auto& p : payments_) p.insert(db);
  }

 private:
  // Kept apart by kind, which is what lets write() choose the sequence.
  std::vector<Line> lines_;
  std::vector<Pour> pours_;
  std::vector<Payment> payments_;
};

// ---- taxes, discounts, users and the link tables

// An exclusive "Sale" tax of 12 from 2025-01-01.
class Tax : public detail::Synced<Tax, entity::taxes::Entity> {
 public:
  // Applies to no product by itself; tax_link writes the row that ties it to one.
  explicit Tax(std::string id) {
    stamp_defaults();
    row.name = "Tax " + id;
    row.short_name = "t";
    row.rate = detail::decimal_of("12");
    row.d_begin = detail::time_of("2025-01-01T00:00:00+00:00");
    row.order_type = "Sale";
    row.id = std::move(id);
  }
  Tax& named(std::string full, std::string short_name) {
    row.name = std::move(full);
    return set(row.short_name, std::move(short_name));
  }
  Tax& rate(std::string_view v) { return set(row.rate, detail::decimal_of(v)); }
  // Called without an argument it turns the flag on; pass false to turn it off again.
  Tax& inclusive(bool v = true) { return set(row.is_inclusive, v); }
  Tax& begins(std::string_view v) { return set(row.d_begin, detail::time_of(v)); }
};

// A 5 % "Price" discount of "Sale" orders without a bound.
class Discount : public detail::Synced<Discount, entity::discounts::Entity> {
 public:
  // As with a tax, the products or groups it covers are linked by separate rows, from
  // discount_link and discount_group_link.
  explicit Discount(std::string id) {
    stamp_defaults();
    row.name = "Discount " + id;
    row.discount_type = "Price";
    row.discount_bound_type = "Money";
    row.discount_unit_type = "Percent";
    row.value = detail::decimal_of("5");
    // The order type is held twice: as one word here and as a JSON array in the next column.
    // order_types() changes just the array, so set row.order_type as well when the two must agree.
    row.order_type = "Sale";
    row.order_types = R"(["Sale"])";
    row.id = std::move(id);
  }
  Discount& name(std::string v) { return set(row.name, std::move(v)); }
  // The type, the bound's and the value's unit.
  Discount& kind(std::string type, std::string bound_type, std::string unit_type) {
    // The arguments run type, bound type, unit type. The numbers are kept: after a change from
    // "Percent" to another unit the value is still 5 until value() is called.
    row.discount_type = std::move(type);
    row.discount_bound_type = std::move(bound_type);
    return set(row.discount_unit_type, std::move(unit_type));
  }
  Discount& product_type(std::string v) { return set(row.product_type, std::optional<std::string>(std::move(v))); }
  Discount& only_above_bound(bool v = true) { return set(row.only_above_bound, v); }
  Discount& value(std::string_view v) { return set(row.value, detail::decimal_of(v)); }
  Discount& bound(std::string_view v) { return set(row.bound, detail::decimal_of(v)); }
  // Takes the optional itself, so that std::nullopt can write a null over the default, which the
  // other setters of nullable columns do not offer.
  Discount& order_types(std::optional<std::string> v) { return set(row.order_types, std::move(v)); }
};

class User : public detail::Synced<User, entity::users::Entity> {
 public:
  User(std::string id, std::string username) {
    stamp_defaults();
    // Built before the user name is moved from; in the other sequence the full name would lose it.
    row.full_name = "Full " + username;
    row.username = std::move(username);
    row.id = std::move(id);
  }
  // Expects the finished hash and does not compute one. A user built without this call has no
  // usable password.
  User& password(std::string hash) { return set(row.password, std::move(hash)); }
  User& phone(std::string v) { return set(row.phone_number, std::move(v)); }
  User& full_name(std::string v) { return set(row.full_name, std::move(v)); }
};

class Role : public detail::Synced<Role, entity::roles::Entity> {
 public:
  // The name is stored unchecked. A user gets the role through role_link, which takes the two row
  // ids and not the role's name.
  Role(std::string id, std::string name) {
    stamp_defaults();
    row.name = std::move(name);
    row.id = std::move(id);
  }
};

// A product's balance in a department of a company: balance 0.
class DepartmentProduct : public detail::Synced<DepartmentProduct, entity::department_product::Entity> {
 public:
  // Sets three references and no id of its own, so this trio is what tells its rows apart. The
  // sequence is department, product, company.
  DepartmentProduct(std::string department, std::string product, std::string company) {
    stamp_defaults();
    row.department_id = std::move(department);
    row.product_id = std::move(product);
    row.company_id = std::move(company);
  }
  DepartmentProduct& balance(std::string_view v) { return set(row.balance, detail::decimal_of(v)); }
};

// A row of a link table (two ids), as `rows::link<entity::tax_to_product::Entity>({"t1", "p1"})`.
template <class E>
class Link {
 public:
  // Link rows carry two ids and no stamps, version or device, which is why this class stands apart
  // from Synced. The braces fill the model's fields by position.
  explicit Link(typename E::Model row) : row_(std::move(row)) {}
  void insert(SQLite::Database& db) const { detail::insert_model<E>(db, row_); }
  // The lambda calls the overload above, so both ways of inserting share one path to the entity
  // layer.
  void insert(const database::DataStore& store) const {
    detail::on_store(store, [&](SQLite::Database& db) { insert(db); });
  }

 private:
  typename E::Model row_;
};

// These functions have the lower-case names used in tests and return the builder by value.
// Building writes nothing: without a final insert the row is not stored.
inline Unit unit(std::string id) { return Unit(std::move(id)); }
inline Group group(std::string id) { return Group(std::move(id)); }
inline Mark mark(std::string id) { return Mark(std::move(id)); }
// Comes without prices; add them with price() or prices() before the insertion.
inline Product product(std::string id) { return Product(std::move(id)); }
inline Price price(std::string id, std::string product) { return Price(std::move(id), std::move(product)); }
inline Client client(std::string id) { return Client(std::move(id)); }
inline Card card(std::string id) { return Card(std::move(id)); }
inline Contract contract(std::string id) { return Contract(std::move(id)); }
// Named car, but the row is a contract's car: a contract id is needed.
inline ContractCar car(std::string id, std::string contract) { return ContractCar(std::move(id), std::move(contract)); }
// Makes the quota row whose id quota_link later joins to an order line.
inline ContractProduct contract_product(std::string id, std::string contract, std::string product) {
  return ContractProduct(std::move(id), std::move(contract), std::move(product));
}
inline ContractPayment contract_payment(std::string id, std::string contract) {
  return ContractPayment(std::move(id), std::move(contract));
}
inline Limit limit(std::string id) { return Limit(std::move(id)); }
inline Tank tank(std::string id, std::string product) { return Tank(std::move(id), std::move(product)); }
inline DispenserPort port(std::string id, std::string protocol, std::string port_name) {
  return DispenserPort(std::move(id), std::move(protocol), std::move(port_name));
}
inline Dispenser dispenser(std::string id) { return Dispenser(std::move(id)); }
inline Nozzle nozzle(std::string id, std::string dispenser) { return Nozzle(std::move(id), std::move(dispenser)); }
inline Shift shift(std::string id) { return Shift(std::move(id)); }
// The type falls back to "Sale", the same word that default taxes, discounts and prices use.
inline Order order(std::string id, std::string type = "Sale") { return Order(std::move(id), std::move(type)); }
inline Line line(std::string id, std::string order, std::string product) {
  return Line(std::move(id), std::move(order), std::move(product));
}
inline Pour pour(std::string id, std::string line, std::string nozzle) {
  return Pour(std::move(id), std::move(line), std::move(nozzle));
}
inline Photo photo(std::string id, std::string order, std::string camera) {
  return Photo(std::move(id), std::move(order), std::move(camera));
}
inline Payment payment(std::string id, std::string order) { return Payment(std::move(id), std::move(order)); }
inline Tax tax(std::string id) { return Tax(std::move(id)); }
inline Discount discount(std::string id) { return Discount(std::move(id)); }
inline Role role(std::string id, std::string name) { return Role(std::move(id), std::move(name)); }
inline DepartmentProduct department_product(std::string department, std::string product, std::string company) {
  return DepartmentProduct(std::move(department), std::move(product), std::move(company));
}
inline User user(std::string id, std::string username) { return User(std::move(id), std::move(username)); }
// Both arguments are strings, so a swap compiles and would write a link between ids that do not
// belong together. The tax comes first.
inline Link<entity::tax_to_product::Entity> tax_link(std::string tax, std::string product) {
  return Link<entity::tax_to_product::Entity>({std::move(tax), std::move(product)});
}
inline Link<entity::discount_to_product::Entity> discount_link(std::string discount, std::string product) {
  return Link<entity::discount_to_product::Entity>({std::move(discount), std::move(product)});
}
// Ties the discount to a group row rather than to single products; one discount may be given both
// kinds of link.
inline Link<entity::discount_to_group::Entity> discount_group_link(std::string discount, std::string group) {
  return Link<entity::discount_to_group::Entity>({std::move(discount), std::move(group)});
}
// The first id is an order line, the second a contract_product row, not the product itself.
inline Link<entity::order_item_to_contract_product::Entity> quota_link(std::string line, std::string quota) {
  return Link<entity::order_item_to_contract_product::Entity>({std::move(line), std::move(quota)});
}
// Insert one link per role; the user and role rows are written separately.
inline Link<entity::user_to_role::Entity> role_link(std::string user, std::string role) {
  return Link<entity::user_to_role::Entity>({std::move(user), std::move(role)});
}

}  // namespace dorvant::testing::rows
