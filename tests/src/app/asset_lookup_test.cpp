/*
 * Checks how a request path is turned into a key of an asset table and how a content type is
 * chosen for the bytes found. An in-memory AssetSource stands in for the real table, so
 * resolve_asset runs its whole path: decode, look for a match, then fall back to /index.html. The
 * key decoding and the type detection are also tested by themselves, without a table.
 */
#include "app/asset_lookup.hpp"

#include <gtest/gtest.h>

#include <map>

namespace dorvant::app {
namespace {

class MapAssets final : public AssetSource {
 public:
  explicit MapAssets(std::map<std::string, std::string> files) : files_(std::move(files)) {}
  std::optional<std::string> get(std::string_view key) const override {
    auto it = files_.find(std::string(key));
    if (it == files_.end()) return std::nullopt;
    return it->second;
  }

 private:
  std::map<std::string, std::string> files_;
};

// The PNG entry gives its length, 8 signature bytes plus the 4 of "rest", so the stored string is
// exactly 12 bytes.
const MapAssets& sample_assets() {
  static const MapAssets assets({
      {"/index.html", "<!doctype html>"},
      {"/assets/index-abc.js", "console.log(1)"},
      {"/assets/main.css", "body{}"},
      {"/assets/images/logo.png", std::string("\x89PNG\r\n\x1a\nrest", 12)},
      {"/assets/images/icon.svg", "<svg/>"},
      {"/fonts/inter.woff2", "wOF2...."},
      {"/about.html", "about"},
      {"/docs/index.html", "docs"},
      {"/Ünïcode.txt", "u"},
  });
  return assets;
}

TEST(AssetLookup, RequestPathFindsItsFile) {
  struct Case {
    std::string path;
    std::string key;
  };
  // The fallback hides a miss: a missing picture still yields an asset, so the key is compared and
  // not just the presence of a result.
  const Case cases[] = {
      {"/", "/index.html"},
      {"", "/index.html"},
      {"/assets/index-abc.js", "/assets/index-abc.js"},
      {"/assets/index-abc.js/", "/assets/index-abc.js"},     // one trailing slash dropped
      {"/%61ssets/index-%61bc.js", "/assets/index-abc.js"},  // percent-encoded letters
      {"/about", "/about.html"},
      {"/docs", "/docs/index.html"},
      {"/docs/", "/docs/index.html"},
      {"/orders/", "/index.html"},                    // a route of the front end
      {"/assets/images/missing.png", "/index.html"},  // a picture the table lacks
      {"/ASSETS/index-abc.js", "/index.html"},        // keys compare case included
      {"/%C3%9Cn%C3%AFcode.txt", "/Ünïcode.txt"},
  };
  for (const auto& c : cases) {
    auto asset = resolve_asset(sample_assets(), c.path);
    ASSERT_TRUE(asset) << c.path;
    EXPECT_EQ(asset->key, c.key) << c.path;
  }
}

TEST(AssetLookup, InvalidUtf8BecomesReplacementCharacter) {
  // The expected literal is cut before the b because a hex escape takes in every hex digit that
  // follows it, and b is one.
  EXPECT_EQ(asset_key_for_path("/a%FFb"),
            "/a\xEF\xBF\xBD"
            "b");
  EXPECT_EQ(asset_key_for_path("/%C3%A9"), "/\xC3\xA9");
  // Each of the three bytes is replaced separately, hence three replacement characters and not
  // one.
  EXPECT_EQ(asset_key_for_path("/%ED%A0%80"), "/\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD");  // a lone surrogate
  // A malformed escape gives no key at all, unlike a well-formed one that decodes to invalid
  // UTF-8.
  EXPECT_FALSE(asset_key_for_path("/bad%zz"));
}

TEST(AssetLookup, ContentTypeByLeadingBytesThenExtension) {
  struct Case {
    std::string key;
    std::string bytes;
    std::string type;
  };
  // Rows such as /noext and /photo.bin can only be told by their bytes. The TTF signature starts
  // with a zero byte, so it needs its length: built from a plain literal, the string would be
  // empty. /A.JS shows that extensions ignore case, although table keys do not.
  const Case cases[] = {
      {"/a.svg", "<svg/>", "image/svg+xml"},
      {"/a.js", "x", "text/javascript"},
      {"/a.css", "x", "text/css"},
      {"/index.html", "x", "text/html"},
      {"/a.txt", "x", "text/plain"},
      {"/a.json", "{}", "application/json"},
      {"/favicon.ico", "x", "image/vnd.microsoft.icon"},
      {"/noext", std::string("\x89PNG\r\n\x1a\n", 8), "image/png"},
      {"/photo.bin", "\xFF\xD8\xFF\xE0", "image/jpeg"},
      {"/f", "wOF2abcd", "font/woff2"},
      {"/f.ttf", std::string("\x00\x01\x00\x00", 4), "font/ttf"},
      {"/x.webp", "RIFF....WEBPVP8 ", "image/webp"},
      {"/unknown.xyz", "plain", "application/octet-stream"},
      {"/A.JS", "x", "text/javascript"},
  };
  for (const auto& c : cases) EXPECT_EQ(content_type_for(c.key, c.bytes), c.type) << c.key;
}

TEST(AssetLookup, NothingWhenTheDocumentIsMissing) {
  MapAssets empty({});
  // With an empty table the /index.html fallback is missing too, so the result is empty.
  EXPECT_FALSE(resolve_asset(empty, "/"));
  EXPECT_FALSE(resolve_asset(empty, "/anything"));
}

}  // namespace
}  // namespace dorvant::app
