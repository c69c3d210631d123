/*
 * Checks which download addresses are allowed for a configured update server and which phrase goes
 * with an HTTP status code. An address counts as allowed when refused_update_url returns no value,
 * so the table states the opposite of what the call gives.
 */
#include "peers/updates/update_http.hpp"

#include <gtest/gtest.h>

namespace dorvant::updates {
namespace {

TEST(UpdateServerUrls, AreAskedOnlyOverHttpsOnTheConfiguredHostAndPort) {
  struct UrlCase {
    const char* url;
    const char* base;
    bool allowed;
  };
  const UrlCase cases[] = {
      {"https://upd.example.com/pkg.apk", "https://upd.example.com", true},
      {"https://UPD.example.com:443/a/b", "https://upd.example.com", true},
      {"https://upd.example.com:8443/pkg", "https://upd.example.com", false},
      {"https://evil.example.com/pkg.apk", "https://upd.example.com", false},
      {"https://upd.example.com.evil.net/pkg", "https://upd.example.com", false},
      {"http://upd.example.com/pkg.apk", "http://upd.example.com", false},
      {"http://127.0.0.1:8080/pkg", "http://127.0.0.1:8080", true},
      {"http://127.0.0.1:8080/pkg", "https://127.0.0.1:8080", false},
      {"file:///etc/passwd", "https://upd.example.com", false},
      {"ftp://upd.example.com/pkg", "https://upd.example.com", false},
      {"/relative/pkg.apk", "https://upd.example.com", false},
      {"", "https://upd.example.com", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.url) + " on " + c.base);
    EXPECT_EQ(!refused_update_url(c.url, c.base).has_value(), c.allowed);
  }
}

TEST(UpdateServerUrls, ReasonPhrasesAreTheStandardOnes) {
  EXPECT_EQ(reason_phrase(500), "Internal Server Error");
  EXPECT_EQ(reason_phrase(404), "Not Found");
  EXPECT_EQ(reason_phrase(599), "<unknown status code>");
}

}  // namespace
}  // namespace dorvant::updates
