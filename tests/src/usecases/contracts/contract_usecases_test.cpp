/*
 * Drives contracts through their life in a SQLite store: drafting, pricing, paying, signing,
 * pouring on a quota, deletion, renewal and reporting. Most tests seed rows through the fixture,
 * call a use case with the fixture's fixed instant, and compare the outcome as text together with
 * the stored row and the latest sync_queue entry. Several are tables of cases whose expected error
 * strings include the figures. The tests on bought contracts go through a whole till sale, because
 * they check that price and income hold while the quota shrinks and fuel prices change. The
 * contract report is checked against a second computation made here from the same seeded data.
 */
#include "usecases/contracts/contract_usecases.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>

#include "usecases/contracts/contract_car_usecases.hpp"
#include "usecases/contracts/contract_product_usecases.hpp"
#include "usecases/orders/active_order_list.hpp"
#include "usecases/orders/order_close.hpp"
#include "usecases/orders/order_creation.hpp"
#include "usecases/orders/order_store_creation.hpp"
#include "usecases/orders/order_store_fuelling.hpp"
#include "repositories/fuelling/fueling_hold_repository.hpp"
#include "repositories/fuelling/fueling_order_repository.hpp"
#include "repositories/orders/settlement_journal_repository.hpp"
#include "repositories/reports/order_report_repository.hpp"
#include "shared/types/ids.hpp"
#include "shared/types/time_format.hpp"
#include "support/decimal_text.hpp"
#include "tests/src/repositories/contract_fixture.hpp"

namespace dorvant::usecases {
namespace {

using dorvant::testing::dec;
using repositories::testing::contract_test_now;
using repositories::testing::ContractSeed;
using types::Decimal;

// The outward code of a result's error, or "ok".
template <class T>
std::string contract_outcome(const types::Result<T>& r) {
  // Success and failure become one comparable string, so a case table needs a single expected
  // column; validation details such as "paid 999.99, required 1000" are part of the text and are
  // pinned too.
  return r ? std::string("ok") : types::fmt_app_error(r.error());
}

// Shared ground for the contract tests: a live client cl-1 and a diesel product at 12.5, the price
// that the report test later uses to value quotas.
class ContractRules : public ::testing::Test {
 protected:
  ContractRules() {
    db_.put_client("cl-1", "Fleet client");
    db_.put_product("diesel", "Diesel", "FuelLiquid", "12.5");
  }
  // Without further arguments this gives an unsigned contract with no limit. Seeded rows start at
  // version 3, which is why a first successful change is expected to store version 4.
  ContractSeed seed(const std::string& id, std::optional<std::string> limit = std::nullopt,
                    const std::string& status = "Draft") {
    ContractSeed s;
    s.id = id;
    s.limit_amount = std::move(limit);
    s.status = status;
    return s;
  }
  void put(const ContractSeed& s) { db_.put_contract_row(s); }
  // Reads the newest queue entry for the entity by rowid, so after several changes it shows the
  // last one, as in "contracts:upsert:4".
  std::string queued(const std::string& id) {
    return db_.text("SELECT entity_type || ':' || action || ':' || version FROM sync_queue WHERE entity_id = '" + id +
                    "' ORDER BY rowid DESC LIMIT 1");
  }
  // Tests compare this text with stored stamps, so it relies on contract_test_now() giving the
  // same instant on each call.
  std::string stamp() { return types::format_row_time(contract_test_now()); }
  // The sum stays text, which lets the tests send "abc" as well as numbers and check that the use
  // case does the parsing.
  records::AddContractPaymentDTO payment(const std::string& contract_id, const std::string& summ) {
    records::AddContractPaymentDTO p;
    p.contract_id = contract_id;
    p.payment_type = records::PaymentType::CashlessCard;
    p.summ = summ;
    p.transaction = "tx-1";
    return p;
  }
  repositories::testing::ContractStation db_;
};

// ---- payments ----

struct PaymentCase {
  const char* name;
  ContractSeed contract;
  // Seeded straight into the table, past the payment rules, so the case starts with money already
  // paid.
  std::string paid_before;  // empty: no payment
  std::string summ;
  std::string want;
};

TEST_F(ContractRules, PaymentsStayWithinTheRequiredAmount) {
  // A stored price of 0 means nothing is required, and then there is no upper bound: the payment
  // of 5000 is accepted. Contracts without a stored price take their bound from the limit, as the
  // cases with 1000 show.
  ContractSeed fixed_zero;
  fixed_zero.id = "k-free";
  fixed_zero.contract_price = "0";
  ContractSeed deleted;
  deleted.id = "k-deleted";
  deleted.deleted_at = "2026-01-02T00:00:00+00:00";
  // The bound is inclusive: 600 + 400 meets 1000 and passes, while 600 + 400.01 is refused. A case
  // expecting "ok" must leave one new row and the others none.
  const PaymentCase cases[] = {
      {"fills the price exactly", seed("k1", "1000"), "600", "400", "ok"},
      {"one hundredth too much", seed("k2", "1000"), "600", "400.01",
       "validation_error.payment_exceeds_contract_price: paid 600 + 400.01 > required 1000"},
      {"nothing paid yet", seed("k3", "1000"), "", "1000.5",
       "validation_error.payment_exceeds_contract_price: paid 0 + 1000.5 > required 1000"},
      {"required 0 takes anything", fixed_zero, "", "5000", "ok"},
      {"signed contract", seed("k4", "1000", "Active"), "", "1", "validation_error.contract_already_signed"},
      {"deleted contract", deleted, "", "1", "db_data_not_found.contract_not_found"},
      {"zero", seed("k5", "1000"), "", "0", "validation_error.invalid_amount"},
      {"negative", seed("k6", "1000"), "", "-5", "validation_error.invalid_amount"},
      {"not a number", seed("k7", "1000"), "", "abc", "validation_error.invalid_amount"},
  };
  for (const auto& c : cases) {
    put(c.contract);
    if (!c.paid_before.empty()) db_.put_payment("paid-" + c.contract.id, c.contract.id, c.paid_before);
    const auto added = add_payment_to_contract(db_.store(), payment(c.contract.id, c.summ), "u-1", contract_test_now());
    EXPECT_EQ(contract_outcome(added), c.want) << c.name;
    // The seeded payment is left out of the count by its id, so the result is just what the call
    // under test added.
    const auto stored = db_.number("SELECT COUNT(*) FROM contract_payments WHERE contract_id = '" + c.contract.id +
                                   "' AND id <> 'paid-" + c.contract.id + "'");
    EXPECT_EQ(stored, c.want == "ok" ? 1 : 0) << c.name;
  }
  // With both a bad amount and an unknown contract the amount is reported, which shows that it is
  // validated before the contract is looked up.
  EXPECT_EQ(
      contract_outcome(add_payment_to_contract(db_.store(), payment("unknown", "-5"), "u-1", contract_test_now())),
      "validation_error.invalid_amount");
  EXPECT_EQ(db_.number("SELECT COUNT(*) FROM sync_queue"), 0) << "payments are never synchronised";
}

TEST_F(ContractRules, APaymentIsStoredOnceStampedAndRemovedBySoftDeletion) {
  put(seed("k1", "1000"));
  const auto added = add_payment_to_contract(db_.store(), payment("k1", "100.50"), "u-1", contract_test_now());
  ASSERT_TRUE(added) << contract_outcome(added);
  const std::string id = *added->id;
  // The sum is kept as written: "100.50" doesn't become 100.5, either in the row or in the
  // returned record.
  EXPECT_EQ(db_.cell("contract_payments", "payment_type || '|' || summ || '|' || created_by || '|' || version", id),
            "CashlessCard|100.50|u-1|1");
  EXPECT_EQ(db_.cell("contract_payments", "d_created = created_at AND created_at = updated_at", id), "1");
  EXPECT_EQ(added->summ.to_string(), "100.50");
  EXPECT_EQ(added->d_created, stamp());

  // Removal marks the row, raises its version from 1 to 2 and gives deleted_at and updated_at the
  // same stamp.
  ASSERT_TRUE(remove_payment_from_contract(db_.store(), id, contract_test_now()));
  EXPECT_EQ(db_.cell("contract_payments", "version || '|' || (deleted_at = updated_at)", id), "2|1");
  // A removed payment counts as missing, so removing it again is an error, not a silent success.
  EXPECT_EQ(contract_outcome(remove_payment_from_contract(db_.store(), id, contract_test_now())),
            "db_data_not_found.contract_payment_not_found");
  // The row is still in the table, yet total_paid falls back to 0 because deleted payments don't
  // count.
  EXPECT_EQ(get_contract_by_id(db_.store(), "k1", contract_test_now())->total_paid, Decimal());
}

// ---- signing and price ----

struct SigningCase {
  const char* name;
  ContractSeed contract;
  std::string paid;
  std::string want;
};

TEST_F(ContractRules, SigningNeedsTheRequiredAmountPaid) {
  // The limit alone would require 1000; the stored price of 0 takes precedence, so this contract
  // can be signed without a payment.
  ContractSeed free_contract = seed("k-free", "1000");
  free_contract.contract_price = "0";
  // Signing needs at least the required amount: 1000 of 1000 passes and 999.99 is refused. A
  // second signing is refused even when the contract is paid in full.
  const SigningCase cases[] = {
      {"paid in full", seed("k1", "1000"), "1000", "ok"},
      {"one hundredth short", seed("k2", "1000"), "999.99",
       "validation_error.contract_not_fully_paid: paid 999.99, required 1000"},
      {"nothing paid", seed("k3", "1000"), "", "validation_error.contract_not_fully_paid: paid 0, required 1000"},
      {"required 0", free_contract, "", "ok"},
      {"already signed", seed("k4", "1000", "Active"), "1000", "validation_error.contract_already_signed"},
  };
  for (const auto& c : cases) {
    put(c.contract);
    if (!c.paid.empty()) db_.put_payment("pay-" + c.contract.id, c.contract.id, c.paid);
    const auto signed_contract = sign_contract(db_.store(), c.contract.id, "u-9", contract_test_now());
    EXPECT_EQ(contract_outcome(signed_contract), c.want) << c.name;
    if (c.want == "ok") {
      EXPECT_EQ(signed_contract->status, records::ContractStatus::Active) << c.name;
      EXPECT_EQ(signed_contract->version, 4) << c.name;
      // The comparison in brackets is evaluated by SQLite and prints 1 when true, so the text
      // proves the signer and the shared stamp together.
      EXPECT_EQ(db_.cell("contracts", "signed_by || '|' || (signed_at = updated_at)", c.contract.id), "u-9|1");
      EXPECT_EQ(queued(c.contract.id), "contracts:upsert:4") << c.name;
    } else {
      // A refused signing leaves the row as seeded: version 3 followed by the dash that stands in
      // for a NULL signed_at.
      EXPECT_EQ(db_.cell("contracts", "version || coalesce(signed_at, '-')", c.contract.id), "3-") << c.name;
    }
  }
  // Without limit, price or quota nothing is required, so signing works unpaid. An empty signer is
  // stored as empty text, not as NULL, which cell would show as "<null>".
  put(seed("k5"));
  ASSERT_TRUE(sign_contract(db_.store(), "k5", "", contract_test_now()));
  EXPECT_EQ(db_.cell("contracts", "signed_by", "k5"), "");
}

struct PriceCase {
  const char* name;
  std::optional<std::string> price;
  std::string contract_id;
  std::string want;
  // Compared for accepted changes; refused cases leave it empty because the loop moves on before
  // reading the row.
  std::string want_stored;
};

TEST_F(ContractRules, ThePriceIsSetOrClearedUntilSigning) {
  put(seed("k1", "1000"));
  put(seed("k2", "1000", "Active"));
  // Empty text and a missing value both clear the price. The invalid number is paired with an
  // unknown contract on purpose: the error names the amount, so the text is checked before the
  // contract.
  const PriceCase cases[] = {
      {"a price keeps its digits", "1500.50", "k1", "ok", "1500.50"},
      {"negative is stored", "-5", "k1", "ok", "-5"},
      {"zero is stored", "0", "k1", "ok", "0"},
      {"empty clears", "", "k1", "ok", "<null>"},
      {"null clears", std::nullopt, "k1", "ok", "<null>"},
      {"not a number, before any read", "abc", "unknown", "validation_error.invalid_amount", ""},
      {"signed contract", "10", "k2", "validation_error.contract_locked", ""},
      {"unknown contract", "10", "unknown", "db_data_not_found.contract_not_found", ""},
  };
  // Follows the version of k1 from its seeded 3. The table's five accepted changes raise it to 8,
  // and clearing a price that is already NULL counts as a change like the others.
  std::int64_t version = 3;
  for (const auto& c : cases) {
    const auto changed =
        set_contract_price(db_.store(), records::SetContractPriceDTO{c.contract_id, c.price}, contract_test_now());
    EXPECT_EQ(contract_outcome(changed), c.want) << c.name;
    if (c.want != "ok") continue;
    EXPECT_EQ(db_.cell("contracts", "contract_price", "k1"), c.want_stored) << c.name;
    EXPECT_EQ(changed->version, ++version) << c.name;
    EXPECT_EQ(queued("k1"), "contracts:upsert:" + std::to_string(version)) << c.name;
  }
}

// The period the contract reports and the summary of these tests cover.
constexpr const char* kContractPeriodFrom = "2026-05-01T00:00:00+00:00";
// The fixture's instant has to lie between these two bounds, since payments, signing and pours are
// stamped with it and are expected to show up in the report and the summary.
constexpr const char* kContractPeriodTo = "2026-06-30T23:59:59+00:00";

// Adds the steps of a purchase to the shared contract setup. The order matters: quotas come before
// payments, because they raise the amount that may be paid, and a pour follows signing.
class BoughtContracts : public ContractRules {
 protected:
  // A quota of `count` of `product` on the contract; its id.
  std::string quota_of(const std::string& contract_id, const std::string& product, const std::string& count) {
    // No id is set, so the save creates a new quota and the id returned is the one the store gave
    // it.
    records::ContractProductDTO quota;
    quota.contract_id = contract_id;
    quota.product_id = product;
    quota.count = dec(count);
    const auto saved = save_contract_product(db_.store(), quota, contract_test_now());
    // A fatal assertion can't be used in a function that returns a value, so a failure is recorded
    // here and an empty id is handed back.
    EXPECT_TRUE(saved) << contract_outcome(saved);
    return saved ? *saved->id : std::string();
  }
  // ASSERT_EQ leaves this helper but not the calling test, which is why callers wrap it in
  // ASSERT_NO_FATAL_FAILURE.
  void pay(const std::string& contract_id, const std::string& summ) {
    ASSERT_EQ(
        contract_outcome(add_payment_to_contract(db_.store(), payment(contract_id, summ), "u-9", contract_test_now())),
        "ok");
  }
  // A pour of `litres` at `price` through the till on the contract's quota: its order holds the
  // litres of the quota, the pump gives them, the order is closed and paid, the quota booked.
  void pour_on_quota(const std::string& contract_id, const std::string& quota_id, const std::string& product,
                     const std::string& litres, const std::string& price) {
    DispenserOrderRequest pour;
    pour.device_id = "till-1";
    pour.card_id = "card-1";
    pour.contract_id = contract_id;
    pour.contract_product_id = quota_id;
    pour.nozzle = db_.nozzle_of(product);
    pour.preset = dec(litres);
    pour.price = dec(price);
    const auto now = contract_test_now();
    auto order = create_dispenser_order(db_.store(), pour, repositories::testing::simple_pricing, now);
    ASSERT_TRUE(order) << contract_outcome(order);
    {
      // The litres are put on hold under the quota before the pour. The inner block gives the
      // lease back at its end, so it isn't kept during the later calls on the same store.
      auto lease = db_.store().acquire();
      ASSERT_TRUE(
          *repositories::reserve_contract_product_quota(database::Conn(lease->db()), quota_id, dec(litres), now));
    }
    // Plays the part of the pump: the full preset is delivered, and 5 litres at 11000 make an
    // amount of 55000. The saved fuelling must be put back into the order, because
    // complete_fueling works from that object.
    auto fuelling = *order->items[0].fueling_order;
    fuelling.volume = dec(litres);
    fuelling.amount = dec(litres) * dec(price);
    order->items[0].fueling_order = *repositories::update_fueling_order(db_.store(), fuelling, now);
    const auto poured =
        complete_fueling(db_.store(), *order, repositories::testing::simple_pricing, stored_product_balance(), now);
    ASSERT_TRUE(poured) << contract_outcome(poured);
    // The close request carries just the order's id and its payments, so the poured order is
    // placed in the list of active orders that goes into the scope.
    station::ActiveOrders active;
    insert_active_order(active, *poured);
    const auto& targets = repositories::table_hold_targets();
    // The members are filled by position, so a change in the order of CloseScope's fields has to
    // be mirrored here.
    const CloseScope scope{db_.store(),
                           now,
                           active,
                           {},
                           IncomeContext{{records::RoleType::Seller}, "u-seller", {}},
                           repositories::testing::simple_pricing,
                           stored_product_balance(),
                           targets,
                           {}};
    records::CloseOrderDTO close{*poured->id, {}};
    // One payment covers the whole sum of the poured order, leaving nothing due when it is closed.
    close.payments.push_back(
        records::PaymentDTO{records::PaymentType::CashlessFuel, poured->summ, 0, "", "", "", std::nullopt});
    const auto closed = close_order(scope, close);
    ASSERT_TRUE(closed) << contract_outcome(closed);
  }
  // An empty result can mean a failed report or a contract that isn't in it. The first case has
  // already been recorded as a test failure, and callers assert that the row exists.
  std::optional<records::ContractReportRow> report_row(const std::string& contract_id) {
    const auto report = get_contract_report(
        db_.store(), records::ContractReportFilter{kContractPeriodFrom, kContractPeriodTo}, contract_test_now());
    EXPECT_TRUE(report) << contract_outcome(report);
    if (!report) return std::nullopt;
    // The projection compares contractId alone, so the search needs no complete row to match
    // against.
    const auto row = std::ranges::find(*report, contract_id, &records::ContractReportRow::contractId);
    if (row == report->end()) return std::nullopt;
    return *row;
  }
  // Takes the income over the same period as report_row, so the two figures can be compared for
  // the same contracts.
  std::optional<Decimal> summary_contract_income() {
    repositories::MovementReportRequest summary;
    summary.filters.d_move =
        records::DateRange{*types::parse_rfc3339(kContractPeriodFrom), *types::parse_rfc3339(kContractPeriodTo)};
    const auto totals = repositories::movement_report_totals(db_.store(), summary, contract_test_now());
    EXPECT_TRUE(totals) << contract_outcome(totals);
    if (!totals) return std::nullopt;
    return totals->meta.contractIncome;
  }
};

// A contract bought for 3 000 000 of budget and 500 l at 11 000, paid 8 500 000 and signed, then
// partly poured through the till (a pour of 5 l closed and booked on the quota) while the fuel's
// price moves: its price, its paid figure and the summary's contract income stay what was bought,
// and the card has what its quotas were bought for beside what is left of them.
TEST_F(BoughtContracts, ABoughtContractKeepsItsPriceAndIncomeWhilePoured) {
  db_.put_product("ai92", "AI-92", "FuelLiquid", "11000");
  // The limit is one part of what must be paid: 3000000 of budget plus 500 litres at 11000, that
  // is 5500000, makes the 8500000 paid below.
  put(seed("k-bought", "3000000"));
  const std::string quota_id = quota_of("k-bought", "ai92", "500");
  ASSERT_NO_FATAL_FAILURE(pay("k-bought", "8500000"));
  ASSERT_EQ(contract_outcome(sign_contract(db_.store(), "k-bought", "u-9", contract_test_now())), "ok");
  // The pour takes the quota from 500 to 495 litres. From here on a price worked out from the
  // current quota would no longer match what was bought.
  ASSERT_NO_FATAL_FAILURE(pour_on_quota("k-bought", quota_id, "ai92", "5", "11000"));
  ASSERT_EQ(db_.cell_decimal("contract_products", "count", quota_id), dec("495")) << "the pour is booked on the quota";
  // At the new price the remaining litres are worth 495 × 12000 = 5940000. Recomputing the
  // contract would ask for 8940000 and show a debt of 440000, so the zero debt below proves that
  // the bought price is held.
  db_.exec("UPDATE prices SET value = '12000' WHERE product_id = 'ai92' AND price_type = 'Sale'");

  const auto bought = dec("8500000");
  // Read back from the store after the pour and the price change, so the figures don't come from
  // objects kept from the signing.
  const auto contract = get_contract_by_id(db_.store(), "k-bought", contract_test_now());
  ASSERT_TRUE(contract) << contract_outcome(contract);
  EXPECT_EQ(contract->contract_price, bought) << "the price in force of the contract screen";
  EXPECT_EQ(contract->total_paid, bought);
  EXPECT_EQ(contract->limit_amount, dec("3000000"));
  EXPECT_EQ(contract->products_bought, dec("5500000")) << "what the quotas were bought for";
  EXPECT_EQ(contract->products_total, dec("5940000")) << "what is left of them, at today's price";

  const auto row = report_row("k-bought");
  ASSERT_TRUE(row);
  EXPECT_EQ(row->contractPrice, bought);
  EXPECT_EQ(row->totalPaid, bought);
  EXPECT_EQ(row->paymentDebt, Decimal());
  EXPECT_EQ(row->paymentExcess, Decimal());
  EXPECT_EQ(row->dispensedCount, dec("5"));
  EXPECT_EQ(summary_contract_income(), bought);
}

// Describes a contract that is paid first and whose need may then fall before signing, either
// through a smaller quota or a cheaper fuel.
struct OverpaidCase {
  const char* name;
  const char* id;
  std::optional<std::string> limit;
  std::string quota;  // litres of AI-92 at 9 000; empty: none
  std::string paid;
  std::string quota_at_signing;  // the quota lowered to this after the payment; empty: kept
  std::string price_at_signing;  // the fuel's price after the payment; empty: kept
  // What was paid minus the limit and the quota's value as they stand at signing.
  std::string excess;
  // The quota's value at signing, without the limit: 10 litres at 9000 give 90000 even where the
  // budget adds another 100000.
  std::string products_bought;
};

// Payments above what the contract needs at signing: the contract is bought for what was paid,
// which is its price, its report's price and its summary income; the report says by how much
// the payments exceed what it needs.
TEST_F(BoughtContracts, SigningStoresWhatWasPaidAndTheReportSaysWhatExceedsTheNeed) {
  db_.put_product("ai92", "AI-92", "FuelLiquid", "9000");
  // For the lowered quota, 100 × 9000 = 900000 is paid, but 50 litres need 450000, so 450000 is
  // excess. In the price cut, 90000 is paid and 10 × 8000 = 80000 is needed, leaving 10000. With
  // neither limit nor quota the whole payment is excess.
  const OverpaidCase cases[] = {
      {"no limit and no quota", "k-none", std::nullopt, "", "500000", "", "", "500000", "0"},
      {"a quota lowered after the payment", "k-lowered", std::nullopt, "100", "900000", "50", "", "450000", "450000"},
      {"the price cut between payment and signing", "k-cut", std::nullopt, "10", "90000", "", "8000", "10000", "80000"},
      {"budget and quota paid exactly", "k-exact", "100000", "10", "190000", "", "", "0", "90000"},
  };
  // The contracts stay in one database through the loop, so the summary is compared with a running
  // total and not with the single payment.
  Decimal income;
  for (const auto& c : cases) {
    // Each case is paid at 9000; without this reset the cut to 8000 would carry over into the
    // exact case after it.
    db_.exec("UPDATE prices SET value = '9000' WHERE product_id = 'ai92' AND price_type = 'Sale'");
    put(seed(c.id, c.limit));
    std::string quota_id;
    if (!c.quota.empty()) quota_id = quota_of(c.id, "ai92", c.quota);
    ASSERT_NO_FATAL_FAILURE(pay(c.id, c.paid)) << c.name;
    if (!c.quota_at_signing.empty()) {
      // Carrying the existing id makes this save change the quota already bought instead of adding
      // a second one beside it.
      records::ContractProductDTO lowered;
      lowered.id = quota_id;
      lowered.contract_id = c.id;
      lowered.product_id = "ai92";
      lowered.count = dec(c.quota_at_signing);
      ASSERT_TRUE(save_contract_product(db_.store(), lowered, contract_test_now())) << c.name;
    }
    if (!c.price_at_signing.empty())
      db_.exec("UPDATE prices SET value = '" + c.price_at_signing + "' WHERE product_id = 'ai92'");
    const auto signed_contract = sign_contract(db_.store(), c.id, "u-9", contract_test_now());
    ASSERT_EQ(contract_outcome(signed_contract), "ok") << c.name;
    EXPECT_EQ(signed_contract->contract_price, dec(c.paid)) << c.name;
    EXPECT_EQ(signed_contract->products_bought, dec(c.products_bought)) << c.name;
    // Signing writes the price into the row, so later reads don't have to derive it; the text
    // equals the sum as it was paid.
    EXPECT_EQ(db_.cell("contracts", "contract_price", c.id), c.paid) << c.name;
    EXPECT_EQ(queued(c.id), "contracts:upsert:" + std::to_string(signed_contract->version)) << c.name;
    const auto row = report_row(c.id);
    ASSERT_TRUE(row) << c.name;
    EXPECT_EQ(row->contractPrice, dec(c.paid)) << c.name;
    EXPECT_EQ(row->totalPaid, dec(c.paid)) << c.name;
    EXPECT_EQ(row->paymentDebt, Decimal()) << c.name;
    EXPECT_EQ(row->paymentExcess, dec(c.excess)) << c.name;
    income += dec(c.paid);
    EXPECT_EQ(summary_contract_income(), income) << c.name;
  }
  // A draft says what its payments hold beyond what it needs as it stands.
  put(seed("k-draft", "1000"));
  ASSERT_NO_FATAL_FAILURE(pay("k-draft", "1000"));
  // The limit is lowered directly after the payment. A draft has no stored price, so its price
  // follows the limit down to 600 and 400 of the 1000 paid becomes excess.
  db_.exec("UPDATE contracts SET limit_amount = '600' WHERE id = 'k-draft'");
  const auto draft = report_row("k-draft");
  ASSERT_TRUE(draft);
  EXPECT_EQ(draft->contractPrice, dec("600"));
  EXPECT_EQ(draft->paymentExcess, dec("400"));
}

// A contract signed by an earlier version, or received from the central server, without its
// price: it is held at what was paid for it (deleted payments aside) before and after fuel is
// poured on its quota, never at what is left of the quota.
TEST_F(BoughtContracts, ASignedContractWithoutAStoredPriceIsHeldAtItsPayments) {
  db_.put_product("ai92", "AI-92", "FuelLiquid", "8000");
  put(seed("k-old"));
  // 20 litres at 8000 are worth 160000, the same as the two live payments, so before the pour both
  // ways of pricing would agree. Afterwards 15 litres are worth 120000, and just the payments
  // still give 160000.
  const std::string quota_id = quota_of("k-old", "ai92", "20");
  db_.put_payment("pay-1", "k-old", "100000");
  db_.put_payment("pay-2", "k-old", "60000");
  // The final argument marks this payment as deleted; were it counted, the price would come out as
  // 210000.
  db_.put_payment("pay-gone", "k-old", "50000", true);
  // Written by SQL instead of sign_contract, which would have stored a price; the price has to
  // stay NULL for this case.
  db_.exec("UPDATE contracts SET status = 'Active', signed_at = '" + stamp() +
           "', contract_price = NULL WHERE id = 'k-old'");
  const auto paid = dec("160000");
  // Run before and after the pour with the same expectations, so whatever the pour changes in
  // price, debt or income shows up as a difference.
  const auto check = [&](const char* when) {
    const auto contract = get_contract_by_id(db_.store(), "k-old", contract_test_now());
    ASSERT_TRUE(contract) << contract_outcome(contract);
    EXPECT_EQ(contract->contract_price, paid) << when;
    EXPECT_FALSE(contract->products_bought.has_value()) << when << ": not known on this till";
    const auto row = report_row("k-old");
    ASSERT_TRUE(row) << when;
    EXPECT_EQ(row->contractPrice, paid) << when;
    EXPECT_EQ(row->paymentDebt, Decimal()) << when;
    EXPECT_EQ(summary_contract_income(), paid) << when;
  };
  check("before the pour");
  ASSERT_NO_FATAL_FAILURE(pour_on_quota("k-old", quota_id, "ai92", "5", "8000"));
  ASSERT_EQ(db_.cell_decimal("contract_products", "count", quota_id), dec("15"));
  check("after 5 l");
}

// ---- contract rows ----

records::ContractDTO contract_form(std::optional<std::string> id, std::optional<std::string> client_id) {
  records::ContractDTO d;
  d.id = std::move(id);
  d.device_id = "dev-form";
  d.client_id = std::move(client_id);
  d.name = "Form";
  d.contract_name = "Form contract";
  d.limit_amount = "2500";
  // These dates and the version are deliberately off. A save takes its stamps from the instant
  // passed in and counts versions from the stored row, so 1999 and 77 must not reach the table.
  d.created_at = "1999-01-01T00:00:00+00:00";
  d.updated_at = "1999-01-01T00:00:00+00:00";
  d.version = 77;
  return d;
}

TEST_F(ContractRules, SavingCreatesDraftsAndRewritesOnlyUnsignedContracts) {
  // A form without an id creates a contract, and the save gives it a UUID, status Draft and
  // version 1.
  const auto created = save_contract(db_.store(), contract_form(std::nullopt, "cl-1"), contract_test_now());
  ASSERT_TRUE(created) << contract_outcome(created);
  const std::string id = *created->id;
  EXPECT_TRUE(types::is_uuid_text(id));
  // The middle "00" is two zeros side by side, the spent and the reserved part of the limit.
  EXPECT_EQ(db_.cell("contracts", "status || '|' || limit_spent || limit_reserved || '|' || version", id),
            "Draft|00|1");
  EXPECT_EQ(db_.cell("contracts", "created_at = updated_at AND created_at = '" + stamp() + "'", id), "1");
  EXPECT_EQ(created->limit_amount->to_string(), "2500");
  EXPECT_EQ(queued(id), "contracts:upsert:1");

  // Sets two values that the form doesn't fill in, to show that saving the contract again doesn't
  // reset them.
  db_.exec("UPDATE contracts SET limit_spent = '40', contract_price = '9' WHERE id = '" + id + "'");
  // The missing fields are treated differently: without a client the stored cl-1 is kept, while a
  // missing limit clears the stored one.
  auto again = contract_form(id, std::nullopt);
  again.limit_amount = std::nullopt;
  const auto saved = save_contract(db_.store(), again, contract_test_now());
  ASSERT_TRUE(saved) << contract_outcome(saved);
  EXPECT_EQ(saved->version, 2);
  EXPECT_EQ(db_.cell("contracts", "client_id || '|' || limit_spent || '|' || contract_price", id), "cl-1|40|9");
  EXPECT_EQ(db_.cell("contracts", "limit_amount", id), "<null>");
  EXPECT_EQ(queued(id), "contracts:upsert:2");

  auto signed_live = seed("k-signed", std::nullopt, "Active");
  put(signed_live);
  // The lock on signed contracts covers live rows; once soft-deleted, a signed contract can be
  // saved again, as the "ok" in the table shows.
  auto signed_deleted = seed("k-signed-deleted", std::nullopt, "Active");
  signed_deleted.deleted_at = "2026-01-02T00:00:00+00:00";
  put(signed_deleted);
  // A form with an unknown id is taken as an update that matches no row and fails; it isn't turned
  // into a new contract.
  const std::pair<records::ContractDTO, std::string> cases[] = {
      {contract_form("k-signed", "cl-1"), "validation_error.contract_locked: cannot edit a signed contract"},
      {contract_form("k-signed-deleted", "cl-1"), "ok"},
      {contract_form("k-missing", "cl-1"), "database_error.None of the records are updated"},
  };
  for (const auto& [form, want] : cases)
    EXPECT_EQ(contract_outcome(save_contract(db_.store(), form, contract_test_now())), want) << *form.id;
  const auto no_client = save_contract(db_.store(), contract_form(std::nullopt, std::nullopt), contract_test_now());
  EXPECT_EQ(contract_outcome(no_client), "validation_error.contract_client_required");
  // The three rows are the created contract and the two seeded signed ones, so neither the unknown
  // id nor the form without a client inserted anything.
  EXPECT_EQ(db_.number("SELECT COUNT(*) FROM contracts"), 3);
}

TEST_F(ContractRules, DeletionRestorationAndPermanentRemoval) {
  put(seed("k1"));
  db_.put_payment("pay-1", "k1", "5");
  db_.put_car("car-1", "k1");
  // An error would read as 0 here, so the comparison checks both that the call succeeded and that
  // one row was marked.
  ASSERT_EQ(delete_contract(db_.store(), "k1", contract_test_now()).value_or(0), 1U);
  EXPECT_EQ(db_.cell("contracts", "version || '|' || (deleted_at = updated_at)", "k1"), "4|1");
  // A deletion is queued as an upsert carrying version 0, although the row itself has moved on to
  // 4; restoring it queues the row's real version again.
  EXPECT_EQ(queued("k1"), "contracts:upsert:0");
  EXPECT_EQ(contract_outcome(delete_contract(db_.store(), "k1", contract_test_now())),
            "db_data_not_found.contract_not_found");
  // The full list still includes the soft-deleted contract, so a caller that wants live ones has
  // to look at deleted_at.
  EXPECT_EQ(get_all_contracts(db_.store(), contract_test_now())->size(), 1U);

  const auto restored = restore_contract(db_.store(), "k1", contract_test_now());
  ASSERT_TRUE(restored);
  EXPECT_FALSE(restored->deleted_at);
  EXPECT_EQ(restored->version, 5);
  EXPECT_EQ(queued("k1"), "contracts:upsert:5");
  EXPECT_EQ(restore_contract(db_.store(), "k1", contract_test_now())->version, 6) << "a live contract is accepted";

  // The fallback of 9 stands for an error, which keeps it apart from a successful call that found
  // nothing to remove.
  EXPECT_EQ(delete_contract_permanent(db_.store(), "unknown").value_or(9), 0U);
  // The contract was live again after the two restorations, so it is soft-deleted once more before
  // being removed for good.
  ASSERT_TRUE(delete_contract(db_.store(), "k1", contract_test_now()));
  EXPECT_EQ(delete_contract_permanent(db_.store(), "k1").value_or(9), 1U);
  // One payment and one car outlive the contract: permanent removal takes the contract row and
  // leaves its dependants in place.
  EXPECT_EQ(db_.number("SELECT COUNT(*) FROM contract_payments") + db_.number("SELECT COUNT(*) FROM contract_cars"), 2);
}

// ---- renewal through its command rules ----

TEST_F(ContractRules, RenewalDatesAreRfc3339InstantsInIncreasingOrder) {
  put(seed("k1", "1000", "Active"));
  // Dates are compared as instants, not as text. 05:00 at +05:00 is midnight UTC, equal to the
  // start, and an empty period is refused. 10:00 at +05:00 is 05:00 UTC and so comes before 06:00
  // UTC, although its text sorts later. A date without an offset is invalid.
  const std::tuple<const char*, const char*, std::string> cases[] = {
      {"", "2027-12-31T00:00:00+00:00", "validation_error.invalid_date"},
      {"2027-01-01T00:00:00", "2027-12-31T00:00:00+00:00", "validation_error.invalid_date"},
      {"2027-01-01T00:00:00+00:00", "01.03.2027", "validation_error.invalid_date"},
      {"2027-01-01T00:00:00+00:00", "2027-01-01T05:00:00+05:00", "validation_error.invalid_date_range"},
      {"2027-01-01T10:00:00+05:00", "2027-01-01T06:00:00+00:00", "ok"},
      {"2027-02-01T00:00:00+00:00", "2027-02-01T00:00:01+00:00", "ok"},
  };
  for (const auto& [from, to, want] : cases) {
    const auto renewed = renew_contract(db_.store(), records::RenewContractDTO{"k1", from, to}, contract_test_now());
    EXPECT_EQ(contract_outcome(renewed), want) << from << " .. " << to;
    if (renewed) {
      // Renewal turns the signed contract back into a draft. The second accepted case therefore
      // renews a draft, which is allowed as well.
      EXPECT_EQ(renewed->status, records::ContractStatus::Draft);
    }
  }
}

// ---- quotas and cars ----

records::ContractProductDTO quota_form(std::optional<std::string> id, std::optional<std::string> product_id) {
  records::ContractProductDTO d;
  d.id = std::move(id);
  d.device_id = "dev-form";
  d.contract_id = "k1";
  d.product_id = std::move(product_id);
  d.article = 7;
  d.count = dec("2.5");
  // Like the dates and version of the contract form, this value must be ignored: a new quota
  // starts at 1 and each save adds one.
  d.version = 40;
  return d;
}

TEST_F(ContractRules, QuotasTakeFuelProductsOnly) {
  put(seed("k1"));
  db_.put_product("power", "Power", "Electricity", "2");
  db_.put_product("coffee", "Coffee", "Product", "3");
  db_.put_product("wash", "Wash", "Service", "4");
  // Electricity counts as fuel here along with the liquid, while goods and services are refused.
  // An unknown product gets its own error instead of being reported as not being fuel.
  const std::pair<std::string, std::string> cases[] = {
      {"diesel", "ok"},
      {"power", "ok"},
      {"coffee", "validation_error.contract_product_only_fuel_allowed"},
      {"wash", "validation_error.contract_product_only_fuel_allowed"},
      {"nothing", "db_data_not_found.product_not_found"},
  };
  for (const auto& [product, want] : cases)
    EXPECT_EQ(
        contract_outcome(save_contract_product(db_.store(), quota_form(std::nullopt, product), contract_test_now())),
        want)
        << product;
  // Diesel and power were stored; the three refused saves left no row behind.
  EXPECT_EQ(db_.number("SELECT COUNT(*) FROM contract_products"), 2);
}

TEST_F(ContractRules, QuotaSavesKeepHoldsAndDeletionsAreCounted) {
  put(seed("k1"));
  const auto created = save_contract_product(db_.store(), quota_form(std::nullopt, "diesel"), contract_test_now());
  ASSERT_TRUE(created) << contract_outcome(created);
  const std::string id = *created->id;
  // Reserved is compared as a number inside SQL, so the check holds whichever way a zero is
  // written in the column.
  EXPECT_EQ(db_.cell("contract_products", "(reserved = 0) || '|' || limit_type || '|' || version", id), "1|Volume|1");
  EXPECT_EQ(created->count, dec("2.5"));
  EXPECT_EQ(queued(id), "contract_products:upsert:1");

  // Puts a hold on the quota and changes its limit type, so that the next save can be shown to
  // keep both.
  db_.exec("UPDATE contract_products SET reserved = 1, limit_type = 'Sum' WHERE id = '" + id + "'");
  // A form without a product keeps the stored one, diesel, just as a contract saved without a
  // client keeps its client.
  const auto changed = save_contract_product(db_.store(), quota_form(id, std::nullopt), contract_test_now());
  ASSERT_TRUE(changed) << contract_outcome(changed);
  EXPECT_EQ(db_.cell("contract_products", "product_id || '|' || limit_type || '|' || version", id), "diesel|Sum|2");
  EXPECT_EQ(changed->reserved, dec("1"));

  EXPECT_EQ(contract_outcome(save_contract_product(db_.store(), quota_form("missing", "diesel"), contract_test_now())),
            "database_error.None of the records are updated");
  // Saving with deleted_at set hides the quota. The row is written first and then isn't found
  // among the live ones, so the caller gets an error although the change has been made.
  auto hidden = quota_form(id, "diesel");
  hidden.deleted_at = stamp();
  EXPECT_EQ(contract_outcome(save_contract_product(db_.store(), hidden, contract_test_now())),
            "db_data_not_found.contract_product_not_found");
  EXPECT_EQ(db_.cell("contract_products", "deleted_at", id), stamp()) << "the write stays";
  // Saving the same form without the deletion stamp brings the quota back, so a plain save can
  // both hide and restore.
  hidden.deleted_at = std::nullopt;
  ASSERT_TRUE(save_contract_product(db_.store(), hidden, contract_test_now()));
  EXPECT_EQ(get_contract_products(db_.store(), contract_test_now())->size(), 1U);
  EXPECT_EQ(delete_contract_product(db_.store(), id, contract_test_now()).value_or(9), 1U);
  // A second deletion succeeds with a count of 0, unlike delete_contract, which answers with an
  // error when nothing is left to delete.
  EXPECT_EQ(delete_contract_product(db_.store(), id, contract_test_now()).value_or(9), 0U);
  // Five writes lead to this version: create, change, hide, bring back and delete. The save with
  // an unknown id and the second deletion added none.
  EXPECT_EQ(queued(id), "contract_products:upsert:5");
  EXPECT_TRUE(get_contract_products(db_.store(), contract_test_now())->empty());
}

TEST_F(ContractRules, CarsAreSavedAsStoredAndDeletedOnce) {
  // No contract k1 is seeded in this test and the name is empty, yet the car is saved: neither is
  // checked on this path.
  records::ContractCarDTO form;
  form.device_id = "dev-form";
  form.contract_id = "k1";
  form.name = "";
  form.version = 12;
  const auto created = save_car(db_.store(), form, contract_test_now());
  ASSERT_TRUE(created) << contract_outcome(created);
  EXPECT_EQ(created->version, 1);
  EXPECT_EQ(created->created_at, created->updated_at);
  EXPECT_FALSE(created->cards || created->limits);
  form.id = created->id;
  form.deleted_at = stamp();
  // Unlike a quota, a car saved with a deletion stamp is returned to the caller instead of ending
  // in an error, though the list of cars leaves it out.
  const auto hidden = save_car(db_.store(), form, contract_test_now());
  ASSERT_TRUE(hidden);
  EXPECT_EQ(hidden->deleted_at, stamp());
  EXPECT_EQ(hidden->version, 2);
  EXPECT_TRUE(get_cars(db_.store())->empty());
  form.deleted_at = std::nullopt;
  ASSERT_TRUE(save_car(db_.store(), form, contract_test_now()));
  EXPECT_EQ(get_cars(db_.store())->size(), 1U);
  EXPECT_EQ(delete_car(db_.store(), *form.id, contract_test_now()).value_or(9), 1U);
  EXPECT_EQ(delete_car(db_.store(), *form.id, contract_test_now()).value_or(9), 0U);
  // Version 4 is the result of create, hide, bring back and delete; the repeated deletion touched
  // no row and queued nothing newer.
  EXPECT_EQ(queued(*form.id), "contract_cars:upsert:4");
  form.id = "missing";
  EXPECT_EQ(contract_outcome(save_car(db_.store(), form, contract_test_now())),
            "database_error.None of the records are updated");
}

// ---- reports ----

// The seeded set, kept as data so that the expected report is computed from it here.
struct ReportContract {
  // Amounts are kept as text so that the same value can be seeded into the table and parsed again
  // for the expected row, including one that isn't a number.
  std::string id;
  std::string name;
  std::string client_id;
  std::string limit;  // "" none
  std::string spent;
  std::string reserved;
  std::string price;  // "" none
  std::string quota;  // count of diesel at 12.5; "" none
  std::vector<std::string> payments;
};
struct ReportSale {
  std::string order_id;
  std::string contract_id;
  std::string order_type;
  std::string d_move;  // "" open
  std::string count;
  std::string cost;
  bool deleted;
};

TEST_F(ContractRules, TheReportMatchesAnIndependentComputation) {
  db_.put_client("cl-2", "Gone client", true);
  // Each contract covers a different rule. Alpha has no stored price, so 1000 + 50 × 12.5 = 1625
  // applies. Beta has unreadable spent text and a deleted client. Gamma has used 120 of its 100.
  // Delta's stored 700 takes precedence over the 550 of its limit and quota.
  const std::vector<ReportContract> contracts = {
      {"ka", "Alpha", "cl-1", "1000", "300", "200", "", "50", {"600", "25.5"}},
      {"kb", "Beta", "cl-2", "", "abc", "0", "0", "", {"10"}},
      {"kc", "Gamma", "", "100", "90", "30", "", "", {}},
      {"kd", "Delta", "cl-missing", "500", "0", "0", "700", "4", {"100"}},
  };
  // Of Alpha's six sales two count: o3 lies after the period, o4 is deleted, o5 has another order
  // type and o6 is still open. That leaves 100 + 56.25 = 156.25, equal to Delta's single sale,
  // which forces the tie in the sorting.
  const std::vector<ReportSale> sales = {
      {"o1", "ka", "ContractSaleDispenser", "2026-03-05T10:00:00+00:00", "8", "100", false},
      {"o2", "ka", "ContractSaleDispenser", "2026-03-06T10:00:00+00:00", "4.5", "56.25", false},
      {"o3", "ka", "ContractSaleDispenser", "2026-04-06T10:00:00+00:00", "1", "12.5", false},
      {"o4", "ka", "ContractSaleDispenser", "2026-03-07T10:00:00+00:00", "1", "12.5", true},
      {"o5", "ka", "Sale", "2026-03-07T10:00:00+00:00", "1", "12.5", false},
      {"o6", "ka", "ContractSaleDispenser", "", "1", "12.5", false},
      {"o7", "kd", "ContractSaleDispenser", "2026-03-08T10:00:00+00:00", "12.5", "156.25", false},
      {"o8", "kb", "ContractSaleDispenser", "2026-03-09T10:00:00+00:00", "2", "5", false},
  };
  // Empty text in the tables means an absent value, so it has to reach the database as NULL and
  // not as an empty string.
  auto given = [](const std::string& v) { return v.empty() ? std::nullopt : std::optional<std::string>(v); };
  for (const auto& c : contracts) {
    ContractSeed s = seed(c.id, given(c.limit));
    s.contract_name = c.name;
    s.client_id = c.client_id;
    s.limit_spent = c.spent;
    s.limit_reserved = c.reserved;
    s.contract_price = given(c.price);
    put(s);
    if (!c.quota.empty()) db_.put_contract_product("q-" + c.id, c.id, "diesel", c.quota, "0", "Volume");
    for (std::size_t i = 0; i < c.payments.size(); ++i)
      db_.put_payment("pay-" + c.id + std::to_string(i), c.id, c.payments[i]);
  }
  // A deleted payment of 1000 on Alpha; its paid total has to stay at 600 + 25.5 = 625.5.
  db_.put_payment("pay-deleted", "ka", "1000", true);
  // A soft-deleted contract that has no place in the expected rows, so the comparison of sizes
  // fails if the report lists it.
  auto gone = seed("kz", "5");
  gone.deleted_at = "2026-01-02T00:00:00+00:00";
  put(gone);
  for (const auto& s : sales) {
    db_.put_contract_sale(s.order_id, s.contract_id, s.order_type, given(s.d_move), "diesel", s.count, s.cost);
    if (s.deleted) db_.exec("UPDATE orders SET deleted_at = '" + stamp() + "' WHERE id = '" + s.order_id + "'");
  }

  const std::string from = "2026-03-01T00:00:00+00:00";
  const std::string to = "2026-03-31T23:59:59+00:00";
  std::vector<records::ContractReportRow> expected;
  for (const auto& c : contracts) {
    records::ContractReportRow r;
    r.contractId = c.id;
    r.contractName = c.name;
    // A deleted client still gives its name to the report; an empty or unknown client id gives an
    // empty name, and the contract is listed all the same.
    r.clientName = c.client_id == "cl-1" ? "Fleet client" : c.client_id == "cl-2" ? "Gone client" : "";
    // Text that can't be parsed counts as 0, which covers both the empty limit and Beta's "abc".
    const auto money = [](const std::string& t) { return types::Decimal::parse(t).value_or(Decimal()); };
    r.limitAmount = money(c.limit);
    r.limitSpent = money(c.spent);
    r.limitReserved = money(c.reserved);
    r.contractPrice = !c.price.empty() ? money(c.price) : r.limitAmount + money(c.quota) * dec("12.5");
    for (const auto& p : c.payments) r.totalPaid = r.totalPaid + money(p);
    // Debt and excess are the two sides of one difference, each cut off at 0, so at most one of
    // them is above zero: Alpha owes 999.5 and Beta has paid 10 too much.
    r.paymentDebt = std::max(r.contractPrice - r.totalPaid, Decimal());
    r.paymentExcess = std::max(r.totalPaid - r.contractPrice, Decimal());
    // Held at 0 from below: Gamma's 100 - 90 - 30 would be -20, but the remaining limit is
    // reported as 0.
    r.limitRemaining = std::max(r.limitAmount - r.limitSpent - r.limitReserved, Decimal());
    for (const auto& s : sales) {
      // The dates can be compared as text because the seeded sales and both bounds use the same
      // layout and the same offset. Both ends of the period are included.
      if (s.contract_id != c.id || s.order_type != "ContractSaleDispenser" || s.deleted || s.d_move.empty() ||
          s.d_move < from || s.d_move > to)
        continue;
      r.dispensedSum = r.dispensedSum + money(s.cost);
      r.dispensedCount = r.dispensedCount + money(s.count);
      ++r.operationsCount;
    }
    expected.push_back(r);
  }
  // Largest dispensed sum first, then by contract name. The expected order is Alpha, Delta, Beta
  // with 5, and Gamma with nothing dispensed.
  std::stable_sort(expected.begin(), expected.end(), [](const auto& a, const auto& b) {
    return a.dispensedSum != b.dispensedSum ? b.dispensedSum < a.dispensedSum : a.contractName < b.contractName;
  });

  const auto report = get_contract_report(db_.store(), records::ContractReportFilter{from, to}, contract_test_now());
  ASSERT_TRUE(report) << contract_outcome(report);
  ASSERT_EQ(report->size(), expected.size());
  // Rows are compared by position, so this loop checks the report's order along with its figures.
  for (std::size_t i = 0; i < expected.size(); ++i) {
    const auto& got = (*report)[i];
    const auto& want = expected[i];
    EXPECT_EQ(got.contractId, want.contractId) << i;
    EXPECT_EQ(got.clientName, want.clientName) << want.contractId;
    EXPECT_EQ(got.contractPrice, want.contractPrice) << want.contractId;
    EXPECT_EQ(got.totalPaid, want.totalPaid) << want.contractId;
    EXPECT_EQ(got.paymentDebt, want.paymentDebt) << want.contractId;
    EXPECT_EQ(got.paymentExcess, want.paymentExcess) << want.contractId;
    EXPECT_EQ(got.limitAmount, want.limitAmount) << want.contractId;
    EXPECT_EQ(got.limitSpent, want.limitSpent) << want.contractId;
    EXPECT_EQ(got.limitRemaining, want.limitRemaining) << want.contractId;
    EXPECT_EQ(got.dispensedSum, want.dispensedSum) << want.contractId;
    EXPECT_EQ(got.dispensedCount, want.dispensedCount) << want.contractId;
    EXPECT_EQ(got.operationsCount, want.operationsCount) << want.contractId;
    EXPECT_EQ(got.dBegin, "2026-01-01T00:00:00+00:00") << want.contractId;
  }
  EXPECT_EQ((*report)[0].contractId, "ka") << "equal dispensed sums go by contract name";
  EXPECT_EQ((*report)[1].contractId, "kd");
}

TEST_F(ContractRules, OperationsListEveryLiveLineNewestFirst) {
  put(seed("k1"));
  db_.put_car("car-1", "k1");
  db_.put_contract_sale("o-old", "k1", "ContractSaleDispenser", "2026-03-01T10:00:00+00:00", "diesel", "2.5", "31.25",
                        "car-1");
  // An open sale of another order type with an unknown product: the list still shows it, with an
  // empty product name, whereas the report counts closed contract sales.
  db_.put_contract_sale("o-open", "k1", "Sale", std::nullopt, "missing-product", "1", "3");
  db_.put_contract_sale("o-new", "k1", "ContractSaleDispenser", "2026-03-09T10:00:00+00:00", "diesel", "1", "12.5");
  db_.put_contract_sale("o-gone", "k1", "ContractSaleDispenser", "2026-03-10T10:00:00+00:00", "diesel", "1", "1");
  // Deletes the order's line and leaves the order itself live, so its absence from the three rows
  // shows that the line's own deletion is respected.
  db_.exec("UPDATE order_items SET deleted_at = '" + stamp() + "' WHERE id = 'o-gone-l'");
  const auto rows = get_contract_operations(db_.store(), "k1");
  ASSERT_TRUE(rows) << contract_outcome(rows);
  ASSERT_EQ(rows->size(), 3U);
  EXPECT_EQ((*rows)[0].orderId, "o-new");
  EXPECT_EQ((*rows)[1].orderId, "o-old");
  EXPECT_EQ((*rows)[2].orderId, "o-open") << "an open order sorts by its creation date";
  EXPECT_EQ((*rows)[1].carName, std::optional<std::string>("Car car-1"));
  EXPECT_EQ((*rows)[1].count, dec("2.5"));
  EXPECT_EQ((*rows)[1].cost, dec("31.25"));
  EXPECT_FALSE((*rows)[0].carName);
  EXPECT_EQ((*rows)[2].productName, "");
  EXPECT_EQ((*rows)[2].orderType, "Sale");
  // An unknown contract gives an empty list and not an error, so callers can't use this call to
  // tell whether a contract exists.
  EXPECT_TRUE(get_contract_operations(db_.store(), "unknown")->empty());
}

}  // namespace
}  // namespace dorvant::usecases
