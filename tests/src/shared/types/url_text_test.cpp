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

}  // namespace
}  // namespace dorvant::types
