/*
 * Checks that files are served by key and that neither a key nor a link leads out of the folder.
 * The key rule is tried alone first, then DirectoryAssets on a real folder with a secret beside
 * it. Last, an escaped path goes through resolve_asset.
 */
#include "tools/headless/directory_assets.hpp"

#include <gtest/gtest.h>

#include <fstream>

#include "tools/support/child_process.hpp"

namespace dorvant::headless {
namespace {

TEST(DirectoryAssets, KeysThatCouldLeaveTheFolderAreRefused) {
  struct Case {
    std::string key;
    bool confined;
  };
  // Empty, "." and ".." segments are refused even where the path would stay inside, as in
  // "/a/./x"; dots within a name are fine. The explicit length 4 keeps the zero byte in the key.
  const Case cases[] = {
      {"/index.html", true},
      {"/assets/a.js", true},
      {"/a..b/c", true},
      {"/..", false},
      {"/../x", false},
      {"/a/../../x", false},
      {"/a/./x", false},
      {"/a//x", false},
      {"relative", false},
      {"/a\\..\\x", false},
      {std::string("/a\0b", 4), false},
      {"/", false},
      {"/a/", false},
  };
  for (const auto& c : cases) EXPECT_EQ(is_confined_key(c.key), c.confined) << c.key;
}

TEST(DirectoryAssets, ServesFilesInsideOnly) {
  dorvant::testing::TempDir tmp;
  auto root = make_dir(tmp, "dist");
  std::filesystem::create_directories(root / "assets");
  std::ofstream(root / "index.html") << "<html>index</html>";
  std::ofstream(root / "assets" / "app.js") << "js";
  std::ofstream(tmp.path() / "secret.txt") << "secret";
  std::filesystem::create_symlink(tmp.path() / "secret.txt", root / "link.txt");
  // A link is judged by where it ends: this one stays inside and is served.
  std::filesystem::create_symlink(root / "assets" / "app.js", root / "inner-link.js");

  DirectoryAssets assets(root);
  EXPECT_EQ(assets.get("/index.html"), "<html>index</html>");
  EXPECT_EQ(assets.get("/assets/app.js"), "js");
  EXPECT_EQ(assets.get("/inner-link.js"), "js");
  EXPECT_FALSE(assets.get("/link.txt"));  // a link out of the folder
  EXPECT_FALSE(assets.get("/../secret.txt"));
  EXPECT_FALSE(assets.get("/assets"));  // a folder
  EXPECT_FALSE(assets.get("/missing"));

  // The escaped path resolves to the index page, not to the secret.
  auto resolved = app::resolve_asset(assets, "/%2e%2e/secret.txt");
  ASSERT_TRUE(resolved);
  EXPECT_EQ(resolved->key, "/index.html");
}

}  // namespace
}  // namespace dorvant::headless
