// The pairing HTTP client's safe forms: which URLs may be asked at all, the time limit, and the
// credential headers on a redirect.

#include "peers/pairing/pairing_http.hpp"

#include <gtest/gtest.h>

#include "pairing_test_support.hpp"
#include "support/loopback_http.hpp"

namespace dorvant::pairing {
namespace {

using dorvant::testing::LoopbackHttpServer;

// The refused rules need no server, since the URL alone decides. The second half shows the
// exception, plain http to a loopback host.
TEST(PairingHttp, PlainHttpOnlyForLoopbackUnlessAllowed) {
  struct UrlRule {
    std::string url;
    bool allow_plain;
    bool refused;
  };
  // The third and fourth rows allow plain http and are refused all the same: the option lifts the
  // loopback limit for http, but admits neither another scheme nor a URL without a host.
  const std::vector<UrlRule> rules = {
      {"http://example.invalid/api/v1/x", false, true},
      {"http://10.0.0.7:8080/x", false, true},
      {"ftp://127.0.0.1/x", true, true},
      {"/api/v1/auth/login", true, true},
      {"", false, true},
  };
  for (const auto& rule : rules) {
    HttpOptions options;
    options.allow_plain_http = rule.allow_plain;
    auto answer = http_request({"GET", rule.url, {}, {}}, options);
    EXPECT_EQ(!answer.has_value(), rule.refused) << rule.url;
  }
  auto refused = http_request({"GET", "http://example.invalid/x", {}, {}});
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().text(), "plain http:// is allowed only for a loopback server; use https://");

  LoopbackHttpServer server({LoopbackHttpServer::reply(200, "OK", "{}")});
  for (const auto* host : {"127.0.0.1", "localhost"}) {
    const auto url = server.base_url().replace(7, 9, host) + "/ok";
    auto answer = http_request({"GET", url, {}, {}});
    ASSERT_TRUE(answer) << url << ": " << answer.error().text();
    EXPECT_EQ(answer->status, 200);
  }
  // Any 127.x.x.x address counts as loopback, while a DNS name that merely begins with "127." does
  // not. A prefix test on the host would let the second one through.
  EXPECT_TRUE(is_loopback_url("https://127.0.0.5:1/x"));
  EXPECT_FALSE(is_loopback_url("https://127.example.com/x"));
}

TEST(PairingHttp, StalledServerEndsAsNetworkErrorAfterTheLimit) {
  testing::SilentPeer peer;
  HttpOptions options;
  // A short limit keeps the test quick; the silent peer would otherwise hold the request until the
  // default limit.
  options.timeout = std::chrono::milliseconds(300);
  auto answer = http_request({"POST", peer.base_url() + "/x", {}, std::string("{}")}, options);
  ASSERT_FALSE(answer);
  // The first letter is left out so that "Timed out" and "timed out" both match.
  EXPECT_NE(answer.error().text().find("imed out"), std::string::npos) << answer.error().text();

  auto refused = http_request({"GET", testing::closed_loopback_url() + "/x", {}, {}});
  ASSERT_FALSE(refused);
  // The wording of a refused connection may differ by platform, so only its presence is checked.
  EXPECT_FALSE(refused.error().text().empty());
}

TEST(PairingHttp, RedirectKeepsCredentialsOnlyWithinTheOrigin) {
  LoopbackHttpServer other({LoopbackHttpServer::reply(200, "OK", R"({"at":"other"})")});
  // The other server listens on a different port, which makes it a different origin even though
  // the host is the same.
  const auto to_other = "HTTP/1.1 307 Temporary Redirect\r\nLocation: " + other.base_url() +
                        "/landing\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
  const std::string to_self =
      "HTTP/1.1 308 Permanent Redirect\r\nLocation: /moved\r\nContent-Length: 0\r\n"
      "Connection: close\r\n\r\n";
  // The chain is /start, then /moved on the same origin, then /landing on the other server. The
  // third reply would be used only if the client came back here, and the count of two requests
  // below rules that out.
  LoopbackHttpServer origin({to_self, to_other, LoopbackHttpServer::reply(200, "OK", "{}")});
  const std::vector<HttpHeader> headers = {{"Authorization", "Bearer tok"}, {"X-API-Key", "k"}, {"X-Company-Id", "c1"}};
  auto answer = http_request({"POST", origin.base_url() + "/start", headers, std::string(R"({"a":1})")});
  ASSERT_TRUE(answer) << answer.error().text();
  EXPECT_EQ(answer->body, R"({"at":"other"})");

  const auto first = origin.requests();
  ASSERT_EQ(first.size(), 2u);
  EXPECT_EQ(first[1].path, "/moved");
  EXPECT_EQ(first[1].authorization, "Bearer tok");
  // Statuses 307 and 308 require the method and body to be repeated, so a POST must not turn into
  // a GET.
  EXPECT_EQ(first[1].method, "POST");
  EXPECT_EQ(first[1].body, R"({"a":1})");
  const auto landed = other.requests();
  ASSERT_EQ(landed.size(), 1u);
  EXPECT_EQ(landed[0].authorization, "");
  EXPECT_EQ(landed[0].header("x-api-key"), "");
  // The company header is no credential and passes to the other origin, unlike Authorization and
  // X-API-Key.
  EXPECT_EQ(landed[0].header("x-company-id"), "c1");
}

TEST(PairingHttp, StatusReasons) {
  const std::vector<std::pair<long, std::string>> reasons = {{404, "404 Not Found"},
                                                             {429, "429 Too Many Requests"},
                                                             {500, "500 Internal Server Error"},
                                                             {599, "599 <unknown status code>"}};
  // A code without a known reason, such as 599, still gives a text with its number.
  for (const auto& [code, text] : reasons) EXPECT_EQ(status_with_reason(code), text);
}

}  // namespace
}  // namespace dorvant::pairing
