/*
 * Checks the product and price commands through a station core: the exact bytes of the two product
 * lists, their answer when a relation cannot be read, the outcome per role, and a product's life
 * from its first save to permanent deletion. The list tests go around the commands and write a
 * fixed catalogue into the station file through a second SQLite connection, then compare what the
 * running core answers. The other tests build their products from the unit and group of a seeded
 * product. That lookup goes through a command for the admin alone, so the admin must be logged in
 * before it.
 */
#include "commands/catalogue/product_commands.hpp"

#include <SQLiteCpp/Database.h>
#include <gtest/gtest.h>

#include "tests/src/commands/station_core.hpp"

namespace dorvant::commands {
namespace {

using testing::kAdminPassword;

// Adds to the station fixture what the product tests share: making users, building the arguments
// of a product save and collecting ids from a list reply.
class ProductCommands : public testing::StationCore {
 protected:
  // Takes one bare role name and puts it into the JSON array itself. The password is derived from
  // the username, and the admin's session is the one left open afterwards. A failed ASSERT ends
  // this helper only, not the test that called it.
  void add_user(const std::string& name, const std::string& role) {
    ASSERT_EQ(login("admin", kAdminPassword), "ok");
    ASSERT_EQ(outcome("create_user", R"({"params":{"full_name":"F","username":")" + name +
                                         R"(","phone_number":"","password":"pw-)" + name + R"(","roles":[")" + role +
                                         R"("]}})"),
              "ok");
  }
  // The unit and group of the seeded electricity product.
  std::pair<std::string, std::string> seeded_unit_and_group() {
    // Needs the admin's session: get_all_products is refused to sellers and managers, and a
    // refused reply holds no array to walk.
    const auto products = data("get_all_products");
    for (const auto& p : *products.as_array()) {
      // The first electricity product wins. Its unit and group are read without a check, so the
      // seed has to give it both.
      if (text(p, "product_type") == "Electricity") return {text(*p.find("unit"), "id"), text(*p.find("group"), "id")};
    }
    // ADD_FAILURE marks the test as failed but does not stop it, so the caller goes on with a pair
    // of empty ids.
    ADD_FAILURE() << "no seeded product";
    return {};
  }
  // Builds the arguments of save_product. The id is inserted as raw JSON, so a caller passes the
  // word null for a new product, or an id with its quotes for an edit. The article also forms the
  // name and the bar code: article 9 gives the name Oil 9 and the bar code bc-9, so different
  // articles give products that differ in all three. A get_all_products call runs each time to
  // find the unit and group.
  std::string product_params(const std::string& id, const std::string& article) {
    const auto [unit, group] = seeded_unit_and_group();
    return R"({"params":{"id":)" + id + R"(,"name":"Oil )" + article +
           R"(","short_name":"O","product_type":"Product",)"
           R"("unit_id":")" +
           unit + R"(","bar_code":"bc-)" + article + R"(","article":")" + article + R"(","group_id":")" + group +
           R"(","discount_ids":[],"tax_ids":[],"image_paths":[]}})";
  }
  // Gives the ids in the order of the list. The value must be an array: a null or an object would
  // leave nothing to dereference.
  static std::vector<std::string> ids(const types::Json& list) {
    std::vector<std::string> out;
    for (const auto& p : *list.as_array()) out.push_back(text(p, "id"));
    return out;
  }
};

// Both lists over that catalogue, as the record writer wrote them.
constexpr std::string_view kAllProductsReply =
    R"json({"error":null,"result":{"data":[{"id":"p-c","name":"Diesel","short_name":"DT","product_type":"FuelLiquid","unit":{"id":"u2","name":"Piece","short_name":"pc","device_id":"dev","created_at":"t0","updated_at":"t1","deleted_at":"t2","version":2},"bar_code":"bc-c","article":"3","balance":-3.0,"group":{"id":"g2","group_type":"No","mark":null,"name":"Fuel","parent_id":"g1","device_id":"dev","discounts":[],"created_at":"t0","updated_at":"t1","deleted_at":null,"version":1},"device_id":"dev","prices":[{"id":"pr5","product_id":"p-c","start_time":"2026-03-01T00:00:00Z","value":10.0,"price_type":"Sale","device_id":"dev","created_at":"t0","updated_at":"t1","deleted_at":null,"version":1},{"id":"pr6","product_id":"p-c","start_time":"2026-03-01T00:00:00Z","value":11.0,"price_type":"Sale","device_id":"dev","created_at":"t0","updated_at":"t1","deleted_at":null,"version":1}],"discounts":[{"id":"d1","name":"Five","discount_type":"Price","discount_bound_type":"Money","discount_unit_type":"Percent","product_type":null,"bound":"0","value":"5","order_type":"Sale","order_types":["Sale","Returns"],"only_above_bound":false,"targets":null,"device_id":"dev","created_at":"t0","updated_at":"t1","deleted_at":null,"version":1},{"id":"d3","name":"Gone","discount_type":"Price","discount_bound_type":"Money","discount_unit_type":"Percent","product_type":"Product","bound":"0","value":"1","order_type":"Sale","order_types":[],"only_above_bound":false,"targets":null,"device_id":"dev","created_at":"t0","updated_at":"t1","deleted_at":"t2","version":5}],"taxes":[{"id":"t1","name":"VAT","short_name":"V","rate":"12","is_inclusive":true,"d_begin":"2026-01-01T00:00:00Z","order_type":"Sale","device_id":"dev","created_at":"t0","updated_at":"t1","deleted_at":null,"version":1}],"sale_price":11.0,"income_price":0.0,"outcome_price":0.0,"created_at":"t0","updated_at":"t1","deleted_at":null,"version":2,"image_paths":[]},)json"
    R"json({"id":"p-a","name":"Oil \"5W\" \\ back\nline\t\u0001 Ёлка","short_name":"O","product_type":"Product","unit":{"id":"u1","name":"Litre","short_name":"l","device_id":"dev","created_at":"t0","updated_at":"t1","deleted_at":null,"version":1},"bar_code":"bc-a","article":"1","balance":12.5,"group":{"id":"g1","group_type":"Product","mark":{"id":"m1","name":"Mark \"one\"","device_id":"dev","created_at":"t0","updated_at":"t1","deleted_at":null,"version":3},"name":"Oils","parent_id":null,"device_id":"dev","discounts":[{"id":"d2","name":"Group","discount_type":"Price","discount_bound_type":"Volume","discount_unit_type":"Percent","product_type":null,"bound":"100.5","value":"7.25","order_type":"Sale","order_types":[],"only_above_bound":true,"targets":null,"device_id":"dev","created_at":"t0","updated_at":"t1","deleted_at":null,"version":2},{"id":"d3","name":"Gone","discount_type":"Price","discount_bound_type":"Money","discount_unit_type":"Percent","product_type":"Product","bound":"0","value":"1","order_type":"Sale","order_types":[],"only_above_bound":false,"targets":null,"device_id":"dev","created_at":"t0","updated_at":"t1","deleted_at":"t2","version":5}],"created_at":"t0","updated_at":"t1","deleted_at":null,"version":1},"device_id":"dev","prices":[{"id":"pr2","product_id":"p-a","start_time":"2999-01-01T00:00:00Z","value":2000.0,"price_type":"Sale","device_id":"dev","created_at":"t0","updated_at":"t1","deleted_at":null,"version":1},{"id":"pr3","product_id":"p-a","start_time":"2026-02-01T00:00:00Z","value":900.0,"price_type":"Income","device_id":"dev","created_at":"t0","updated_at":"t1","deleted_at":"t2","version":2},{"id":"pr1","product_id":"p-a","start_time":"2026-01-01T00:00:00Z","value":1000.5,"price_type":"Sale","device_id":"dev","created_at":"t0","updated_at":"t1","deleted_at":null,"version":1},{"id":"pr4","product_id":"p-a","start_time":"2025-01-01T00:00:00Z","value":12.345,"price_type":"Outcome","device_id":"dev","created_at":"t0","updated_at":"t1","deleted_at":null,"version":1}],"discounts":[{"id":"d1","name":"Five","discount_type":"Price","discount_bound_type":"Money","discount_unit_type":"Percent","product_type":null,"bound":"0","value":"5","order_type":"Sale","order_types":["Sale","Returns"],"only_above_bound":false,"targets":null,"device_id":"dev","created_at":"t0","updated_at":"t1","deleted_at":null,"version":1}],"taxes":[{"id":"t1","name":"VAT","short_name":"V","rate":"12","is_inclusive":true,"d_begin":"2026-01-01T00:00:00Z","order_type":"Sale","device_id":"dev","created_at":"t0","updated_at":"t1","deleted_at":null,"version":1},{"id":"t2","name":"Excise","short_name":"E","rate":"2.5","is_inclusive":false,"d_begin":"2025-06-01T05:00:00Z","order_type":"Income","device_id":"dev","created_at":"t0","updated_at":"t1","deleted_at":null,"version":1}],"sale_price":1000.5,"income_price":0.0,"outcome_price":12.345,"created_at":"t0","updated_at":"t1","deleted_at":null,"version":7,"image_paths":["a.png","dir\\b.png"]},)json"
    R"json({"id":"p-b","name":"Gone","short_name":"G","product_type":"FuelLiquid","unit":null,"bar_code":"bc-b","article":"2","balance":0.1,"group":null,"device_id":"dev","prices":[],"discounts":[],"taxes":[],"sale_price":0.0,"income_price":0.0,"outcome_price":0.0,"created_at":"t0","updated_at":"t1","deleted_at":"t2","version":9,"image_paths":[]},)json"
    R"json({"id":"p-d","name":"Wax","short_name":"W","product_type":"Product","unit":{"id":"u1","name":"Litre","short_name":"l","device_id":"dev","created_at":"t0","updated_at":"t1","deleted_at":null,"version":1},"bar_code":"bc-d","article":"4","balance":0.0,"group":{"id":"g3","group_type":"Product","mark":null,"name":"Lost mark","parent_id":null,"device_id":"dev","discounts":[],"created_at":"t0","updated_at":"t1","deleted_at":"t2","version":6},"device_id":"dev","prices":[{"id":"pr7","product_id":"p-d","start_time":"2026-01-01T00:00:00Z","value":3.0,"price_type":"Income","device_id":"dev","created_at":"t0","updated_at":"t1","deleted_at":null,"version":1}],"discounts":[],"taxes":[{"id":"t3","name":"Old tax","short_name":"O","rate":"0.125","is_inclusive":false,"d_begin":"2020-01-01T00:00:00Z","order_type":"Sale","device_id":"dev","created_at":"t0","updated_at":"t1","deleted_at":"t2","version":4}],"sale_price":0.0,"income_price":3.0,"outcome_price":0.0,"created_at":"t0","updated_at":"t1","deleted_at":null,"version":1,"image_paths":[]}]}})json";
// The same text as the full list without p-b, the one product that is soft-deleted. The filter
// looks at the product alone: the deleted unit u2, discount d3, tax t3, group g3 and price pr3
// still appear inside the live products. Products keep the order they were inserted in (p-c, p-a,
// p-d), which is neither by id nor by article. Prices run from the latest start to the earliest,
// so p-a lists pr2, pr3, pr1, pr4.
constexpr std::string_view kLiveProductsReply =
    R"json({"error":null,"result":{"data":[{"id":"p-c","name":"Diesel","short_name":"DT","product_type":"FuelLiquid","unit":{"id":"u2","name":"Piece","short_name":"pc","device_id":"dev","created_at":"t0","updated_at":"t1","deleted_at":"t2","version":2},"bar_code":"bc-c","article":"3","balance":-3.0,"group":{"id":"g2","group_type":"No","mark":null,"name":"Fuel","parent_id":"g1","device_id":"dev","discounts":[],"created_at":"t0","updated_at":"t1","deleted_at":null,"version":1},"device_id":"dev","prices":[{"id":"pr5","product_id":"p-c","start_time":"2026-03-01T00:00:00Z","value":10.0,"price_type":"Sale","device_id":"dev","created_at":"t0","updated_at":"t1","deleted_at":null,"version":1},{"id":"pr6","product_id":"p-c","start_time":"2026-03-01T00:00:00Z","value":11.0,"price_type":"Sale","device_id":"dev","created_at":"t0","updated_at":"t1","deleted_at":null,"version":1}],"discounts":[{"id":"d1","name":"Five","discount_type":"Price","discount_bound_type":"Money","discount_unit_type":"Percent","product_type":null,"bound":"0","value":"5","order_type":"Sale","order_types":["Sale","Returns"],"only_above_bound":false,"targets":null,"device_id":"dev","created_at":"t0","updated_at":"t1","deleted_at":null,"version":1},{"id":"d3","name":"Gone","discount_type":"Price","discount_bound_type":"Money","discount_unit_type":"Percent","product_type":"Product","bound":"0","value":"1","order_type":"Sale","order_types":[],"only_above_bound":false,"targets":null,"device_id":"dev","created_at":"t0","updated_at":"t1","deleted_at":"t2","version":5}],"taxes":[{"id":"t1","name":"VAT","short_name":"V","rate":"12","is_inclusive":true,"d_begin":"2026-01-01T00:00:00Z","order_type":"Sale","device_id":"dev","created_at":"t0","updated_at":"t1","deleted_at":null,"version":1}],"sale_price":11.0,"income_price":0.0,"outcome_price":0.0,"created_at":"t0","updated_at":"t1","deleted_at":null,"version":2,"image_paths":[]},)json"
    R"json({"id":"p-a","name":"Oil \"5W\" \\ back\nline\t\u0001 Ёлка","short_name":"O","product_type":"Product","unit":{"id":"u1","name":"Litre","short_name":"l","device_id":"dev","created_at":"t0","updated_at":"t1","deleted_at":null,"version":1},"bar_code":"bc-a","article":"1","balance":12.5,"group":{"id":"g1","group_type":"Product","mark":{"id":"m1","name":"Mark \"one\"","device_id":"dev","created_at":"t0","updated_at":"t1","deleted_at":null,"version":3},"name":"Oils","parent_id":null,"device_id":"dev","discounts":[{"id":"d2","name":"Group","discount_type":"Price","discount_bound_type":"Volume","discount_unit_type":"Percent","product_type":null,"bound":"100.5","value":"7.25","order_type":"Sale","order_types":[],"only_above_bound":true,"targets":null,"device_id":"dev","created_at":"t0","updated_at":"t1","deleted_at":null,"version":2},{"id":"d3","name":"Gone","discount_type":"Price","discount_bound_type":"Money","discount_unit_type":"Percent","product_type":"Product","bound":"0","value":"1","order_type":"Sale","order_types":[],"only_above_bound":false,"targets":null,"device_id":"dev","created_at":"t0","updated_at":"t1","deleted_at":"t2","version":5}],"created_at":"t0","updated_at":"t1","deleted_at":null,"version":1},"device_id":"dev","prices":[{"id":"pr2","product_id":"p-a","start_time":"2999-01-01T00:00:00Z","value":2000.0,"price_type":"Sale","device_id":"dev","created_at":"t0","updated_at":"t1","deleted_at":null,"version":1},{"id":"pr3","product_id":"p-a","start_time":"2026-02-01T00:00:00Z","value":900.0,"price_type":"Income","device_id":"dev","created_at":"t0","updated_at":"t1","deleted_at":"t2","version":2},{"id":"pr1","product_id":"p-a","start_time":"2026-01-01T00:00:00Z","value":1000.5,"price_type":"Sale","device_id":"dev","created_at":"t0","updated_at":"t1","deleted_at":null,"version":1},{"id":"pr4","product_id":"p-a","start_time":"2025-01-01T00:00:00Z","value":12.345,"price_type":"Outcome","device_id":"dev","created_at":"t0","updated_at":"t1","deleted_at":null,"version":1}],"discounts":[{"id":"d1","name":"Five","discount_type":"Price","discount_bound_type":"Money","discount_unit_type":"Percent","product_type":null,"bound":"0","value":"5","order_type":"Sale","order_types":["Sale","Returns"],"only_above_bound":false,"targets":null,"device_id":"dev","created_at":"t0","updated_at":"t1","deleted_at":null,"version":1}],"taxes":[{"id":"t1","name":"VAT","short_name":"V","rate":"12","is_inclusive":true,"d_begin":"2026-01-01T00:00:00Z","order_type":"Sale","device_id":"dev","created_at":"t0","updated_at":"t1","deleted_at":null,"version":1},{"id":"t2","name":"Excise","short_name":"E","rate":"2.5","is_inclusive":false,"d_begin":"2025-06-01T05:00:00Z","order_type":"Income","device_id":"dev","created_at":"t0","updated_at":"t1","deleted_at":null,"version":1}],"sale_price":1000.5,"income_price":0.0,"outcome_price":12.345,"created_at":"t0","updated_at":"t1","deleted_at":null,"version":7,"image_paths":["a.png","dir\\b.png"]},)json"
    R"json({"id":"p-d","name":"Wax","short_name":"W","product_type":"Product","unit":{"id":"u1","name":"Litre","short_name":"l","device_id":"dev","created_at":"t0","updated_at":"t1","deleted_at":null,"version":1},"bar_code":"bc-d","article":"4","balance":0.0,"group":{"id":"g3","group_type":"Product","mark":null,"name":"Lost mark","parent_id":null,"device_id":"dev","discounts":[],"created_at":"t0","updated_at":"t1","deleted_at":"t2","version":6},"device_id":"dev","prices":[{"id":"pr7","product_id":"p-d","start_time":"2026-01-01T00:00:00Z","value":3.0,"price_type":"Income","device_id":"dev","created_at":"t0","updated_at":"t1","deleted_at":null,"version":1}],"discounts":[],"taxes":[{"id":"t3","name":"Old tax","short_name":"O","rate":"0.125","is_inclusive":false,"d_begin":"2020-01-01T00:00:00Z","order_type":"Sale","device_id":"dev","created_at":"t0","updated_at":"t1","deleted_at":"t2","version":4}],"sale_price":0.0,"income_price":3.0,"outcome_price":0.0,"created_at":"t0","updated_at":"t1","deleted_at":null,"version":1,"image_paths":[]}]}})json";

// A small catalogue written straight into the station file, the seeded products removed: every
// kind of relation a product record carries, shared and missing targets, soft-deleted rows, texts
// that need escaping, numbers stored as text and as REAL, unreadable enumeration and image texts.
// Written as SQL on purpose: the row builder would store every value in the program's own form.
void write_list_catalogue(const std::filesystem::path& file) {
  // Opened without the create flag, so a wrong path throws instead of making an empty database.
  // The core may have the same file open; the third argument lets a statement wait up to 5000 ms
  // for a lock instead of failing at once. The connection closes when the function returns.
  SQLite::Database db(file.string(), SQLite::OPEN_READWRITE, 5000);
  // Values that cannot be read have a fixed fallback in the replies: product type Bogus becomes
  // FuelLiquid, group type Fuel becomes No, the discount unit Money becomes Percent, and the
  // discount's product type Fuel becomes null. Broken lists, such as the order types of d3 or the
  // images of p-b and p-d, become empty arrays. Missing targets become null (no-unit, no-group,
  // no-mark), and links to no-tax and no-discount are dropped. Any foreign key on those columns
  // must stay unenforced on this connection, or these rows could not be inserted.
  db.exec(R"sql(
    DELETE FROM tax_to_product; DELETE FROM discount_to_product; DELETE FROM prices; DELETE FROM products;
    INSERT INTO marks (id, name, device_id, created_at, updated_at, deleted_at, version)
      VALUES ('m1', 'Mark "one"', 'dev', 't0', 't1', NULL, 3);
    INSERT INTO units (id, name, short_name, device_id, created_at, updated_at, deleted_at, version) VALUES
      ('u1', 'Litre', 'l', 'dev', 't0', 't1', NULL, 1),
      ('u2', 'Piece', 'pc', 'dev', 't0', 't1', 't2', 2);
    INSERT INTO taxes (id, name, short_name, rate, is_inclusive, d_begin, order_type, device_id, created_at, updated_at,
                       deleted_at, version) VALUES
      ('t1', 'VAT', 'V', '12', 1, '2026-01-01T00:00:00Z', 'Sale', 'dev', 't0', 't1', NULL, 1),
      ('t2', 'Excise', 'E', 2.5, 0, '2025-06-01T10:00:00+05:00', 'Income', 'dev', 't0', 't1', NULL, 1),
      ('t3', 'Old tax', 'O', '0.125', 0, '2020-01-01T00:00:00Z', 'Sale', 'dev', 't0', 't1', 't2', 4);
    INSERT INTO discounts (id, name, discount_type, discount_bound_type, discount_unit_type, product_type, bound, value,
                           order_type, order_types, only_above_bound, device_id, created_at, updated_at, deleted_at,
                           version) VALUES
      ('d1', 'Five', 'Price', 'Money', 'Percent', NULL, '0', '5', 'Sale', '["Sale","Returns"]', 0, 'dev', 't0', 't1',
       NULL, 1),
      ('d2', 'Group', 'Price', 'Volume', 'Money', 'Fuel', '100.50', 7.25, 'Sale', NULL, 1, 'dev', 't0', 't1', NULL, 2),
      ('d3', 'Gone', 'Price', 'Money', 'Percent', 'Product', '0', '1', 'Sale', 'bad', 0, 'dev', 't0', 't1', 't2', 5);
    INSERT INTO groups (id, group_type, mark_id, name, parent_id, device_id, created_at, updated_at, deleted_at, version)
      VALUES
      ('g1', 'Product', 'm1', 'Oils', NULL, 'dev', 't0', 't1', NULL, 1),
      ('g2', 'Fuel', NULL, 'Fuel', 'g1', 'dev', 't0', 't1', NULL, 1),
      ('g3', 'Product', 'no-mark', 'Lost mark', NULL, 'dev', 't0', 't1', 't2', 6);
    INSERT INTO discount_to_group (discount_id, group_id) VALUES ('d2', 'g1'), ('d3', 'g1');
    INSERT INTO products (id, name, short_name, product_type, unit_id, bar_code, article, balance, group_id, device_id,
                          created_at, updated_at, deleted_at, version, image_paths) VALUES
      ('p-c', 'Diesel', 'DT', 'FuelLiquid', 'u2', 'bc-c', '3', '-3', 'g2', 'dev', 't0', 't1', NULL, 2, NULL),
      ('p-a', 'Oil "5W" \ back' || char(10) || 'line' || char(9) || char(1) || ' Ёлка', 'O', 'Product', 'u1', 'bc-a',
       '1', '12.50', 'g1', 'dev', 't0', 't1', NULL, 7, '["a.png","dir\\b.png"]'),
      ('p-b', 'Gone', 'G', 'Bogus', 'no-unit', 'bc-b', '2', 0.1, 'no-group', 'dev', 't0', 't1', 't2', 9, 'not json'),
      ('p-d', 'Wax', 'W', 'Product', 'u1', 'bc-d', '4', '0', 'g3', 'dev', 't0', 't1', NULL, 1, '[1]');
    INSERT INTO prices (id, product_id, start_time, value, price_type, device_id, created_at, updated_at, deleted_at,
                        version) VALUES
      ('pr1', 'p-a', '2026-01-01T00:00:00Z', '1000.50', 'Sale', 'dev', 't0', 't1', NULL, 1),
      ('pr2', 'p-a', '2999-01-01T00:00:00Z', '2000', 'Sale', 'dev', 't0', 't1', NULL, 1),
      ('pr3', 'p-a', '2026-02-01T00:00:00Z', '900', 'Income', 'dev', 't0', 't1', 't2', 2),
      ('pr4', 'p-a', '2025-01-01T05:00:00+05:00', 12.345, 'Outcome', 'dev', 't0', 't1', NULL, 1),
      ('pr5', 'p-c', '2026-03-01T00:00:00Z', '10', 'Sale', 'dev', 't0', 't1', NULL, 1),
      ('pr6', 'p-c', '2026-03-01T00:00:00Z', '11', 'Sale', 'dev', 't0', 't1', NULL, 1),
      ('pr7', 'p-d', '2026-01-01T00:00:00Z', '3', 'Income', 'dev', 't0', 't1', NULL, 1);
    INSERT INTO tax_to_product (tax_id, product_id) VALUES ('t1', 'p-a'), ('t2', 'p-a'), ('t1', 'p-c'), ('t3', 'p-d'),
      ('no-tax', 'p-d');
    INSERT INTO discount_to_product (discount_id, product_id) VALUES ('d1', 'p-a'), ('d1', 'p-c'), ('d3', 'p-c'),
      ('no-discount', 'p-d');
  )sql");
}

// The whole reply text of the product lists over that catalogue, byte for byte.
TEST_F(ProductCommands, ListRepliesKeepTheirBytes) {
  // The full list is open to the admin alone, so this session serves both calls.
  ASSERT_EQ(login("admin", kAdminPassword), "ok");
  // Written by a second connection while the core runs, so the lists must come from the stored
  // rows and not from products remembered since the start.
  write_list_catalogue(data_dir() / "korvane_station.db");
  const auto all = call("get_all_products");
  ASSERT_TRUE(all.ok);
  // Compared as text, because parsing would hide a changed member order, escape or number form.
  // The stored balance '12.50' must come out as 12.5 and '-3' as -3.0, while tax rates and
  // discount values stay quoted. Times with an offset come out in UTC: t2 begins at 10:00+05:00
  // and is answered as 05:00Z. The sale price of p-a is 1000.5 from pr1, since pr2 starts only in
  // 2999; its income price is 0.0, since pr3 is deleted. For p-c two prices start at the same
  // moment and the later row, 11, is taken.
  EXPECT_EQ(all.json, kAllProductsReply);
  const auto live = call("get_products");
  ASSERT_TRUE(live.ok);
  // The live list is built to the same bytes for the products it shares with the full one, so a
  // change in how a product is written has to be made in both expected texts.
  EXPECT_EQ(live.json, kLiveProductsReply);
}

// A list whose relations cannot be read (its rows were) answers the error alone, no product.
TEST_F(ProductCommands, ListThatFailsAnswersItsErrorOnly) {
  ASSERT_EQ(login("admin", kAdminPassword), "ok");
  write_list_catalogue(data_dir() / "korvane_station.db");
  {
    // The block closes this connection before the commands run, so it can hold no lock on the file
    // while they read.
    SQLite::Database db((data_dir() / "korvane_station.db").string(), SQLite::OPEN_READWRITE, 5000);
    // The product rows stay readable and only their units are gone, so the failure comes after the
    // list has already found products to answer.
    db.exec("DROP TABLE units");
  }
  for (const char* command : {"get_all_products", "get_products"}) {
    const auto reply = call(command);
    // The call itself counts as answered: a database failure travels inside the reply's error
    // member. A false ok is what a call with unusable arguments gets, as the product life test
    // shows.
    EXPECT_TRUE(reply.ok) << command;
    // Only the two ends of the envelope are fixed. The message between them is left open, so its
    // wording can change without breaking the test.
    EXPECT_TRUE(reply.json.starts_with(R"({"error":{"message":")")) << command << ": " << reply.json;
    EXPECT_TRUE(reply.json.ends_with(R"(},"result":null})")) << command << ": " << reply.json;
    // A list written out piece by piece could already hold p-a when the failure comes; nothing of
    // it may reach the reply.
    EXPECT_EQ(reply.json.find("p-a"), std::string::npos) << command << ": " << reply.json;
  }
}

// Tries the product and price commands as a seller, a manager and the admin. The calls name
// products that do not exist, so the table needs no product of its own and the permanent deletion
// removes nothing.
TEST_F(ProductCommands, GuardsAsATable) {
  add_user("seller1", "Seller");
  add_user("manager1", "Manager");
  // An unknown id shows the order of the checks: the seller is answered not_authorized, while the
  // manager and the admin get as far as the lookup and its not found.
  const std::string id = R"({"params":{"id":"no-such"}})";
  const std::string page =
      R"({"params":{"first":0,"rows":5,"page":1,"sort_field":"Name","sort_order":"Asc","filters":{}}})";
  const std::string price = R"({"params":{"product_id":"no-such","start_time":"2026-01-01T00:00:00Z","value":1,)"
                            R"("price_type":"Sale"}})";
  // delete_price takes the whole price record, not just an id, so the members the page would send
  // back are all spelled out.
  const std::string price_row = R"({"params":{"id":"no-such","product_id":"x","start_time":"2026-01-01T00:00:00Z",)"
                                R"("value":1,"price_type":"Sale","device_id":"d","created_at":"","updated_at":"",)"
                                R"("deleted_at":null,"version":1}})";
  const std::string dates = R"({"params":{"productId":"x","dateFrom":"2026-01-01","dateTo":"2026-02-01"}})";
  struct Case {
    // The rows are filled by position, here seller, manager, admin. Moving a member without moving
    // the columns would swap the expectations of two roles and still compile.
    std::string command, args, seller, manager, admin;
  };
  // This code in a row means the role passed the guard and the lookup failed. Some commands answer
  // ok for the same unknown id: get_prices, delete_price and the permanent deletion do not treat a
  // missing row as an error.
  const std::string missing = "db_data_not_found.product_not_found";
  const std::vector<Case> cases{
      {"get_products", "{}", "ok", "ok", "ok"},
      {"get_products_paginated", page, "ok", "ok", "ok"},
      {"get_prices", id, "ok", "ok", "ok"},
      {"get_last_income_prices", "{}", "ok", "ok", "ok"},
      {"get_product_history", dates, "ok", "ok", "ok"},
      {"get_product_movement_report", dates, "ok", "ok", "ok"},
      {"get_product_by_id", id, "not_authorized", missing, missing},
      {"get_all_products", "{}", "not_authorized", "not_authorized", "ok"},
      {"save_price", price, "not_authorized", missing, missing},
      {"delete_price", price_row, "not_authorized", "ok", "ok"},
      {"delete_product", id, "not_authorized", missing, missing},
      {"restore_product", id, "not_authorized", missing, missing},
      {"calc_all_product_balance", "{}", "not_authorized", "ok", "ok"},
      {"delete_product_permanent", id, "not_authorized", "not_authorized", "ok"},
  };
  expect_outcomes_by_role(cases);
}

// Follows one product through create, edit, pricing, paging, soft deletion, restore and permanent
// deletion. Each step builds on the state the one before left, so the versions and counts below
// hold only in this order.
TEST_F(ProductCommands, ProductLifeThroughTheCommands) {
  ASSERT_EQ(login("admin", kAdminPassword), "ok");
  // Counted first because the station starts with seeded products; later checks compare with these
  // two numbers and not with fixed totals.
  const auto before = ids(data("get_products")).size();
  const auto all_before = ids(data("get_all_products")).size();

  auto created = data("save_product", product_params("null", "9"));
  const auto id = text(created, "id");
  // The rest of the test addresses the product by this id, so it stops here when the save gave
  // none, and prints the reply.
  ASSERT_NE(id, "<none>") << types::write_json(created);
  EXPECT_EQ(created.find("version")->as_i64().value(), 1);
  // The id goes in with its quotes, as raw JSON, which makes this save an edit of the stored
  // product and not a second one.
  auto edited = data("save_product", product_params("\"" + id + "\"", "9"));
  EXPECT_EQ(edited.find("version")->as_i64().value(), 2) << "an edit raises the stored version";
  // Articles 10 and 100 join 9 to tell two orders apart: sorted as text they run 10, 100, 9,
  // sorted as numbers 9, 10, 100. The paging check below expects 9 first.
  ASSERT_EQ(outcome("save_product", product_params("null", "10")), "ok");
  ASSERT_EQ(outcome("save_product", product_params("null", "100")), "ok");
  EXPECT_FALSE(call("save_product", R"({"params":{"name":"x"}})").ok) << "a missing member rejects the call";

  // The value is sent as text with a trailing zero and the start time with an offset, to show that
  // both are brought into the program's own form.
  auto priced = data("save_price", R"({"params":{"product_id":")" + id +
                                       R"(","start_time":"2026-01-01T10:00:00+05:00","value":"1500.50",)"
                                       R"("price_type":"Sale"}})");
  // 10:00 at +05:00 is 05:00 UTC.
  EXPECT_EQ(text(priced, "start_time"), "2026-01-01T05:00:00Z");
  // The text 1500.50 comes back as a JSON number, which is why it is compared in its written form,
  // without quotes or the trailing zero.
  EXPECT_EQ(types::write_json(*priced.find("value")), "1500.5");
  // The product's sale price is worked out from its price rows: the one just saved has already
  // started, so it applies although the product itself was not saved again.
  EXPECT_EQ(types::write_json(*data("get_product_by_id", R"({"params":{"id":")" + id + "\"}}").find("sale_price")),
            "1500.5");
  // Exactly one row: neither the creation nor the edit of the product stored a price of its own.
  EXPECT_EQ(data("get_prices", R"({"params":{"id":")" + id + "\"}}").as_array()->size(), 1u);

  // Zero rows per page is the edge case here. The search matches the three products made above:
  // Oil 9, Oil 10 and Oil 100.
  const std::string page = R"({"params":{"first":0,"rows":0,"page":0,"sort_field":"Article","sort_order":"Asc",)"
                           R"("filters":{"search":"Oil"}}})";
  auto paged = data("get_products_paginated", page);
  // The limit is echoed as the 0 that was asked for, yet the count is 3, as if a page held one of
  // the three matches, and the items are not empty. Dividing the matches by the limit as it stands
  // would fail here.
  EXPECT_EQ(paged.find("limit")->as_i64().value(), 0);
  EXPECT_EQ(paged.find("pageCount")->as_i64().value(), 3);
  // Article 9 before 10 and 100 shows that articles which are numbers are ordered by value.
  EXPECT_EQ(text((*paged.find("items")->as_array())[0], "article"), "9");

  // The 1 is the count of rows changed. The row stays in the table with its deletion time set,
  // which the next two counts rely on.
  EXPECT_EQ(call("delete_product", R"({"params":{"id":")" + id + "\"}}").json, R"({"error":null,"result":{"data":1}})");
  // Three products were added and one is now soft-deleted: 3 - 1 = 2 more in the live list, and
  // still 3 more in the full one.
  EXPECT_EQ(ids(data("get_products")).size(), before + 2);
  EXPECT_EQ(ids(data("get_all_products")).size(), all_before + 3);
  auto restored = data("restore_product", R"({"params":{"id":")" + id + "\"}}");
  EXPECT_TRUE(restored.find("deleted_at")->is_null());
  // The creation gave version 1, the edit 2, the soft deletion 3 and the restore 4. Saving the
  // price in between did not raise the product's version.
  EXPECT_EQ(restored.find("version")->as_i64().value(), 4);
  // The recalculation answers how many products it went through, which must equal the length of
  // the full list. The cast is there because the reply holds a signed number and size() is
  // unsigned.
  EXPECT_EQ(data("calc_all_product_balance").as_i64().value(),
            static_cast<std::int64_t>(ids(data("get_all_products")).size()));
  // The last income prices come as one JSON object and not as an array like the other lists.
  EXPECT_TRUE(data("get_last_income_prices").is_object());
  // The product was restored just before, so permanent deletion does not need a soft deletion
  // first, and the price the product still has does not stop it.
  EXPECT_EQ(call("delete_product_permanent", R"({"params":{"id":")" + id + "\"}}").json,
            R"({"error":null,"result":{"data":1}})");
}

// A new product without a group or a unit is refused by a code the page words, not by the
// table's constraint; an edit without them keeps the stored ones.
TEST_F(ProductCommands, NewProductNeedsGroupAndUnit) {
  // product_params looks up the seeded product through a command for the admin alone, so the login
  // has to come first.
  ASSERT_EQ(login("admin", kAdminPassword), "ok");
  // These are the same ids product_params puts into its text, which is what lets with_member find
  // them there.
  const auto [unit, group] = seeded_unit_and_group();
  // Swaps one quoted member value in the arguments for raw JSON, for example "group_id":"<id>" for
  // "group_id":null. The arguments are taken by value, so the caller's text is untouched. If the
  // member is not found, find gives npos and replace throws std::out_of_range, so the test fails
  // instead of sending unchanged arguments.
  const auto with_member = [](std::string args, const std::string& member, const std::string& value,
                              const std::string& replacement) {
    const auto given = "\"" + member + "\":\"" + value + "\"";
    return args.replace(args.find(given), given.size(), "\"" + member + "\":" + replacement);
  };
  const auto before = ids(data("get_all_products")).size();
  // One member is taken away at a time while the other stays valid, so each code can be tied to
  // its own member.
  for (const auto& [member, value, code] : {std::tuple{"group_id", group, "product_group_required"},
                                            std::tuple{"unit_id", unit, "product_unit_required"}}) {
    // Two ways of giving no value, both inserted as raw JSON; they must end in the same code.
    for (const std::string none : {"null", "\"\""}) {
      SCOPED_TRACE(std::string(member) + " " + none);
      // Article 11 is used for all four tries. That works because none of them is stored, so no
      // try meets a product left by the one before.
      EXPECT_EQ(
          testing::reply_answer(call("save_product", with_member(product_params("null", "11"), member, value, none))),
          std::string("error:validation_error.") + code);
    }
  }
  // The full list is counted because it would also show a product that was stored and then
  // soft-deleted.
  EXPECT_EQ(ids(data("get_all_products")).size(), before) << "nothing was stored";

  // The same missing group is now sent with an edit. The product is first stored with its group,
  // so there is a value for the edit to keep.
  const auto id = text(data("save_product", product_params("null", "12")), "id");
  auto edited = data("save_product", with_member(product_params("\"" + id + "\"", "12"), "group_id", group, "null"));
  // Checked with ASSERT because the next line dereferences the group; a null group would also be
  // the sign that the edit had cleared it.
  ASSERT_TRUE(edited.find("group") && edited.find("group")->is_object()) << types::write_json(edited);
  EXPECT_EQ(text(*edited.find("group"), "id"), group);
}

}  // namespace
}  // namespace dorvant::commands
