/*
 * Tests the client queries and the saving of clients against a real SQLite database. Each test
 * fills the store through the fixture's helpers or through save_client, calls the repository
 * function on one leased connection or inside a transaction, and compares the rows, page figures
 * or stored text. The expected values depend on the exact rows put in, so adding a client or an
 * order changes counts and sums further down the same test.
 */
#include "infrastructure/repositories/client_repository.hpp"

#include <gtest/gtest.h>

#include <SQLiteCpp/Database.h>

#include <string>
#include <vector>

#include "infrastructure/datasources/database/statement_exec.hpp"
#include "shared/keystore/keystore.hpp"
#include "src/infrastructure/repositories/client_card_fixture.hpp"

namespace dorvant::repositories {
namespace {

// Saving and opening use the same key, so what save_client seals can be read back with
// open_client_password.
constexpr database::KeystoreKey kClientSealKey = {7, 1, 2, 3};

// Member order is needed here: the lease comes from db_ and conn_ refers to the leased connection,
// so they are built in this order and destroyed in reverse. The lease is held for the whole test.
class ClientStoreTest : public ::testing::Test {
 protected:
  ClientStoreTest() : lease_(*db_.store().acquire()), conn_(lease_.db()) {}
  testing::ClientCardStore db_;
  database::PooledConnection lease_;
  database::Conn conn_;
};

// Puts a row on one line, so a single comparison covers the sums and the order of rows, and a
// failure is readable.
std::string report_line(const records::ClientReportRow& r) {
  return r.clientId + " " + std::to_string(r.ordersCount) + " sale " + r.saleSum.to_string() + " ret " +
         r.returnsSum.to_string() + " paid " + r.paidSum.to_string() + " debt " + r.debt.to_string();
}

TEST_F(ClientStoreTest, ReportJoinsTotalsAndSortsByDebtThenName) {
  // Both bounds belong to the period: b1 lies exactly on the first and b2 on the second, and both
  // are counted.
  const std::string from = "2026-03-01T00:00:00+00:00", to = "2026-03-31T23:59:59+00:00";
  db_.put_client("buyer", "Buyer");
  db_.put_client("returner", "Returner");
  db_.put_client("income", "Income only");
  // Added before same-a on purpose of the ordering check: insertion order alone would not give the
  // expected result.
  db_.put_client("same-b", "bravo");
  db_.put_client("same-a", "Bravo");
  db_.put_client("same-prefix", "Brav");
  db_.put_client("gone", "Gone", "Physical", "2026-02-01T00:00:00+00:00");
  db_.put_client("payer", "Payer without orders");
  // buyer: two sales (one on each bound), an open sale, a deleted sale, part paid
  db_.put_order("b1", "Sale", from, "buyer", "NULL", "100.50");
  db_.put_order("b2", "SaleDispenser", to, "buyer", "NULL", "50");
  db_.put_order("b3", "Sale", "NULL", "buyer", "NULL", "999");
  db_.put_order("b4", "Sale", from, "buyer", "NULL", "999", "2026-03-02T00:00:00+00:00");
  // Counted as an order, and its payment counts as paid, but its 40 is not part of the sale sum.
  // That gives 3 orders, sale 100.50 + 50 = 150.5, paid 30 + 40 = 70 and debt 80.5.
  db_.put_order("b5", "ContractSaleDispenser", from, "buyer", "NULL", "40");
  db_.put_payment("pb1", "b1", "30");
  // A deleted payment, which must not reduce the debt.
  db_.put_payment("pb2", "b1", "500", "2026-03-02T00:00:00+00:00");
  db_.put_payment("pb3", "b3", "999");
  db_.put_payment("pb5", "b5", "40");
  // returner: bought 10, returned 30 → debt 0, sums shown as computed
  db_.put_order("r1", "Sale", from, "returner", "NULL", "10");
  // 10 - 30 would be -20, and the report shows such a debt as 0.
  db_.put_order("r2", "Returns", from, "returner", "NULL", "30");
  db_.put_order("i1", "Income", from, "income", "NULL", "70");
  for (const auto& [id, client] : {std::pair{"s1", "same-b"}, {"s2", "same-a"}, {"s3", "same-prefix"}})
    db_.put_order(id, "Sale", from, client, "NULL", "5");
  db_.put_order("g1", "Sale", from, "gone", "NULL", "1000");
  // One second before the period. The payer therefore has no row at all, and the payment of this
  // order is not counted either.
  db_.put_order("p-before", "Sale", "2026-02-28T23:59:59+00:00", "payer", "NULL", "10");
  db_.put_payment("pp", "p-before", "10");

  const auto rows = client_report(conn_, from, to);
  ASSERT_TRUE(rows) << rows.error().text();
  std::vector<std::string> lines;
  for (const auto& r : *rows) lines.push_back(report_line(r));
  EXPECT_EQ(lines, (std::vector<std::string>{
                       "buyer 3 sale 150.5 ret 0 paid 70 debt 80.5",
                       "same-prefix 1 sale 5 ret 0 paid 0 debt 5",
                       "same-a 1 sale 5 ret 0 paid 0 debt 5",
                       "same-b 1 sale 5 ret 0 paid 0 debt 5",
                       "income 1 sale 0 ret 0 paid 0 debt 0",  // "Income only" before "Returner"
                       "returner 2 sale 10 ret 30 paid 0 debt 0",
                   }));
  EXPECT_EQ((*rows)[0].clientType, "Juridical");
  // With the bounds swapped no order can match, and the result is an empty list, not an error.
  EXPECT_TRUE(client_report(conn_, to, from)->empty());
}

TEST_F(ClientStoreTest, PageFiltersSortsAndCounts) {
  for (int i = 0; i < 41; ++i) {
    // Starting at 100 keeps the ids three digits long, so sorting them as text equals sorting by
    // number: c100 to c140.
    const auto n = std::to_string(100 + i);
    // Even numbers give 21 "Cab" names and odd ones 20 Cyrillic names; the first three clients are
    // sellers.
    db_.put_client("c" + n, (i % 2 == 0 ? "Cab " : "Дом ") + n, i < 3 ? "Seller" : "Juridical");
  }
  db_.put_client("deleted", "Cab deleted", "Seller", "2026-02-01T00:00:00+00:00");
  // The deleted client gets a tax code too, yet the not_null filter must count only 2.
  db_.exec("UPDATE clients SET tax_code = '123' WHERE id IN ('c101', 'c105', 'deleted')");
  // An empty tax code counts as none, so is_null finds 41 - 2 = 39 clients, c107 among them.
  db_.exec("UPDATE clients SET tax_code = '' WHERE id = 'c107'");
  struct PageCase {
    std::uint64_t page, rows;
    records::ClientFilter filter;
    std::uint32_t served_page, count, page_count;
    std::string first;
  };
  records::ClientFilter ab;
  // Matches "Cab" inside the name whatever the case of its Latin letters.
  ab.name = "AB";
  records::ClientFilter cyr_lower;
  // Finds nothing although the names contain "Дом": case is not ignored for Cyrillic letters.
  cyr_lower.name = "дом";
  records::ClientFilter sellers;
  sellers.client_type = records::ClientType::Seller;
  records::ClientFilter wildcard;
  // The underscore stands for any one character, so 100, 110, 120, 130 and 140 match.
  wildcard.name = "1_0";
  records::ClientFilter ignored;
  // A value other than the two known words does not filter at all.
  ignored.tax_code = "x";
  records::ClientFilter with_tax;
  with_tax.tax_code = "not_null";
  records::ClientFilter without_tax;
  without_tax.tax_code = "is_null";
  // Page 0 is served as page 1. Page 3 of 20 rows holds just the 41st client, c140. An empty
  // result reports page 1 with a page count of 0.
  const std::vector<PageCase> cases = {
      {0, 20, {}, 1, 41, 3, "c100"},      {3, 20, {}, 3, 41, 3, "c140"},      {1, 10, ab, 1, 21, 3, "c100"},
      {1, 10, cyr_lower, 1, 0, 0, ""},    {1, 10, sellers, 1, 3, 1, "c100"},  {1, 10, wildcard, 1, 5, 1, "c100"},
      {1, 50, ignored, 1, 41, 1, "c100"}, {1, 50, with_tax, 1, 2, 1, "c101"}, {1, 50, without_tax, 1, 39, 1, "c100"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.page) + "/" + std::to_string(c.rows));
    records::ClientTableRequest request;
    request.page = c.page;
    request.rows = c.rows;
    request.sort_field = records::ClientColumn::Id;
    request.filters = c.filter;
    const auto page = find_clients_page(conn_, request);
    ASSERT_TRUE(page) << page.error().text();
    EXPECT_EQ(page->page, c.served_page);
    EXPECT_EQ(page->count, c.count);
    EXPECT_EQ(page->pageCount, c.page_count);
    EXPECT_EQ(page->limit, c.rows);
    EXPECT_EQ(page->items.empty() ? "" : *page->items.front().id, c.first);
  }
  // Sorting by password is refused with a validation error before any page is returned.
  records::ClientTableRequest by_password;
  by_password.rows = 10;
  by_password.sort_field = records::ClientColumn::Password;
  const auto refused = find_clients_page(conn_, by_password);
  ASSERT_FALSE(refused);
  EXPECT_EQ(types::fmt_app_error(refused.error()), "validation_error.sort_field_not_allowed");
}

TEST_F(ClientStoreTest, PasswordSealedAtRestAndOpenOnlyInTheChangeRecord) {
  records::ClientDTO dto;
  dto.name = "Romashka";
  dto.name_short = "R";
  dto.login = "romashka";
  dto.password = "pa$$word";
  const sync::ChangeStamp stamp{"dev-1", "2026-03-01T08:00:00+00:00"};
  const auto saved =
      db_.store().in_transaction([&](SQLite::Database& tx) { return save_client(tx, dto, stamp, kClientSealKey); });
  ASSERT_TRUE(saved) << saved.error().text();
  const auto stored = db_.text("SELECT password FROM clients");
  // The stored column must not contain the readable password, while the queued change record below
  // does.
  EXPECT_EQ(stored.find("pa$$word"), std::string::npos);
  EXPECT_EQ(open_client_password(kClientSealKey, stored), "pa$$word");
  EXPECT_NE(db_.text("SELECT data FROM sync_queue").find(R"("password":"pa$$word")"), std::string::npos);
  EXPECT_EQ(db_.number("SELECT COUNT(*) FROM sync_queue"), 1);

  // An empty password: the sealed one stays; the version rises from the stored one.
  dto.id = saved->id;
  dto.password.clear();
  dto.name = "Romashka 2";
  const auto again =
      db_.store().in_transaction([&](SQLite::Database& tx) { return save_client(tx, dto, stamp, kClientSealKey); });
  ASSERT_TRUE(again);
  EXPECT_EQ(again->version, 2);
  // Compared with the text read after the first save, so sealing the same password again would
  // also fail here.
  EXPECT_EQ(db_.text("SELECT password FROM clients"), stored);
  EXPECT_EQ(db_.text("SELECT version FROM sync_queue"), "2");
  // The second save had no password in its input, so the record's value can only come from the one
  // already stored.
  EXPECT_NE(db_.text("SELECT data FROM sync_queue").find(R"("password":"pa$$word")"), std::string::npos);

  // A value stored before sealing reads as it is.
  EXPECT_EQ(open_client_password(kClientSealKey, "plain-old"), "plain-old");
}

}  // namespace
}  // namespace dorvant::repositories
