/*
 * Tests the charging service client from the request it sends to the result its caller sees. Most
 * tests start a loopback server with canned replies, make one call, and compare the recorded
 * request, the decoded value or error text, and the log lines. The connection probe and the login
 * are tested on top of the same server, including their Russian messages for the user. Cases are
 * kept in tables, with a fresh server for each case so that request counts start at zero.
 */
#include "peers/csms/csms_client.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "shared/logging/logging.hpp"
#include "support/log_lines.hpp"
#include "support/loopback_http.hpp"

namespace dorvant::csms {
namespace {

using dorvant::testing::LoopbackHttpServer;
using records::ApiResponse;
using records::CommandResponse;

// The client's log lines while it lives ("error CSMS API error (...)").
class CsmsLogTap : public dorvant::testing::LogLines {
 public:
  // Attaches to the client's log target, so it must be created before the call whose lines are
  // wanted.
  CsmsLogTap() : LogLines("dorvant_lib::csms::client", 50) {}
};

std::string csms_reply(int status, const std::string& reason, const std::string& body) {
  return LoopbackHttpServer::reply(status, reason, body);
}

// A loopback port on which nothing listens.
std::string closed_base_url() {
  // Copied out of the inner block because the server, and with it the open port, is gone when that
  // block ends.
  std::string url;
  {
    LoopbackHttpServer gone({csms_reply(200, "OK", "{}")});
    url = gone.base_url();
  }
  return url;
}

// Covers how an address is put together. Ids in a path are percent-encoded, so a slash becomes %2F
// and a space %20, while a query uses a plus sign for a space and keeps repeated keys in order.
TEST(CsmsClientRequests, URLsAndAuthorizationAreBuiltAsTheServiceExpects) {
  LoopbackHttpServer server({csms_reply(200, "OK", R"({"success":true})")});
  // All trailing slashes of the base address are dropped; otherwise the joined path would begin
  // with several.
  const auto client = CsmsClient::with_api_key(server.base_url() + "///", "key-1");
  EXPECT_EQ(client.base_url(), server.base_url());
  ASSERT_TRUE(client.list_charge_points());
  ASSERT_TRUE(CsmsClient::with_jwt(server.base_url(), "jwt-2").get_charge_point("a/b?c d#"));
  ASSERT_TRUE(
      client.get<ApiResponse<std::vector<records::CsmsChargePoint>>>("/x", {{"keys", "A B"}, {"keys", "x&y="}}));
  const auto requests = server.requests();
  ASSERT_EQ(requests.size(), 3U);
  EXPECT_EQ(requests[0].path, "/api/v1/charge-points");
  EXPECT_EQ(requests[0].authorization, "key-1");
  EXPECT_EQ(requests[1].path, "/api/v1/charge-points/a%2Fb%3Fc%20d%23");
  EXPECT_EQ(requests[1].authorization, "Bearer jwt-2");
  EXPECT_EQ(requests[2].path, "/x?keys=A+B&keys=x%26y%3D");

  // A line break cannot be part of a header value, so such a key gives an empty value. A tab is
  // permitted and stays.
  EXPECT_EQ(CsmsClient::with_api_key("http://h", "line\nbreak").auth_header_value(), "");
  EXPECT_EQ(CsmsClient::with_api_key("http://h", "tab\tok").auth_header_value(), "tab\tok");
  // Only the scheme changes, and a base path is kept in front of the notification path.
  EXPECT_EQ(csms_ws_url("https://csms.example/base"), "wss://csms.example/base/api/v1/notifications/ws");
  EXPECT_EQ(csms_ws_url("http://127.0.0.1:8080"), "ws://127.0.0.1:8080/api/v1/notifications/ws");
  // The scheme is matched in lower case only, so this address keeps its own.
  EXPECT_EQ(csms_ws_url("HTTP://h"), "HTTP://h/api/v1/notifications/ws");
}

// The status is judged first. 401 and 403 give a fixed text whatever the body says, other error
// statuses are logged and use the body's "error" if it is text, and a 200 reply must decode and
// contain "success".
TEST(CsmsClientRequests, EveryReplyIsCheckedBeforeItIsRead) {
  struct ReplyCase {
    const char* name;
    std::string reply;
    std::optional<CsmsError::Kind> kind;  // none: decoded
    // Expected beginning of the error text; left empty when the reply is decoded.
    std::string text;
    bool logged;
  };
  // 599 shows that the status text comes from the client's own table and not from the reply, whose
  // reason was "Odd". The last case shows that success false is still a decoded reply, left for
  // the caller to judge.
  const std::vector<ReplyCase> cases = {
      {"401", csms_reply(401, "Unauthorized", R"({"error":"x"})"), CsmsError::Kind::Unauthorized,
       "Authentication failed — check API key", false},
      {"403", csms_reply(403, "Forbidden", "nope"), CsmsError::Kind::Unauthorized,
       "Authentication failed — check API key", false},
      {"500 with a text", csms_reply(500, "Internal Server Error", R"({"error":"db down"})"), CsmsError::Kind::Api,
       "db down", true},
      {"500 with null", csms_reply(500, "Internal Server Error", R"({"error":null})"), CsmsError::Kind::Api,
       "HTTP 500 Internal Server Error", true},
      {"502 html", csms_reply(502, "Bad Gateway", "<html/>"), CsmsError::Kind::Api, "HTTP 502 Bad Gateway", true},
      {"599", csms_reply(599, "Odd", ""), CsmsError::Kind::Api, "HTTP 599 <unknown status code>", true},
      {"200 not json", csms_reply(200, "OK", ""), CsmsError::Kind::Parse, "Failed to parse response: ", false},
      {"200 without success", csms_reply(200, "OK", R"({"data":{"status":"x"}})"), CsmsError::Kind::Parse,
       "Failed to parse response: missing field `success`", false},
      {"200 success false", csms_reply(200, "OK", R"({"success":false,"data":null,"error":"no"})"), std::nullopt, "",
       false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    LoopbackHttpServer server({c.reply});
    // Created anew for each case, so the line count below belongs to this one call.
    CsmsLogTap tap;
    const auto reply = CsmsClient::with_api_key(server.base_url(), "k").post<ApiResponse<CommandResponse>>("/p");
    EXPECT_EQ(reply.has_value(), !c.kind.has_value());
    if (!reply) {
      EXPECT_EQ(reply.error().kind, *c.kind);
      // rfind with position 0 can match only at the start, which makes this a prefix check.
      EXPECT_EQ(reply.error().display().rfind(c.text, 0), 0U) << reply.error().display();
    }
    const auto lines = tap.lines();
    EXPECT_EQ(lines.size(), c.logged ? 1U : 0U);
    // The count check above does not stop the test, so an empty list must be ruled out before
    // lines[0] is read.
    if (c.logged && !lines.empty()) {
      EXPECT_EQ(lines[0].rfind("error CSMS API error (", 0), 0U) << lines[0];
    }
  }
}

TEST(CsmsClientRequests, DeletesHealthAndFailuresBeforeAnyAnswer) {
  {
    // Replies are served in order: the first delete gets the 204, the second the 404.
    LoopbackHttpServer server({csms_reply(204, "No Content", ""), csms_reply(404, "Not Found", R"({"error":"gone"})")});
    const auto client = CsmsClient::with_api_key(server.base_url(), "k");
    // A 204 has no body, so success here must not depend on decoding one.
    EXPECT_TRUE(client.remove("/api/v1/api-keys/a%2Fb"));
    // Opened after the successful delete, so the single line expected belongs to the failed one.
    CsmsLogTap tap;
    const auto missing = client.remove("/api/v1/api-keys/x");
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().display(), "gone");
    ASSERT_EQ(tap.lines().size(), 1U);
    EXPECT_EQ(tap.lines()[0], R"(error CSMS DELETE error (404 Not Found): {"error":"gone"})");
    EXPECT_EQ(server.requests()[0].method, "DELETE");
  }
  {
    LoopbackHttpServer server({csms_reply(
        200, "OK",
        R"({"status":"ok","version":"1.2.3","uptime_seconds":5,"database":{"status":"ok"},"connected_charge_points":3})")});
    const auto health = CsmsClient::with_api_key(server.base_url(), "secret-key").health();
    ASSERT_TRUE(health) << health.error().display();
    EXPECT_EQ(health->connected_charge_points, 3U);
    // The client was given a key, so an empty header shows that health() leaves it out.
    EXPECT_EQ(server.requests()[0].authorization, "") << "the health request carries no key";
  }
  const auto refused = CsmsClient::with_api_key(closed_base_url() + "/", "k").health();
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().kind, CsmsError::Kind::ConnectionRefused);
  EXPECT_EQ(refused.error().display().rfind("Connection refused — CSMS server not reachable at http://127.0.0.1:", 0),
            0U);
  // The address was passed with a trailing slash, and the message shows it without one.
  EXPECT_NE(refused.error().display().back(), '/');
  // This address is not a loopback one, and the expected text is the client's own refusal of plain
  // http, not a network error.
  const auto plain = CsmsClient::with_api_key("http://10.255.255.1", "k").health();
  ASSERT_FALSE(plain);
  EXPECT_EQ(plain.error().display(),
            "HTTP request failed: plain http:// is allowed only for a loopback server; use https://");
}

// Failures with a 5xx status are tried again after 500 ms and then 1000 ms, with no wait after the
// third attempt. A 401 ends at once, and a 200 reply is final even when the command was rejected.
TEST(CsmsClientRequests, RemoteStartAndStopAreTriedThreeTimesAtMost) {
  // The sleeper made from this clock records the waits, so the test can compare them without
  // spending the time.
  types::ManualClock clock;
  struct RetryCase {
    const char* name;
    std::vector<std::string> replies;
    std::size_t posts;
    std::vector<std::chrono::milliseconds> waits;
    bool ok;
  };
  // Where a case has fewer replies than posts, the last reply is repeated: the second case gets
  // the same 500 three times.
  const std::vector<RetryCase> cases = {
      {"401 ends at once", {csms_reply(401, "Unauthorized", "")}, 1, {}, false},
      {"three 500",
       {csms_reply(500, "Internal Server Error", R"({"error":"busy"})")},
       3,
       {std::chrono::milliseconds(500), std::chrono::milliseconds(1000)},
       false},
      {"500 then 200",
       {csms_reply(503, "Service Unavailable", ""),
        csms_reply(200, "OK", R"({"success":true,"data":{"status":"Accepted"}})")},
       2,
       {std::chrono::milliseconds(500)},
       true},
      {"200 rejected is an answer",
       {csms_reply(200, "OK", R"({"success":false,"data":{"status":"Rejected"}})")},
       1,
       {},
       true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    LoopbackHttpServer server(c.replies);
    types::ManualSleeper sleeper(clock);
    CsmsLogTap tap;
    const auto client = CsmsClient::with_api_key(server.base_url(), "k");
    const auto reply = client.remote_stop("CP 1", 42, sleeper);
    EXPECT_EQ(reply.has_value(), c.ok);
    // Must stop the test on a mismatch, because the first request is read right below.
    ASSERT_EQ(server.requests().size(), c.posts);
    EXPECT_EQ(server.requests()[0].path, "/api/v1/charge-points/CP%201/remote-stop");
    EXPECT_EQ(server.requests()[0].body, R"({"transaction_id":42})");
    std::vector<std::chrono::milliseconds> waits;
    // Brought to milliseconds so that the list can be compared with the table.
    for (auto d : sleeper.sleeps()) waits.push_back(std::chrono::duration_cast<std::chrono::milliseconds>(d));
    EXPECT_EQ(waits, c.waits);
    // Only the case with three 500 replies gets here, and it ends in failure, so reply holds an
    // error. The first attempt is not announced; the retries are numbered 2 and 3.
    if (c.posts == 3) {
      const auto lines = tap.lines();
      EXPECT_NE(std::ranges::find(lines, "debug Retrying /api/v1/charge-points/CP%201/remote-stop (attempt 2/3)"),
                lines.end());
      EXPECT_NE(std::ranges::find(lines, "debug Retrying /api/v1/charge-points/CP%201/remote-stop (attempt 3/3)"),
                lines.end());
      EXPECT_EQ(reply.error().display(), "busy");
    }
  }
}

// The probe asks for health first and for the list of charge points second, the latter to see
// whether the key is accepted. If health fails, the second request is not sent, which the request
// counts show.
TEST(CsmsConnectionProbe, EachOutcomeGivesItsStatus) {
  const std::string health = csms_reply(
      200, "OK",
      R"({"status":"ok","version":"2.0","uptime_seconds":1,"database":{"status":"ok"},"connected_charge_points":3})");
  struct ProbeCase {
    const char* name;
    std::vector<std::string> replies;
    bool connected;
    std::optional<std::string> version;
    std::uint32_t online;
    std::string error_prefix;  // empty: none
    std::size_t requests;
  };
  // Once health has answered, its version is kept even when the list fails, but the number online
  // goes back to 0 although health reported 3. A list reply with success false still counts as
  // connected.
  const std::vector<ProbeCase> cases = {
      {"both answer",
       {health, csms_reply(200, "OK", R"({"success":false,"data":null,"error":"x"})")},
       true,
       "2.0",
       3,
       "",
       2},
      {"health 401",
       {csms_reply(401, "Unauthorized", "")},
       false,
       std::nullopt,
       0,
       "Ошибка подключения: Authentication failed — check API key",
       1},
      {"health 503 text",
       {csms_reply(503, "Service Unavailable", R"({"error":"maintenance"})")},
       false,
       std::nullopt,
       0,
       "Ошибка подключения: maintenance",
       1},
      {"health 503 html",
       {csms_reply(503, "Service Unavailable", "<p>")},
       false,
       std::nullopt,
       0,
       "Ошибка подключения: HTTP 503 Service Unavailable",
       1},
      {"key refused", {health, csms_reply(403, "Forbidden", "")}, false, "2.0", 0, "API ключ недействителен", 2},
      {"list unreadable",
       {health, csms_reply(200, "OK", "[1]")},
       false,
       "2.0",
       0,
       "Ошибка авторизации: Failed to parse response: ",
       2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    LoopbackHttpServer server(c.replies);
    // The time of the check is passed in as text and must come back unchanged as last_check.
    const auto status = probe_csms_connection(CsmsClient::with_api_key(server.base_url(), "k"), "2026-03-14 09:05:07");
    EXPECT_EQ(status.connected, c.connected);
    EXPECT_EQ(status.server_version, c.version);
    EXPECT_EQ(status.charge_points_online, c.online);
    EXPECT_EQ(status.last_check, "2026-03-14 09:05:07");
    if (c.error_prefix.empty()) {
      EXPECT_FALSE(status.error);
    } else {
      // Stops the test if there is no error, since the text is dereferenced on the next line.
      ASSERT_TRUE(status.error);
      EXPECT_EQ(status.error->rfind(c.error_prefix, 0), 0U) << *status.error;
    }
    EXPECT_EQ(server.requests().size(), c.requests);
  }
  const auto url = closed_base_url();
  // The two added slashes do not appear in the message.
  EXPECT_EQ(probe_csms_connection(CsmsClient::with_api_key(url + "//", "k"), "t").error, "Сервер недоступен: " + url);
  // A password typed into the address shows masked in the text.
  const auto with_password = "http://op:Csms-Pw-2@" + url.substr(std::string("http://").size());
  // The user name stays readable; only the password part is replaced by asterisks.
  EXPECT_EQ(probe_csms_connection(CsmsClient::with_api_key(with_password, "k"), "t").error,
            "Сервер недоступен: http://op:***@" + url.substr(std::string("http://").size()));
}

// A login does not fail with an error type: success, token, user and message all come in one
// result, and token and user are set exactly when it succeeded.
TEST(CsmsLogin, EveryOutcomeIsAResultWithItsText) {
  // Put into the successful replies below as the "user" object.
  const std::string user = R"({"id":"7","username":"op","email":"e","role":"admin"})";
  struct LoginCase {
    const char* name;
    std::string reply;
    bool success;
    std::string error_prefix;
  };
  // With status 200 the data decides: a token and user mean success even beside success false or
  // without that field. A 401 has its own fixed text and ignores the server's, whereas a 403 shows
  // the server's text if there is one. An empty body is a parse error, and readable JSON without
  // data falls back to "error" or a general message.
  const std::vector<LoginCase> cases = {
      {"ok", csms_reply(200, "OK", R"({"data":{"token":"jwt","user":)" + user + "}}"), true, ""},
      {"success false with data",
       csms_reply(200, "OK", R"({"success":false,"data":{"token":"jwt","user":)" + user + "}}"), true, ""},
      {"401", csms_reply(401, "Unauthorized", R"({"error":"bad"})"), false, "Неверный логин или пароль"},
      {"403 text", csms_reply(403, "Forbidden", R"({"error":"locked"})"), false, "locked"},
      {"403 html", csms_reply(403, "Forbidden", "<p>"), false, "HTTP 403 Forbidden"},
      {"500 number", csms_reply(500, "Internal Server Error", R"({"error":5})"), false,
       "HTTP 500 Internal Server Error"},
      {"200 empty", csms_reply(200, "OK", ""), false, "Ошибка разбора ответа: "},
      {"200 no data with error", csms_reply(200, "OK", R"({"success":false,"data":null,"error":"nope"})"), false,
       "nope"},
      {"200 no data", csms_reply(200, "OK", R"({})"), false, "Неожиданный формат ответа"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    LoopbackHttpServer server({c.reply});
    // The password contains a quote to check that it is escaped in the JSON body, and the extra
    // slashes must not reach the request path.
    const auto result = login_with_password(server.base_url() + "//", "op", "p\"w");
    EXPECT_EQ(result.success, c.success);
    EXPECT_EQ(result.token.has_value(), c.success);
    EXPECT_EQ(result.user.has_value(), c.success);
    if (!c.success) {
      // value_or keeps a missing error from being dereferenced; it then fails the comparison as an
      // empty text.
      EXPECT_EQ(result.error.value_or("").rfind(c.error_prefix, 0), 0U) << result.error.value_or("");
    }
    ASSERT_EQ(server.requests().size(), 1U);
    EXPECT_EQ(server.requests()[0].path, "/api/v1/auth/login");
    EXPECT_EQ(server.requests()[0].body, R"({"username":"op","password":"p\"w"})");
    // No key or token exists before the login, so the header must be absent.
    EXPECT_EQ(server.requests()[0].authorization, "");
  }
  const auto url = closed_base_url() + "/";
  // Unlike the probe, the login message repeats the address as it was given, with its trailing
  // slash.
  EXPECT_EQ(login_with_password(url, "u", "p").error, "Сервер недоступен: " + url);
  const auto with_password = "http://op:Csms-Pw-2@" + url.substr(std::string("http://").size());
  // The password is masked here as well, and the rest of the address is left as typed.
  EXPECT_EQ(login_with_password(with_password, "u", "p").error,
            "Сервер недоступен: http://op:***@" + url.substr(std::string("http://").size()));
}

}  // namespace
}  // namespace dorvant::csms
