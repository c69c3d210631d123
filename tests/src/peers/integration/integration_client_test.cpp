// The Integration API client against the fake receiver and canned loopback answers: the request
// frame, the compatibility tests of the ping, and the classification of every failed answer.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "fakes/integration_receiver.hpp"
#include "peers/integration/integration_client.hpp"
#include "shared/types/json_kinds.hpp"
#include "shared/types/time_parse.hpp"
#include "support/loopback_http.hpp"
#include "support/scoped_env.hpp"

namespace dorvant::integration {
namespace {

using ::testing::HasSubstr;
using Kind = IntegrationError::Kind;

// The device id given here is what the login request carries in its x-korvane-device-id header.
// The company is left unset; the body-writing test fills it in where it needs one.
records::EventSource client_test_source() {
  records::EventSource source;
  source.device = records::SourceDevice{"device-uuid", "Касса 1", std::nullopt};
  source.app_version = "0.5.6";
  return source;
}

// Calling value() requires construction to succeed. Tests rely on that even for an empty or a
// plain http address: the failure they look for comes from the later request, not from building
// the client.
IntegrationClient client_for(const std::string& base_url, std::string user = "acc", std::string password = "pw") {
  return new_integration_client(base_url, std::move(user), std::move(password)).value();
}

// Builds a whole HTTP answer as raw text. The length is counted in bytes, so it also holds for a
// body that is not ASCII. Text in extra_headers goes straight in front of Content-Length, so each
// line in it must bring its own \r\n, as "Retry-After:  90 \r\n" does.
std::string canned(int status, const std::string& body, const std::string& extra_headers = "") {
  return "HTTP/1.1 " + std::to_string(status) + " X\r\nContent-Type: application/json\r\n" + extra_headers +
         "Content-Length: " + std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
}

TEST(IntegrationClientTest, BaseUrlAndRequestFrame) {
  fakes::IntegrationReceiver receiver;
  // Blanks at both ends and all trailing slashes must go, or the endpoint would come out with
  // doubled slashes before v1.
  auto client = client_for("  " + receiver.base_url() + "// ");
  EXPECT_EQ(client.base_url, receiver.base_url());
  EXPECT_EQ(endpoint_url(client, "events"), receiver.base_url() + "/v1/events");

  ASSERT_TRUE(ping_receiver(client));
  auto login = login_receiver(client, client_test_source());
  ASSERT_TRUE(login) << integration_error_text(login.error());
  EXPECT_EQ(login->access_token, "tok-1");
  records::EventsRequest request{client_test_source(), {}};
  request.events.push_back(
      records::EventEnvelope{"e-1", 1, "price.changed", "2025-03-01T10:00:00+05:00", types::Json::object()});
  // The last argument becomes the x-request-id of this request, which lets a caller name the
  // batch. Ping and login take no such argument and get differing ids of their own.
  ASSERT_TRUE(send_events(client, login->access_token, request, std::string("batch-id")));
  // The client from client_for has no device id, so logout gets one through with_device_id; login
  // took it from the source instead.
  ASSERT_TRUE(logout_receiver(with_device_id(client, "device-uuid"), login->access_token));

  const auto requests = receiver.requests();
  // An assertion rather than an expectation, because the lines below index up to requests[3]. The
  // order is that of the calls: ping, login, events, logout.
  ASSERT_EQ(requests.size(), 4u);
  const auto& ping = requests[0];
  EXPECT_EQ(ping.method, "GET");
  EXPECT_EQ(ping.header("x-korvane-api-version"), "1.1");
  EXPECT_EQ(ping.header("accept"), "application/json");
  EXPECT_EQ(ping.header("user-agent"), "Dorvant/0.5.6");
  EXPECT_EQ(ping.header("x-request-id").size(), 36u);
  EXPECT_EQ(ping.header("authorization"), "");
  EXPECT_EQ(ping.header("x-korvane-device-id"), "") << "the ping never names the device";
  EXPECT_EQ(ping.header("content-type"), "");
  EXPECT_EQ(requests[1].header("x-korvane-device-id"), "device-uuid");
  EXPECT_THAT(requests[1].body, HasSubstr("\"login\":\"acc\",\"password\":\"pw\""));
  EXPECT_NE(requests[1].header("x-request-id"), ping.header("x-request-id"));
  EXPECT_EQ(requests[2].header("x-request-id"), "batch-id");
  EXPECT_EQ(requests[2].header("authorization"), "Bearer tok-1");
  EXPECT_EQ(requests[2].header("content-type"), "application/json; charset=utf-8");
  EXPECT_EQ(requests[3].body, "{}");
  EXPECT_EQ(receiver.logged_out_tokens(), (std::vector<std::string>{"tok-1"}));
}

TEST(IntegrationClientTest, PingRecognisesTheReceiver) {
  fakes::IntegrationReceiver receiver;
  const auto client = client_for(receiver.base_url());
  // The api name is compared with case, so "Korvane-integration" is another service. A version
  // must equal "1.1" as a whole string: "1.1.0" and " 1.1" both fail. The message joins the
  // offered versions with a comma and a space, which is why the last case shows two blanks before
  // its second version, and why an empty list leaves nothing after the colon.
  struct PingCase {
    std::string api;
    std::vector<std::string> versions;
    const char* error;  // none: compatible
  } cases[] = {
      {"korvane-integration", {"1.0", "1.1"}, nullptr},
      {"Korvane-integration", {"1.1"}, "по адресу отвечает не Korvane Integration API"},
      {"other", {"1.0"}, "по адресу отвечает не Korvane Integration API"},
      {"korvane-integration", {"1.0", "2.0"}, "получатель не поддерживает версию 1.1 (есть: 1.0, 2.0)"},
      {"korvane-integration", {}, "получатель не поддерживает версию 1.1 (есть: )"},
      {"korvane-integration", {"1.1.0", " 1.1"}, "получатель не поддерживает версию 1.1 (есть: 1.1.0,  1.1)"},
  };
  for (const auto& c : cases) {
    receiver.set_ping(c.api, c.versions, {"reconcile"});
    auto ping = ping_receiver(client);
    if (c.error == nullptr) {
      ASSERT_TRUE(ping) << c.api;
      EXPECT_EQ(ping->capabilities, (std::vector<std::string>{"reconcile"}));
    } else {
      ASSERT_FALSE(ping) << c.api;
      EXPECT_EQ(ping.error().kind, Kind::Incompatible);
      EXPECT_EQ(integration_error_text(ping.error()), c.error);
    }
  }
  // The ping carries no authorization, so a receiver that demands it does not follow API 1.1. Both
  // statuses give that message and not the one about a wrong login or password.
  for (const int status : {401, 403}) {
    receiver.fail_next("ping", status, "");
    auto ping = ping_receiver(client);
    ASSERT_FALSE(ping);
    EXPECT_EQ(integration_error_text(ping.error()), "получатель не поддерживает API 1.1 (ping требует авторизации)");
  }
  receiver.fail_next("ping", 404, "");
  EXPECT_EQ(ping_receiver(client).error().http_kind, HttpErrorKind::NotFound);
  // fail_next also serves to can a 200 answer. A null version list is an answer of the wrong
  // format; it is not read as an empty list, which would give the unsupported-version message.
  receiver.fail_next("ping", 200, R"({"api":"korvane-integration","api_versions":null})");
  EXPECT_THAT(ping_receiver(client).error().message, HasSubstr("protocol: ответ не по формату 1.1: "));
}

// The events answer reads as the general reader of its record reads it, whatever its form: the
// plain form through the reader made for it, any other through the general one, with the same
// results and the same errors.
// The request written event by event is the record's own form, byte for byte; an event whose data
// is given as text carries that text in place of its data.
TEST(IntegrationClientTest, AnEventsBodyWrittenByEventIsTheRecordsForm) {
  records::EventsRequest request;
  request.source = client_test_source();
  // The quotes in the name make the writer escape text in the source part as well.
  request.source.company = records::SourceCompany{"c-1", "ООО \"Ромашка\"", std::string("7701")};
  const auto data = [](const char* text) { return types::parse_json(text).value(); };
  // Each event strains another part of the writer: numbers, null and nested values in data, quotes
  // and a newline in an id, a negative number, an empty time, null data, and a control character
  // beside multi-byte UTF-8. 9007199254740993 is 2^53 + 1, which a double cannot hold, so a detour
  // through floating point would change it.
  request.events = {
      {"e-1", 1, "price.changed", "2025-03-01T10:00:00Z", data(R"({"price":"12 500","b":[1,2.5,null]})")},
      {"e-\"2\"\n", -7, "document.cancelled", "", data(R"({"document_id":"d","reason":""})")},
      {"e-3", 9007199254740993, "shift.opened", "2025-03-01T10:00:00+05:00", types::Json()},
      {"e-4", 0, "tank.measured", "\x01\xE2\x82\xAC", data(R"("text")")},
  };
  std::vector<EventToWrite> events;
  // EventToWrite holds a pointer into request.events, so that vector must not grow or move while
  // the list is in use. The empty second member means that the event's own data is written.
  for (const auto& event : request.events) events.push_back(EventToWrite{&event, {}});
  EXPECT_EQ(events_request_body(request.source, events), types::write_json(request));
  EXPECT_EQ(events_request_body(request), types::write_json(request));
  // With no events the writer must still give the record's form of an empty list.
  EXPECT_EQ(events_request_body(request.source, {}), types::write_json(records::EventsRequest{request.source, {}}));

  // Data as text: the text in the data's place, and the data itself not written.
  const std::string text = R"({ "price" : "13 100" })";
  // The blanks inside this text differ from what the JSON writer would put out, so the comparison
  // shows that the text is copied and not parsed and written anew.
  events[0].data_text = text;
  auto expected = request;
  // "@" marks the spot. The general writer turns it into three characters, quotes included, and
  // the replace below puts the given text there, which yields the exact bytes expected. No other
  // value in the request is "@", so the first match is the right one.
  expected.events[0].data = types::Json("@");
  const auto body = events_request_body(request.source, events);
  auto want = types::write_json(expected);
  want.replace(want.find(R"("@")"), 3, text);
  EXPECT_EQ(body, want);
  const auto read = types::read_json_text<records::EventsRequest>(body);
  ASSERT_TRUE(read);
  // Reading the body back proves that the inserted text still leaves valid JSON, and that the
  // event after it kept its own data.
  EXPECT_EQ(read->events[0].data, data(R"({"price":"13 100"})"));
  EXPECT_EQ(read->events[1].data, request.events[1].data);
}

TEST(IntegrationClientTest, EventsAnswerReadsAsTheGeneralReaderReadsIt) {
  const std::string plain =
      R"({"results":[{"event_id":"a","type":"price.changed","document_id":"p-1","status":"accepted","message":""},)"
      R"({"event_id":"b","type":"document.posted","document_id":null,"status":"rejected","message":"нет цены"}]})";
  // The list does not say which answers are valid. The general reader decides that in the loop, so
  // a new form can be added here without an expected result.
  const std::vector<std::string> answers{
      plain,
      " \n{ \"results\" : [ { \"event_id\" : \"a\" ,\t\"status\" : \"duplicate\" } ] } \r\n",
      R"({"results":[]})",
      R"({"results":[{"status":"accepted","event_id":"a"}]})",  // another order, no optional ones
      R"({"results":[{"event_id":"a","status":"accepted","message":"say \"no\"\n"}]})",  // escapes
      R"({"results":[{"event_id":"\u0061","status":"accepted"}]})",
      R"({"results":[{"event\u005fid":"a","status":"accepted"}]})",                 // a name written with an escape
      R"({"results":[{"event_id":"a","sta\"tus":"accepted"}]})",                    // a quote inside a name
      "{\"results\":[{\"event_id\":\"a\",\"status\x01\":\"accepted\"}]}",           // a control character in a name
      R"({"results":[{"event_id":"a","status":"accepted","extra":{"x":[1,2]}}]})",  // a member of no field
      R"({"other":1,"results":[{"event_id":"a","status":"accepted"}]})",
      R"({"results":[{"event_id":"a","event_id":"b","status":"accepted"}]})",  // twice
      R"({"results":[{"event_id":"a"}]})",                                     // no status
      R"({"results":[{"status":"accepted"}]})",                                // no event id
      R"({"results":[{}]})",
      R"({"results":[{"event_id":"a","status":"maybe"}]})",
      R"({"results":[{"event_id":"a","status":"Accepted"}]})",
      R"({"results":[{"event_id":null,"status":"accepted"}]})",
      R"({"results":[{"event_id":"a","status":"accepted","type":null}]})",
      R"({"results":[{"event_id":1,"status":"accepted"}]})",
      R"({"results":{}})",
      R"({})",
      R"({"results":[{"event_id":"a","status":"accepted"},]})",  // trailing comma
      R"({"results":[{"event_id":"a","status":"accepted"}]} x)",
      R"({"results":[{"event_id":"a","status":"accepted"})",                  // cut short
      "{\"results\":[{\"event_id\":\"a\tb\",\"status\":\"accepted\"}]}",      // a raw tab
      "{\"results\":[{\"event_id\":\"\xC3\x28\",\"status\":\"accepted\"}]}",  // broken UTF-8
      "{\"results\":[{\"event_id\":\"\xE2\x82\xAC\",\"status\":\"accepted\"}]}",
      "",
  };
  for (const auto& text : answers) {
    SCOPED_TRACE(text);
    const auto fast = read_events_response(text);
    const auto general = types::read_json_text<records::EventsResponse>(text);
    // Both readers must agree on success before either value is touched. On failure the message
    // must match too, so a caller cannot tell which reader handled the answer.
    ASSERT_EQ(fast.has_value(), general.has_value());
    if (!general) {
      EXPECT_EQ(fast.error().message, general.error().message);
      continue;
    }
    ASSERT_EQ(fast->results.size(), general->results.size());
    for (std::size_t i = 0; i < general->results.size(); ++i) {
      const auto& got = fast->results[i];
      const auto& want = general->results[i];
      EXPECT_EQ(got.event_id, want.event_id);
      EXPECT_EQ(got.type, want.type);
      EXPECT_EQ(got.document_id, want.document_id);
      EXPECT_EQ(got.status, want.status);
      EXPECT_EQ(got.message, want.message);
    }
  }
  // The loop compares the two readers only with each other and would pass if both made the same
  // mistake. These checks pin real values; a document_id of null reads as no value.
  const auto read = read_events_response(plain).value();
  ASSERT_EQ(read.results.size(), 2u);
  EXPECT_EQ(read.results[1].status, records::EventResultStatus::Rejected);
  EXPECT_EQ(read.results[1].message, "нет цены");
  EXPECT_FALSE(read.results[1].document_id);
}

TEST(IntegrationClientTest, EventAnswersMustMatchTheBatch) {
  fakes::IntegrationReceiver receiver;
  const auto client = client_for(receiver.base_url());
  records::EventsRequest request{client_test_source(), {}};
  for (const char* id : {"a", "b", "c"})
    request.events.push_back(records::EventEnvelope{id, 1, "price.changed", "t", types::Json::object()});
  // Cans one events answer and sends the three-event batch at once, so each call tests a single
  // reply. The results text goes in as it stands, which allows malformed lists.
  const auto reply_with = [&](const std::string& results) {
    receiver.fail_next("events", 200, "{\"results\":" + results + "}");
    return send_events(client, std::string("x"), request, std::nullopt);
  };
  auto short_answer = reply_with(R"([{"event_id":"a","status":"accepted"},{"event_id":"b","status":"accepted"}])");
  ASSERT_FALSE(short_answer);
  EXPECT_EQ(short_answer.error().message, "protocol: results 2 вместо 3");
  // The answer came with status 200, yet a broken protocol counts as an error of the server.
  EXPECT_TRUE(short_answer.error().server_error);
  auto swapped = reply_with(R"([{"event_id":"a","status":"accepted"},{"event_id":"c","status":"accepted"},
                                {"event_id":"b","status":"accepted"}])");
  // Results are matched by position, not looked up by id: all three ids are present, but index 1
  // holds c where b was sent. The first mismatch is the one reported.
  EXPECT_EQ(swapped.error().message, "protocol: results[1].event_id c вместо b");
  // The list has one result for three events, but the error is about the format: the unknown
  // status "Accepted" fails the reading before the count is compared.
  auto bad = reply_with(R"([{"event_id":"a","status":"Accepted"}])");
  EXPECT_THAT(bad.error().message, HasSubstr("protocol: ответ не по формату 1.1: "));

  // The same status means different things by endpoint. For events a 404 points to a wrong address
  // and the message shows the URL; for reconcile it means that the receiver lacks the method.
  receiver.fail_next("events", 404, "");
  auto events_404 = send_events(client, std::string("x"), request, std::nullopt);
  EXPECT_EQ(events_404.error().message, "HTTP 404: неверный адрес " + receiver.base_url() + "/v1/events");
  receiver.fail_next("reconcile", 404, "");
  records::ReconcileRequest reconcile{client_test_source(), {"f", "t"}, {}};
  EXPECT_EQ(integration_error_text(reconcile_receiver(client, std::string("x"), reconcile).error()),
            "метод не поддерживается получателем");
  // The missing list may be absent altogether and then reads as empty, so "{}" is a valid answer
  // to reconcile.
  receiver.fail_next("reconcile", 200, "{}");
  auto empty = reconcile_receiver(client, std::string("x"), reconcile);
  ASSERT_TRUE(empty);
  EXPECT_TRUE(empty->missing.empty());
}

TEST(IntegrationClientTest, RetryAfterValues) {
  // Only a whole number of seconds is read, with blanks around it or a plus sign allowed. The date
  // form gives no value. 18446744073709551616 is 2^64, one more than the type can hold, and must
  // give no value instead of wrapping to 0.
  struct RetryCase {
    const char* value;
    std::optional<std::uint64_t> seconds;
  } cases[] = {{"120", 120},
               {" 120 ", 120},
               {"+7", 7},
               {"-5", std::nullopt},
               {"1.5", std::nullopt},
               {"", std::nullopt},
               {"Wed, 21 Oct 2015 07:28:00 GMT", std::nullopt},
               {"18446744073709551616", std::nullopt}};
  for (const auto& c : cases) EXPECT_EQ(parse_retry_after(c.value), c.seconds) << c.value;
}

TEST(IntegrationClientTest, FailedAnswersAreClassified) {
  // The time until which a user is locked is printed in local time, so the zone is fixed. From
  // 10:00 UTC, 3600 seconds lead to 11:00 UTC, which is 16:00 in Tashkent.
  const testing::ScopedEnv tz("TZ", "Asia/Tashkent");
  const auto client = client_for("https://acc.example");
  const auto now = *types::parse_rfc3339("2025-03-01T10:00:00Z");
  const std::string html = "<html><body>Bad gateway</body></html>";
  const std::string long_text(2000, 'x');
  // A known code in the body outranks the status: 500 with "forbidden" reads as a refusal of this
  // till, and 403 with "rate_limited" becomes a Transport error. The printed number usually stays
  // that of the answer, but 422 with "bad_request" is shown as HTTP 400. An unknown code such as
  // "x" leaves the choice to the status.
  struct MapCase {
    long status;
    // Used for the text only with the "locked" code, where it gives the end time. The largest
    // 64-bit value cannot be added to the clock, so the message then leaves the time out.
    std::optional<std::uint64_t> retry_after;
    // A message in the body is shown when a code comes with it and it is not empty; otherwise the
    // raw body is shown. HTML is replaced by its size in bytes, and plain text is cut at 500
    // characters, as the 2000-character case shows.
    std::string body;
    // Selects the endpoint name and is also passed as the flag itself. With it set, a 404 or a
    // "not_found" code, even under status 200, means that the method is not supported.
    bool reconcile;
    Kind kind;
    std::string text;
  } cases[] = {
      {401, {}, R"({"code":"token_expired"})", false, Kind::TokenRejected, "токен отклонён получателем"},
      {401, {}, R"({"code":"invalid_token"})", false, Kind::TokenRejected, "токен отклонён получателем"},
      {401, {}, "", false, Kind::Http, "HTTP 401: неверный логин или пароль"},
      {401,
       {},
       R"({"code":"x","message":"нет такого"})",
       false,
       Kind::Http,
       "HTTP 401: неверный логин или пароль (нет такого)"},
      {500,
       {},
       R"({"code":"forbidden","message":""})",
       false,
       Kind::Http,
       R"(HTTP 500: приём с этой кассы запрещён ({"code":"forbidden","message":""}))"},
      {500,
       {},
       R"({"code":"forbidden","message":"касса 7"})",
       false,
       Kind::Http,
       "HTTP 500: приём с этой кассы запрещён (касса 7)"},
      {422, {}, R"({"code":"bad_request","message":"поле"})", false, Kind::BadRequest, "HTTP 400: поле"},
      {404, {}, "", false, Kind::Http, "HTTP 404: неверный адрес https://acc.example/v1/events"},
      {404, {}, "", true, Kind::MethodNotSupported, "метод не поддерживается получателем"},
      {200, {}, R"({"code":"not_found"})", true, Kind::MethodNotSupported, "метод не поддерживается получателем"},
      {429, 3600, R"({"code":"locked"})", false, Kind::Http,
       "HTTP 429: пользователь заблокирован до 01.03.2025 16:00:00"},
      {429, {}, R"({"code":"locked"})", false, Kind::Http, "HTTP 429: пользователь заблокирован"},
      {429, 18446744073709551615ULL, R"({"code":"locked"})", false, Kind::Http, "HTTP 429: пользователь заблокирован"},
      {429, 30, "", false, Kind::Transport, "HTTP 429: "},
      {502, {}, html, false, Kind::Transport, "HTTP 502, ответ не JSON (" + std::to_string(html.size()) + " байт)"},
      {403,
       {},
       html,
       false,
       Kind::Http,
       "HTTP 403: приём с этой кассы запрещён (ответ не JSON, " + std::to_string(html.size()) + " байт)"},
      {500, {}, "", false, Kind::Transport, "HTTP 500: "},
      {500, {}, "oops", false, Kind::Transport, "HTTP 500: oops"},
      {500, {}, long_text, false, Kind::Transport, "HTTP 500: " + long_text.substr(0, 500)},
      {403, {}, R"({"code":"rate_limited"})", false, Kind::Transport, "HTTP 403: {\"code\":\"rate_limited\"}"},
      {413, {}, "", false, Kind::TooLarge, "HTTP 413: пакет слишком велик"},
      {405, {}, "", false, Kind::Http, "HTTP 405: метод не разрешён"},
      {400,
       {},
       R"({"status":400,"message":"ignored"})",
       false,
       Kind::BadRequest,
       "HTTP 400: {\"status\":400,\"message\":\"ignored\"}"},
  };
  for (const auto& c : cases) {
    const auto error =
        map_http_error(client, c.status, c.retry_after, c.body, c.reconcile ? "reconcile" : "events", c.reconcile, now);
    // Expectations, not assertions, so one wrong row does not hide the others; status and body
    // name the row.
    EXPECT_EQ(error.kind, c.kind) << c.status << " " << c.body;
    EXPECT_EQ(integration_error_text(error), c.text) << c.status << " " << c.body;
  }
  // The wait is also kept as a number on the error, apart from the text.
  const auto retry = map_http_error(client, 503, 120, "", "events", false, now);
  EXPECT_TRUE(retry.server_error);
  EXPECT_EQ(retry.retry_after, 120u);
}

TEST(IntegrationClientTest, TransportFailuresAndSafeForms) {
  // A closed port: a network failure without an answer.
  std::string closed_url;
  {
    // The receiver lives only for this block, so its address is left with nothing listening behind
    // it.
    fakes::IntegrationReceiver gone;
    closed_url = gone.base_url();
  }
  auto refused = ping_receiver(client_for(closed_url));
  ASSERT_FALSE(refused);
  EXPECT_TRUE(refused.error().message.starts_with("сеть: "));
  // No answer arrived, so the failure is not put down to the server, unlike the 503 and the
  // protocol errors tested above.
  EXPECT_FALSE(refused.error().server_error);

  // The same URL twice in a row is answered the same, and so is each after another one.
  for (int i = 0; i < 2; ++i) {
    // Plain http is accepted for the loopback fakes used elsewhere, but this host is not loopback,
    // so the request is refused with that reason.
    auto plain = ping_receiver(client_for("http://acc.example.org"));
    ASSERT_FALSE(plain);
    EXPECT_THAT(plain.error().message, HasSubstr("only for a loopback server"));
  }
  // The empty address comes between two uses of the same URL: its failure must not change the
  // answer that URL gets afterwards.
  auto empty = ping_receiver(client_for(""));
  EXPECT_TRUE(empty.error().message.starts_with("сеть: "));
  auto after_empty = ping_receiver(client_for("http://acc.example.org"));
  ASSERT_FALSE(after_empty);
  EXPECT_THAT(after_empty.error().message, HasSubstr("only for a loopback server"));

  fakes::IntegrationReceiver receiver;
  // The line break in the token would start a header line of its own. The zero count below shows
  // that the refusal comes before anything reaches the receiver.
  auto injected = logout_receiver(client_for(receiver.base_url()), "tok\r\nX-Other: 1");
  ASSERT_FALSE(injected);
  EXPECT_EQ(receiver.count("logout"), 0u) << "a token that would break the header lines is not sent";

  dorvant::testing::LoopbackHttpServer slow({canned(200, "")});
  // Status 200 alone is not enough for logout: an empty body is not JSON and fails as a wrong
  // format. The next server answers with a bare true, which passes, so the body need not be an
  // object.
  auto no_body = logout_receiver(client_for(slow.base_url()), "t");
  ASSERT_FALSE(no_body);
  EXPECT_THAT(no_body.error().message, HasSubstr("protocol: ответ не по формату 1.1: "));
  dorvant::testing::LoopbackHttpServer literal({canned(200, "true")});
  EXPECT_TRUE(logout_receiver(client_for(literal.base_url()), "t"));
  // The header value has extra blanks on both sides and must still be read as 90. The body is
  // empty, so nothing follows the colon in the message.
  dorvant::testing::LoopbackHttpServer limited({canned(503, "", "Retry-After:  90 \r\n")});
  auto busy = ping_receiver(client_for(limited.base_url()));
  EXPECT_EQ(busy.error().retry_after, 90u);
  EXPECT_EQ(busy.error().message, "HTTP 503: ");
}

}  // namespace
}  // namespace dorvant::integration
