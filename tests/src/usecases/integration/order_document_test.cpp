// Accounting documents of real orders: each kind of order is made, filled and closed through the
// order use cases on a migrated station file, then built and checked member by member, its
// checksum against a canonical text assembled here by hand.

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "fakes/integration_receiver.hpp"
#include "repositories/fuelling/fueling_order_repository.hpp"
#include "repositories/integration/outbox_repository.hpp"
#include "shared/types/hash.hpp"
#include "shared/types/time_format.hpp"
#include "shared/types/time_local.hpp"
#include "shared/types/time_parse.hpp"
#include "support/decimal_text.hpp"
#include "support/scoped_env.hpp"
#include "tests/src/repositories/order_store_fixture.hpp"
#include "usecases/integration/integration_hooks.hpp"
#include "usecases/integration/integration_usecases.hpp"
#include "usecases/integration/order_document.hpp"
#include "usecases/integration/reconciliation.hpp"
#include "usecases/integration/shift_events.hpp"
#include "usecases/orders/active_order_list.hpp"
#include "usecases/orders/order_close.hpp"
#include "usecases/orders/order_creation.hpp"
#include "usecases/orders/order_deletion.hpp"
#include "usecases/orders/order_items.hpp"
#include "usecases/orders/order_store_creation.hpp"
#include "usecases/orders/order_store_fuelling.hpp"
#include "usecases/shifts/shift_usecases.hpp"

namespace dorvant::usecases {
namespace {

using dorvant::testing::dec;
using records::OrderType;
using records::PaymentType;
using repositories::testing::simple_pricing;
namespace rows = dorvant::testing::rows;

// A till with a shop product (5 a piece, 12 % VAT on top), a fuel product (12 000 a litre, no
// tax) in tank "t1" behind nozzle "n1" of dispenser "d1", a cashier, a fleet client with a
// contract, a car and a card, and an open shift of the till.
class DocumentTill : public ::testing::Test {
 protected:
  // The members are initialised before this body runs, so the rows below are written with TZ
  // already set. Order matters among the rows: the unit comes before the products, a tank before
  // the nozzle that names it, and the client before its contract, car and card.
  DocumentTill() {
    rows::unit("u1").named("Штука", "шт").stamped("x").insert(db_.store());
    db_.put_product("p-water", "Water", "Product", "5", "12");
    db_.put_product("p-fuel", "AI-92", "FuelLiquid", "12000");
    // The balance of 10000 covers the pours made here: the fuel test draws 10.5 litres in each of
    // its two orders.
    rows::tank("t1", "p-fuel")
        .name("Резервуар 1")
        .balance("10000")
        .volume_max("20000")
        .stamped("x")
        .insert(db_.store());
    rows::dispenser("d1").name("ТРК 1").device(device()).insert(db_.store());
    // Address 3 and number 2 differ on purpose of the checks: the fuel document must show nozzle
    // number 2, so mixing up the two columns would be noticed.
    rows::nozzle("n1", "d1").address(3).tank("t1").number(2).device(device()).insert(db_.store());
    auto cashier = rows::user("u-cash", "cash").password("x").phone("+1").stamped("x");
    cashier.row.full_name = "Иванова А.";
    cashier.insert(db_.store());
    db_.put_client("c1", "ООО Флот");
    // The tax code is set by SQL after put_client and comes back as the third member of the
    // counterparty in the contract fuel sale.
    db_.exec("UPDATE clients SET tax_code = '301234567' WHERE id = 'c1'");
    db_.put_contract("K", "0", "0", "Active", "", "", "1000000000");
    // The two name columns get different texts so that a swap shows: the document's contract must
    // read K, then the contract_name text, then the name text.
    db_.exec("UPDATE contracts SET contract_name = 'Договор поставки', name = 'К-15' WHERE id = 'K'");
    rows::car("car-1", "K").name("01A123BC").stamped("x").insert(db_.store());
    db_.put_card("card-1", "Ready");
    // A closed shift earlier than the open one gives the numbering something to count: s-now has
    // to come out as number 2, not 1.
    rows::shift("s-old")
        .opened("2020-01-01T00:00:00+00:00", "u-cash")
        .data_open("[]")
        .closed("2020-01-02T00:00:00+00:00")
        .device(device())
        .stamped("x")
        .insert(db_.store());
    // This shift has no closing time, so it is the open one the orders fall into. Its opening at
    // 00:00 UTC is 05:00 on the same day at +05:00, the text the documents are checked for.
    rows::shift("s-now")
        .opened("2020-01-03T00:00:00+00:00", "u-cash")
        .data_open("[]")
        .device(device())
        .stamped("x")
        .insert(db_.store());
  }

  // The till's own device id, so that its orders are this till's documents.
  std::string device() { return db_.text("SELECT device_uuid FROM device_config"); }

  // The edit holds the pricing by reference: it lives as long as the fixture.
  const LinePricing pricing_{simple_pricing};
  // Built anew on each call, so the edit carries the time of the change it is used for and not
  // that of the fixture's construction.
  LineEdit edit() { return LineEdit{db_.store(), pricing_, stored_product_balance(), now()}; }
  static types::UtcTime now() { return types::SystemClock().now_utc(); }

  // A shop order of `type` with `count` waters, on the till's list.
  std::string shop_order(OrderType type, const char* count, std::optional<std::string> client = std::nullopt) {
    // The order starts without lines; the water is added in a second step, as at a till. Failures
    // are reported with EXPECT because the fatal ASSERT macros can't be used in a function that
    // returns a value.
    auto order = create_order(db_.store(), NewOrder{type, client, device(), std::string("u-cash")}, now());
    EXPECT_TRUE(order) << order.error().text();
    IncomeContext admin{{records::RoleType::Administrator}, "u-cash", {}};
    auto added =
        add_item_to_order(edit(), records::AddProductDTO{*order->id, "p-water", dec(count), std::nullopt}, admin);
    EXPECT_TRUE(added) << added.error().text();
    // The list gets the order as it came back from adding the line. The `order` variable above was
    // made before the line existed, and close() works on this list.
    insert_active_order(active_, added->first);
    return *order->id;
  }

  // A pour of `litres` through nozzle "n1", completed; a contract pour with the card.
  std::string fuel_order(const char* litres, bool contract) {
    // The request describes what was asked for, 20 litres at 12000, while `litres` is what flowed.
    // Keeping the two apart lets the test tell the preset (20) from the poured volume (10.5) in
    // the document.
    DispenserOrderRequest r;
    r.device_id = device();
    r.nozzle = db_.nozzle_of("p-fuel");
    r.nozzle.tank->id = "t1";
    r.preset = dec("20");
    r.price = dec("12000");
    // The four ids go together: client, contract, car and card are set for a contract pour, and
    // without them the same request gives a plain fuel sale.
    if (contract) {
      r.client_id = "c1";
      r.contract_id = "K";
      r.contract_car_id = "car-1";
      r.card_id = "card-1";
    }
    auto order = create_dispenser_order(db_.store(), r, simple_pricing, now());
    EXPECT_TRUE(order) << order.error().text();
    // A copy of the pour is changed and stored, then put back into the order, because
    // complete_fueling is handed the order object and must find the poured volume and amount in
    // it.
    auto pour = *order->items[0].fueling_order;
    pour.volume = dec(litres);
    // Multiplied as decimals: 10.5 litres by 12000 gives 126000, the sum the fuel test then pays.
    pour.amount = dec(litres) * dec("12000");
    order->items[0].fueling_order = *repositories::update_fueling_order(db_.store(), pour, now());
    auto done = complete_fueling(db_.store(), *order, simple_pricing, stored_product_balance(),
                                 types::SystemClock::instance().now_utc());
    EXPECT_TRUE(done) << done.error().text();
    // As with a shop order, the completed state goes on the list, so that close() is given the
    // order with its final quantities.
    insert_active_order(active_, *done);
    return *order->id;
  }

  void close(const std::string& id, std::vector<std::pair<PaymentType, const char*>> payments) {
    // Each payment's transaction id is made from its sum, so "1.20" becomes "tx-1.20". The tests
    // look for these ids, and two payments of one order are told apart by them as long as their
    // sums differ.
    records::CloseOrderDTO dto{id, {}};
    for (const auto& [type, sum] : payments)
      dto.payments.push_back(records::PaymentDTO{type, dec(sum), 0, "tx-" + std::string(sum), "", "", std::nullopt});
    // A positional aggregate: the values must stay in the order of the members of CloseScope. It
    // takes the fixture's own active_, the list that shop_order and fuel_order filled, so an order
    // has to come from one of them before it can be closed here.
    const CloseScope scope{db_.store(),
                           types::SystemClock::instance().now_utc(),
                           active_,
                           {},
                           IncomeContext{{records::RoleType::Administrator}, "u-cash", {}},
                           simple_pricing,
                           stored_product_balance(),
                           repositories::table_hold_targets(),
                           {},
                           {}};
    const auto closed = close_order(scope, dto);
    // ASSERT is possible since the function returns nothing, but it leaves this helper alone: the
    // calling test goes on after a failed close.
    ASSERT_TRUE(closed) << types::fmt_app_error(closed.error());
  }

  records::Document build(const std::string& id) {
    // A failed build is recorded and an empty document returned, so the caller's comparisons fail
    // with readable values instead of reading a result that isn't there.
    auto document = build_order_document(db_.store(), id);
    EXPECT_TRUE(document) << types::fmt_app_error(document.error());
    return document ? *document : records::Document{};
  }

  // The integration switched on against the receiver at `url`, account "acc" / "pw".
  bool switch_integration_on(const std::string& url, std::vector<std::string> doc_types) {
    // Just the document types passed in are enabled, which lets a test show that an order of
    // another type is left out of the queue.
    IntegrationSettingsInput input;
    input.enabled = true;
    input.base_url = url;
    input.username = "acc";
    input.password = "pw";
    input.doc_types = std::move(doc_types);
    return save_settings_row(db_.store(), input, now()).has_value();
  }

  // A column of a row by id, as stored.
  std::string cell(const char* table, const char* column, const std::string& id) { return db_.cell(table, column, id); }
  // The one line (or payment) of an order: its id.
  std::string first_of(const char* table, const std::string& order_id) {
    return db_.text(std::string("SELECT id FROM ") + table + " WHERE order_id = '" + order_id + "' ORDER BY id");
  }

  // With a keystore key: the receiver's password is stored sealed.
  static database::KeystoreKey document_key() {
    // Static, and so free of the fixture's members: it is called while db_ is still being
    // initialised. The fixed fill keeps the key the same for each test.
    database::KeystoreKey key{};
    key.fill(0x5a);
    return key;
  }

  // Initialised before tz_, so the store is set up under the process's own time zone; the
  // constructor body and the tests run under the one set below.
  repositories::testing::OrderStation db_{document_key()};
  station::ActiveOrders active_;
  // The zone is UTC+5 with no daylight change in the years used, so expected local times can be
  // written with a fixed +05:00. ScopedEnv puts the earlier value back when the fixture ends.
  const dorvant::testing::ScopedEnv tz_{"TZ", "Asia/Tashkent"};
};

// The checksum a receiver computes from the document's view, written out by hand.
std::string expected_checksum(const std::string& canonical) { return "r1:sha256:" + types::sha256_hex(canonical); }

// The document number is the first eight characters of the order id in capitals: "3f2a9c1e-77d0"
// gives "3F2A9C1E". A shorter id is taken whole. The cast to unsigned char is needed because
// toupper is undefined for negative char values.
std::string upper_prefix(const std::string& id) {
  std::string out = id.substr(0, 8);
  for (auto& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return out;
}

// One round for each shop kind, on the same two waters, so that the differences between the
// documents come from the order type alone. The fuel kinds need a pour and have their own test.
TEST_F(DocumentTill, EveryKindOfOrderGivesItsTypeDirectionAndPayments) {
  // Direction is 1 where goods come in (return, receipt) and -1 where they go out. The `paid` flag
  // says whether the document lists payments: true for the sale and the return, false for the
  // three stock orders.
  struct KindCase {
    OrderType type;
    const char* code;
    std::int32_t direction;
    bool paid;  // payments listed
  } cases[] = {
      {OrderType::Sale, "sale", -1, true},
      {OrderType::Returns, "return", 1, true},
      {OrderType::Income, "goods_receipt", 1, false},
      {OrderType::Outcome, "goods_issue", -1, false},
      {OrderType::WriteOff, "write_off", -1, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.code);
    const auto id = shop_order(c.type, "2");
    // The sum is 2 x 5 = 10 plus 12 % tax, 11.20. Stock orders are closed with the same payment,
    // and the row added next makes sure that there is one to be left out of their documents.
    close(id, {{PaymentType::Cash, "11.20"}});
    // A payment row on a stock order stays out of its document.
    if (!c.paid) rows::payment("stray-" + id, id).summ("1").stamped("x").insert(db_.store());
    const auto d = build(id);
    EXPECT_EQ(d.type, c.code);
    EXPECT_EQ(d.direction, c.direction);
    EXPECT_EQ(d.number, upper_prefix(id));
    EXPECT_EQ(d.currency, "UZS");
    EXPECT_EQ(d.created_by, (records::Ref{"u-cash", "Иванова А."}));
    EXPECT_EQ(d.posted_by, (records::Ref{"u-cash", "Иванова А."}));
    // A fatal check, since the lines after it read through the optional shift.
    ASSERT_TRUE(d.shift);
    EXPECT_EQ(d.shift->id, "s-now");
    // The closed s-old is number 1, so the open shift is number 2.
    EXPECT_EQ(d.shift->number, 2);
    EXPECT_EQ(d.shift->opened_at, "2020-01-03T05:00:00+05:00");
    // The posting time is read back from the order's d_move column, because close() takes its own
    // instant, which the test can't know beforehand. The document must show that instant in local
    // time.
    const auto moved = types::parse_rfc3339(cell("orders", "d_move", id));
    ASSERT_TRUE(moved);
    EXPECT_EQ(d.posted_at, types::local_rfc3339(*moved));
    EXPECT_TRUE(d.posted_at.ends_with("+05:00")) << d.posted_at;
    EXPECT_FALSE(d.base_document);
    ASSERT_EQ(d.items.size(), 1u);
    // The quantity is a plain 2 for the outgoing kinds as well: the sign of the movement is in
    // `direction` and not in the line.
    EXPECT_EQ(d.items[0].quantity, 2.0);
    EXPECT_EQ(d.payments.size(), c.paid ? 1u : 0u);
    // rfind with start position 0 matches at the very beginning or not at all, so this tests the
    // prefix. The digest itself is compared in the sale and fuel tests.
    EXPECT_EQ(d.checksum.rfind("r1:sha256:", 0), 0u);
  }
}

// Works through 2 x 5 = 10 with 12 % on top: tax 1.20, amount 11.20. The members are checked first
// and the checksum last, so a failure there with the members right points to the canonical text.
TEST_F(DocumentTill, ShopSaleMemberByMemberAndItsChecksum) {
  const auto id = shop_order(OrderType::Sale, "2");
  // The quotes inside the comment must be escaped in the JSON text that is hashed, while the
  // document member keeps them plain. It is set before closing, so the finished order carries it.
  db_.exec("UPDATE orders SET comment = 'без \"сдачи\"' WHERE id = '" + id + "'");
  // Split in two, 10 + 1.20 = 11.20, to have more than one payment whose order in the checksum
  // matters.
  close(id, {{PaymentType::Cash, "10"}, {PaymentType::CashlessCard, "1.20"}});
  const auto d = build(id);

  EXPECT_EQ(d.amount, 11.2);
  EXPECT_EQ(d.tax, 1.2);
  EXPECT_EQ(d.discount, 0.0);
  EXPECT_EQ(d.comment, "без \"сдачи\"");
  EXPECT_FALSE(d.counterparty);
  EXPECT_FALSE(d.received_at);
  ASSERT_EQ(d.items.size(), 1u);
  const auto& line = d.items[0];
  EXPECT_EQ(line.line, 1u);
  // The price stays net of tax at 5, while the line amount of 11.20 includes it; price times
  // quantity therefore gives 10 and not the amount.
  EXPECT_EQ(line.price, 5.0);
  EXPECT_EQ(line.amount, 11.2);
  EXPECT_EQ(line.tax, 1.2);
  EXPECT_EQ(line.tax_rate, 12.0);
  EXPECT_FALSE(line.tank);
  EXPECT_FALSE(line.fueling);
  ASSERT_TRUE(line.product);
  EXPECT_EQ(line.product->type, "goods");
  EXPECT_EQ(line.product->barcode, "bc-p-water");
  EXPECT_EQ(line.product->unit, (records::DocUnit{"u1", "Штука", "шт"}));

  ASSERT_EQ(d.payments.size(), 2u);
  std::vector<std::string> kinds;
  // Type, displayed name and transaction id are joined into one text and sorted, because the
  // payments' place in the document is not known here in advance.
  for (const auto& p : d.payments) kinds.push_back(p.type + "/" + p.type_name + "/" + p.transaction_id);
  std::sort(kinds.begin(), kinds.end());
  EXPECT_EQ(kinds, (std::vector<std::string>{"bank_card/Банковская карта/tx-1.20", "cash/Наличные/tx-10"}));

  // The receiver's view: money and quantities as fixed texts, lines and payments by id, the
  // posting time in UTC.
  std::vector<std::pair<std::string, std::string>> pays;
  // Each payment becomes a pair of id and JSON text. The amount's text is chosen by comparing with
  // 10, which a double holds exactly; the other payment is then the one of 1.20.
  for (const auto& p : d.payments)
    pays.emplace_back(p.id, R"({"amount":")" + std::string(p.amount == 10 ? "10.00" : "1.20") +
                                R"(","card":null,"id":")" + p.id + R"(","transaction_id":")" + p.transaction_id +
                                R"(","type":")" + p.type + R"(","voucher_number":""})");
  // Pairs compare by their first member, so the texts end up in the order of the payment ids, as
  // the canonical form wants them.
  std::sort(pays.begin(), pays.end());
  const auto moved = *types::parse_rfc3339(cell("orders", "d_move", id));
  // The form to keep is strict: no spaces, keys in alphabetical order at each level, money with
  // two decimals, quantity with three, and null written out for an absent reference. References
  // appear as bare ids, without names. In these raw strings the backslash before a quote is a real
  // character, the JSON escape of the comment's quotes.
  const std::string canonical =
      R"({"amount":"11.20","base_document":null,"comment":"без \"сдачи\"","contract":null,"counterparty":null,)"
      R"("discount":"0.00","id":")" +
      id + R"(","items":[{"amount":"11.20","discount":"0.00","id":")" + line.id +
      R"(","price":"5.00","product":"p-water","quantity":"2.000","tank":null}],"number":")" + upper_prefix(id) +
      R"(","payments":[)" + pays[0].second + "," + pays[1].second + R"(],"posted_at":")" + types::rfc3339_utc(moved) +
      R"(","shift":"s-now","tax":"1.20","type":"sale","vehicle":null})";
  // A hash comparison shows that the texts differ but not where, so a change to the canonical form
  // has to be made in the hand-written text here and in the fuel test too.
  EXPECT_EQ(d.checksum, expected_checksum(canonical));
}

// Runs the same pour of 10.5 litres twice, as a plain sale and under the contract. The type, the
// payment and the fleet references change between the rounds; quantity, price and tank must not.
TEST_F(DocumentTill, FuelAndContractFuelSalesCarryThePourAndTheFleetReferences) {
  struct PourCase {
    bool contract;
    const char* code;
    PaymentType pay;
  } cases[] = {{false, "fuel_sale", PaymentType::Cash}, {true, "contract_fuel_sale", PaymentType::CashlessFuel}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.code);
    const auto id = fuel_order("10.5", c.contract);
    // The payment equals the poured amount, 10.5 x 12000 = 126000. The contract pour is settled
    // with CashlessFuel instead of cash.
    close(id, {{c.pay, "126000"}});
    const auto d = build(id);
    EXPECT_EQ(d.type, c.code);
    EXPECT_EQ(d.direction, -1);
    EXPECT_EQ(d.amount, 126000.0);
    // The fuel was set up without a tax, which gives a tax amount of 0 but no tax rate on the line
    // further down: absent, and not 0 %.
    EXPECT_EQ(d.tax, 0.0);
    ASSERT_EQ(d.items.size(), 1u);
    const auto& line = d.items[0];
    // The line follows the pour (10.5) and not the preset (20), which appears just in the fueling
    // part.
    EXPECT_EQ(line.quantity, 10.5);
    EXPECT_EQ(line.price, 12000.0);
    EXPECT_EQ(line.amount, 126000.0);
    EXPECT_FALSE(line.tax_rate);
    EXPECT_EQ(line.tank, (records::Ref{"t1", "Резервуар 1"}));
    ASSERT_TRUE(line.product);
    EXPECT_EQ(line.product->type, "fuel_liquid");
    ASSERT_TRUE(line.fueling);
    EXPECT_EQ(line.fueling->dispenser, (records::Ref{"d1", "ТРК 1"}));
    EXPECT_EQ(line.fueling->nozzle.id, "n1");
    // The nozzle's number, 2, and not its address, 3.
    EXPECT_EQ(line.fueling->nozzle.number, 2);
    EXPECT_EQ(line.fueling->volume, 10.5);
    EXPECT_EQ(line.fueling->amount, 126000.0);
    EXPECT_EQ(line.fueling->preset_volume, 20.0);
    EXPECT_EQ(line.fueling->preset_type, "volume");
    EXPECT_TRUE(line.fueling->finished_at);
    ASSERT_EQ(d.payments.size(), 1u);
    EXPECT_EQ(d.payments[0].amount, 126000.0);
    if (c.contract) {
      // These repeat the values put in by the fixture: the client with its tax code, the contract
      // with both of its names, and the car with its plate.
      EXPECT_EQ(d.counterparty, (records::Counterparty{"c1", "ООО Флот", "301234567", "legal_entity", ""}));
      EXPECT_EQ(d.contract, (records::ContractRef{"K", "Договор поставки", "К-15"}));
      EXPECT_EQ(d.vehicle, (records::Vehicle{"car-1", "01A123BC"}));
    } else {
      EXPECT_FALSE(d.counterparty);
      EXPECT_FALSE(d.contract);
      EXPECT_FALSE(d.vehicle);
    }
    // The line's tank enters the checksum.
    const auto moved = *types::parse_rfc3339(cell("orders", "d_move", id));
    // Same rules as for the shop sale, with the tank filled in. Between the rounds the contract,
    // counterparty, payment type, document type and vehicle change, and a plain sale has null for
    // the three references. The payment is not sorted, as there is one.
    const std::string canonical =
        R"({"amount":"126000.00","base_document":null,"comment":"",)" +
        std::string(c.contract ? R"("contract":"K","counterparty":"c1",)" : R"("contract":null,"counterparty":null,)") +
        R"("discount":"0.00","id":")" + id + R"(","items":[{"amount":"126000.00","discount":"0.00","id":")" + line.id +
        R"(","price":"12000.00","product":"p-fuel","quantity":"10.500","tank":"t1"}],"number":")" + upper_prefix(id) +
        R"(","payments":[{"amount":"126000.00","card":null,"id":")" + d.payments[0].id +
        R"(","transaction_id":"tx-126000","type":")" + d.payments[0].type + R"(","voucher_number":""}],"posted_at":")" +
        types::rfc3339_utc(moved) + R"(","shift":"s-now","tax":"0.00","type":")" + c.code + R"(","vehicle":)" +
        (c.contract ? R"("car-1")" : "null") + "}";
    EXPECT_EQ(d.checksum, expected_checksum(canonical));
  }
}

// Shows that rounding happens on the total and not on the parts. The order is not closed first:
// the document is built from an open one, whose stored values are then set by hand.
TEST_F(DocumentTill, DiscountsAreSummedExactlyAndRoundedOnce) {
  const auto id = shop_order(OrderType::Sale, "1");
  // A second line, then exact discounts of 0.004 on both: the sum 0.008 rounds to 0.01, while
  // each line's own discount shows 0.
  IncomeContext admin{{records::RoleType::Administrator}, "u-cash", {}};
  // Bread comes without a tax rate and serves just as a second line that can carry a discount.
  db_.put_product("p-bread", "Bread", "Product", "3");
  ASSERT_TRUE(add_item_to_order(edit(), records::AddProductDTO{id, "p-bread", dec("1"), std::nullopt}, admin));
  // Values with three decimals are written straight into the rows, so that they reach the document
  // builder unrounded.
  db_.exec("UPDATE order_items SET discount = '0.004' WHERE order_id = '" + id + "'");
  // 10.005 lies exactly between two cents and must go up to 10.01. Rounding halves to the even
  // digit would give 10.00.
  db_.exec("UPDATE orders SET summ = '10.005' WHERE id = '" + id + "'");
  const auto d = build(id);
  // 0.004 + 0.004 = 0.008, which rounds to 0.01. Rounding each line first would add 0.00 and 0.00
  // and lose the discount.
  EXPECT_EQ(d.discount, 0.01);
  EXPECT_EQ(d.amount, 10.01);
  ASSERT_EQ(d.items.size(), 2u);
  EXPECT_EQ(d.items[0].discount, 0.0);
  EXPECT_EQ(d.items[1].line, 2u);
}

// The same order is built twice, alive and then deleted, with one payment that was removed
// beforehand. What changes between the builds is the deletion mark of the order alone.
TEST_F(DocumentTill, DeletedOrdersKeepTheirDeletedRowsAndLiveOnesDropThem) {
  const auto id = shop_order(OrderType::Sale, "2");
  close(id, {{PaymentType::Cash, "11.20"}});
  rows::payment("zz-gone", id).summ("5").stamped("x").deleted("x").insert(db_.store());
  // While the order is live, the removed payment of 5 is left out and the 11.20 remains.
  EXPECT_EQ(build(id).payments.size(), 1u);
  // Marked by SQL on the order row alone, so the line and the payments keep the state they had.
  db_.exec("UPDATE orders SET deleted_at = '2026-01-01T00:00:00+00:00' WHERE id = '" + id + "'");
  const auto d = build(id);
  // For a deleted order the row filter is dropped, so both payments are listed. The line, which
  // was not marked, is still there once.
  EXPECT_EQ(d.payments.size(), 2u);
  EXPECT_EQ(d.items.size(), 1u);

  // An unknown id must come back as an error, not as an empty document. The text compared is the
  // error's key.
  const auto missing = build_order_document(db_.store(), "no-such-order");
  ASSERT_FALSE(missing);
  EXPECT_EQ(types::fmt_app_error(missing.error()), "dispenser_error.order_not_found");
}

TEST_F(DocumentTill, ClosingASaleQueuesItsDocumentOnceWithTheBuiltChecksum) {
  // Nothing has to answer at this address: the test reads the queue and the document table and
  // does no sending. Write-offs are left out of the enabled types on purpose.
  ASSERT_TRUE(switch_integration_on("http://127.0.0.1:9", {"sale", "return"}));

  const auto sale = shop_order(OrderType::Sale, "2");
  const auto write_off = shop_order(OrderType::WriteOff, "1");
  close(sale, {{PaymentType::Cash, "11.20"}});
  close(write_off, {});
  // The hook has to succeed for the write-off as well: a type that isn't enabled is passed over
  // and is no error.
  for (const auto& id : {sale, write_off}) ASSERT_TRUE(on_posted(db_.store(), id, now()));
  // The same hook again (a repeated close notice) does not queue a second event.
  ASSERT_TRUE(on_posted(db_.store(), sale, now()));

  // The outbox is read whole, so this one comparison shows three things: the sale is queued, the
  // repeated hook added nothing and the write-off is absent.
  EXPECT_EQ(db_.column("SELECT document_id || ':' || event || ':' || status FROM integration_outbox"),
            (std::vector<std::string>{sale + ":document.posted:pending"}));
  // The checksum kept at queueing must equal that of a document built afresh, since an unchanged
  // order would otherwise look changed.
  EXPECT_EQ(db_.text("SELECT checksum FROM integration_documents WHERE document_id = '" + sale + "'"),
            build(sale).checksum);
  // A type that isn't enabled leaves no trace in the document table either, not just none in the
  // outbox.
  EXPECT_EQ(db_.number("SELECT COUNT(*) FROM integration_documents WHERE document_id = '" + write_off + "'"), 0);
}

// The settings tab says that the documents posted since the start are sent: a save with the
// integration on queues the ones closed before it (while it was off) from the start on, once.
TEST_F(DocumentTill, SavingTheSettingsQueuesTheDocumentsClosedSinceTheStartWhileTheIntegrationWasOff) {
  // One sale for each side of the start date. Both are closed now, and the first is then moved
  // into the past.
  const auto before = shop_order(OrderType::Sale, "1");
  const auto since = shop_order(OrderType::Sale, "2");
  close(before, {{PaymentType::Cash, "5.60"}});
  close(since, {{PaymentType::Cash, "11.20"}});
  // Changing d_move is enough to put the sale before the start: the posting time decides, not when
  // the order was made.
  db_.exec("UPDATE orders SET d_move = '2020-01-01T08:00:00+00:00' WHERE id = '" + before + "'");
  // Closed while the integration was off: nothing is queued yet.
  ASSERT_TRUE(on_posted(db_.store(), since, now()));
  ASSERT_EQ(db_.number("SELECT COUNT(*) FROM integration_outbox"), 0);

  // This test saves through save_integration_settings, the full use case, and gives it a receiver
  // with a real address, unlike the tests that write the settings row directly.
  fakes::IntegrationReceiver receiver;
  records::SaveIntegrationSettingsDTO dto;
  dto.enabled = true;
  dto.base_url = receiver.base_url();
  dto.username = "acc";
  dto.password = records::SecretText{"pw"};
  dto.doc_types = {"sale"};
  // The start is today's local date, so the sale just closed lies on or after it and the one from
  // 2020 before it.
  dto.start_date = types::local_date(now());
  const types::SystemClock clock;
  // The save does the catching up by itself: on_posted is not called again, yet the sale closed
  // while the integration was off must be in the queue.
  ASSERT_TRUE(save_integration_settings(db_.store(), dto, clock));
  EXPECT_EQ(db_.column("SELECT document_id || ':' || event || ':' || status FROM integration_outbox"),
            (std::vector<std::string>{since + ":document.posted:pending"}));
  // Saved again: the document is not queued a second time.
  ASSERT_TRUE(save_integration_settings(db_.store(), dto, clock));
  // The count is over the whole outbox, so it also shows that the older sale has not slipped in.
  EXPECT_EQ(db_.number("SELECT COUNT(*) FROM integration_outbox"), 1);
  // With the start moved back before the older sale, that one is queued too.
  dto.start_date = types::CalendarDate::from_days_since_epoch(types::local_date(now()).days_since_epoch() - 5000);
  ASSERT_TRUE(save_integration_settings(db_.store(), dto, clock));
  EXPECT_EQ(db_.number("SELECT COUNT(*) FROM integration_outbox WHERE document_id = '" + before + "'"), 1);
}

// Three sales are put into the three possible relations to the receiver, plus one document it
// alone holds. One run over today then has to sort them and queue again what differs.
TEST_F(DocumentTill, ReconciliationSortsEachDocumentOfTheDayAndFixModeQueuesTheDifferences) {
  fakes::IntegrationReceiver receiver;
  ASSERT_TRUE(switch_integration_on(receiver.base_url(), {"sale"}));

  // What the receiver has of a sale: the same checksum, a different one, or no document.
  enum class Held { Same, OtherChecksum, No };
  struct ReconcileCase {
    const char* name;
    Held held;
    const char* outcome;  // the list of the summary it lands in, or "matched"
  } cases[] = {{"delivered as is", Held::Same, "matched"},
               {"changed since", Held::OtherChecksum, "mismatch"},
               {"never delivered", Held::No, "missing"}};
  std::map<std::string, std::string> expected;  // document id -> outcome
  for (const auto& c : cases) {
    const auto id = shop_order(OrderType::Sale, "1");
    close(id, {{PaymentType::Cash, "5.60"}});
    // Registers the sale as posted and queues it, so the reconciliation meets documents that the
    // till believes it has handed over.
    ASSERT_TRUE(on_posted(db_.store(), id, now()));
    const auto posted = types::rfc3339_utc(*types::parse_rfc3339(cell("orders", "d_move", id)));
    // The receiver is given the posting time in UTC along with the checksum, as it needs the time
    // to place a document within the period asked about.
    if (c.held == Held::Same) receiver.hold_document(id, build(id).checksum, posted);
    if (c.held == Held::OtherChecksum) receiver.hold_document(id, "r1:sha256:00", posted);
    expected[id] = c.outcome;
  }
  // A document the receiver holds for the day that this till never made.
  const auto stranger_time =
      types::rfc3339_utc(*types::parse_rfc3339(cell("orders", "d_move", expected.begin()->first)));
  receiver.hold_document("stranger", "r1:sha256:11", stranger_time);
  // The events queued by on_posted are marked as sent, so that the pending rows found afterwards
  // are those the reconciliation added.
  db_.exec("UPDATE integration_outbox SET status = 'sent'");

  const types::SystemClock clock;
  const SenderEnv env{clock, std::chrono::seconds(30), nullptr};
  const auto today = types::local_date(now());
  std::vector<PeriodProgress> reports;
  // First and last day are the same, so a single day is compared. With `fix` set, differences are
  // queued and not just reported.
  const auto summary = reconcile_period(db_.store(), env, today, today, {.fix = true},
                                        [&](const PeriodProgress& p) { reports.push_back(p); });
  ASSERT_TRUE(summary) << types::fmt_app_error(summary.error());
  std::map<std::string, std::string> got;
  // Matched documents are counted but not listed, so an id in neither list is taken as matched
  // here. The count checked below makes sure that this holds for exactly one.
  for (const auto& [id, outcome] : expected) {
    const auto in = [&](const std::vector<std::string>& list) {
      return std::find(list.begin(), list.end(), id) != list.end();
    };
    got[id] = in(summary->missing) ? "missing" : in(summary->mismatch) ? "mismatch" : "matched";
  }
  EXPECT_EQ(got, expected);
  EXPECT_EQ(summary->matched, 1u);
  // The stranger is in both lists: it is extra at the receiver, and the till has no order by that
  // id.
  EXPECT_EQ(summary->extra, std::vector<std::string>{"stranger"});
  EXPECT_EQ(summary->unknown_extra, std::vector<std::string>{"stranger"});
  EXPECT_FALSE(summary->unsupported);
  // The missing and the changed document are queued again; the matched one and the stranger not.
  EXPECT_EQ(summary->enqueued, 2u);
  // Sorted by id to compare with `differing`, which follows the key order of the map.
  std::vector<std::string> queued = db_.column(
      "SELECT document_id FROM integration_outbox WHERE status = 'pending' AND event = 'document.posted' "
      "ORDER BY document_id");
  std::vector<std::string> differing;
  for (const auto& [id, outcome] : expected)
    if (outcome != "matched") differing.push_back(id);
  EXPECT_EQ(queued, differing);
  // Two reports come for a single day, and the last one has the day counted as done with its final
  // figures.
  ASSERT_EQ(reports.size(), 2u);
  EXPECT_EQ(reports.back().done, 1u);
  EXPECT_EQ(reports.back().matched, 1u);
  EXPECT_EQ(reports.back().extra, 1u);
}

// Checks which sales count as part of a day when the day isn't 24 hours long. The bounds are local
// midnights, so adding 24 hours to the start would miss by an hour on the two change days.
TEST_F(DocumentTill, ReconciledDaysFollowTheLocalCalendarAcrossDaylightChanges) {
  fakes::IntegrationReceiver receiver;
  ASSERT_TRUE(switch_integration_on(receiver.base_url(), {"sale"}));

  // The instants sit on the edges. For Tashkent, 19:00:00Z on 30 April is local midnight and
  // belongs to 1 May, while a second earlier does not; 19:00:00Z on 1 May already belongs to the
  // next day. In the October case 00:30Z and 01:30Z both read 02:30 local time and must both be
  // counted.
  struct DayCase {
    const char* zone;
    types::CalendarDate day;
    const char* from;  // the period the receiver is asked about
    const char* to;
    std::vector<const char*> inside;   // sales closed at these instants belong to the day
    std::vector<const char*> outside;  // and these to the days around it
  } cases[] = {
      {"Asia/Tashkent",
       {2025, 5, 1},
       "2025-05-01T00:00:00+05:00",
       "2025-05-02T00:00:00+05:00",
       {"2025-04-30T19:00:00Z", "2025-05-01T18:59:59Z"},
       {"2025-04-30T18:59:59Z", "2025-05-01T19:00:00Z"}},
      // Clocks go forward at 02:00: a day of 23 hours.
      {"Europe/Berlin",
       {2025, 3, 30},
       "2025-03-30T00:00:00+01:00",
       "2025-03-31T00:00:00+02:00",
       {"2025-03-29T23:00:00Z", "2025-03-30T01:30:00Z", "2025-03-30T21:59:59Z"},
       {"2025-03-29T22:59:59Z", "2025-03-30T22:00:00Z"}},
      // Clocks go back at 03:00: a day of 25 hours.
      {"Europe/Berlin",
       {2025, 10, 26},
       "2025-10-26T00:00:00+02:00",
       "2025-10-27T00:00:00+01:00",
       {"2025-10-25T22:00:00Z", "2025-10-26T00:30:00Z", "2025-10-26T01:30:00Z", "2025-10-26T22:59:59Z"},
       {"2025-10-25T21:59:59Z", "2025-10-26T23:00:00Z"}},
  };
  const types::SystemClock clock;
  const SenderEnv env{clock, std::chrono::seconds(30), nullptr};
  // Counts on through the cases, because the orders of earlier cases stay in the store and their
  // ids must not repeat.
  int made = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.zone) + " " + c.from);
    // Replaces the fixture's zone for one round and restores it at the end of the round.
    const dorvant::testing::ScopedEnv zone("TZ", c.zone);
    // Clears what earlier rounds recorded about documents, but not the orders, which lie on other
    // days.
    db_.exec("DELETE FROM integration_documents; DELETE FROM integration_outbox");
    std::vector<std::string> expected;
    for (const auto* group : {&c.inside, &c.outside}) {
      for (const char* at : *group) {
        const std::string id = "day-" + std::to_string(++made);
        // Inserted as a row instead of being sold and closed, since the posting instant has to be
        // exact to the second.
        rows::order(id).created_on(at).moved(at).summ("5").device(device()).stamped("x").insert(db_.store());
        if (group == &c.inside) expected.push_back(id);
      }
    }
    // The receiver keeps the requests of earlier rounds; this mark separates them from those of
    // the current one.
    const auto before = receiver.requests().size();
    const auto summary = reconcile_period(db_.store(), env, c.day, c.day, {}, {});
    ASSERT_TRUE(summary) << types::fmt_app_error(summary.error());
    const auto requests = receiver.requests();
    std::vector<types::Json> asked;
    for (std::size_t i = before; i < requests.size(); ++i)
      if (requests[i].path == "/v1/reconcile") asked.push_back(*types::parse_json(requests[i].body));
    // One day means one question to the receiver. The check is fatal because the lines after it
    // read the first element.
    ASSERT_EQ(asked.size(), 1u);
    // The period runs from midnight to the next midnight, each with the offset in force at that
    // moment. On 30 March that is +01:00 to +02:00, or 23:00Z to 22:00Z, 23 hours.
    EXPECT_EQ(*asked[0].find("period")->find("from")->as_string(), c.from);
    EXPECT_EQ(*asked[0].find("period")->find("to")->as_string(), c.to);
    std::vector<std::string> listed;
    for (const auto& doc : *asked[0].find("documents")->as_array()) listed.push_back(*doc.find("id")->as_string());
    // Both sides are sorted as text, where "day-10" comes before "day-2"; the comparison is about
    // membership and not about order.
    std::sort(listed.begin(), listed.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(listed, expected);
    // Sales without lines stand as void documents, which a receiver that never took them holds
    // in the same state.
    EXPECT_EQ(summary->matched, expected.size());
  }
}

// A user shared through the central server carries the device id of the till that made him, and a
// shift takes the opening user's. Before, a shift opened here by such a user was that other till's
// to the accounting receiver: its totals counted the other till's sales in its hours and none of
// this till's, its number was the other till's count, and this till's documents named no shift.
TEST_F(DocumentTill, AShiftOpenedHereByAUserOfAnotherTillCoversThisTillsOrders) {
  // A paired till stamps its rows with its paired device id.
  const auto stamp = db_.text("SELECT device_id FROM device_config");
  ASSERT_NE(stamp, "<null>");
  // Moves the two earlier shifts to this till's stamp as well, since they have to be counted for
  // the new shift to be number 3.
  db_.exec("UPDATE shifts SET device_id = '" + stamp + "'");
  // Closes the fixture's shift directly in the table, so that the next one can be opened.
  db_.exec("UPDATE shifts SET d_close = '2020-01-04T00:00:00+00:00' WHERE id = 's-now'");
  records::UserEntity cashier;
  cashier.id = "u-cash";
  cashier.username = "cash";
  // The user's device differs from the till's: this is the condition under test, as the shift must
  // not be counted as belonging to "till-1".
  cashier.device_id = "till-1";
  const auto shift = open_shift(ShiftScope{db_.handle(), cashier, now(), {}}, {});
  ASSERT_TRUE(shift) << types::fmt_app_error(shift.error());
  const auto theirs = shop_order(OrderType::Sale, "1");
  close(theirs, {{PaymentType::Cash, "5.60"}});
  // The restamping comes after the close, so the sale lies within the shift's hours and differs
  // from ours by its device alone.
  db_.exec("UPDATE orders SET device_id = 'till-1' WHERE id = '" + theirs + "'");  // as the server brought it
  const auto ours = shop_order(OrderType::Sale, "2");
  close(ours, {{PaymentType::Cash, "11.20"}});
  db_.exec("UPDATE orders SET device_id = '" + stamp + "' WHERE id = '" + ours + "'");
  // Closed a minute after the current time, so that both sales fall before the end of the shift.
  ASSERT_TRUE(close_shift(ShiftScope{db_.handle(), cashier, now() + std::chrono::minutes(1), {}}, shift->id, {}, {}));

  const auto payload = build_shift_payload(db_.store(), *shift->id, true);
  ASSERT_TRUE(payload) << types::fmt_app_error(payload.error());
  EXPECT_EQ(types::write_json(*payload->find("totals")->find("documents")), "1");
  // The amount tells whose sale was counted. One document would also be the result if the other
  // till's sale of 5.60 were taken instead of ours; both together would give 16.8.
  EXPECT_EQ(types::write_json(*payload->find("totals")->find("amount")), "11.2");
  EXPECT_EQ(types::write_json(*payload->find("number")), "3") << "after s-old and s-now of this till";
  const auto document = build(ours);
  ASSERT_TRUE(document.shift);
  EXPECT_EQ(document.shift->id, *shift->id);
  EXPECT_EQ(document.shift->number, 3);
}

// Follows tank readings from the shift's opening and closing into the outbox: how a reading finds
// its tank, how its values are rounded, which reading is dropped, and how a repeated event
// replaces a waiting one.
TEST_F(DocumentTill, ShiftEventsCarryTheTankMeasurementsOfTheirSnapshots) {
  ASSERT_TRUE(switch_integration_on("http://127.0.0.1:9", {"sale"}));
  db_.exec("UPDATE shifts SET d_close = '2020-01-04T00:00:00+00:00' WHERE id = 's-now'");
  // A reading's number is matched with the tank's address, so t1 gets address 3 to be found by
  // reading 3.
  db_.exec("UPDATE tanks SET address = 3, device_id = '" + device() + "' WHERE id = 't1'");
  // Two tanks on the same address make reading 4 ambiguous.
  for (const char* id : {"t-a", "t-b"})
    rows::tank(id, "p-fuel")
        .name(id == std::string("t-a") ? "A" : "B")
        .address(4)
        .volume_max("1")
        .device(device())
        .stamped("x")
        .insert(db_.store());

  const auto reading = [](std::int32_t number, const char* gas, double volume) {
    records::ShiftData tank;
    tank.number = number;
    tank.gas = gas;
    tank.volume_current = volume;
    return tank;
  };
  // Each value has more digits than the event keeps: 1234.5678 becomes 1234.568 and 0.84567
  // becomes 0.8457. The value 2.0625 is exact in binary, a true half at the third decimal, and
  // must go away from zero on both sides: 2.063 and -2.063.
  auto measured = reading(3, "АИ-92", 1234.5678);
  measured.density = 0.84567;
  measured.level_current = 2.0625;
  measured.temperature = -2.0625;
  // With a volume of 0 and just a water volume, this reading gives no measurement: number 6 is
  // missing from the rows expected below.
  auto only_water_volume = reading(6, "ДТ", 0);
  only_water_volume.volume_water = 7;
  const std::vector<records::ShiftData> open_data{measured, reading(4, "АИ-95", 10), reading(200, "ДТ", 20),
                                                  only_water_volume};

  records::UserEntity cashier;
  cashier.id = "u-cash";
  cashier.full_name = "Иванова А.";
  cashier.username = "cash";
  cashier.device_id = device();
  // Used for the opening and again for the close, so both are done by the same cashier.
  const ShiftScope scope{db_.handle(), cashier, now(), {}};
  const auto shift = open_shift(scope, open_data);
  ASSERT_TRUE(shift) << types::fmt_app_error(shift.error());
  const std::string id = *shift->id;
  // Opening the shift has already queued its events, so this call is the repeat that leaves three
  // superseded measurements behind. The flag `false` stands for the opening, `true` for the close.
  ASSERT_TRUE(emit_integration_shift_event(db_.store(), id, false, now()));

  // A measurement's id is built from the shift, the phase and the reading's number, as in
  // "<shift>:open:3". With no single matching tank, the tank id becomes "number:" plus the number,
  // the name is the reading's fuel name, and the product is null.
  struct MeasurementCase {
    std::string document;
    const char* tank_id;
    const char* tank_name;
    bool product;
    double volume;
  } cases[] = {{id + ":open:3", "t1", "Резервуар 1", true, 1234.568},
               {id + ":open:4", "number:4", "АИ-95", false, 10},  // two tanks at the address: none matches
               {id + ":open:200", "number:200", "ДТ", false, 20}};
  std::vector<std::string> rows{id + ":shift.opened"};
  for (const auto& c : cases) rows.push_back(c.document + ":tank.measured");
  // Rows come in queue order: the shift event first, then the measurements in the order of the
  // readings.
  EXPECT_EQ(
      db_.column("SELECT document_id || ':' || event FROM integration_outbox WHERE status <> 'superseded' ORDER BY id"),
      rows);
  // The measuring time is the shift's opening time from the table, in local form, the same for the
  // three readings.
  const auto opened = types::local_rfc3339(*types::parse_rfc3339(cell("shifts", "d_open", id)));
  for (const auto& c : cases) {
    SCOPED_TRACE(c.document);
    const auto payload = types::parse_json(db_.text(
        "SELECT payload FROM integration_outbox WHERE status <> 'superseded' AND document_id = '" + c.document + "'"));
    ASSERT_TRUE(payload);
    const auto& m = *payload->find("measurement");
    EXPECT_EQ(*m.find("id")->as_string(), c.document);
    EXPECT_EQ(*m.find("tank")->find("id")->as_string(), c.tank_id);
    EXPECT_EQ(*m.find("tank")->find("name")->as_string(), c.tank_name);
    EXPECT_EQ(m.find("product")->is_null(), !c.product);
    // A missing or non-numeric member turns into -1, which none of the expected values equals, so
    // it fails the comparison instead of stopping the test.
    EXPECT_EQ(m.find("volume")->as_f64().value_or(-1), c.volume);
    EXPECT_EQ(*m.find("measured_at")->as_string(), opened);
    EXPECT_EQ(*m.find("source")->as_string(), "manual");
  }
  // Kept in a named variable because `m` below refers into it.
  const auto first = *types::parse_json(db_.text(
      "SELECT payload FROM integration_outbox WHERE status <> 'superseded' AND document_id = '" + id + ":open:3'"));
  const auto& m = *first.find("measurement");
  EXPECT_EQ(m.find("density")->as_f64().value_or(-1), 0.8457);
  EXPECT_EQ(m.find("level_mm")->as_f64().value_or(-1), 2.063);
  EXPECT_EQ(m.find("temperature")->as_f64().value_or(-1), -2.063);
  EXPECT_EQ(m.find("water_mm")->as_f64().value_or(-1), 0.0);
  EXPECT_EQ(types::write_json(*m.find("product")), R"({"id":"p-fuel","name":"AI-92"})");

  // Queued again while pending, a measurement is a renewal: a row of its own, later in the queue,
  // and the waiting one superseded.
  EXPECT_EQ(db_.number("SELECT COUNT(*) FROM integration_outbox WHERE status = 'superseded' AND event = "
                       "'tank.measured' AND document_id LIKE '%:open:%'"),
            3);

  // The close: its own measurements; queued twice while pending, the waiting rows are superseded
  // by the renewal.
  const auto closed = close_shift(scope, id, {reading(3, "АИ-92", 900)}, {});
  ASSERT_TRUE(closed) << types::fmt_app_error(closed.error());
  // Closing has queued the events once, and these two calls repeat them. A single current row for
  // the shift and one for the tank must be left.
  ASSERT_TRUE(emit_integration_shift_event(db_.store(), id, true, now()));
  ASSERT_TRUE(emit_integration_shift_event(db_.store(), id, true, now()));
  // The opening's rows are filtered out, which leaves the close. It has one measurement, as the
  // close was given one reading.
  EXPECT_EQ(db_.column("SELECT document_id || ':' || event FROM integration_outbox WHERE status <> 'superseded' AND "
                       "document_id NOT LIKE '%:open:%' AND event <> 'shift.opened' ORDER BY id"),
            (std::vector<std::string>{id + ":shift.closed", id + ":close:3:tank.measured"}));
  const auto closing = types::parse_json(db_.text(
      "SELECT payload FROM integration_outbox WHERE status <> 'superseded' AND document_id = '" + id + ":close:3'"));
  ASSERT_TRUE(closing);
  EXPECT_EQ(closing->find("measurement")->find("volume")->as_f64().value_or(-1), 900.0);
  // The closing measurement takes its time from d_close, where the opening ones took theirs from
  // d_open.
  EXPECT_EQ(*closing->find("measurement")->find("measured_at")->as_string(),
            types::local_rfc3339(*types::parse_rfc3339(cell("shifts", "d_close", id))));
}

}  // namespace
}  // namespace dorvant::usecases
