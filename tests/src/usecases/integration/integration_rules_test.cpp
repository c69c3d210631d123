// The pure rules of the integration: vocabulary, checksum, sender rules, with the vectors the
// accounting system's side relies on.

#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>

#include "shared/types/decimal_convert.hpp"
#include "shared/types/time_format.hpp"
#include "shared/types/time_parse.hpp"
#include "support/scoped_env.hpp"
#include "usecases/integration/document_checksum.hpp"
#include "usecases/integration/integration_vocabulary.hpp"
#include "usecases/integration/sender_rules.hpp"

namespace dorvant::usecases {
namespace {

using testing::ScopedEnv;

// Runs the integration's pure functions on fixed inputs and compares the results with literal
// answers, with no store or receiver involved. Most tests loop over a small table and print the
// failing input, while the checksum tests copy one sample document, alter the copy and compare
// digests. The time zone is process-wide state, so tests that depend on it set TZ through a scoped
// guard and must keep that guard alive while they format. The helper for instants dereferences the
// parse result unchecked, so pass it only valid RFC 3339 literals.
types::UtcTime rules_instant(std::string_view text) { return *types::parse_rfc3339(text); }

// Snake case lowers each capital and puts an underscore before it unless it opens the text, so
// "Fuel_Gas" gets two underscores and a digit gets none. The map functions match whole texts
// exactly and otherwise fall back to snake case: "Physical " with its trailing space becomes
// "physical ", not "individual".
TEST(IntegrationVocabularyTest, CodesOfStoredTexts) {
  struct TextCase {
    // A function pointer lets one table drive all four mappings, so the same input can be checked
    // against two of them: "NoCache" is "no_cache" as plain snake case but "no_payment" as a
    // fueling type.
    std::string (*map)(std::string_view);
    const char* in;
    const char* out;
  } cases[] = {
      {to_snake_case, "ABC", "a_b_c"},
      {to_snake_case, "Fuel_Gas", "fuel__gas"},
      {to_snake_case, "Tank2A", "tank2_a"},
      {to_snake_case, "ВидОплаты", "вид_оплаты"},
      {to_snake_case, "CashlessIdCard", "cashless_id_card"},
      {to_snake_case, "no capitals", "no capitals"},
      {to_snake_case, "", ""},
      {to_snake_case, "NoCache", "no_cache"},
      {map_fueling_type, "NoCache", "no_payment"},
      {map_fueling_type, "Kalibr", "calibration"},
      {map_fueling_type, "kalibr", "kalibr"},
      {map_fueling_type, "Progon", "test_pour"},
      {map_product_type, "Product", "goods"},
      {map_product_type, "FuelLiquid", "fuel_liquid"},
      {map_product_type, "FuelGaseous", "fuel_gas"},
      {map_client_type, "Physical", "individual"},
      {map_client_type, "Juridical", "legal_entity"},
      {map_client_type, "Physical ", "physical "},
      {map_client_type, " Physical", " _physical"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.map(c.in), c.out) << c.in;

  EXPECT_EQ(document_kind("Income").type, "goods_receipt");
  EXPECT_EQ(document_kind("Income").direction, 1);
  EXPECT_FALSE(document_kind("WriteOff").reads_payments);
  EXPECT_EQ(document_kind("Returns").direction, 1);
  EXPECT_EQ(document_kind("PreOrder").type, "pre_order");
  EXPECT_EQ(document_kind("sale").direction, -1);
  EXPECT_TRUE(document_kind("sale").reads_payments);
  EXPECT_EQ(document_type_code("SaleDispenser"), "fuel_sale");
  // The two lookups accept different words: document_kind knows "sale", while document_type_code
  // answers it with an empty text.
  EXPECT_EQ(document_type_code("sale"), "");

  EXPECT_EQ(payment_kind("CashlessYandex").provider, "yandex");
  EXPECT_EQ(payment_kind("Unknown").type, "other");
  // An unlisted payment text is kept as its own type_name, so the match is case-sensitive:
  // "Unknown" is listed, "unknown" is not.
  EXPECT_EQ(payment_kind("unknown").type_name, "unknown");
  EXPECT_EQ(payment_kind("BankTransfer").type, "bank_transfer");
  EXPECT_EQ(payment_kind("Cash").type_name, "Наличные");
  EXPECT_FALSE(payment_kind("Cash").provider);
}

TEST(IntegrationVocabularyTest, NumbersRoundOnTheExactDecimal) {
  EXPECT_EQ(types::quantity_to_f64(*types::Decimal::parse_plain("12.3455")), 12.346);
  EXPECT_EQ(types::quantity_to_f64(*types::Decimal::parse_plain("2.9995")), 3.0);
  // Comparing with 0.0 would also accept negative zero, hence the separate sign check: a small
  // negative quantity must not come out as -0.
  const double tiny = types::quantity_to_f64(*types::Decimal::parse_plain("-0.0004"));
  EXPECT_EQ(tiny, 0.0);
  EXPECT_FALSE(std::signbit(tiny));
  // The nearest double to 1.005 lies slightly below it and would round to 1.00. Rounding the
  // decimal text keeps the tie exact, and a tie goes up here, where half-even would also give
  // 1.00.
  EXPECT_EQ(types::money_text_to_f64("1.005"), 1.01);
  EXPECT_EQ(types::money_text_to_f64(" 12.345 "), 12.35);
  EXPECT_FALSE(types::money_text_to_f64("abc"));
}

records::Document checksum_example() {
  records::Document d;
  d.id = "doc-1";
  d.number = "15";
  d.type = "sale";
  d.posted_at = "2025-03-01T15:04:05+03:00";
  d.shift = records::ShiftRef{"shift-1", 1, "x"};
  d.amount = 150;
  d.tax = 25;
  records::DocItem second;
  second.id = "item-2";
  second.product = records::DocProduct{"prod-1", "", "", "", std::nullopt, "", ""};
  second.quantity = 2;
  second.price = 50;
  second.amount = 100;
  records::DocItem first;
  first.id = "item-1";
  first.product = records::DocProduct{"prod-2", "", "", "", std::nullopt, "", ""};
  first.quantity = 0.5;
  first.price = 100;
  first.amount = 50;
  first.tank = records::Ref{"tank-1", "Резервуар"};
  // The items are listed against their id order on purpose. Tests index this vector: items[1] is
  // the one with a tank, and dereferencing the tank of items[0] would be undefined.
  d.items = {second, first};
  records::DocPayment pay;
  pay.id = "pay-1";
  pay.type = "cash";
  pay.amount = 150;
  d.payments = {pay};
  return d;
}

TEST(DocumentChecksumTest, WorkedExample) {
  const auto d = checksum_example();
  // Pins the whole text, so any change to the hashed members, their order or their number format
  // shows up here even when both sides of the other comparisons shift together.
  EXPECT_EQ(document_checksum(d), "r1:sha256:a9e8bb899b46ea5b17de6590b1fa63630aaf8f0d738e0c024a9575a3a0d22f71");

  // Members outside the view change nothing; members inside it do.
  auto outside = d;
  outside.direction = 1;
  outside.currency = "USD";
  outside.created_by = records::Ref{"u", "x"};
  outside.items[1].tank->name = "другое";
  outside.items[0].tax_rate = 12.345;
  outside.payments[0].type_name = "x";
  // The same moment as 15:04:05+03:00, since 15 - 3 = 12. The checksum compares instants in whole
  // seconds, so neither the offset used nor the .900 counts.
  outside.posted_at = "2025-03-01T12:04:05.900Z";
  outside.checksum = "anything";
  EXPECT_EQ(document_checksum(outside), document_checksum(d));
  auto inside = d;
  inside.comment = "\"кавычки\"\n";
  EXPECT_NE(document_checksum(inside), document_checksum(d));
  auto no_offset = d;
  // The same clock reading without an offset must not pass for the +03:00 moment.
  no_offset.posted_at = "2025-03-01T15:04:05";
  EXPECT_NE(document_checksum(no_offset), document_checksum(d));
}

TEST(DocumentChecksumTest, FixedTextsAndCanonicalForm) {
  struct FixedCase {
    double value;
    unsigned places;
    const char* text;
  } cases[] = {{0.125, 2, "0.12"}, {0.375, 2, "0.38"}, {0.0625, 3, "0.062"},
               {-0.0, 2, "-0.00"}, {2, 3, "2.000"},    {150, 2, "150.00"}};
  // The fractions are exact in binary, so these are true ties and go to the even digit: 0.125
  // gives 0.12, 0.375 gives 0.38. Unlike quantity_to_f64, this keeps the sign of negative zero.
  for (const auto& c : cases) EXPECT_EQ(types::fixed_text_half_even(c.value, c.places), c.text) << c.value;

  auto value = types::parse_json(R"({"b":"a\"b\\c\n\u0001/é","a":[],"c":{"z":null,"y":true}})");
  ASSERT_TRUE(value);
  // Members are sorted at every depth and spacing is dropped. Quotes, backslashes and control
  // characters are escaped, while "/" and "é" stay as they are.
  EXPECT_EQ(canonical_json(*value), "{\"a\":[],\"b\":\"a\\\"b\\\\c\\n\\u0001/é\",\"c\":{\"y\":true,\"z\":null}}");

  records::DocItem a, b, a2;
  a.id = "a";
  b.id = "B";
  a2.id = "a";
  // Sets the two items with id "a" apart; without it, swapping them could not change the digest.
  a2.amount = 1;
  records::Document d;
  d.items = {a, b, a2};
  auto first = d;
  // Only the item with another id moves, and sorting by id undoes that.
  first.items = {b, a, a2};
  EXPECT_EQ(document_checksum(d), document_checksum(first));
  auto swapped = d;
  swapped.items = {b, a2, a};
  // Items with equal ids keep their given order, so exchanging them does change the digest.
  EXPECT_NE(document_checksum(d), document_checksum(swapped));
  // 3 characters of "r1:", 7 of "sha256:" and 64 hex digits.
  EXPECT_EQ(document_checksum(d).size(), 74u);
}

TEST(SenderRulesTest, BatchIdentityAndRetriedRows) {
  const std::string abc = "abc";
  EXPECT_EQ(batch_request_id(std::span(&abc, 1)), "edeaaff3-f177-8ad2-8886-73770c6d6409");
  const std::string other = "def";
  const std::vector pair{abc, other};
  const std::vector reversed{other, abc};
  // The id depends on the order of the rows as well as on their set.
  EXPECT_NE(batch_request_id(pair), batch_request_id(reversed));
  EXPECT_EQ(batch_request_id(pair), batch_request_id(std::vector{abc, other}));

  const auto row = [](std::int32_t id, std::int32_t attempts, const char* due) {
    OutboxRow r;
    r.id = id;
    r.attempts = attempts;
    r.next_attempt_at = due;
    return r;
  };
  const auto ids = [](const std::vector<OutboxRow>& rows) {
    std::vector<std::int32_t> out;
    for (const auto& r : rows) out.push_back(r.id);
    return out;
  };
  const char* t1 = "2025-03-01T08:00:00Z";
  // A batch led by a retried row is cut at the first row whose attempts or due time differ; row 4
  // has the same due time but no attempts.
  EXPECT_EQ(ids(limit_retry_batch({row(1, 2, t1), row(2, 2, t1), row(3, 2, t1), row(4, 0, t1)})),
            (std::vector<std::int32_t>{1, 2, 3}));
  // A fresh leading row sets no such limit, even with a retried row behind it.
  EXPECT_EQ(ids(limit_retry_batch({row(1, 0, t1), row(2, 3, t1)})), (std::vector<std::int32_t>{1, 2}));
  // Row 3 matches row 1 but stands behind the break at row 2, so it is left out: only an unbroken
  // leading run is taken.
  EXPECT_EQ(ids(limit_retry_batch({row(1, 1, t1), row(2, 1, "2025-03-01T08:00:05Z"), row(3, 1, t1)})),
            (std::vector<std::int32_t>{1}));
}

// The delay is 5 s doubled per attempt and capped at 300 s: 5 attempts give 160, while 6 would
// give 320 and are cut to 300. Negative attempts count as none.
TEST(SenderRulesTest, BackOffByAttemptsAndRetryAfter) {
  using std::chrono::seconds;
  struct DelayCase {
    std::int32_t attempts;
    // The longer of this and the back-off wins, and the 300 s cap does not apply to it. A value
    // whose milliseconds overflow a signed 64-bit integer is ignored: ...775 s still fits, ...776
    // s falls back to 5 s.
    std::optional<std::uint64_t> retry_after;
    seconds delay;
  } cases[] = {{0, {}, seconds(5)},
               {1, {}, seconds(10)},
               {3, {}, seconds(40)},
               {5, {}, seconds(160)},
               {6, {}, seconds(300)},
               {20, {}, seconds(300)},
               {-1, {}, seconds(5)},
               {0, 120, seconds(120)},
               {3, 2, seconds(40)},
               {0, 9'223'372'036'854'776ULL, seconds(5)},
               {0, 9'223'372'036'854'775ULL, seconds(9'223'372'036'854'775)}};
  for (const auto& c : cases) EXPECT_EQ(retry_delay(c.attempts, c.retry_after), c.delay) << c.attempts;
}

TEST(SenderRulesTest, TimesInTheLocalOffset) {
  for (const char* zone : {"Asia/Tashkent", "Europe/Berlin"}) {
    const ScopedEnv tz("TZ", zone);
    records::LoginInfo login{"t", 3600, std::nullopt};
    const auto now = rules_instant("2025-01-01T00:00:00Z");
    // Midnight UTC plus 3600 s is 01:00 UTC, which is 06:00 at +05:00 and 02:00 at +01:00.
    EXPECT_EQ(token_expiry_text(login, now),
              std::string(zone) == "Asia/Tashkent" ? "2025-01-01T06:00:00+05:00" : "2025-01-01T02:00:00+01:00");
    // An expiry text from the login wins over the validity in seconds and is passed on verbatim,
    // even when it is no date.
    login.expires_at = "whenever";
    EXPECT_EQ(token_expiry_text(login, now), "whenever");
    EXPECT_FALSE(token_expiry_text(records::LoginInfo{"t", std::nullopt, std::nullopt}, now));
    // A huge or negative validity saturates instead of overflowing.
    EXPECT_TRUE(token_expiry_text(records::LoginInfo{"t", INT64_MAX, std::nullopt}, now)->starts_with("9999-12-30"));
    EXPECT_TRUE(token_expiry_text(records::LoginInfo{"t", INT64_MIN, std::nullopt}, now)->starts_with("0001-01-02"));
  }
  // Declared outside the block so that the zone outlives the TZ setting it was taken under.
  std::optional<types::LocalZone> tashkent;
  {
    const ScopedEnv tz("TZ", "Asia/Tashkent");
    EXPECT_EQ(normalize_timestamp_text("2025-03-01T08:15:00Z"), "2025-03-01T13:15:00+05:00");
    tashkent = types::LocalZone::now();
  }
  // A zone looked up once renders in the zone of its making, whatever the zone is by then.
  EXPECT_EQ(normalize_timestamp_text("2025-03-01T08:15:00Z", *tashkent), "2025-03-01T13:15:00+05:00");
  // A text without "T" and offset names no instant, so it comes back unchanged instead of being
  // shifted.
  EXPECT_EQ(normalize_timestamp_text("2025-03-01 08:15", *tashkent), "2025-03-01 08:15");
  {
    const ScopedEnv tz("TZ", "Europe/Berlin");
    // Summer and winter offsets of one zone.
    EXPECT_EQ(normalize_timestamp_text("2025-07-01T08:15:00Z"), "2025-07-01T10:15:00+02:00");
    EXPECT_EQ(normalize_timestamp_text("2025-01-01T08:15:00Z"), "2025-01-01T09:15:00+01:00");
  }
  const ScopedEnv tz("TZ", "UTC");
  // The fraction is cut, not rounded to 31, and UTC is written as +00:00 rather than Z.
  EXPECT_EQ(normalize_timestamp_text("2025-03-01T08:15:30.750Z"), "2025-03-01T08:15:30+00:00");
  EXPECT_EQ(normalize_timestamp_text(""), "");
  EXPECT_EQ(normalize_timestamp_text("2025-03-01 08:15"), "2025-03-01 08:15");
}

TEST(SenderRulesTest, RecheckOfAnIncompatibleReceiver) {
  const auto now = rules_instant("2025-03-01T10:00:00Z");
  EXPECT_TRUE(recheck_due(std::nullopt, now));
  EXPECT_TRUE(recheck_due(std::string("yesterday"), now));
  EXPECT_TRUE(recheck_due(std::string("2025-03-01T09:00:00Z"), now));
  EXPECT_FALSE(recheck_due(std::string("2025-03-01T09:00:01Z"), now));
  EXPECT_FALSE(recheck_due(std::string("2025-03-01T09:00:00.5Z"), now));
  EXPECT_FALSE(recheck_due(std::string("2025-03-01T11:00:00Z"), now));
}

TEST(SenderRulesTest, AccountTextsAndIndentedJson) {
  EXPECT_EQ(normalized_base_url("  https://acc.example/api// "), "https://acc.example/api");
  EXPECT_EQ(normalized_base_url(""), "");
  // U+00A0 is a no-break space, so trimming has to cover more than ASCII blanks.
  EXPECT_EQ(trimmed_user_name("\u00a0user "), "user");
  auto value = types::parse_json(R"({"id":"e","seq":3,"data":{"b":[1,2.5],"a":{}},"empty":[]})");
  ASSERT_TRUE(value);
  // Unlike canonical_json, this keeps the members in their given order ("b" before "a"). Empty
  // objects and arrays stay on one line.
  EXPECT_EQ(pretty_json_text(*value),
            "{\n  \"id\": \"e\",\n  \"seq\": 3,\n  \"data\": {\n    \"b\": [\n      1,\n      2.5\n    ],\n"
            "    \"a\": {}\n  },\n  \"empty\": []\n}");
}

}  // namespace
}  // namespace dorvant::usecases
