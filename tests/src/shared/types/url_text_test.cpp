// URLs as they may be shown or logged.

#include "shared/types/url_text.hpp"

#include <gtest/gtest.h>

#include "shared/types/debug_text.hpp"

namespace dorvant::types {
namespace {

TEST(UrlForDisplay, APasswordInTheUserInformationIsMasked) {
  struct UrlMaskCase {
    std::string url, shown;
  };
  const std::vector<UrlMaskCase> cases = {
      {"https://user:s3cret@sync.example:8443/api/v1", "https://user:***@sync.example:8443/api/v1"},
      {"wss://u:p@h/api/v1/ws/sync?x=1", "wss://u:***@h/api/v1/ws/sync?x=1"},
      {"https://user:p@ss@host/", "https://user:***@host/"},  // the last "@" ends the user information
      {"https://user:@host", "https://user:***@host"},
      {"user:pw@host:8080/path", "user:***@host:8080/path"},
      {"https://user@host/", "https://user@host/"},        // no password
      {"https://host:8443/a@b", "https://host:8443/a@b"},  // "@" in the path only
      {"https://host/?q=a:b@c", "https://host/?q=a:b@c"},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(url_for_display(c.url), c.shown) << c.url;

  std::string debug;
  append_debug_text(debug, "https://a:b@h", SecretMask::UrlPassword);
  EXPECT_EQ(debug, R"("https://a:***@h")");
}

TEST(UrlCredentials, TheUserInformationComesApartAndBackWhole) {
  struct UrlSplitCase {
    std::string url, without, credentials;
  };
  const std::vector<UrlSplitCase> cases = {
      {"https://user:s3cret@sync.example:8443/api/v1", "https://sync.example:8443/api/v1", "user:s3cret"},
      {"https://user:p@ss@host/", "https://host/", "user:p@ss"},
      {"https://token@host", "https://host", "token"},
      {"user:pw@host:8080/path", "host:8080/path", "user:pw"},
      {"https://host:8443/a@b", "https://host:8443/a@b", ""},
      {"https://host/?q=a:b@c", "https://host/?q=a:b@c", ""},
      {"https://host", "https://host", ""},
      {"", "", ""},
  };
  for (const auto& c : cases) {
    const auto split = split_url_credentials(c.url);
    EXPECT_EQ(split.url, c.without) << c.url;
    EXPECT_EQ(split.credentials, c.credentials) << c.url;
    EXPECT_EQ(with_url_credentials(split.url, split.credentials), c.url);
  }
}

// A form sends the address back as it was shown: only the very address shown takes the stored one
// (its password); any other, the mask in it or not, is what was sent.
TEST(UrlSentBack, OnlyTheAddressAsShownKeepsTheStoredPassword) {
  const std::string stored = "https://alice:Pw-1@host.example:8443/api";
  struct UrlSentBackCase {
    const char* what;
    std::string sent, kept;
    bool shows_mask;
  };
  const std::vector<UrlSentBackCase> cases = {
      {"as shown", "https://alice:***@host.example:8443/api", stored, true},
      {"the stored address itself", stored, stored, false},
      {"a new password", "https://alice:Pw-2@host.example:8443/api", "https://alice:Pw-2@host.example:8443/api", false},
      {"another host", "https://alice:***@other.example:8443/api", "https://alice:***@other.example:8443/api", true},
      {"another port", "https://alice:***@host.example:443/api", "https://alice:***@host.example:443/api", true},
      {"another path", "https://alice:***@host.example:8443/", "https://alice:***@host.example:8443/", true},
      {"another user", "https://bob:***@host.example:8443/api", "https://bob:***@host.example:8443/api", true},
      {"another scheme", "http://alice:***@host.example:8443/api", "http://alice:***@host.example:8443/api", true},
      {"no user information", "https://host.example:8443/api", "https://host.example:8443/api", false},
      {"the mask in the path only", "https://host.example/***@x", "https://host.example/***@x", false},
      {"empty", "", "", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(url_sent_back(c.sent, stored), c.kept) << c.what;
    EXPECT_EQ(shows_masked_url_password(c.sent), c.shows_mask) << c.what;
  }
  // A stored address without a password is never taken for a masked one.
  EXPECT_EQ(url_sent_back("https://alice:***@host", "https://alice@host"), "https://alice:***@host");
}

}  // namespace
}  // namespace dorvant::types
