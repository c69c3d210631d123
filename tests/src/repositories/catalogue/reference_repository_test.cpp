/*
 * Runs the reference lookups, the category report and the photo writes against a station store
 * held by the fixture. A test first puts rows in through the row builders or raw SQL, then calls
 * the repository functions on a connection leased from that store. Results that must succeed go
 * through read(), while expected failures are checked on the returned error, turned into text by
 * code(). The main rule under test is which readers see soft-deleted rows: the batch readers do,
 * the single lookups do not. The report tests add their own groups and products on top of the same
 * fixture.
 */
#include "repositories/catalogue/reference_repository.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "repositories/reports/category_report_repository.hpp"
#include "repositories/catalogue/photo_repository.hpp"
#include "tests/src/repositories/store_fixture.hpp"

namespace dorvant::repositories {
namespace {

using testing::StationStore;
namespace rows = dorvant::testing::rows;

std::string code(const types::AppError& e) { return types::fmt_app_error(e); }

class Reference : public ::testing::Test {
 protected:
  // Runs one reader on a leased connection and hands back its plain value, so a test need not
  // unwrap the result. It is meant for calls that must succeed; a test that expects an error takes
  // its own lease and looks at error() itself.
  template <class Read>
  auto read(Read&& r) {
    // The lease must outlive the Conn made from it. The value is moved out before the lease ends,
    // so the caller keeps no connection.
    auto lease = db_.store().acquire();
    auto out = r(database::Conn(lease->db()));
    EXPECT_TRUE(out) << code(out.error());
    return std::move(*out);
  }
  StationStore db_;
};

// Lets a test compare records without relying on the order a reader returns them in. Repeats are
// kept, so a record read twice makes the comparison fail, and a record without an id shows up as
// an empty string instead of vanishing.
template <class R>
std::vector<std::string> sorted_ids(const std::vector<R>& records) {
  std::vector<std::string> out;
  for (const auto& r : records) out.push_back(r.id.value_or(""));
  std::ranges::sort(out);
  return out;
}

TEST_F(Reference, BatchReadersTakeAnyNumberOfIdsAndSeeSoftDeletedRows) {
  // More ids than one IN list carries (and than SQLite takes as parameters in old builds),
  // written in one SQL statement.
  std::vector<std::string> ids;
  std::string values;
  for (int i = 0; i < 1200; ++i) {
    // The numbers run from 10000 to 11199, five digits each, so text order and number order agree.
    ids.push_back("u-" + std::to_string(10000 + i));
    // Even rows are live and odd rows are soft-deleted: i = 0 writes u-10000 with NULL, i = 1
    // writes u-10001 with 'gone'. The lookup of u-10001 further down depends on this.
    values += (i ? ", ('" : "('") + ids.back() + "', 'n', 's', 'd', 'c', 'u', " + (i % 2 ? "'gone'" : "NULL") + ", 1)";
  }
  db_.exec("INSERT INTO units (id, name, short_name, device_id, created_at, updated_at, deleted_at, version) VALUES " +
           values);
  // The request ends up with 1202 entries, yet 1200 records are expected: the repeat adds none and
  // the unknown id is passed over without an error.
  std::vector<std::string> asked = ids;
  asked.push_back(ids.front());  // a repeat gives one record
  asked.push_back("no-such-unit");
  auto units = read([&](const database::Conn& c) { return find_units_by_ids(c, asked); });
  std::ranges::sort(ids);
  EXPECT_EQ(sorted_ids(units), ids);
  // An empty request is a success with no records, not an error.
  EXPECT_TRUE(read([](const database::Conn& c) { return find_units_by_ids(c, {}); }).empty());

  // The single live lookup does not see a soft-deleted row; the batch reader does.
  auto lease = db_.store().acquire();
  auto gone = find_unit_by_id(database::Conn(lease->db()), "u-10001");
  ASSERT_FALSE(gone);
  EXPECT_EQ(code(gone.error()), "db_data_not_found.unit_not_found");
}

TEST_F(Reference, GroupsComeWithTheirLiveMarkAndLinkedDiscounts) {
  // Takes the builder by value and returns it, so a temporary can be passed in and the chain can
  // go on to deleted(), version() and insert().
  const auto stamped = [](auto row) {
    row.device("d").created("c").updated("u");
    return row;
  };
  stamped(rows::mark("m-live").name("Эко")).insert(db_.store());
  stamped(rows::mark("m-gone").name("Старая")).deleted("x").insert(db_.store());
  stamped(rows::group("g1").type("Client").mark("m-live").name("A")).insert(db_.store());
  stamped(rows::group("g2").type("Idcard").mark("m-gone").name("B").parent("g1"))
      .deleted("x")
      .version(2)
      .insert(db_.store());
  stamped(rows::group("g3").type("No").name("C")).insert(db_.store());
  stamped(rows::discount("d1").name("Д1").kind("Card", "Volume", "MoneySum").product_type("FuelLiquid"))
      .bound("10")
      .value("2.5")
      .order_types(R"(["Sale","Returns"])")
      .only_above_bound()
      .deleted("deleted")
      .version(4)
      .insert(db_.store());
  // The first element spells out std::pair so that the type of the list can be deduced; the others
  // may then be bare braces. One link names a discount that has no row, and d1 is shared by two
  // groups.
  for (const auto& [discount, group] : {std::pair{"d1", "g2"}, {"nowhere", "g2"}, {"d1", "g1"}})
    rows::discount_group_link(discount, group).insert(db_.store());

  auto groups = read([](const database::Conn& c) {
    return find_groups_by_ids(c, std::vector<std::string>{"g1", "g2", "g3"});
  });
  ASSERT_EQ(groups.size(), 3u);
  // Sorting by id fixes the positions used below: g1, g2, g3. It also means the order the reader
  // returns is not part of the test.
  std::ranges::sort(groups, {}, [](const auto& g) { return *g.id; });
  EXPECT_EQ(groups[0].mark->name, "Эко");
  EXPECT_FALSE(groups[1].mark) << "a soft-deleted mark is not attached";
  EXPECT_EQ(groups[1].group_type, records::GroupType::Idcard);
  EXPECT_EQ(groups[1].deleted_at, "x") << "a soft-deleted group is read";
  ASSERT_EQ(groups[1].discounts.size(), 1u) << "the link to a missing discount is left out";
  const auto& d = groups[1].discounts.front();
  EXPECT_EQ(d.deleted_at, "deleted") << "a soft-deleted discount stays linked";
  EXPECT_EQ(d.discount_unit_type, records::DiscountUnitType::MoneySum);
  EXPECT_EQ(d.order_types, (std::vector{records::OrderType::Sale, records::OrderType::Returns}));
  // The builder was given no targets for d1, so the field stays empty.
  EXPECT_FALSE(d.targets);
  EXPECT_TRUE(groups[2].discounts.empty());

  auto lease = db_.store().acquire();
  const database::Conn conn(lease->db());
  // The single lookup also loads discounts, and d1 counts here although it is soft-deleted. The
  // group itself must be live, which is why g2 is not found.
  EXPECT_EQ(find_group_by_id(conn, "g1")->discounts.size(), 1u);
  EXPECT_EQ(code(find_group_by_id(conn, "g2").error()), "db_data_not_found.group_not_found");
}

// Adds the rows the report groups by. Group gB and product pGone are soft-deleted on purpose, to
// show that their lines still reach the report.
class CategoryReport : public Reference {
 protected:
  // The base class is built first, so db_ is ready for these inserts.
  CategoryReport() {
    rows::group("gA").name("Масла").device("d").created("c").updated("u").insert(db_.store());
    rows::group("gB").name("Напитки").device("d").created("c").updated("u").deleted("x").insert(db_.store());
    product("pA", "gA", "1");
    product("pB", "gB", "2");
    product("pGone", "gA", "3", true);
  }
  // The short code keeps bar codes and articles distinct: "1" gives "bc1" and "a1".
  void product(const std::string& id, const std::string& group, const std::string& code, bool deleted = false) {
    auto row = rows::product(id).named("n", "s").unit("u").group(group).bar_code("bc" + code).article("a" + code);
    row.device("d").created("c").updated("u");
    if (deleted) row.deleted("x");
    row.insert(db_.store());
  }
  // The report compares the stored times as text, so the orders and lines keep the form its
  // bounds are given in ("2026-03-05 10:00:00"), written as SQL.
  void order(const std::string& id, const std::string& type, const std::string& d_move,
             const std::string& d_received = "NULL", const std::string& deleted = "NULL") {
    // The id and type are quoted here, but d_move, d_received and deleted are pasted in as they
    // are. A caller must bring the quotes for a time, as in "'2026-03-05 10:00:00'", or pass a
    // bare NULL.
    db_.exec(
        "INSERT INTO orders (id, order_type, d_created, d_move, d_received, summ, tax, device_id, created_at, "
        "updated_at, deleted_at, version) VALUES ('" +
        id + "', '" + type + "', '2026-03-01 00:00:00', " + d_move + ", " + d_received + ", 0, 0, 'd', 'c', 'u', " +
        deleted + ", 1)");
  }
  void line(const std::string& order_id, const std::string& product, const std::string& cost,
            const std::string& deleted = "NULL") {
    // The counter is static, so line ids go on rising across tests in one run and a test never has
    // to name them.
    static int n = 0;
    db_.exec(
        "INSERT INTO order_items (id, order_id, product_id, count, price, discount, cost, tax, created_at, "
        "updated_at, deleted_at, version) VALUES ('li" +
        std::to_string(++n) + "', '" + order_id + "', '" + product + "', 1, 0, 0, '" + cost + "', 0, 'c', 'u', " +
        deleted + ", 1)");
  }
  // Comparing the JSON text pins the field order and the number format as well as the sums.
  std::string report(const std::string& from, const std::string& to) {
    auto rows = read([&](const database::Conn& c) { return category_report(c, from, to); });
    return types::write_json(rows);
  }
};

// For gA the sales are 0.1 + 0.2 + 1.15 from sale1 and 1.5 + 2.25 from sale2, 5.2 in all. In
// binary floating point 0.1 + 0.2 alone would give 0.30000000000000004.
TEST_F(CategoryReport, SumsAreExactDecimalsPerKindInThePeriod) {
  order("sale1", "Sale", "'2026-03-05 10:00:00'");
  order("sale2", "SaleDispenser", "'2026-03-06 10:00:00'");
  order("ret", "Returns", "'2026-03-06 11:00:00'");
  order("inc", "Income", "'2026-04-20 10:00:00'", "'2026-03-07 09:00:00'");  // received in the period
  // The contract sale adds its 7 to none of the five sums but does count as an item: 3 + 2 lines
  // from the sales, one return, one income and this one make the 8 expected for gA.
  order("contract", "ContractSaleDispenser", "'2026-03-07 10:00:00'");
  order("open", "Sale", "NULL", "'2026-03-07 10:00:00'");         // never moved
  order("late", "Sale", "'2026-04-01 10:00:00'");                 // after the period
  order("void", "Sale", "'2026-03-05 10:00:00'", "NULL", "'x'");  // soft-deleted
  order("wo", "WriteOff", "'2026-03-08 10:00:00'");
  order("out", "Outcome", "'2026-03-08 11:00:00'");
  line("sale1", "pA", "0.1");
  line("sale1", "pA", "0.2");
  line("sale1", "pGone", "1.15");  // a soft-deleted product still counts
  line("sale1", "pA", "100", "'x'");
  line("sale2", "pA", "1.5");
  line("sale2", "pA", "2.25");
  line("ret", "pA", "0.3");
  line("inc", "pA", "10");
  line("contract", "pA", "7");
  line("open", "pA", "50");
  line("late", "pA", "50");
  line("void", "pA", "50");
  line("wo", "pB", "0.7");
  line("out", "pB", "0.05");
  // This product has no row and so no group; its 9 appears in neither group's figures.
  line("sale1", "no-product", "9");
  EXPECT_EQ(report("2026-03-01", "2026-03-31"),
            R"([{"groupId":"gA","groupName":"Масла","incomeSum":10.0,"saleSum":5.2,"returnsSum":0.3,)"
            R"("outcomeSum":0.0,"writeoffSum":0.0,"itemsCount":8},)"
            R"({"groupId":"gB","groupName":"Напитки","incomeSum":0.0,"saleSum":0.0,"returnsSum":0.0,)"
            R"("outcomeSum":0.05,"writeoffSum":0.7,"itemsCount":2}])");
  // Reversed bounds give an empty report, not an error.
  EXPECT_EQ(report("2026-03-31", "2026-03-01"), "[]");
  // As text, "2026-03-05 10:00:00" sorts after its own prefix "2026-03-05", so sale1 falls outside
  // the period.
  EXPECT_EQ(report("2026-03-01", "2026-03-05"), "[]") << "a bare date bound leaves out that day's later times";
}

TEST_F(Reference, PhotosKeepTheirCreationAndCountVersions) {
  // The empty id asks save_photo_row for a new row; once an id is set, the same call updates.
  records::PhotoEntity photo{std::nullopt, types::UtcTime{}, "cam-1", "ord-1"};
  auto lease = db_.store().acquire();
  const database::Conn conn(lease->db());
  auto created = save_photo_row(conn, photo, "2026-05-01T10:00:00+00:00");
  ASSERT_TRUE(created) << code(created.error());
  EXPECT_EQ(created->id.size(), 36u);
  EXPECT_EQ(created->version, 1);
  EXPECT_EQ(created->created_at, created->updated_at);

  // Soft-deletes the row first, so that the next save shows an update both reaches such a row and
  // clears its deletion mark.
  db_.exec("UPDATE photos SET deleted_at = 'x' WHERE id = '" + created->id + "'");
  photo.id = created->id;
  photo.camera_id = "cam-2";
  auto updated = save_photo_row(conn, photo, "2026-05-02T10:00:00+00:00");
  ASSERT_TRUE(updated);
  EXPECT_EQ(updated->created_at, "2026-05-01T10:00:00+00:00");
  EXPECT_EQ(updated->updated_at, "2026-05-02T10:00:00+00:00");
  EXPECT_EQ(updated->version, 2);
  EXPECT_FALSE(updated->deleted_at);
  EXPECT_EQ(updated->camera_id, "cam-2");

  // An id that matches no row is refused instead of being inserted, so the count below stays at
  // one.
  photo.id = "no-such-photo";
  auto refused = save_photo_row(conn, photo, "2026-05-02T10:00:00+00:00");
  ASSERT_FALSE(refused);
  EXPECT_EQ(code(refused.error()), "database_error.None of the records are updated");
  EXPECT_EQ(db_.number("SELECT COUNT(*) FROM photos"), 1);
  // Neither the insert nor the update leaves a change record in the sync queue.
  EXPECT_EQ(db_.number("SELECT COUNT(*) FROM sync_queue WHERE entity_type = 'photos'"), 0);

  // The result is the number of rows affected, so repeating the delete succeeds with zero.
  EXPECT_EQ(delete_photo_row(conn, created->id), std::int64_t{1});
  EXPECT_EQ(delete_photo_row(conn, created->id), std::int64_t{0});
}

}  // namespace
}  // namespace dorvant::repositories
