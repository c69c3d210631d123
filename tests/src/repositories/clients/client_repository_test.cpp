/*
 * Runs the client report, the paged client list and the password handling against a store that the
 * fixture fills with rows. The report and list tests put rows in directly, call one reader and
 * compare order, sums and counts. The password tests save through `save_client` inside a store
 * transaction, then read the raw `clients` and `sync_queue` columns to see what was really
 * written. The sync test adds the upload, push and receive steps on top, and these depend on a
 * password codec being installed first and removed afterwards.
 */
#include "repositories/clients/client_repository.hpp"

#include <gtest/gtest.h>

#include <SQLiteCpp/Database.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "database/statement_exec.hpp"
#include "shared/keystore/keystore.hpp"
#include "shared/types/json.hpp"
#include "src/repositories/client_card_fixture.hpp"
#include "src/station/log_capture.hpp"
#include "sync/client_passwords.hpp"
#include "sync/entity_mapper.hpp"
#include "sync/session_steps.hpp"
#include "sync/sync_log.hpp"

namespace dorvant::repositories {
namespace {

// One key serves the saves, the installed codec and the checks that open stored text, so all three
// have to keep using the same value.
constexpr database::KeystoreKey kClientSealKey = {7, 1, 2, 3};

// The member order matters: `lease_` is taken from `db_` and `conn_` wraps the leased database, so
// they are built in that order. Destruction runs the other way, which ends the lease before the
// store it came from goes away.
class ClientStoreTest : public ::testing::Test {
 protected:
  ClientStoreTest() : lease_(*db_.store().acquire()), conn_(lease_.db()) {}
  testing::ClientCardStore db_;
  database::PooledConnection lease_;
  database::Conn conn_;
};

// Flattens a report row to one text, so a single vector comparison checks the order of the rows
// together with their sums. The client type is left out and is checked separately on the first
// row.
std::string report_line(const records::ClientReportRow& r) {
  return r.clientId + " " + std::to_string(r.ordersCount) + " sale " + r.saleSum.to_string() + " ret " +
         r.returnsSum.to_string() + " paid " + r.paidSum.to_string() + " debt " + r.debt.to_string();
}

TEST_F(ClientStoreTest, ReportJoinsTotalsAndSortsByDebtThenName) {
  // Both ends of the period are inclusive: one of the buyer's sales lies exactly on `from` and
  // another exactly on `to`, and both are counted.
  const std::string from = "2026-03-01T00:00:00+00:00", to = "2026-03-31T23:59:59+00:00";
  db_.put_client("buyer", "Buyer");
  db_.put_client("returner", "Returner");
  db_.put_client("income", "Income only");
  // These three clients end up with the same debt of 5, so the name decides their order. They are
  // put in as bravo, Bravo, Brav and expected back in the reverse order, which insertion order
  // could not produce.
  db_.put_client("same-b", "bravo");
  db_.put_client("same-a", "Bravo");
  db_.put_client("same-prefix", "Brav");
  // A deleted client whose order of 1000 lies inside the period. It would head the list by debt if
  // deleted clients were not left out.
  db_.put_client("gone", "Gone", "Physical", "2026-02-01T00:00:00+00:00");
  db_.put_client("payer", "Payer without orders");
  // buyer: two sales (one on each bound), an open sale, a deleted sale, part paid
  db_.put_order("b1", "Sale", from, "buyer", "NULL", "100.50");
  db_.put_order("b2", "SaleDispenser", to, "buyer", "NULL", "50");
  db_.put_order("b3", "Sale", "NULL", "buyer", "NULL", "999");
  db_.put_order("b4", "Sale", from, "buyer", "NULL", "999", "2026-03-02T00:00:00+00:00");
  // A contract order counts as an order and its payment counts as paid, but its 40 stays out of
  // the sale sum. For the buyer that gives 3 orders, sales 100.50 + 50 = 150.5, paid 30 + 40 = 70
  // and debt 80.5. The deleted payment and the payment on the open order add nothing.
  db_.put_order("b5", "ContractSaleDispenser", from, "buyer", "NULL", "40");
  db_.put_payment("pb1", "b1", "30");
  db_.put_payment("pb2", "b1", "500", "2026-03-02T00:00:00+00:00");
  db_.put_payment("pb3", "b3", "999");
  db_.put_payment("pb5", "b5", "40");
  // returner: bought 10, returned 30 → debt 0, sums shown as computed
  db_.put_order("r1", "Sale", from, "returner", "NULL", "10");
  db_.put_order("r2", "Returns", from, "returner", "NULL", "30");
  db_.put_order("i1", "Income", from, "income", "NULL", "70");
  for (const auto& [id, client] : {std::pair{"s1", "same-b"}, {"s2", "same-a"}, {"s3", "same-prefix"}})
    db_.put_order(id, "Sale", from, client, "NULL", "5");
  db_.put_order("g1", "Sale", from, "gone", "NULL", "1000");
  // One second before the period starts. The payment on this order does not bring the client into
  // the report either, so the payer has no line at all.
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
  // Swapped bounds give a successful but empty report, not an error.
  EXPECT_TRUE(client_report(conn_, to, from)->empty());
}

TEST_F(ClientStoreTest, PageFiltersSortsAndCounts) {
  // Makes c100 to c140: the 21 even steps are named with "Cab", the 20 odd ones with "Дом", and
  // the first three clients are sellers. The counts in the case table follow from these numbers.
  for (int i = 0; i < 41; ++i) {
    const auto n = std::to_string(100 + i);
    db_.put_client("c" + n, (i % 2 == 0 ? "Cab " : "Дом ") + n, i < 3 ? "Seller" : "Juridical");
  }
  db_.put_client("deleted", "Cab deleted", "Seller", "2026-02-01T00:00:00+00:00");
  db_.exec("UPDATE clients SET tax_code = '123' WHERE id IN ('c101', 'c105', 'deleted')");
  // An empty tax code counts as no tax code. Of the 41 live clients only c101 and c105 have one,
  // so `not_null` finds 2 and `is_null` finds 39, with c107 among them.
  db_.exec("UPDATE clients SET tax_code = '' WHERE id = 'c107'");
  // `page` is what is asked for and `served_page` what comes back; they differ for page 0, which
  // is served as page 1. An empty `first` stands for a page without items.
  struct PageCase {
    std::uint64_t page, rows;
    records::ClientFilter filter;
    std::uint32_t served_page, count, page_count;
    std::string first;
  };
  records::ClientFilter ab;
  ab.name = "AB";
  records::ClientFilter cyr_lower;
  // Letter case is ignored for Latin text but not for Cyrillic: "AB" finds the 21 "Cab" names,
  // while "дом" finds none of the "Дом" names. No match gives 0 pages, yet the served page is
  // still 1.
  cyr_lower.name = "дом";
  records::ClientFilter sellers;
  sellers.client_type = records::ClientType::Seller;
  records::ClientFilter wildcard;
  wildcard.name = "1_0";
  // The underscore matches any one character, so "1_0" finds 100, 110, 120, 130 and 140.
  records::ClientFilter ignored;
  ignored.tax_code = "x";
  // A tax code filter other than `not_null` or `is_null`, such as "x", is ignored and leaves all
  // 41 rows.
  records::ClientFilter with_tax;
  with_tax.tax_code = "not_null";
  records::ClientFilter without_tax;
  without_tax.tax_code = "is_null";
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
    // A fixed sort by id makes the first item predictable. Page 3 of 20 rows, for example, starts
    // at c140, the one row left after 40.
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
  records::ClientTableRequest by_password;
  by_password.rows = 10;
  // Sorting by the password column is refused with a validation error; it does not quietly fall
  // back to another order.
  by_password.sort_field = records::ClientColumn::Password;
  const auto refused = find_clients_page(conn_, by_password);
  ASSERT_FALSE(refused);
  EXPECT_EQ(types::fmt_app_error(refused.error()), "validation_error.sort_field_not_allowed");
}

// One client saved again and again: a typed password replaces the stored one, an absent,
// null or empty one keeps it; the row and the change record hold it sealed.
TEST_F(ClientStoreTest, PasswordNewKeptOrReplacedSealedAtRestAndInTheChangeRecord) {
  struct PasswordSaveCase {
    const char* label;
    std::optional<std::string> password;
    std::string kept_open;  // the password the row holds afterwards, opened
    bool same_sealed_text;  // the stored sealed text is the one of the previous save
  };
  // The cases build on each other: each one saves over the row left by the one before, so
  // reordering them changes what "keeps" refers to.
  const std::vector<PasswordSaveCase> cases = {
      {"new", "pa$$word", "pa$$word", false},
      {"absent keeps", std::nullopt, "pa$$word", true},
      {"empty keeps", "", "pa$$word", true},
      {"typed replaces", "n3w-Secret", "n3w-Secret", false},
      {"absent keeps the new one", std::nullopt, "n3w-Secret", true},
  };
  records::ClientDTO dto;
  dto.name = "Romashka";
  dto.name_short = "R";
  dto.login = "romashka";
  const sync::ChangeStamp stamp{"dev-1", "2026-03-01T08:00:00+00:00"};
  // Starts empty, so the first sealed text counts as different from the previous one.
  std::string previous;
  std::int64_t version = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    // The same `dto` is used for all the saves. Without the reset, a password typed in an earlier
    // case would be sent again and the "absent" cases would not be absent.
    dto.password.reset();
    if (c.password) dto.password = records::SecretText(*c.password);
    dto.name = std::string("Romashka ") + c.label;
    const auto saved =
        db_.store().in_transaction([&](SQLite::Database& tx) { return save_client(tx, dto, stamp, kClientSealKey); });
    ASSERT_TRUE(saved) << saved.error().text();
    // The first save has no id and creates the client; handing the id back turns the later saves
    // into updates of that row. The queries below have no WHERE clause and rely on there being one
    // client.
    dto.id = saved->id;
    EXPECT_EQ(saved->version, ++version);
    const auto stored = db_.text("SELECT password FROM clients");
    EXPECT_EQ(stored.find(c.kept_open), std::string::npos);
    EXPECT_EQ(open_client_password(kClientSealKey, stored), c.kept_open);
    EXPECT_EQ(stored == previous, c.same_sealed_text);
    previous = stored;
    // Five saves leave one change record, not five: a later save takes the place of the waiting
    // record and brings its version up to the row's.
    EXPECT_EQ(db_.number("SELECT COUNT(*) FROM sync_queue"), 1);
    EXPECT_EQ(db_.number("SELECT version FROM sync_queue"), version);
    // Before, the change record held the password opened until it was pushed (for ever on a
    // till that is not paired).
    const auto queued = db_.text("SELECT data FROM sync_queue");
    // The record must hold exactly the text stored in the row, not a second sealing of the same
    // password.
    EXPECT_NE(queued.find(R"("password":")" + stored + R"(")"), std::string::npos);
    EXPECT_EQ(queued.find(c.kept_open), std::string::npos);
  }

  // A new client saved without a password has an empty one.
  records::ClientDTO bare;
  bare.name = "Bare";
  bare.name_short = "B";
  bare.login = "bare";
  const auto made =
      db_.store().in_transaction([&](SQLite::Database& tx) { return save_client(tx, bare, stamp, kClientSealKey); });
  ASSERT_TRUE(made) << made.error().text();
  EXPECT_EQ(db_.text("SELECT password FROM clients WHERE login = 'bare'"), "");

  // A value stored before sealing reads as it is.
  EXPECT_EQ(open_client_password(kClientSealKey, "plain-old"), "plain-old");
}

// The station's client-password conversions installed for one test, removed after it.
class InstalledClientCodec {
 public:
  // The codec is installed through a free function and so outlives any scope. Tying it to an
  // object also removes it when an ASSERT leaves the test early, so later tests in the process do
  // not inherit it.
  explicit InstalledClientCodec(const database::KeystoreKey& key) {
    sync::install_client_password_codec(client_password_codec(key));
  }
  ~InstalledClientCodec() { sync::install_client_password_codec(std::nullopt); }
  // A copy would remove the codec when it is destroyed, while the first object still needs it.
  InstalledClientCodec(const InstalledClientCodec&) = delete;
  InstalledClientCodec& operator=(const InstalledClientCodec&) = delete;
};

// The arguments are pasted into the JSON text without escaping, so they must not contain quotes or
// backslashes. If parsing fails, the failure is recorded and an empty value is returned, which
// lets the caller carry on.
types::Json client_sync_item(const std::string& id, const std::string& login, const std::string& password) {
  auto item = types::parse_json(R"({"id":")" + id + R"(","client_type":"Physical","name":"Server client",)" +
                                R"("name_short":"S","login":")" + login + R"(","password":")" + password +
                                R"(","device_id":"srv","created_at":"2026-03-01T00:00:00+00:00",)" +
                                R"("updated_at":"2026-03-02T00:00:00+00:00","deleted_at":null,"version":5})");
  EXPECT_TRUE(item);
  return item ? *item : types::Json();
}

std::string client_json_password(const types::Json& data) {
  const auto* password = data.find("password");
  return password != nullptr && password->as_string() != nullptr ? *password->as_string() : "<none>";
}

// The central server sees clients' passwords as entered, in the PUSH message only; this station
// keeps them sealed, in its rows and change records, even the ones the server sends; no log line
// of the mapper or the queue carries one.
TEST_F(ClientStoreTest, PasswordsCrossTheSyncInClearAndRestSealed) {
  const InstalledClientCodec codec(kClientSealKey);
  // Both captures start before the first save, since the mapper and the queue log to separate
  // targets and the check at the end covers everything written in between.
  station::testing::LogCapture mapper_log(sync::kMapperTarget);
  station::testing::LogCapture queue_log(sync::kQueueTarget);
  auto& db = lease_.db();

  records::ClientDTO dto;
  dto.name = "Sealed";
  dto.name_short = "S";
  dto.login = "sealed";
  dto.password = records::SecretText("S3aled-Pw");
  const auto saved = db_.store().in_transaction([&](SQLite::Database& tx) {
    return save_client(tx, dto, {"dev-1", "2026-03-01T08:00:00+00:00"}, kClientSealKey);
  });
  ASSERT_TRUE(saved) << saved.error().text();
  // Put in directly, not through `save_client`, so this row keeps its password unsealed.
  db_.put_client("legacy", "Legacy", "Juridical", "NULL", "legacy-Pw");

  // The full upload and a change record the sync queues itself stay sealed; the PUSH opens them.
  const auto sealed = db_.text("SELECT password FROM clients WHERE id = '" + saved->id + "'");
  const auto all = sync::read_all_rows_of_type(db, "clients");
  ASSERT_TRUE(all) << all.error().text();
  std::map<std::string, std::string> uploaded;
  for (const auto& row : *all) uploaded[row.entity_id] = client_json_password(row.data);
  EXPECT_EQ(uploaded, (std::map<std::string, std::string>{{saved->id, sealed}, {"legacy", "legacy-Pw"}}));
  // Removes the record queued by `save_client`, so the records examined next come from
  // `queue_row_change`.
  db_.exec("DELETE FROM sync_queue");
  ASSERT_TRUE(sync::queue_row_change(db, "clients", saved->id, saved->version));
  ASSERT_TRUE(sync::queue_row_change(db, "clients", "legacy", 1));
  // Joins the data of both records so one search covers them. The legacy password is not looked
  // for, because its row holds it unsealed.
  EXPECT_EQ(db_.text("SELECT group_concat(data) FROM sync_queue").find("S3aled-Pw"), std::string::npos);
  const auto batch = sync::take_push_batch(db, sync::kPushBatchLimit);
  // The outer check is for an error, the inner one for a batch that has something to push.
  ASSERT_TRUE(batch && *batch);
  std::map<std::string, std::string> pushed;
  for (const auto& change : (*batch)->push.changes) pushed[change.entity_id] = client_json_password(change.data);
  EXPECT_EQ(pushed, (std::map<std::string, std::string>{{saved->id, "S3aled-Pw"}, {"legacy", "legacy-Pw"}}));

  // Received items: a new client and an update of the stored one, each stored sealed.
  struct ReceivedClientCase {
    std::string id, login, password;
  };
  // The first id is new to the store and is inserted; the second belongs to the client saved above
  // and is updated.
  const std::vector<ReceivedClientCase> received = {
      {"srv-1", "from-server", "Fr0m-Server"},
      {saved->id, "sealed", "Upd4ted-Pw"},
  };
  for (const auto& c : received) {
    SCOPED_TRACE(c.id);
    ASSERT_TRUE(
        sync::apply_server_item(db, "clients", c.id, client_sync_item(c.id, c.login, c.password), std::nullopt));
    const auto stored = db_.text("SELECT password FROM clients WHERE id = '" + c.id + "'");
    EXPECT_EQ(stored.find(c.password), std::string::npos);
    EXPECT_EQ(open_client_password(kClientSealKey, stored), c.password);
    // Reading the entity back for the sync returns the sealed text as stored; opening it is left
    // to the push.
    const auto again = sync::serialize_entity_by_id(db, "clients", c.id);
    ASSERT_TRUE(again && *again);
    EXPECT_EQ(client_json_password(**again), stored);
    const auto entity = find_client_by_id(database::Conn(db), c.id, false);
    ASSERT_TRUE(entity);
    EXPECT_EQ(types::write_json(*entity).find(c.password), std::string::npos);
  }
  // A received client whose login another row holds is refused and logged without its password.
  EXPECT_FALSE(
      sync::apply_server_item(db, "clients", "srv-2", client_sync_item("srv-2", "sealed", "Cl4sh-Pw"), std::nullopt));

  std::string logged;
  for (const auto* capture : {&mapper_log, &queue_log})
    for (const auto& line : capture->lines()) logged += line + "\n";
  // Proves first that the refused insert was captured. On an empty log the searches for passwords
  // would pass without showing anything.
  EXPECT_NE(logged.find("INSERT FAIL entity::clients srv-2"), std::string::npos) << logged;
  for (const char* password : {"S3aled-Pw", "legacy-Pw", "Fr0m-Server", "Upd4ted-Pw", "Cl4sh-Pw"})
    EXPECT_EQ(logged.find(password), std::string::npos) << password << "\n" << logged;
}

}  // namespace
}  // namespace dorvant::repositories
