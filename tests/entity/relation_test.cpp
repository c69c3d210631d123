// Relation definitions and the joins along them.

#include "entity/all_tables.hpp"
#include "entity/schema.hpp"
#include "entity_fixture.hpp"

namespace dorvant::entity {
namespace {

using database::Value;
using FK = ForeignKeyAction;
constexpr auto HasOne = RelationKind::HasOne;
constexpr auto HasMany = RelationKind::HasMany;

// Checks a chosen sample of definitions field by field; the next test covers the rest only for
// names that exist.
TEST(Relations, DefinitionsAreTheDeclaredOnes) {
  struct Expected {
    // The flag after the kind is false where the from table holds the referencing column and true
    // where the to table does. The kind alone does not tell: orders to clients and order_items to
    // fueling_order are both HasOne, but only the first is false.
    RelationDef actual;
    RelationDef expected;
  };
  // Stands for definitions seen from the referenced side, which carry no key actions. The last
  // case is the exception: it is the first hop of a path through a link table and equals the
  // user_to_role to users definition with its ends swapped and its flag flipped, so it keeps SET
  // NULL and CASCADE.
  const auto none = std::optional<FK>();
  const std::vector<Expected> cases = {
      {orders::relation_def(orders::Relation::Clients),
       {HasOne, false, "orders", "client_id", "clients", "id", FK::NoAction, FK::NoAction}},
      {orders::relation_def(orders::Relation::DeviceConfig),
       {HasOne, false, "orders", "device_id", "device_config", "device_id", FK::NoAction, FK::NoAction}},
      {orders::relation_def(orders::Relation::OrderItems),
       {HasMany, true, "orders", "id", "order_items", "order_id", none, none}},
      {orders::relation_def(orders::Relation::Photos),
       {HasMany, true, "orders", "id", "photos", "order_id", none, none}},
      {order_items::relation_def(order_items::Relation::FuelingOrder),
       {HasOne, true, "order_items", "id", "fueling_order", "order_item_id", none, none}},
      {order_items::relation_def(order_items::Relation::OrderItemTaxes),
       {HasMany, true, "order_items", "id", "order_item_taxes", "order_item_id", none, none}},
      {order_items::relation_def(order_items::Relation::Products),
       {HasOne, false, "order_items", "product_id", "products", "id", FK::Restrict, FK::NoAction}},
      {fueling_order::relation_def(fueling_order::Relation::OrderItems),
       {HasOne, false, "fueling_order", "order_item_id", "order_items", "id", FK::Cascade, FK::NoAction}},
      {payments::relation_def(payments::Relation::Cards),
       {HasOne, false, "payments", "card_id", "cards", "id", FK::NoAction, FK::NoAction}},
      {user_to_role::relation_def(user_to_role::Relation::Users),
       {HasOne, false, "user_to_role", "user_id", "users", "id", FK::SetNull, FK::Cascade}},
      {discount_to_product::relation_def(discount_to_product::Relation::Products),
       {HasOne, false, "discount_to_product", "product_id", "products", "id", FK::Cascade, FK::Cascade}},
      {photos::relation_def(photos::Relation::Cameras),
       {HasOne, false, "photos", "camera_id", "cameras", "id", FK::Restrict, FK::NoAction}},
      {users::roles_path().via.value(),
       {HasOne, true, "users", "id", "user_to_role", "user_id", FK::SetNull, FK::Cascade}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.actual, c.expected) << c.expected.from_table << " -> " << c.expected.to_table;
    // Reversing twice has to restore every compared field, the key actions included, whichever
    // side the definition starts from.
    EXPECT_EQ(c.actual.reverse().reverse(), c.actual);
  }
  // A relation added to either table changes these counts, so they have to be updated along with
  // it.
  EXPECT_EQ(orders::all_relations.size(), 7u);
  EXPECT_EQ(order_items::all_relations.size(), 6u);
  EXPECT_EQ(sql_text(FK::SetNull), "SET NULL");
  // With no target column given, build has to yield an empty or failed result instead of a
  // half-filled definition.
  EXPECT_FALSE(RelationStart("orders", "clients").from("client_id").build());
  EXPECT_TRUE(order_items::relation_def(order_items::Relation::Orders).belongs_to());
}

// Every relation of every table names tables and columns that exist.
TEST(Relations, EveryRelationNamesKnownTablesAndColumns) {
  std::vector<RelationDef> all;
  // Generic in both arguments because each table has its own Relation enum and its own
  // relation_def; the definitions are gathered by value into one list.
  auto add = [&](const auto& relations, auto def) {
    for (const auto r : relations) all.push_back(def(r));
  };
  add(orders::all_relations, orders::relation_def);
  add(order_items::all_relations, order_items::relation_def);
  add(order_item_taxes::all_relations, order_item_taxes::relation_def);
  add(order_item_discounts::all_relations, order_item_discounts::relation_def);
  add(order_item_to_contract_product::all_relations, order_item_to_contract_product::relation_def);
  add(fueling_order::all_relations, fueling_order::relation_def);
  add(payments::all_relations, payments::relation_def);
  add(user_to_role::all_relations, user_to_role::relation_def);
  add(discount_to_group::all_relations, discount_to_group::relation_def);
  add(tax_to_product::all_relations, tax_to_product::relation_def);
  add(discount_to_product::all_relations, discount_to_product::relation_def);
  add(photos::all_relations, photos::relation_def);
  // Guards the loop below against running over too few definitions. The lists are named by hand
  // above, so a further table with relations needs its own add line and a higher total.
  EXPECT_EQ(all.size(), 31u);
  for (const auto& r : all) {
    const auto* from = find_table(r.from_table);
    const auto* to = find_table(r.to_table);
    // Has to be an ASSERT: find_table returns null for an unknown name, and both pointers are
    // dereferenced right after.
    ASSERT_TRUE(from && to) << r.from_table << " -> " << r.to_table;
    EXPECT_TRUE(from->find(r.from_col)) << r.from_table << "." << r.from_col;
    EXPECT_TRUE(to->find(r.to_col)) << r.to_table << "." << r.to_col;
  }
}

// GoogleTest constructs the fixture anew for each test, so each one inserts its own rows through
// its own t.
class Joins : public ::testing::Test {
 protected:
  // SQLiteCpp's exec throws when a statement fails, so a row that cannot be inserted ends the test
  // there and does not surface later as a puzzling count.
  void exec(const std::string& sql) { t.db().exec(sql); }
  testing::MigratedDatabase t;
};

TEST_F(Joins, OrdersWithTheirClientOrNone) {
  exec(
      "INSERT INTO clients (id, client_type, name, name_short, login, password, device_id, created_at, updated_at, "
      "version)"
      " VALUES ('c1', 'Physical', 'Ann', 'A', 'ann', 'p', 'dev', 'c', 'u', 1)");
  // One order for each outcome of the join: o1 has a client, o2 has a null client id, and o3 names
  // a client that does not exist. The last needs a connection that accepts a dangling client id.
  exec(
      "INSERT INTO orders (id, order_type, d_created, summ, tax, client_id, device_id, created_at, updated_at, version)"
      " VALUES ('o1', 'Sale', '2024-05-01 10:00:00', 10.5, 0.0, 'c1', 'dev', 'c', 'u', 1),"
      " ('o2', 'Sale', '2024-05-01 11:00:00', 20.0, 0.0, NULL, 'dev', 'c', 'u', 1),"
      " ('o3', 'Sale', '2024-05-01 12:00:00', 30.0, 0.0, 'gone', 'dev', 'c', 'u', 1)");
  auto select = select_also_related<orders::Entity, clients::Entity>(orders::relation_def(orders::Relation::Clients));
  ASSERT_TRUE(select);
  // The checks below go by index, so the order of the rows must be fixed.
  select->order_by(orders::ref(orders::Column::id));
  auto rows = fetch_also_related<orders::Entity, clients::Entity>(t.conn(), *select);
  ASSERT_TRUE(rows) << rows.error().text;
  // All three orders must come back, as from a left join; an inner join would drop o2 and o3 and
  // leave one.
  ASSERT_EQ(rows->size(), 3u);
  EXPECT_EQ((*rows)[0].first.id, "o1");
  // Asserted before the optional is dereferenced on the next line.
  ASSERT_TRUE((*rows)[0].second);
  EXPECT_EQ((*rows)[0].second->login, "ann");
  EXPECT_EQ((*rows)[1].first.summ.to_string(), "20");
  EXPECT_FALSE((*rows)[1].second) << "no client id";
  EXPECT_FALSE((*rows)[2].second) << "client row missing";

  // The definition leads to clients, so asking for users as the related entity must already fail
  // when the select is built. The extra parentheses keep the comma between the template arguments
  // from splitting the macro's argument.
  EXPECT_FALSE((select_also_related<orders::Entity, users::Entity>(orders::relation_def(orders::Relation::Clients))));
}

TEST_F(Joins, PathsThroughLinkTables) {
  exec(
      "INSERT INTO users (id, full_name, username, password, phone_number, device_id, created_at, updated_at, version)"
      " VALUES ('u1', 'Ann', 'ann', 'p', '', 'dev', 'c', 'u', 1), ('u2', 'Bob', 'bob', 'p', '', 'dev', 'c', 'u', 1)");
  exec(
      "INSERT INTO roles (id, name, device_id, created_at, updated_at, version)"
      " VALUES ('r1', 'Seller', 'dev', 'c', 'u', 1), ('r2', 'Manager', 'dev', 'c', 'u', 1)");
  // Without a column list the values go in by table order: the user's id, then the role's. Bob's
  // only link names a role that was not inserted.
  exec("INSERT INTO user_to_role VALUES ('u1', 'r1'), ('u1', 'r2'), ('u2', 'r-missing')");

  // The result holds an optional row, and value() throws if the key was not found, so a missing
  // user cannot go on as an empty model.
  const auto ann = find_by_key<users::Entity>(t.conn(), {Value("u1")})->value();
  // Goes from users over user_to_role to roles; the link table's description is passed along
  // because this path has two hops.
  auto roles = find_related<users::Entity, roles::Entity>(t.conn(), users::roles_path(), ann, &user_to_role::table);
  ASSERT_TRUE(roles) << roles.error().text;
  // Compared as a set since no order is asked for.
  std::set<std::string> names;
  for (const auto& r : *roles) names.insert(r.name);
  EXPECT_EQ(names, (std::set<std::string>{"Seller", "Manager"}));

  const auto bob = find_by_key<users::Entity>(t.conn(), {Value("u2")})->value();
  auto none = find_related<users::Entity, roles::Entity>(t.conn(), users::roles_path(), bob, &user_to_role::table);
  ASSERT_TRUE(none);
  // A link to a missing role adds no row and is no error: the call succeeds with an empty list.
  EXPECT_TRUE(none->empty());
  // The same call without the link table must fail, which sets it apart from the successful empty
  // result just above.
  EXPECT_FALSE((find_related<users::Entity, roles::Entity>(t.conn(), users::roles_path(), bob)))
      << "a path through a link table needs it";

  // Link rows with their roles: the missing role reads as none.
  auto select = select_also_related<user_to_role::Entity, roles::Entity>(
      user_to_role::relation_def(user_to_role::Relation::Roles));
  // Narrows the join to Bob's single link, so the row count below is exact.
  select->where(database::eq(user_to_role::ref(user_to_role::Column::user_id), Value("u2")));
  auto links = fetch_also_related<user_to_role::Entity, roles::Entity>(t.conn(), *select);
  ASSERT_TRUE(links);
  ASSERT_EQ(links->size(), 1u);
  EXPECT_FALSE(links->front().second);

  // Contract products to the order lines that draw on them.
  exec(
      "INSERT INTO contract_products (id, contract_id, product_id, article, count, reserved, limit_type, device_id, "
      "created_at, updated_at, version)"
      " VALUES ('cp1', 'k1', 'p1', 1, 100.0, 0.0, 'Volume', 'dev', 'c', 'u', 1)");
  // Lines i1 and i2 belong to order o1 and i3 to o2, all for the same product; only i1 and i3 get
  // linked to the contract product below.
  exec(
      "INSERT INTO order_items (id, order_id, product_id, count, price, discount, cost, tax, created_at, updated_at, "
      "version)"
      " VALUES ('i1', 'o1', 'p1', 2.0, 5.0, 0.0, 10.0, 0.0, 'c', 'u', 1),"
      " ('i2', 'o1', 'p1', 1.0, 5.0, 0.0, 5.0, 0.0, 'c', 'u', 1), ('i3', 'o2', 'p1', 1.0, 5.0, 0.0, 5.0, 0.0, 'c', "
      "'u', 1)");
  exec("INSERT INTO order_item_to_contract_product VALUES ('i1', 'cp1'), ('i3', 'cp1')");
  const auto quota = find_by_key<contract_products::Entity>(t.conn(), {Value("cp1")})->value();
  // Here the link table is crossed from its second column to its first. i2 must stay out although
  // it shares product and order with i1, which shows that the link rows decide.
  auto lines = find_related<contract_products::Entity, order_items::Entity>(
      t.conn(), contract_products::order_items_path(), quota, &order_item_to_contract_product::table);
  ASSERT_TRUE(lines) << lines.error().text;
  std::set<std::string> ids;
  for (const auto& l : *lines) ids.insert(l.id);
  EXPECT_EQ(ids, (std::set<std::string>{"i1", "i3"}));

  // An order's lines along its has-many side.
  orders::Model order{.id = "o1"};
  // Only the id is set and this test inserts no orders row, so the lookup has to work from the
  // model's key value alone. The path is a single hop and needs no link table; i1 and i2 match, i3
  // belongs to o2.
  auto own = find_related<orders::Entity, order_items::Entity>(t.conn(), orders::order_items_path(), order);
  ASSERT_TRUE(own);
  EXPECT_EQ(own->size(), 2u);
}

}  // namespace
}  // namespace dorvant::entity
