/*
 * Checks contract assembly, holds and settlements on limits and quotas, the required price, the
 * list and the renewal of a contract. Most tests put rows into a store, call one repository
 * function and compare the raw column texts or decimals left behind. Money rests on one balance:
 * what is free is the limit minus spent minus reserved, and for a quota the count minus reserved.
 * Holds take from that free part, settlements turn reserved into spent, and renewal moves the free
 * part to a new contract. The last test runs settlements and a renewal at the same time to show
 * that the balance survives.
 */
#include "repositories/contracts/contract_repository.hpp"

#include <gtest/gtest.h>

#include <SQLiteCpp/Database.h>

#include <atomic>
#include <mutex>
#include <thread>

#include "database/statement_exec.hpp"
#include "repositories/contracts/contract_product_repository.hpp"
#include "repositories/fuelling/fueling_hold_repository.hpp"
#include "repositories/orders/settlement_journal_repository.hpp"
#include "support/decimal_text.hpp"
#include "tests/src/repositories/contract_fixture.hpp"

namespace dorvant::repositories {
namespace {

using dorvant::testing::dec;
using testing::contract_test_now;
using testing::ContractSeed;
using types::Decimal;

// Gives the tests one client and one product priced at 12.5, the number behind the worked totals
// below. The lease is declared after the store, so it ends before the store is destroyed.
class ContractStore : public ::testing::Test {
 protected:
  ContractStore() {
    db_.put_client("cl-1", "Fleet client");
    db_.put_product("diesel", "Diesel", "FuelLiquid", "12.5");
  }
  // Each call takes a new lease and then drops the one held before, so a `Conn` from an earlier
  // call must not be used after the next call. The tests pass the result straight into one
  // function for this reason. Two leases exist for a moment during the assignment.
  database::Conn conn() {
    lease_ = *db_.store().acquire();
    return database::Conn(lease_->db());
  }
  // Sets the id alone; the rest stays at the seed's defaults, a live draft of client cl-1 with no
  // money limit and nothing spent or reserved.
  ContractSeed seed(const std::string& id) {
    ContractSeed s;
    s.id = id;
    return s;
  }
  testing::ContractStation db_;
  std::optional<database::PooledConnection> lease_;
};

// ---- assembly ----

struct AssemblyCase {
  const char* name;
  std::optional<std::string> limit_amount;
  std::string limit_reserved;
  std::string limit_spent;
  std::optional<std::string> contract_price;
  std::string status;
  // The `want_` members are what assembly should make of the texts above; an empty optional means
  // that the entity has no such amount.
  std::optional<std::string> want_limit_amount;
  std::string want_reserved;
  std::string want_spent;
  std::optional<std::string> want_price;
  records::ContractStatus want_status;
};

// Unreadable text is handled by column: spent and reserved always have an amount, so "abc" becomes
// 0, while limit and price may be absent, so "x" and an empty text become none. The status must
// match exactly; "ACTIVE" and "active" both read as Draft.
TEST_F(ContractStore, AssemblyReadsMoneyTextsAndStatusLeniently) {
  using records::ContractStatus;
  const AssemblyCase cases[] = {
      {"null limit, spent 12.5", std::nullopt, "0", "12.5", std::nullopt, "Draft", std::nullopt, "0", "12.5",
       std::nullopt, ContractStatus::Draft},
      {"unreadable reserved is 0", "1000", "abc", "0", "0", "Active", "1000", "0", "0", "0", ContractStatus::Active},
      {"unreadable limit and price are none", "x", "1", "2", "", "ACTIVE", std::nullopt, "1", "2", std::nullopt,
       ContractStatus::Draft},
      {"lower-case status is Draft", "5.50", "0", "0", "7", "active", "5.50", "0", "0", "7", ContractStatus::Draft},
  };
  for (const auto& c : cases) {
    ContractRow row;
    row.id = "k";
    row.limit_amount = c.limit_amount;
    row.limit_reserved = c.limit_reserved;
    row.limit_spent = c.limit_spent;
    row.contract_price = c.contract_price;
    row.status = c.status;
    // No client, quotas, cars or payments are passed, so both totals must come out as zero and the
    // case depends on the row's own texts.
    const auto e = contract_entity_from_model(row, std::nullopt, {}, {}, {});
    EXPECT_EQ(e.limit_amount.has_value(), c.want_limit_amount.has_value()) << c.name;
    // Reads the amount only if both sides have one; a mismatch is already reported by the check
    // before, and the loop can go on to the next case.
    if (c.want_limit_amount && e.limit_amount) {
      // Compared as text, which also shows that "5.50" keeps its trailing zero.
      EXPECT_EQ(e.limit_amount->to_string(), *c.want_limit_amount) << c.name;
    }
    EXPECT_EQ(e.limit_reserved.to_string(), c.want_reserved) << c.name;
    EXPECT_EQ(e.limit_spent.to_string(), c.want_spent) << c.name;
    EXPECT_EQ(e.contract_price.has_value(), c.want_price.has_value()) << c.name;
    EXPECT_EQ(e.status, c.want_status) << c.name;
    EXPECT_TRUE(e.contract_products.empty() && e.payments.empty()) << c.name;
    EXPECT_EQ(e.total_paid, Decimal()) << c.name;
    EXPECT_EQ(e.products_total, Decimal()) << c.name;
  }
}

// Payments total 100.50 + 49.50 = 150. The priced quota adds 40 × 12.5 = 500, and the quota
// without a product adds nothing, however large its count.
TEST_F(ContractStore, AssemblyTotalsPaymentsAndPricedQuotas) {
  records::ContractPaymentEntity a;
  a.summ = dec("100.50");
  records::ContractPaymentEntity b;
  b.summ = dec("49.50");
  records::ContractProductEntity priced;
  priced.count = dec("40");
  priced.product = records::ProductEntity{};
  priced.product->sale_price = dec("12.5");
  records::ContractProductEntity orphan;
  orphan.count = dec("1000");
  ContractRow row;
  row.id = "k";
  const auto e = contract_entity_from_model(row, std::nullopt, {priced, orphan}, {}, {a, b});
  EXPECT_EQ(e.total_paid, dec("150"));
  EXPECT_EQ(e.products_total, dec("500"));
}

// ---- holds and settlements ----

struct DeltaCase {
  const char* name;
  std::string spent;
  std::string reserved;
  // Pairs of spent delta and reserved delta, applied one after the other in separate calls.
  std::vector<std::pair<std::string, std::string>> deltas;
  std::string want_spent;
  std::string want_reserved;
};

// Deltas are added to the stored values with no lower bound, so releasing a hold of 10 twice
// leaves -10.0. The result is written back in real-number form, even for a zero delta: "20"
// becomes "20.0". The update time moves, but the version stays and no change record is queued.
TEST_F(ContractStore, LimitDeltasAddInTheDatabaseAndKeepTheVersion) {
  // In the case that releases holds to nothing, reserved goes 100, 100.01, 0.01 and then 0, so any
  // rounding left over at a step would show in the last text.
  const DeltaCase cases[] = {
      {"settle a hold", "0", "150", {{"150", "-150"}}, "150.0", "0.0"},
      {"zero delta rewrites as real", "20", "0", {{"0", "0"}}, "20.0", "0.0"},
      {"tenths add without drift", "0.2", "0", {{"0.1", "0"}, {"0.1", "0"}}, "0.4", "0.0"},
      {"release twice goes negative", "0", "10", {{"0", "-10"}, {"0", "-10"}}, "0.0", "-10.0"},
      // Added as doubles these left "0.0100000000000051" and "5.10702591327572e-15".
      {"a cent left of a hundred", "100", "0", {{"-99.99", "0"}}, "0.01", "0.0"},
      {"holds released to nothing", "0", "100", {{"0", "0.01"}, {"0", "-100"}, {"0", "-0.01"}}, "0.0", "0.0"},
      {"cents written as before", "0", "0", {{"150.00", "0.10"}}, "150.0", "0.1"},
  };
  int n = 0;
  for (const auto& c : cases) {
    auto s = seed("k" + std::to_string(++n));
    s.limit_spent = c.spent;
    s.limit_reserved = c.reserved;
    if (n == 2) s.deleted_at = "2026-01-02T00:00:00+00:00";  // a deleted contract still moves
    db_.put_contract_row(s);
    for (const auto& [spent, reserved] : c.deltas)
      ASSERT_TRUE(apply_contract_limit_delta(conn(), s.id, dec(spent), dec(reserved), contract_test_now())) << c.name;
    // Compares the raw column text, not the decimal value, because the written form is part of
    // what is checked here.
    EXPECT_EQ(db_.cell("contracts", "limit_spent", s.id), c.want_spent) << c.name;
    EXPECT_EQ(db_.cell("contracts", "limit_reserved", s.id), c.want_reserved) << c.name;
    // The 3 is the version that `put_contract_row` gives each contract.
    EXPECT_EQ(db_.cell("contracts", "version", s.id), "3") << c.name;
    EXPECT_EQ(db_.cell("contracts", "updated_at", s.id), "2026-06-01T08:00:00+00:00") << c.name;
  }
  // An unknown contract is not an error: the call succeeds and changes nothing. A caller cannot
  // tell from the result that no row was hit.
  EXPECT_TRUE(apply_contract_limit_delta(conn(), "no-such-contract", dec("1"), dec("1"), contract_test_now()));
  EXPECT_EQ(db_.number("SELECT COUNT(*) FROM sync_queue WHERE entity_type = 'contracts'"), 0);
}

// A hold is taken when what the limit or the quota leaves is at least the amount, exactly: as
// doubles, 0.3 - 0.1 fell short of 0.2 and a hold that fits was refused.
TEST_F(ContractStore, AHoldIsTakenExactlyUpToWhatTheLimitOrTheQuotaLeaves) {
  struct ReserveCase {
    const char* name;
    std::optional<std::string> limit;
    std::string spent;
    std::string reserved;
    std::string amount;
    bool taken;
    std::string want_reserved;
  };
  // What is left is limit - spent - reserved. In the second case that is 100 - 33.33 - 33.33 =
  // 33.34, exactly the amount asked for, so reserved becomes 66.67. A contract without a money
  // limit refuses any hold here, since there is nothing to take it from.
  const ReserveCase cases[] = {
      {"fits exactly", "0.3", "0.1", "0", "0.2", true, "0.2"},
      {"fits exactly beside a hold", "100", "33.33", "33.33", "33.34", true, "66.67"},
      {"a cent too much", "0.3", "0.1", "0", "0.21", false, "0"},
      {"no money limit", std::nullopt, "0", "0", "1", false, "0"},
  };
  int n = 0;
  for (const auto& c : cases) {
    auto s = seed("r" + std::to_string(++n));
    s.limit_amount = c.limit;
    s.limit_spent = c.spent;
    s.limit_reserved = c.reserved;
    db_.put_contract_row(s);
    const auto taken = reserve_contract_limit(conn(), s.id, dec(c.amount), contract_test_now());
    // Two answers are kept apart: the result itself tells whether the call worked, and the value
    // inside tells whether the hold was taken. A refusal is a successful call with false, and it
    // leaves reserved as it was.
    ASSERT_TRUE(taken) << c.name;
    EXPECT_EQ(*taken, c.taken) << c.name;
    EXPECT_EQ(db_.cell("contracts", "limit_reserved", s.id), c.want_reserved) << c.name;
  }
  struct QuotaCase {
    const char* name;
    std::string count;
    std::string reserved;
    std::string litres;
    bool taken;
    std::string want_reserved;
  };
  // A quota has no spent column in this sum; what is left is count - reserved. As doubles 0.7 -
  // 0.6 is slightly under 0.1, so the second case would be refused without exact arithmetic.
  const QuotaCase quotas[] = {
      {"fits exactly", "0.3", "0.1", "0.2", true, "0.3"},
      {"fits exactly beside a hold", "0.7", "0.6", "0.1", true, "0.7"},
      {"a hundredth too much", "0.3", "0.1", "0.21", false, "0.1"},
  };
  db_.put_contract_row(seed("q"));
  for (const auto& c : quotas) {
    // All the quotas hang on one contract, so the case name goes into the id to keep the rows
    // apart.
    const std::string id = std::string("cp-") + c.name;
    db_.put_contract_product(id, "q", "diesel", c.count, c.reserved, "Volume");
    const auto taken = reserve_contract_product_quota(conn(), id, dec(c.litres), contract_test_now());
    ASSERT_TRUE(taken) << c.name;
    EXPECT_EQ(*taken, c.taken) << c.name;
    // Compared as decimals, so the way the number is written does not matter here.
    EXPECT_EQ(db_.cell_decimal("contract_products", "reserved", id), dec(c.want_reserved)) << c.name;
  }
}

TEST_F(ContractStore, QuotaDeltasGoThroughTheSettlementTargets) {
  db_.put_contract_row(seed("k1"));
  db_.put_contract_product("cp1", "k1", "diesel", "100", "30", "Volume");
  const auto& targets = table_hold_targets();
  // A hold of 30 is settled with 25 used: the count falls by 25 to 75 and the whole hold is
  // released. Unlike a contract limit, a quota has its use taken off the count instead of added to
  // a spent value.
  ASSERT_TRUE(targets.apply_contract_product_delta(conn(), "cp1", dec("-25"), dec("-30"), contract_test_now()));
  EXPECT_EQ(db_.cell_decimal("contract_products", "count", "cp1"), dec("75"));
  EXPECT_EQ(db_.cell_decimal("contract_products", "reserved", "cp1"), dec("0"));
  EXPECT_EQ(db_.cell("contract_products", "version", "cp1"), "1");
  ASSERT_TRUE(targets.apply_contract_limit_delta(conn(), "k1", dec("150"), dec("0"), contract_test_now()));
  EXPECT_EQ(db_.cell("contracts", "limit_spent", "k1"), "150.0");
  // As with contracts, a delta for an unknown quota succeeds without changing anything.
  EXPECT_TRUE(apply_contract_product_delta(conn(), "no-such-quota", dec("1"), dec("1"), contract_test_now()));
}

// ---- required amount ----

struct PriceCase {
  const char* name;
  std::optional<std::string> limit_amount;
  std::optional<std::string> contract_price;
  std::string quota_count;  // empty: no quota
  // Picks the deleted product "gone" for the quota in place of diesel.
  bool product_deleted;
  std::string want;
};

// A readable fixed price wins outright, even when it is 0. Otherwise the amount is the limit, or 0
// without one, plus count × sale price over the quotas: 1000 + 50 × 12.5 = 1625. A price text that
// cannot be read counts as no fixed price.
TEST_F(ContractStore, RequiredAmountIsTheFixedPriceElseLimitPlusPricedQuotas) {
  // Priced at 99 so that a mistake would be plain to see: counting this product would add 50 × 99
  // = 4950 to the limit.
  db_.put_product("gone", "Gone", "FuelLiquid", "99", "", false, true);
  const PriceCase cases[] = {
      {"no limit, 50 × 12.5", std::nullopt, std::nullopt, "50", false, "625"},
      {"limit 1000 + 50 × 12.5", "1000", std::nullopt, "50", false, "1625"},
      {"fixed price 0", "1000", "0", "50", false, "0"},
      {"unreadable price computes", "1000", "abc", "", false, "1000"},
      {"quota of a deleted product adds nothing", "1000", std::nullopt, "50", true, "1000"},
  };
  int n = 0;
  for (const auto& c : cases) {
    auto s = seed("p" + std::to_string(++n));
    s.limit_amount = c.limit_amount;
    s.contract_price = c.contract_price;
    db_.put_contract_row(s);
    if (!c.quota_count.empty())
      db_.put_contract_product("q" + s.id, s.id, c.product_deleted ? "gone" : "diesel", c.quota_count, "0", "Sum");
    const auto price = compute_contract_price(conn(), s.id, contract_test_now());
    ASSERT_TRUE(price) << c.name;
    EXPECT_EQ(*price, dec(c.want)) << c.name << ": " << price->to_string();
  }
  auto deleted = seed("deleted");
  deleted.deleted_at = "2026-01-02T00:00:00+00:00";
  db_.put_contract_row(deleted);
  // A deleted contract and one that never existed give the same error, both for the price and for
  // the full record.
  for (const auto& id : {"deleted", "unknown"}) {
    const auto missing = compute_contract_price(conn(), id, contract_test_now());
    ASSERT_FALSE(missing);
    EXPECT_EQ(types::fmt_app_error(missing.error()), "db_data_not_found.contract_not_found");
    EXPECT_FALSE(find_contract_by_id(conn(), id, contract_test_now()));
  }
}

// ---- record and list ----

TEST_F(ContractStore, TheRecordCarriesLiveRelationsAndALiveClientOnly) {
  db_.put_contract_row(seed("k1"));
  // The quotas go in as cp-b then cp-a, so the order checked below cannot come from insertion. The
  // lower-case "sum" is deliberate too, since limit types are matched exactly.
  db_.put_contract_product("cp-b", "k1", "diesel", "10", "0", "sum");
  db_.put_contract_product("cp-a", "k1", "diesel", "20", "0", "Sum");
  db_.put_contract_product("cp-c", "k1", "diesel", "30", "0", "Volume", true);
  db_.put_car("car-1", "k1");
  db_.put_car("car-2", "k1", true);
  db_.put_payment("pay-1", "k1", "100.5");
  db_.put_payment("pay-2", "k1", "20.25");
  db_.put_payment("pay-3", "k1", "999", true);
  // An unreadable payment is still listed but adds 0, which is why there are 3 payments and a
  // total of 100.5 + 20.25 = 120.75.
  db_.put_payment("pay-4", "k1", "not a number");
  auto k = find_contract_by_id(conn(), "k1", contract_test_now());
  ASSERT_TRUE(k) << types::fmt_app_error(k.error());
  ASSERT_TRUE(k->client);
  EXPECT_EQ(k->client->name, "Fleet client");
  ASSERT_EQ(k->contract_products.size(), 2U);
  EXPECT_EQ(*k->contract_products[0].id, "cp-a");  // ascending ids
  EXPECT_EQ(k->contract_products[0].limit_type, records::ContractLimitType::Sum);
  EXPECT_EQ(k->contract_products[1].limit_type, records::ContractLimitType::Volume);  // "sum" reads as Volume
  ASSERT_EQ(k->contract_cars.size(), 1U);
  // The cards are absent, not an empty list: this reader does not fill them in.
  EXPECT_FALSE(k->contract_cars[0].cards.has_value());
  EXPECT_EQ(k->payments.size(), 3U);
  EXPECT_EQ(k->total_paid, dec("120.75"));
  // The two live quotas give (10 + 20) × 12.5 = 375; the deleted one with 30 is left out.
  EXPECT_EQ(k->products_total, dec("375"));

  // The two readers part ways here: after the client is deleted, the single record comes back
  // without a client, while the list still shows it.
  db_.exec("UPDATE clients SET deleted_at = '2026-01-03T00:00:00+00:00' WHERE id = 'cl-1'");
  EXPECT_FALSE(find_contract_by_id(conn(), "k1", contract_test_now())->client);
  records::ContractTableRequest request;
  request.rows = 10;
  const auto page = list_contracts_paged(conn(), request, contract_test_now());
  ASSERT_TRUE(page);
  ASSERT_EQ(page->items.size(), 1U);
  ASSERT_TRUE(page->items[0].client) << "the list shows a deleted client";
  EXPECT_EQ(page->items[0].total_paid, dec("120.75"));
  EXPECT_EQ(page->items[0].contract_products.size(), 2U);
}

TEST_F(ContractStore, QuotaReadersFoldLinkedLinesAndSkipDeletedRows) {
  db_.put_contract_row(seed("k1"));
  db_.put_contract_product("cp1", "k1", "diesel", "100", "0", "Volume");
  // Three open orders with one line each, all linked to the same quota, so the reader has to fold
  // three joined rows into one quota with three lines.
  for (const auto* order : {"o1", "o2", "o3"}) {
    db_.put_contract_sale(order, "k1", "ContractSaleDispenser", std::nullopt, "diesel", "1", "12.5");
    dorvant::testing::rows::quota_link(std::string(order) + "-l", "cp1").insert(db_.store());
  }
  db_.exec("UPDATE order_items SET deleted_at = '2026-01-05T00:00:00+00:00' WHERE id = 'o3-l'");
  const auto quota = find_contract_product_by_id(conn(), "cp1", contract_test_now());
  ASSERT_TRUE(quota);
  EXPECT_EQ(quota->order_items.size(), 3U) << "a deleted linked line is still listed";
  EXPECT_FALSE(quota->discount);
  // No contract ids means no quotas, not all of them. An id without a contract, such as k2, is
  // passed over without an error.
  EXPECT_TRUE(find_contract_products(conn(), {}, contract_test_now())->empty());
  EXPECT_EQ(find_contract_products(conn(), {"k1", "k2"}, contract_test_now())->size(), 1U);

  db_.exec("UPDATE contract_products SET deleted_at = '2026-01-05T00:00:00+00:00' WHERE id = 'cp1'");
  const auto gone = find_contract_product_by_id(conn(), "cp1", contract_test_now());
  ASSERT_FALSE(gone);
  EXPECT_EQ(types::fmt_app_error(gone.error()), "db_data_not_found.contract_product_not_found");
}

struct PageCase {
  const char* name;
  std::uint64_t page;
  std::uint64_t rows;
  std::size_t want_items;
  std::uint32_t want_page;
  std::uint32_t want_page_count;
};

// Eleven live contracts at 5 rows a page make 3 pages, the last holding 1. A page past the end is
// answered with its own number and no items, while page 0 is served as page 1.
TEST_F(ContractStore, ContractPagesCountOnlyLiveMatchingRows) {
  for (int i = 1; i <= 11; ++i) {
    // Ids are ordered as text, so the padding keeps k02 ahead of k10 and makes the first and last
    // ids predictable.
    auto s = seed("k" + std::string(i < 10 ? "0" : "") + std::to_string(i));
    s.contract_name = "Fleet " + std::to_string(i);
    db_.put_contract_row(s);
  }
  // Its id sorts after the others, so if deleted rows got through, the count would be 12 and the
  // descending list would start with k99 instead of k11.
  auto deleted = seed("k99");
  deleted.deleted_at = "2026-01-02T00:00:00+00:00";
  db_.put_contract_row(deleted);
  const PageCase cases[] = {
      {"first page", 1, 5, 5, 1, 3},   {"page 0 reads as 1", 0, 5, 5, 1, 3}, {"last page", 3, 5, 1, 3, 3},
      {"past the end", 4, 5, 0, 4, 3}, {"one page", 1, 20, 11, 1, 1},
  };
  for (const auto& c : cases) {
    records::ContractTableRequest request;
    request.page = c.page;
    request.rows = c.rows;
    request.sort_field = records::ContractColumn::Id;
    const auto page = list_contracts_paged(conn(), request, contract_test_now());
    ASSERT_TRUE(page) << c.name;
    EXPECT_EQ(page->items.size(), c.want_items) << c.name;
    EXPECT_EQ(page->page, c.want_page) << c.name;
    EXPECT_EQ(page->count, 11U) << c.name;
    EXPECT_EQ(page->pageCount, c.want_page_count) << c.name;
  }
  records::ContractTableRequest first;
  first.rows = 5;
  first.sort_field = records::ContractColumn::Id;
  EXPECT_EQ(*list_contracts_paged(conn(), first, contract_test_now())->items.front().id, "k01");
  first.sort_order = records::SortOrder::Desc;
  EXPECT_EQ(*list_contracts_paged(conn(), first, contract_test_now())->items.front().id, "k11");
}

struct FilterCase {
  const char* name;
  records::ContractFilter filter;
  std::uint32_t want_count;
};

// An empty name is ignored, yet an empty id is compared as given and matches no row. The percent
// sign in a name works as a wildcard, so "a%b" finds "axb" but not "bxa", where the letters come
// in the other order.
TEST_F(ContractStore, ContractFiltersApplyOnlyTheMembersGiven) {
  auto alpha = seed("ka");
  alpha.contract_name = "axb";
  alpha.status = "Active";
  db_.put_contract_row(alpha);
  auto beta = seed("kb");
  beta.contract_name = "bxa";
  // No client row exists for cl-2; the contract is listed and counted all the same.
  beta.client_id = "cl-2";
  // Starts exactly on the end of the range filter below, so it is found only because the end is
  // included. The other contract keeps the default start in January and falls outside.
  beta.d_begin = "2026-05-01T00:00:00+00:00";
  db_.put_contract_row(beta);
  records::ContractFilter empty_name;
  empty_name.name = "";
  empty_name.device_id = "whatever";
  records::ContractFilter empty_id;
  empty_id.id = "";
  records::ContractFilter a_then_b;
  a_then_b.contract_name = "a%b";
  records::ContractFilter active;
  active.status = records::ContractStatus::Active;
  records::ContractFilter client;
  client.client_id = "cl-2";
  records::ContractFilter spring;
  spring.d_begin = records::DateRange{*types::parse_rfc3339("2026-04-01T00:00:00+00:00"),
                                      *types::parse_rfc3339("2026-05-01T00:00:00+00:00")};
  const FilterCase cases[] = {
      {"empty name ignored, device id not applied", empty_name, 2},
      {"empty id matches nothing", empty_id, 0},
      {"a%b: an a, later a b", a_then_b, 1},
      {"status", active, 1},
      {"client", client, 1},
      {"begin range, ends included", spring, 1},
  };
  for (const auto& c : cases) {
    records::ContractTableRequest request;
    request.rows = 10;
    request.filters = c.filter;
    const auto page = list_contracts_paged(conn(), request, contract_test_now());
    ASSERT_TRUE(page) << c.name;
    EXPECT_EQ(page->count, c.want_count) << c.name;
  }
}

// ---- renewal ----

struct RenewalCase {
  const char* name;
  std::optional<std::string> limit_amount;
  std::string spent;
  std::string reserved;
  std::string quota_count;
  std::string quota_reserved;
  std::string want_new_limit;  // "<null>" for none
  std::string want_old_spent;
  std::string want_new_count;
  std::string want_old_count;
};

// The new limit is what was free, 1000 - 300 - 200 = 500, and the same 500 is added to the old
// spent, giving 800, so the old contract keeps just enough for its holds. The quota works alike:
// 500 - 120 = 380 moves and 120 stays. A negative remainder counts as 0: with 900 spent and 200
// reserved nothing moves.
TEST_F(ContractStore, RenewalMovesTheRemainingLimitQuotasAndCars) {
  const RenewalCase cases[] = {
      {"worked example", "1000", "300", "200", "500", "120", "500", "800", "380", "120"},
      {"no limit", std::nullopt, "300", "0", "10", "0", "<null>", "300", "10", "0"},
      {"limit used up", "1000", "900", "200", "10", "10", "0", "900", "0", "10"},
      {"unreadable spent counts 0", "1000", "abc", "0", "5", "9", "1000", "1000", "0", "5"},
  };
  int n = 0;
  for (const auto& c : cases) {
    auto s = seed("r" + std::to_string(++n));
    s.status = "Active";
    s.limit_amount = c.limit_amount;
    s.limit_spent = c.spent;
    s.limit_reserved = c.reserved;
    db_.put_contract_row(s);
    db_.put_contract_product("q" + s.id, s.id, "diesel", c.quota_count, c.quota_reserved, "Volume");
    // A deleted quota and a deleted car are added to each contract to show that the renewal leaves
    // both behind.
    db_.put_contract_product("qd" + s.id, s.id, "diesel", "7", "0", "Volume", true);
    db_.put_car("car" + s.id, s.id);
    db_.put_car("card" + s.id, s.id, true);
    const auto renewed = db_.store().in_transaction([&](SQLite::Database& tx) {
      return renew_contract_record(tx, s.id, *types::parse_rfc3339("2027-01-01T00:00:00+00:00"),
                                   *types::parse_rfc3339("2027-12-31T00:00:00+00:00"), "2026-06-01T08:00:00+00:00");
    });
    ASSERT_TRUE(renewed) << c.name << ": " << types::fmt_app_error(renewed.error());
    const std::string& fresh = *renewed;
    EXPECT_EQ(db_.cell("contracts", "limit_amount", fresh), c.want_new_limit) << c.name;
    EXPECT_EQ(db_.cell("contracts", "contract_name", fresh), "Fleet (продление)") << c.name;
    // Joins four columns into one text: status Draft, spent 0, reserved 0 and version 1.
    EXPECT_EQ(db_.cell("contracts", "status || limit_spent || limit_reserved || version", fresh), "Draft001") << c.name;
    EXPECT_EQ(db_.cell("contracts", "client_id || device_id", fresh), "cl-1dev-k") << c.name;
    EXPECT_EQ(db_.cell("contracts", "limit_spent", s.id), c.want_old_spent) << c.name;
    // The old contract stays active, and its version does not rise although its spent amount has
    // changed.
    EXPECT_EQ(db_.cell("contracts", "status || version", s.id), "Active3") << c.name;
    const auto new_counts = db_.column("SELECT count FROM contract_products WHERE contract_id = '" + fresh + "'");
    ASSERT_EQ(new_counts.size(), 1U) << c.name << ": deleted quotas are not copied";
    EXPECT_EQ(dec(new_counts[0]), dec(c.want_new_count)) << c.name;
    EXPECT_EQ(db_.cell_decimal("contract_products", "count", "q" + s.id), dec(c.want_old_count)) << c.name;
    // Reserved stays with the old quota, because holds taken before the renewal are still settled
    // against that row.
    EXPECT_EQ(db_.cell_decimal("contract_products", "reserved", "q" + s.id), dec(c.quota_reserved)) << c.name;
    EXPECT_EQ(db_.cell("contract_cars", "contract_id", "car" + s.id), fresh) << c.name;
    EXPECT_EQ(db_.cell("contract_cars", "contract_id", "card" + s.id), s.id) << c.name;
    // The whole queue is compared: first the old contract, then the new one, both with version 0
    // whatever their rows hold, and no records for the quotas or cars.
    EXPECT_EQ(db_.column("SELECT entity_id || ':' || version FROM sync_queue ORDER BY rowid"),
              (std::vector<std::string>{s.id + ":0", fresh + ":0"}))
        << c.name;
    // Empties the queue so that the next case sees its own two records alone.
    db_.exec("DELETE FROM sync_queue");
  }
}

TEST_F(ContractStore, RenewalRefusesDraftAndDeletedContractsAndWritesNothing) {
  auto draft = seed("draft");
  db_.put_contract_row(draft);
  auto deleted = seed("deleted");
  deleted.status = "Active";
  deleted.deleted_at = "2026-01-02T00:00:00+00:00";
  db_.put_contract_row(deleted);
  const std::pair<const char*, const char*> cases[] = {
      {"draft", "validation_error.renew_requires_active_contract"},
      {"deleted", "db_data_not_found.contract_not_found"},
  };
  for (const auto& [id, code] : cases) {
    const auto renewed = db_.store().in_transaction([&](SQLite::Database& tx) {
      // Default times are enough here, as the refusal comes from the contract's state and not from
      // the period.
      return renew_contract_record(tx, id, types::UtcTime(), types::UtcTime(), "2026-06-01T08:00:00+00:00");
    });
    ASSERT_FALSE(renewed) << id;
    EXPECT_EQ(types::fmt_app_error(renewed.error()), code);
  }
  // Two contracts are the ones put in above, so a refused renewal has left neither a new contract
  // nor a change record.
  EXPECT_EQ(db_.number("SELECT COUNT(*) FROM contracts"), 2);
  EXPECT_EQ(db_.number("SELECT COUNT(*) FROM sync_queue"), 0);
}

// Settlements of held pours keep arriving on other connections while the contract is renewed.
// Each delta moves a unit from reserved to spent (limit) and from reserved to used (quota), so
// what is left to move stays the same; a renewal that wrote counters read before it held the
// write lock would overwrite deltas taken in between.
TEST_F(ContractStore, RenewalRacingSettlementsLosesNoDelta) {
  auto s = seed("race");
  s.status = "Active";
  s.limit_amount = "100000";
  s.limit_reserved = "4000";
  db_.put_contract_row(s);
  db_.put_contract_product("race-q", "race", "diesel", "50000", "4000", "Volume");

  constexpr int kWorkers = 4;
  constexpr int kDeltasEach = 60;
  // Guards `journal` and `first_failure`; the two atomics are also read by the main thread without
  // the lock while the workers run.
  std::mutex journal_lock;
  std::vector<std::pair<int, int>> journal;  // (limit spent delta, quota count delta) applied
  std::atomic<int> applied{0};
  std::atomic<bool> failed{false};
  std::string first_failure;
  std::vector<std::thread> workers;
  for (int w = 0; w < kWorkers; ++w) {
    workers.emplace_back([&] {
      for (int i = 0; i < kDeltasEach; ++i) {
        // Takes a lease for each round and gives it back at its end, so the deltas reach the store
        // over connections separate from the renewal's.
        auto lease = db_.store().acquire();
        if (!lease) {
          const std::lock_guard guard(journal_lock);
          if (!failed.exchange(true)) first_failure = types::fmt_app_error(lease.error());
          return;
        }
        const database::Conn c(lease->db());
        // The two deltas are separate calls with no transaction around them here, so the renewal
        // may fall between them. That is harmless to the sums, since limit and quota are balanced
        // independently.
        const auto limit = apply_contract_limit_delta(c, "race", Decimal(1), Decimal(-1), contract_test_now());
        const auto quota = apply_contract_product_delta(c, "race-q", Decimal(-1), Decimal(-1), contract_test_now());
        // Locked only after both writes, so the test's own mutex does not put the database calls
        // of the workers in line.
        const std::lock_guard guard(journal_lock);
        // `exchange` returns the earlier value, so the text of the first failure is kept and later
        // ones do not overwrite it.
        if ((!limit || !quota) && !failed.exchange(true))
          first_failure = types::fmt_app_error(!limit ? limit.error() : quota.error());
        // A delta that failed is entered as 0, so the sums below cover what was really applied.
        journal.emplace_back(limit ? 1 : 0, quota ? -1 : 0);
        ++applied;
      }
    });
  }
  while (applied.load() < kWorkers * kDeltasEach / 3 && !failed.load()) std::this_thread::yield();
  // Starts once at least 240 / 3 = 80 rounds are done, so that the renewal meets counters already
  // in motion. A failed worker also ends the wait, which keeps the test from hanging.
  const auto renewed = db_.store().in_transaction([&](SQLite::Database& tx) {
    return renew_contract_record(tx, "race", *types::parse_rfc3339("2027-01-01T00:00:00+00:00"),
                                 *types::parse_rfc3339("2027-12-31T00:00:00+00:00"), "2026-06-01T08:00:00+00:00");
  });
  // Joining has to come before the assertions: a failed ASSERT returns at once, and destroying a
  // thread that is still joinable ends the process. After the join the journal can be read without
  // the lock.
  for (auto& t : workers) t.join();
  ASSERT_FALSE(failed.load()) << first_failure;
  ASSERT_TRUE(renewed) << types::fmt_app_error(renewed.error());

  int spent_sum = 0;
  int count_sum = 0;
  for (const auto& [spent, count] : journal) {
    spent_sum += spent;
    count_sum += count;
  }
  ASSERT_EQ(spent_sum, kWorkers * kDeltasEach);
  const Decimal moved_limit = dec(db_.cell("contracts", "limit_amount", *renewed));
  // The moment of the renewal does not matter: each delta adds 1 to spent and takes 1 from
  // reserved, so their sum stays 4000 and 100000 - 4000 = 96000 is free at any time.
  EXPECT_EQ(moved_limit, dec("96000"));
  // With all 240 deltas in, the old contract shows 240 + 96000 = 96240 spent and 4000 - 240 = 3760
  // reserved. A lower spent value would mean that the renewal had overwritten deltas.
  EXPECT_EQ(db_.cell_decimal("contracts", "limit_spent", "race"), Decimal(spent_sum) + moved_limit);
  EXPECT_EQ(db_.cell_decimal("contracts", "limit_reserved", "race"), dec("4000") - Decimal(spent_sum));
  const Decimal moved_count =
      dec(db_.text("SELECT count FROM contract_products WHERE contract_id = '" + *renewed + "'"));
  // For the quota both count and reserved fall by 1 with each delta, so the free part stays at
  // 50000 - 4000 = 46000.
  EXPECT_EQ(moved_count, dec("46000"));
  // `count_sum` is negative, -240, so old and new counts together must be 49760: 3760 left on the
  // old quota, equal to its reserved amount, and 46000 on the new one.
  EXPECT_EQ(db_.cell_decimal("contract_products", "count", "race-q") + moved_count, dec("50000") + Decimal(count_sum));
  EXPECT_EQ(db_.cell_decimal("contract_products", "reserved", "race-q"), dec("4000") + Decimal(count_sum));
}

}  // namespace
}  // namespace dorvant::repositories
