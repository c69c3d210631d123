#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

#include "records/integration_api.hpp"
#include "records/integration_document.hpp"
#include "records/integration_records.hpp"
#include "shared/types/json_kinds.hpp"

namespace dorvant::records {
namespace {

using ::testing::HasSubstr;

// A shop sale without references, one line and one payment.
Document small_sale_document() {
  Document d;
  d.id = "a1b2c3d4-0000";
  d.number = "A1B2C3D4";
  d.type = "sale";
  d.direction = -1;
  d.currency = "UZS";
  d.created_at = "2025-03-01T10:00:00+05:00";
  d.posted_at = "2025-03-01T10:05:00+05:00";
  d.comment = "";
  d.amount = 15000;
  d.discount = 0;
  d.tax = 1607.14;
  DocItem item;
  item.id = "item-1";
  item.line = 1;
  item.quantity = 2;
  item.price = 7500;
  item.amount = 15000;
  item.tax = 1607.14;
  d.items.push_back(item);
  DocPayment pay;
  pay.id = "pay-1";
  pay.type = "cash";
  pay.type_name = "Наличные";
  pay.amount = 15000;
  pay.paid_at = "2025-03-01T10:05:00+05:00";
  d.payments.push_back(pay);
  d.checksum = "r1:sha256:00";
  return d;
}

TEST(IntegrationDocumentRecordTest, TextFormKeepsDeclaredOrderAndEveryKey) {
  const std::string text = types::write_json(small_sale_document());
  EXPECT_EQ(text,
            "{\"id\":\"a1b2c3d4-0000\",\"number\":\"A1B2C3D4\",\"type\":\"sale\",\"direction\":-1,\"currency\":\"UZS\","
            "\"created_at\":\"2025-03-01T10:00:00+05:00\",\"posted_at\":\"2025-03-01T10:05:00+05:00\","
            "\"received_at\":null,\"shift\":null,\"created_by\":null,\"posted_by\":null,\"counterparty\":null,"
            "\"contract\":null,\"vehicle\":null,\"base_document\":null,\"comment\":\"\",\"amount\":15000.0,"
            "\"discount\":0.0,\"tax\":1607.14,\"items\":[{\"id\":\"item-1\",\"line\":1,\"product\":null,"
            "\"quantity\":2.0,\"price\":7500.0,\"base_price\":null,\"discount\":0.0,\"amount\":15000.0,"
            "\"tax_rate\":null,\"tax\":1607.14,\"tank\":null,\"fueling\":null}],\"payments\":[{\"id\":\"pay-1\","
            "\"type\":\"cash\",\"type_name\":\"Наличные\",\"provider\":null,\"amount\":15000.0,"
            "\"paid_at\":\"2025-03-01T10:05:00+05:00\",\"card\":null,\"transaction_id\":\"\",\"voucher_number\":\"\"}],"
            "\"checksum\":\"r1:sha256:00\"}");
}

TEST(IntegrationDocumentRecordTest, ValueFormIsKeyOrderedAndBothFormsReadBack) {
  auto document = small_sale_document();
  document.shift = ShiftRef{"shift-1", 3, "2025-03-01T08:00:00+05:00"};
  document.items[0].fueling =
      DocFueling{"fo-1", "regular", Ref{"d-1", "ТРК 1"},         DocNozzle{"n-1", 2}, "volume", 20, 0,
                 20,     15000,     "2025-03-01T10:01:00+05:00", std::nullopt};
  const std::string from_value = types::to_json_text(types::to_json_value(document));
  EXPECT_EQ(from_value.rfind("{\"amount\":15000.0,\"base_document\":null,\"checksum\":", 0), 0u) << from_value;
  EXPECT_THAT(from_value, HasSubstr("\"nozzle\":{\"id\":\"n-1\",\"number\":2}"));
  for (const auto& text : {from_value, types::write_json(document)}) {
    auto back = types::read_json_text<Document>(text);
    ASSERT_TRUE(back) << back.error().message;
    EXPECT_EQ(*back, document);
  }
}

struct BadDocumentText {
  const char* what;
  std::string text;
  const char* expected;
};

TEST(IntegrationDocumentRecordTest, ReadingRefusesWhatTheRecordDoesNotHold) {
  const std::string good = types::write_json(small_sale_document());
  const auto replaced = [&](const std::string& from, const std::string& to) {
    std::string out = good;
    out.replace(out.find(from), from.size(), to);
    return out;
  };
  const BadDocumentText cases[] = {
      {"comment missing", replaced("\"comment\":\"\",", ""), "missing field `comment`"},
      {"direction out of range", replaced("\"direction\":-1", "\"direction\":2147483648"), "invalid value"},
      {"id twice", replaced("{\"id\":\"a1b2c3d4-0000\",", "{\"id\":\"a\",\"id\":\"a\","), "duplicate field `id`"},
      {"short array", "[\"a\",\"A\",\"sale\",-1]", "struct Document with 22 elements"},
      {"line negative", replaced("\"line\":1", "\"line\":-1"), "invalid value"},
  };
  for (const auto& c : cases) {
    auto read = types::read_json_text<Document>(c.text);
    ASSERT_FALSE(read) << c.what;
    EXPECT_THAT(read.error().message, HasSubstr(c.expected)) << c.what;
  }
  auto spaced = types::read_json_text<Document>(good + " \n");
  EXPECT_TRUE(spaced) << spaced.error().message;
}

TEST(IntegrationApiRecordTest, RequestsAreWrittenWithEveryKey) {
  EventSource source;
  source.device = SourceDevice{"uuid-1", "", std::nullopt};
  source.app_version = std::string(kIntegrationAppVersion);
  LoginRequest login{"acc", "s3cret", source};
  EXPECT_EQ(types::write_json(login),
            "{\"login\":\"acc\",\"password\":\"s3cret\",\"source\":{\"company\":null,\"department\":null,"
            "\"device\":{\"id\":\"uuid-1\",\"name\":\"\",\"cloud_id\":null},\"app_version\":\"0.5.6\"}}");
  EXPECT_THAT(types::debug_text(login), ::testing::Not(HasSubstr("s3cret")));

  EventsRequest events{source, {}};
  EXPECT_THAT(types::write_json(events), HasSubstr("\"events\":[]"));
  auto data = types::parse_json(R"({"z":1,"document":{"b":2,"a":1}})");
  ASSERT_TRUE(data);
  events.events.push_back(EventEnvelope{"e-1", 7, "document.posted", "2025-03-01T10:00:00+05:00", *data});
  EXPECT_THAT(types::write_json(events),
              HasSubstr("{\"id\":\"e-1\",\"seq\":7,\"type\":\"document.posted\","
                        "\"occurred_at\":\"2025-03-01T10:00:00+05:00\",\"data\":{\"document\":{\"a\":1,\"b\":2},"
                        "\"z\":1}}"));
}

struct AnswerCase {
  const char* text;
  bool reads;
};

TEST(IntegrationApiRecordTest, LoginPingAndErrorAnswers) {
  const AnswerCase login[] = {
      {R"({"access_token":"t"})", true},
      {R"(["t"])", true},
      {R"([])", false},
      {R"({"expires_in":3600})", false},
      {R"({"access_token":"t","expires_in":3600.0})", false},
      {R"({"access_token":"t","expires_in":"3600"})", false},
      {R"({"access_token":"t","expires_in":null})", true},
      {R"({"access_token":"t","expires_in":9223372036854775808})", false},
  };
  for (const auto& c : login) EXPECT_EQ(types::read_json_text<LoginInfo>(c.text).has_value(), c.reads) << c.text;
  auto one = types::read_json_text<LoginInfo>(R"(["t", 60])");
  ASSERT_TRUE(one);
  EXPECT_EQ(one->expires_in, 60);
  EXPECT_FALSE(one->expires_at);

  const AnswerCase ping[] = {
      {"{}", true},
      {"[]", true},
      {R"({"api_versions":null})", false},
      {R"({"api":null})", false},
      {R"({"capabilities":["reconcile",1]})", false},
      {R"({"other":{"x":[1]}})", true},
      {"{} x", false},
  };
  for (const auto& c : ping) EXPECT_EQ(types::read_json_text<PingInfo>(c.text).has_value(), c.reads) << c.text;

  EXPECT_FALSE(types::read_json_text<ErrorBody>(R"({"status":400})"));
  auto error = types::read_json_text<ErrorBody>(R"({"status":"400","code":"bad_request"})");
  ASSERT_TRUE(error);
  EXPECT_EQ(error->code, "bad_request");
  EXPECT_EQ(error->message, "");
}

TEST(IntegrationApiRecordTest, EventResultsReadTheirStatusAndWriteBack) {
  auto read = types::read_json_text<EventsResponse>(
      R"({"results":[{"event_id":"a","status":"accepted"},{"event_id":"b","status":{"duplicate":null},"x":1},
          {"event_id":"c","type":"t","document_id":"d","status":"rejected","message":"нет"}],"extra":true})");
  ASSERT_TRUE(read) << read.error().message;
  ASSERT_EQ(read->results.size(), 3u);
  EXPECT_EQ(read->results[1].status, EventResultStatus::Duplicate);
  EXPECT_EQ(types::write_json(read->results[0]),
            "{\"event_id\":\"a\",\"type\":\"\",\"document_id\":null,\"status\":\"accepted\",\"message\":\"\"}");
  EXPECT_EQ(types::write_json(read->results[2]),
            "{\"event_id\":\"c\",\"type\":\"t\",\"document_id\":\"d\",\"status\":\"rejected\",\"message\":\"нет\"}");

  for (const char* bad :
       {R"({"results":[{"event_id":"a","status":"Accepted"}]})", R"({"results":[{"event_id":"a","status":null}]})",
        R"({"results":[{"event_id":"a","status":"accepted","message":null}]})",
        R"({"results":[{"status":"accepted"}]})", R"({"results":null})"}) {
    EXPECT_FALSE(types::read_json_text<EventsResponse>(bad)) << bad;
  }
  auto unknown = types::read_json_text<EventsResponse>(R"({"results":[{"event_id":"a","status":"ok"}]})");
  ASSERT_FALSE(unknown);
  EXPECT_THAT(unknown.error().message, HasSubstr("accepted"));
}

TEST(IntegrationApiRecordTest, ReconcileAnswerAndSummary) {
  auto empty = types::read_json_text<ReconcileResponse>("{}");
  ASSERT_TRUE(empty);
  EXPECT_TRUE(empty->missing.empty() && empty->mismatch.empty() && empty->extra.empty());
  EXPECT_FALSE(types::read_json_text<ReconcileResponse>(R"({"extra":null})"));

  ReconcileSummary summary;
  EXPECT_EQ(types::write_json(summary),
            "{\"matched\":0,\"missing\":[],\"mismatch\":[],\"extra\":[],\"unknown_extra\":[],\"enqueued\":0,"
            "\"unsupported\":false,\"shifts_enqueued\":0}");
  auto old = types::read_json_text<ReconcileSummary>(
      R"({"matched":2,"missing":["a"],"mismatch":[],"extra":[],"unknown_extra":[],"enqueued":1,"unsupported":false})");
  ASSERT_TRUE(old);
  EXPECT_EQ(old->shifts_enqueued, 0u);
  EXPECT_TRUE(types::read_json_text<ReconcileSummary>(R"([1,[],[],[],[],0,true])"));
  EXPECT_FALSE(types::read_json_text<ReconcileSummary>(R"([1,[],[],[],[],0,true,0,9])"));
  for (const char* bad : {R"({"matched":-1,"missing":[],"mismatch":[],"extra":[],"unknown_extra":[],"enqueued":0,
                            "unsupported":false})",
                          R"({"matched":2.5,"missing":[],"mismatch":[],"extra":[],"unknown_extra":[],"enqueued":0,
                            "unsupported":false})",
                          R"({"matched":1,"missing":[],"mismatch":[],"extra":[],"unknown_extra":[],"enqueued":0})"}) {
    EXPECT_FALSE(types::read_json_text<ReconcileSummary>(bad)) << bad;
  }
}

TEST(IntegrationViewRecordTest, ViewsKeepTheirOrder) {
  IntegrationProgress progress{"fix", 1, 3, types::CalendarDate{2025, 3, 31}, 4, 1, 0, 2, 1};
  EXPECT_EQ(types::write_json(progress),
            "{\"op\":\"fix\",\"done\":1,\"total\":3,\"day\":\"2025-03-31\",\"matched\":4,\"missing\":1,"
            "\"mismatch\":0,\"extra\":2,\"enqueued\":1}");
  IntegrationSettingsView view;
  view.doc_types = {"sale"};
  EXPECT_EQ(types::write_json(view),
            "{\"enabled\":false,\"base_url\":\"\",\"username\":\"\",\"has_password\":false,\"doc_types\":[\"sale\"],"
            "\"start_at\":null,\"paused_reason\":null,\"last_success_at\":null,\"last_error\":null,"
            "\"last_error_at\":null,\"last_reconcile_at\":null,\"last_reconcile_summary\":null,"
            "\"queue\":{\"pending\":0,\"rejected\":0,\"error\":0}}");
}

TEST(IntegrationViewRecordTest, SavedPasswordsAreMaskedInTheAuditForm) {
  SaveIntegrationSettingsDTO with{true, "https://acc", "u", SecretText("pw"), {"sale"}, std::nullopt};
  EXPECT_THAT(types::debug_text(with), HasSubstr("password: Some(\"***\")"));
  EXPECT_THAT(types::debug_text(with), ::testing::Not(HasSubstr("pw,")));
  SaveIntegrationSettingsDTO without{true, "https://acc", "u", std::nullopt, {}, std::nullopt};
  EXPECT_THAT(types::debug_text(without), HasSubstr("password: None"));
  IntegrationPeriodDTO period{{2024, 5, 1}, {2024, 5, 31}, false};
  EXPECT_EQ(types::debug_text(period), "IntegrationPeriodDTO { from: 2024-05-01, to: 2024-05-31, apply: false }");
}

}  // namespace
}  // namespace dorvant::records
