/*
 * Writes rows straight into the migrated store, so a test can set up states without going through
 * the repositories under test. A put helper fills a row builder with fixed values for what tests
 * do not vary, sets an optional column only when given() accepts its argument, and inserts the row
 * at once. The helpers are const because they change the database behind store(), not the fixture
 * object.
 */
#pragma once
// The migrated station store with rows of clients, cards, limits and the moved orders they are
// judged by, written through the row builder; "NULL" leaves an optional column empty.

#include <string>

#include "support/migrated_store.hpp"
#include "support/rows.hpp"

namespace dorvant::repositories::testing {

namespace rows = dorvant::testing::rows;

// The marker is the exact word "NULL". An empty string counts as given and is passed on to the
// builder.
class ClientCardStore : public dorvant::testing::MigratedStore {
 public:
  using MigratedStore::MigratedStore;

  // "NULL" in an optional column leaves it empty.
  static bool given(const std::string& v) { return v != "NULL"; }

  // The name, type and password go to the builder unchecked, so "NULL" has no special meaning in
  // them.
  void put_client(const std::string& id, const std::string& name, const std::string& type = "Juridical",
                  const std::string& deleted_at = "NULL", const std::string& password = "") const {
    auto row = rows::client(id).name(name).type(type).password(password).device("dev-x").version(4);
    if (given(deleted_at)) row.deleted(deleted_at);
    row.insert(store());
  }
  // A card valid through 2026 by default.
  void put_card(const std::string& id, const std::string& client_id, const std::string& hw_id,
                const std::string& state = "Ready", const std::string& deleted_at = "NULL",
                const std::string& contract_car_id = "NULL", const std::string& balance = "0",
                const std::string& d_begin = "2026-01-01T00:00:00+00:00",
                const std::string& d_end = "2026-12-31T23:59:59+00:00") const {
    // The state is passed on as plain text, so a test can store one that names no state, such as
    // "pour". Version 7 is read back by the card tests to prove that a write left it alone;
    // changing it here breaks them.
    auto row = rows::card(id).state(state).balance(balance).valid(d_begin, d_end).device("dev-x").version(7);
    // Neither the client nor the hardware id has a default, but both accept "NULL", which gives a
    // card without an owner or without a hardware id.
    if (given(client_id)) row.client(client_id);
    if (given(hw_id)) row.hw_id(hw_id);
    if (given(contract_car_id)) row.car(contract_car_id);
    if (given(deleted_at)) row.deleted(deleted_at);
    row.insert(store());
  }
  // Writes two rows, the contract and then the car that refers to it, and either can be
  // soft-deleted on its own. The contract is inserted on every call, so two calls with the same
  // contract_id would insert it twice.
  void put_contract_car(const std::string& car_id, const std::string& contract_id, const std::string& client_id,
                        const std::string& car_deleted = "NULL", const std::string& contract_deleted = "NULL") const {
    auto contract = rows::contract(contract_id).client(client_id).named("N", "C").device("dev-x");
    if (given(contract_deleted)) contract.deleted(contract_deleted);
    contract.insert(store());
    auto car = rows::car(car_id, contract_id).name("Car").device("dev-x");
    if (given(car_deleted)) car.deleted(car_deleted);
    car.insert(store());
  }
  void put_order(const std::string& id, const std::string& type, const std::string& d_move,
                 const std::string& client_id = "NULL", const std::string& car_id = "NULL",
                 const std::string& summ = "0", const std::string& deleted_at = "NULL") const {
    auto row = rows::order(id, type).summ(summ).device("dev-x");
    // With "NULL" the order gets no move time from here.
    if (given(d_move)) row.moved(d_move);
    if (given(client_id)) row.client(client_id);
    if (given(car_id)) row.car(car_id);
    if (given(deleted_at)) row.deleted(deleted_at);
    row.insert(store());
  }
  void put_line(const std::string& id, const std::string& order_id, const std::string& product_id,
                const std::string& count, const std::string& cost, const std::string& deleted_at = "NULL") const {
    // The price is fixed at 1 and the cost is taken as given, so the cost need not equal count
    // times price.
    auto row = rows::line(id, order_id, product_id).count(count).price("1").cost(cost);
    if (given(deleted_at)) row.deleted(deleted_at);
    row.insert(store());
  }
  void put_payment(const std::string& id, const std::string& order_id, const std::string& summ,
                   const std::string& deleted_at = "NULL") const {
    // The payment is tied to its order only by order_id, and its sum is not compared with the
    // order's.
    auto row = rows::payment(id, order_id).summ(summ);
    if (given(deleted_at)) row.deleted(deleted_at);
    row.insert(store());
  }
  void put_limit(const std::string& id, const std::string& car_id, const std::string& limit_type,
                 const std::string& period_type, const std::string& product_id = "NULL",
                 const std::string& deleted_at = "NULL", const std::string& d_begin = "2026-01-01T00:00:00+00:00",
                 const std::string& d_end = "2026-12-31T00:00:00+00:00") const {
    // The card is always "card-x", whatever car is named; no card row is written for it. The
    // default period ends at midnight as 31 December begins, while a default card stays valid
    // until the last second of that day.
    auto row = rows::limit(id).card("card-x").kind(limit_type, period_type).period(d_begin, d_end);
    row.device("dev-x").version(5);
    if (given(car_id)) row.car(car_id);
    if (given(product_id)) row.product(product_id);
    if (given(deleted_at)) row.deleted(deleted_at);
    row.insert(store());
  }
};

}  // namespace dorvant::repositories::testing
