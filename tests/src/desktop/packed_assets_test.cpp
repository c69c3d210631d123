// The packed table: a request finds its file through the origin's lookup, every stream
// decompresses to the built bytes, and a damaged stream gives nothing.

#include <gtest/gtest.h>

#include <brotli/encode.h>

#include <algorithm>
#include <string>
#include <vector>

#include "desktop/packed_assets.hpp"

namespace dorvant::desktop {
namespace {

// The size goes in as the room available and comes back as the length written, to which the string
// is then cut.
std::string compress(std::string_view bytes) {
  std::string out(BrotliEncoderMaxCompressedSize(bytes.size()) + 16, '\0');
  std::size_t n = out.size();
  BrotliEncoderCompress(5, 22, BROTLI_MODE_GENERIC, bytes.size(), reinterpret_cast<const std::uint8_t*>(bytes.data()),
                        &n, reinterpret_cast<std::uint8_t*>(out.data()));
  out.resize(n);
  return out;
}

class PackedTable : public ::testing::Test {
 protected:
  void SetUp() override {
    add("/assets/app-1.js", "console.log(1)");
    add("/assets/logo.svg", "<svg/>");
    add("/assets/pic.png", std::string("\x89PNG\r\n\x1a\n", 8) + "data");
    add("/index.html", "<!doctype html><div id=boot></div>");
    add("/orders.html", "orders page");
    add("/help/index.html", "help");
    // Entries are made after the last add, when the vectors no longer grow and move their strings.
    // The sort then puts them in key order, so "/help/index.html", added last, comes before
    // "/index.html".
    for (std::size_t i = 0; i < files_.size(); ++i) entries_.push_back({keys_[i], streams_[i], files_[i].size()});
    std::sort(entries_.begin(), entries_.end(), [](auto& a, auto& b) { return a.key < b.key; });
  }
  // The three vectors run in parallel: one index gives a file's key, stream and original bytes.
  // The bytes must be compressed before they are moved away.
  void add(std::string key, std::string bytes) {
    keys_.push_back(std::move(key));
    streams_.push_back(compress(bytes));
    files_.push_back(std::move(bytes));
  }
  std::vector<std::string> keys_, streams_, files_;
  std::vector<PackedEntry> entries_;
};

TEST_F(PackedTable, LookupTable) {
  PackedAssets table(entries_);
  // A trailing slash is dropped, %61 is decoded to "a", and a bare name is tried with ".html" and
  // "/index.html". Case counts, so "/Assets/app-1.js" is not found and gets the index page. The
  // type follows the file served: the missing ".png" is answered as text/html.
  struct Row {
    const char* path;
    const char* key;
    const char* type;
  } rows[] = {
      {"/", "/index.html", "text/html"},
      {"", "/index.html", "text/html"},
      {"/assets/app-1.js", "/assets/app-1.js", "text/javascript"},
      {"/assets/app-1.js/", "/assets/app-1.js", "text/javascript"},
      {"/%61ssets/app-1.js", "/assets/app-1.js", "text/javascript"},
      {"/Assets/app-1.js", "/index.html", "text/html"},
      {"/orders/", "/orders.html", "text/html"},
      {"/shift/", "/index.html", "text/html"},
      {"/help", "/help/index.html", "text/html"},
      {"/assets/missing.png", "/index.html", "text/html"},
      {"/assets/logo.svg", "/assets/logo.svg", "image/svg+xml"},
      {"/assets/pic.png", "/assets/pic.png", "image/png"},
  };
  for (const auto& row : rows) {
    auto asset = app::resolve_asset(table, row.path);
    ASSERT_TRUE(asset) << row.path;
    EXPECT_EQ(asset->key, row.key) << row.path;
    EXPECT_EQ(asset->content_type, row.type) << row.path;
  }
  // Direct lookups by exact key must give back the bytes that went in, including the image's
  // non-text ones.
  for (std::size_t i = 0; i < keys_.size(); ++i) EXPECT_EQ(table.get(keys_[i]), files_[i]) << keys_[i];
}

TEST_F(PackedTable, SizesAndDamagedStreams) {
  PackedAssets table(entries_);
  std::size_t packed = 0, unpacked = 0;
  // Both totals are summed from the fixture's own vectors, so they hold whatever size the encoder
  // produces.
  for (std::size_t i = 0; i < files_.size(); ++i) {
    packed += streams_[i].size();
    unpacked += files_[i].size();
  }
  EXPECT_EQ(table.compressed_bytes(), packed);
  EXPECT_EQ(table.unpacked_bytes(), unpacked);
  EXPECT_FALSE(table.get("/nope"));
  EXPECT_FALSE(brotli_decompress("not brotli at all", 5));
  EXPECT_FALSE(brotli_decompress(compress("abc"), 4));  // a size that is not the stream's
  // An empty file is a valid result, a present but empty string, and must not be confused with the
  // empty optional of a damaged stream.
  EXPECT_EQ(brotli_decompress(compress(""), 0), "");
}

}  // namespace
}  // namespace dorvant::desktop
